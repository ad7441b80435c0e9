#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "masterdata/article_loader.h"
#include "masterdata/articles.h"

namespace quorvin::masterdata {

// The list of the article window: the loaded rows and the one filter in force (name search or
// product group), filtered in memory.
class ArticleList {
  public:
    struct Column {
        QString field;
        QString caption;
    };
    // The visible columns in list order.
    static const std::vector<Column>& Columns();

    // Showing the window: the 500 newest, no filter.
    void ShowNewest(store::Database& db);
    // "Wildcard-Suche Artikelname": all articles whose name contains the text, without regard to
    // case; an empty text removes the filter.
    void Search(store::Database& db, const QString& text);
    // A click on a product group: the loaded articles of that group.
    void FilterGroup(const QString& groupName);
    // "Alle Artikel anzeigen", "Anzeige aktualisieren": no filter, the current query again.
    void ShowAll(store::Database& db);
    // A title click: all articles ordered by that column; the filter stays.
    void SortBy(store::Database& db, int column, bool ascending);
    // The current query again, keeping the filter (after a change to a row).
    void Requery(store::Database& db);
    // One row read again after it changed; the list keeps its place.
    void Refresh(store::Database& db, qint64 id);

    // The same commands for a caller that reads the rows itself (the window, in the background).
    // Each sets the list up for its result; when the rows must be read again, it empties the list
    // and answers true, and the rows of Query() arrive through AddRows in their order.
    bool StartSearch(const QString& text);
    bool StartShowAll() { return StartReading(query_, Filter::None); }
    bool StartSortBy(int column, bool ascending);
    bool StartRequery() { return StartReading(query_, filter_); }
    const ArticleQuery& Query() const { return query_; }
    // Rows of Query() that follow the ones already here; the filter applies to them.
    void AddRows(std::vector<Article> rows);

    int Count() const { return static_cast<int>(visible_.size()); }
    const Article& At(int row) const { return rows_[visible_[row]]; }
    // The visible row of an article, or -1.
    int RowOf(qint64 id) const;
    // The text a cell shows.
    static QString CellText(const Article& a, int column, const QString& currency);
    int LoadedCount() const { return static_cast<int>(rows_.size()); }

  private:
    enum class Filter { None, Name, Group };
    bool StartReading(const ArticleQuery& query, Filter filter);
    void Read(store::Database& db);
    bool Shows(int row) const;
    void ApplyFilter();

    ArticleQuery query_{QStringLiteral("ID DESC"), 500};
    Filter filter_ = Filter::None;
    QString filterText_;
    std::vector<Article> rows_;
    std::vector<QString> foldedNames_;  // beside rows_, for the name search
    std::vector<int> visible_;
};

}  // namespace quorvin::masterdata
