#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "common/ui.h"
#include "masterdata/article_loader.h"
#include "masterdata/articles.h"
#include "store/database.h"

namespace quorvin::documents {

// The selection lists articles as the article master reads them.
using SelectionArticle = masterdata::Article;

// One row of the pick list `postenliste`, in the order of picking.
struct Pick {
    qint64 id = 0;
    qint64 artId = 0;
    QString artName;
};

// The picks as the caller reads them after the selection closed, however it was closed.
std::vector<Pick> ReadPicks(store::Database& db);

// The data of the article selection: the article list with its filter, the product groups and
// the pick list. Filters run on the loaded rows in memory.
class ArticleSelection {
  public:
    struct Column {
        QString field;
        QString caption;
    };
    // The visible columns, in list order.
    static const std::vector<Column>& Columns();

    explicit ArticleSelection(store::Database& db) : db_(db) {}

    // Each showing: the 100 newest articles, no filter, an empty pick list.
    void Show();
    // "Alle Artikel": the same reload; the picks stay.
    void ShowAllArticles();
    QStringList ProductGroups();
    // A click on a product group filters the current list.
    void FilterGroup(const QString& group);
    // "Wildcard-Suche Artikelname / Beschreibung": all articles whose name or description
    // contains the text, without regard to case. Empty: no filter.
    void SearchNameOrDescription(const QString& text);
    // "Wildcard-Suche in Artikelnummer".
    void SearchNumber(const QString& text);
    // A title click: all articles ordered by the column; the direction alternates for all columns
    // together, descending first. The filter stays.
    void SortByColumn(int column);

    // The same commands for a caller that reads the rows itself (the window, in the background).
    // When the rows must be read again, the list is emptied and the command answers true; the rows
    // of Query() then arrive through AddRows in their order.
    bool StartSearchNameOrDescription(const QString& text);
    bool StartSearchNumber(const QString& text);
    bool StartSortByColumn(int column);
    const masterdata::ArticleQuery& Query() const { return query_; }
    // Rows of Query() that follow the ones already here; the filter applies to them.
    void AddRows(std::vector<SelectionArticle> rows);

    int Count() const { return static_cast<int>(visible_.size()); }
    const SelectionArticle& At(int row) const { return rows_[visible_[row]]; }
    static QString CellText(const SelectionArticle& a, int column);

    // A double click on a cell: appends a pick unless the cell is empty. True when picked.
    bool Pick(int row, int column);
    // "Artikel / Posten löschen".
    void DeletePick(qint64 pickId);
    std::vector<quorvin::documents::Pick> Picks() const { return ReadPicks(db_); }
    // "Alle Artikel übernehmen": true when the dialog may close; with no picks the user is told.
    bool TakeAll(Ui& ui);

  private:
    enum class Filter { None, NameOrDescription, Number, Group };
    bool StartSearch(Filter filter, const QString& text);
    void StartReading(const masterdata::ArticleQuery& query);
    bool Shows(int row) const;
    void ApplyFilter();

    store::Database& db_;
    bool nextAscending_ = false;
    masterdata::ArticleQuery query_;
    Filter filter_ = Filter::None;
    QString filterText_;
    std::vector<SelectionArticle> rows_;
    // Beside rows_, for the searches.
    std::vector<QString> foldedNames_;
    std::vector<QString> foldedDescriptions_;
    std::vector<QString> foldedNumbers_;
    std::vector<int> visible_;
};

}  // namespace quorvin::documents
