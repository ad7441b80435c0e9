#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "common/app_context.h"
#include "documents/article_selection.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableView;
class QTableWidget;

namespace quorvin::masterdata {
class ArticleLoader;
}

namespace quorvin::documents {

class SelectionTableModel;

// "Artikelauswahl [mittels Doppelklick auf Posten / Artikel]": collects picks in `postenliste`.
// Created once; every showing starts with an empty pick list.
class TFormel9 : public QDialog {
    Q_OBJECT
  public:
    explicit TFormel9(AppContext& ctx, QWidget* parent = nullptr);
    ~TFormel9() override;

    // The picks in the order they were made, however the dialog was closed.
    std::vector<Pick> Picks() const;

    // Commands, public so that the keyboard, the mouse and tests reach the same code.
    void Reset();
    void ShowAllArticles();
    void FilterGroup(int groupRow);
    void SearchNameOrDescription(const QString& text);
    void SearchNumber(const QString& text);
    void SortByColumn(int column);
    void PickAt(int row, int column);
    void DeleteCurrentPick();
    void TakeAll();

    const ArticleSelection& Selection() const { return *selection_; }
    const masterdata::ArticleLoader* Loader() const { return loader_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void ListChanged();
    void ReadRows();
    void RowsArrived(const std::vector<SelectionArticle>& rows);
    void RefreshPicks();
    void ShowCurrent();
    bool Run(const QString& context, const std::function<void()>& command);

    AppContext& ctx_;
    std::unique_ptr<ArticleSelection> selection_;
    masterdata::ArticleLoader* loader_;
    SelectionTableModel* model_;
    QTableView* table_;
    QListWidget* groups_;
    QLineEdit* nameSearch_;
    QLineEdit* numberSearch_;
    QTableWidget* picks_;
    QLineEdit* shownNumber_;
    QLineEdit* shownName_;
    QLineEdit* shownPrice_;
    QPlainTextEdit* shownDescription_;
};

}  // namespace quorvin::documents
