#pragma once

#include <QDialog>
#include <QMap>
#include <memory>

#include "common/app_context.h"
#include "documents/texts.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;

namespace quorvin::documents {

// "Texte konfigurieren": the fixed document texts of row 1 of texte and the invoice text blocks.
// Edits live in memory until the user moves to another block or the window closes.
class TForm5 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm5(AppContext& ctx, QWidget* parent = nullptr);
    ~TForm5() override;

    // Writes every pending edit and reads the texts and both block lists again. False when the
    // write failed (the error was shown and the edits are kept).
    bool WritePendingAndRequery();

    // The page the tree entry with this caption path shows ("Rechnungstexte/Text nach Anrede").
    QTreeWidget* Tree() const { return tree_; }
    QStackedWidget* Pages() const { return pages_; }

    // Shows the page of that index (3: texts before the positions, 4: closing texts), as its
    // tree entry does; the dialogs that create a text block open the window so.
    Q_INVOKABLE void SelectPage(int page);

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct BlockPage {
        std::unique_ptr<TableEditModel> model;
        QTableView* view = nullptr;
        QLineEdit* name = nullptr;
        QPlainTextEdit* content = nullptr;
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        bool loading = false;
    };

    void BuildTree();
    QWidget* PicturePage();
    QWidget* MemoPage(const QString& label, const QString& column);
    QWidget* BlockListPage(BlockPage& page, TextBlockList list, const QString& label);
    void ShowBlock(BlockPage& page);
    void LoadAll();

    AppContext& ctx_;
    QTreeWidget* tree_;
    QStackedWidget* pages_;
    QMap<QString, QPlainTextEdit*> memos_;
    FixedTexts texts_;
    bool textsDirty_ = false;
    bool loadingTexts_ = false;
    BlockPage before_;
    BlockPage closing_;
};

}  // namespace quorvin::documents
