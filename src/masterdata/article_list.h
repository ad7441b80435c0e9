#pragma once

#include <QString>
#include <QStringList>
#include <vector>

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

    int Count() const { return static_cast<int>(visible_.size()); }
    const Article& At(int row) const { return rows_[visible_[row]]; }
    // The visible row of an article, or -1.
    int RowOf(qint64 id) const;
    // The text a cell shows.
    static QString CellText(const Article& a, int column, const QString& currency);
    int LoadedCount() const { return static_cast<int>(rows_.size()); }

  private:
    enum class Filter { None, Name, Group };
    void Load(store::Database& db);
    void ApplyFilter();

    QString orderBy_ = QStringLiteral("ID DESC");
    int limit_ = 500;
    bool allLoaded_ = false;
    Filter filter_ = Filter::None;
    QString filterText_;
    std::vector<Article> rows_;
    std::vector<QString> foldedNames_;
    std::vector<int> visible_;
};

}  // namespace quorvin::masterdata
