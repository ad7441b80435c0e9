/*
 * Keeps the article window's rows in memory and decides which of them are visible. rows_ holds
 * everything read for the current query, and foldedNames_ runs parallel to it. visible_ holds the
 * indexes into rows_ that pass the filter, and At and Count work only through it. Each command
 * first sets up state through a Start method, which empties all three vectors when a new read is
 * needed. Rows then arrive through AddRows, from Read or from a background caller, and group
 * filters and repeated name searches refilter the loaded rows without reading.
 */
#include "masterdata/article_list.h"

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::masterdata {

const std::vector<ArticleList::Column>& ArticleList::Columns() {
    static const std::vector<Column> columns{
        {QStringLiteral("artikelnummer"), QStringLiteral("Art. / Postennr.")},
        {QStringLiteral("artikelname"), QStringLiteral("Bezeichung")},
        {QStringLiteral("beschreibung"), QStringLiteral("Beschreibung")},
        {QStringLiteral("ve"), QStringLiteral("Steuer")},
        {QStringLiteral("preis"), QStringLiteral("Preis ( KG 1)")},
        {QStringLiteral("preis2"), QStringLiteral("Preis ( KG 2)")},
        {QStringLiteral("ekpreis"), QStringLiteral("Einkaufspreis")},
        {QStringLiteral("da"), QStringLiteral("Bestand IST")},
        {QStringLiteral("mindest"), QStringLiteral("Bestand SOLL")},
        {QStringLiteral("warengruppe"), QStringLiteral("Warengruppe")},
    };
    return columns;
}

void ArticleList::ShowNewest(store::Database& db) {
    // The 500 highest IDs, with no filter.
    StartReading({QStringLiteral("ID DESC"), 500}, Filter::None);
    Read(db);
}

void ArticleList::Search(store::Database& db, const QString& text) {
    if (StartSearch(text)) Read(db);
}

void ArticleList::FilterGroup(const QString& groupName) {
    filter_ = Filter::Group;
    filterText_ = groupName;
    ApplyFilter();
}

void ArticleList::ShowAll(store::Database& db) {
    if (StartShowAll()) Read(db);
}

void ArticleList::SortBy(store::Database& db, int column, bool ascending) {
    if (StartSortBy(column, ascending)) Read(db);
}

void ArticleList::Requery(store::Database& db) {
    if (StartRequery()) Read(db);
}

bool ArticleList::StartSearch(const QString& text) {
    const Filter filter = text.isEmpty() ? Filter::None : Filter::Name;
    const QString folded = FoldForSearch(text);
    // Every key stroke searches all articles; they are read once per search, not per key.
    if (filter_ != Filter::Name || query_ != ArticleQuery{QStringLiteral("ID DESC"), 0}) {
        StartReading({QStringLiteral("ID DESC"), 0}, filter);
        // Set after StartReading, which clears the text when the filter kind changes.
        filterText_ = folded;
        return true;
    }
    // Same loaded rows: only the filter and its text change, and empty text switches to no filter
    // without reading.
    filter_ = filter;
    filterText_ = folded;
    ApplyFilter();
    return false;
}

bool ArticleList::StartSortBy(int column, bool ascending) {
    const auto& columns = Columns();
    // An out-of-range column is ignored and nothing is read.
    if (column < 0 || column >= static_cast<int>(columns.size())) return false;
    // For example, column 4 ascending orders by "preis ASC", with no limit.
    return StartReading(
        {columns[column].field + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")), 0},
        filter_);
}

bool ArticleList::StartReading(const ArticleQuery& query, Filter filter) {
    query_ = query;
    // The filter text survives only when the filter kind stays the same.
    if (filter != filter_) filterText_.clear();
    filter_ = filter;
    rows_.clear();
    foldedNames_.clear();
    visible_.clear();
    // Always true: every call empties the list and needs a new read.
    return true;
}

void ArticleList::Read(store::Database& db) { AddRows(ReadArticles(db, query_)); }

void ArticleList::AddRows(std::vector<Article> rows) {
    rows_.reserve(rows_.size() + rows.size());
    for (Article& a : rows) {
        // Pushed before rows_, so both vectors have the same size when Shows(row) reads them.
        foldedNames_.push_back(FoldForSearch(a.artikelname));
        rows_.push_back(std::move(a));
        const int row = static_cast<int>(rows_.size()) - 1;
        if (Shows(row)) visible_.push_back(row);
    }
}

void ArticleList::Refresh(store::Database& db, qint64 id) {
    const auto fresh = LoadArticle(db, id);
    // Searches all loaded rows, not just the visible ones; an id that is not loaded is ignored.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id != id) continue;
        const auto at = static_cast<std::ptrdiff_t>(i);
        // The article no longer loads, so it is removed from both parallel vectors.
        if (!fresh) {
            rows_.erase(rows_.begin() + at);
            foldedNames_.erase(foldedNames_.begin() + at);
        } else {
            rows_[i] = *fresh;
            foldedNames_[i] = FoldForSearch(fresh->artikelname);
        }
        // visible_ is rebuilt because indexes after an erased row have shifted.
        ApplyFilter();
        return;
    }
}

int ArticleList::RowOf(qint64 id) const {
    for (int r = 0; r < Count(); ++r) {
        if (At(r).id == id) return r;
    }
    return -1;
}

QString ArticleList::CellText(const Article& a, int column, const QString& currency) {
    // Prices are shown through FormatMoney, with the currency after a space.
    const auto money = [&](double v) { return FormatMoney(v) + QLatin1Char(' ') + currency; };
    switch (column) {
        case 0:
            return a.artikelnummer;
        case 1:
            return a.artikelname;
        case 2:
            return a.beschreibung;
        case 3:
            return a.ve;
        case 4:
            return money(a.preis);
        case 5:
            return money(a.preis2);
        case 6:
            return money(a.ekpreis);
        case 7:
            return a.da;
        case 8:
            return a.mindest;
        case 9:
            return a.warengruppe;
        default:
            return {};
    }
}

bool ArticleList::Shows(int row) const {
    switch (filter_) {
        case Filter::None:
            return true;
        case Filter::Name:
            // The folded name is compared with the folded text, so matching follows FoldForSearch.
            return foldedNames_[row].contains(filterText_);
        case Filter::Group:
            // A group matches only when warengruppe equals the text exactly.
            return rows_[row].warengruppe == filterText_;
    }
    return true;
}

void ArticleList::ApplyFilter() {
    visible_.clear();
    visible_.reserve(rows_.size());
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (Shows(i)) visible_.push_back(i);
    }
}

}  // namespace quorvin::masterdata
