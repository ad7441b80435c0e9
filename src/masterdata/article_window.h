/*
 * Declares the article management dialog. It has public commands that its widgets, menus and tests
 * call, private helpers for loading and displaying, and the state those share: the list, the
 * current article id, the baseline of the detail fields, the background loader and the widgets.
 */
#pragma once

#include <QDialog>

#include "common/app_context.h"
#include "masterdata/article_list.h"
#include "masterdata/articles.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace quorvin::masterdata {

class ArticleLoader;
class ArticleTableModel;
class Tform_artikelanlage;

// "Artikelverwaltung": created once, reset on every showing.
class Tartikelhaupt : public QDialog {
    Q_OBJECT
  public:
    // Keeps a reference to ctx, which must outlive the dialog.
    explicit Tartikelhaupt(AppContext& ctx, QWidget* parent = nullptr);
    ~Tartikelhaupt() override;

    // The title-click direction shared with the supplier window.
    TitleClickDirection& SharedTitleClickDirection() { return direction_; }

    // Commands, public so that the menu, the keyboard and tests reach the same code.
    void Reset();
    void Search(const QString& text);
    void ShowAllArticles();
    void FilterGroup(int groupRow);
    void SortByColumn(int column);
    void SelectRow(int row);
    // Saves what was typed into the detail fields; false when a value was refused.
    bool SavePending();
    void StockIntake();
    void CalculatePrice();
    void AddToReorder();
    void AdjustVat();
    void NewGroup();
    void DeleteGroup();
    void DeleteCurrent();
    void DeleteAll();
    void ExportCsv();
    void ExportHtml();
    void NewArticle();

    const ArticleList& List() const { return list_; }
    const ArticleLoader* Loader() const { return loader_; }
    qint64 CurrentId() const { return currentId_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    QWidget* BuildDetails();
    QWidget* BuildExportPage();
    QWidget* BuildExtrasPage();
    void ReloadGroups();
    void ReloadSuppliers();
    void ListChanged(qint64 keepId);
    void Requery();
    void ReadRows();
    void RowsArrived(const std::vector<Article>& rows);
    void RowsComplete();
    void ShowCount();
    void ShowDetails();
    ArticleEdit TypedEdit() const;
    void AfterRowChange(qint64 id);
    bool Run(const QString& context, const std::function<void()>& command);
    void UpdateLaterCommands();

    AppContext& ctx_;
    ArticleList list_;
    // Starts as true and is flipped by every column-title click.
    TitleClickDirection direction_{true};
    // 0 means no article is current.
    qint64 currentId_ = 0;
    // The detail fields as last displayed or saved; SavePending compares the typed values against
    // it.
    ArticleEdit shown_;
    // Set while the code moves the table selection itself, so currentRowChanged is not handled as
    // a user choice.
    bool updatingSelection_ = false;
    // Created in the constructor with this dialog as Qt parent, which deletes it.
    ArticleLoader* loader_;
    qint64 pendingKeep_ = 0;  // the article to make current again when it arrives

    ArticleTableModel* model_;
    QTableView* table_;
    QLineEdit* search_;
    QListWidget* groups_;
    QLabel* status_;

    QLineEdit* number_;
    QLineEdit* name_;
    QLineEdit* price1_;
    QLineEdit* vat_;
    QPlainTextEdit* description_;
    QLineEdit* price2_;
    QLineEdit* purchase_;
    QLineEdit* stock_;
    QLineEdit* minimum_;
    QComboBox* group_;
    QComboBox* supplier_;
    QLineEdit* calcPurchase_;
    QLineEdit* margin_;

    // The toolbar and detail-page buttons that open the supplier window; both are enabled or
    // disabled together.
    QList<QAbstractButton*> supplierButtons_;
    QAbstractButton* barcodeButton_ = nullptr;
    QAbstractButton* importButton_ = nullptr;
    // Created on first use by NewArticle and reused afterwards.
    Tform_artikelanlage* newDialog_ = nullptr;
};

}  // namespace quorvin::masterdata
