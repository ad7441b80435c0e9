#include "masterdata/article_list.h"

#include <QSqlQuery>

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
    orderBy_ = QStringLiteral("ID DESC");
    limit_ = 500;
    filter_ = Filter::None;
    filterText_.clear();
    Load(db);
}

void ArticleList::Search(store::Database& db, const QString& text) {
    // Every key stroke searches all articles; they are read once per search, not per key.
    if (!allLoaded_ || orderBy_ != QStringLiteral("ID DESC") || filter_ != Filter::Name) {
        orderBy_ = QStringLiteral("ID DESC");
        limit_ = 0;
        Load(db);
    }
    filter_ = text.isEmpty() ? Filter::None : Filter::Name;
    filterText_ = FoldForSearch(text);
    ApplyFilter();
}

void ArticleList::FilterGroup(const QString& groupName) {
    filter_ = Filter::Group;
    filterText_ = groupName;
    ApplyFilter();
}

void ArticleList::ShowAll(store::Database& db) {
    filter_ = Filter::None;
    filterText_.clear();
    Load(db);
}

void ArticleList::SortBy(store::Database& db, int column, bool ascending) {
    const auto& columns = Columns();
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    orderBy_ =
        columns[column].field + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    limit_ = 0;
    Load(db);
}

void ArticleList::Requery(store::Database& db) { Load(db); }

void ArticleList::Refresh(store::Database& db, qint64 id) {
    const auto fresh = LoadArticle(db, id);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id != id) continue;
        const bool folded = foldedNames_.size() == rows_.size();
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (!fresh) {
            rows_.erase(rows_.begin() + at);
            if (folded) foldedNames_.erase(foldedNames_.begin() + at);
        } else {
            rows_[i] = *fresh;
            if (folded) foldedNames_[i] = FoldForSearch(fresh->artikelname);
        }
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

void ArticleList::Load(store::Database& db) {
    QString sql =
        QStringLiteral("SELECT %1 FROM artikel ORDER BY %2").arg(ArticleColumns(), orderBy_);
    // Ties keep the newest first so that a sorted list is stable between reloads.
    if (!orderBy_.startsWith(QStringLiteral("ID "))) sql += QStringLiteral(", ID DESC");
    if (limit_ > 0) sql += db.dialect().Limit(limit_);
    QSqlQuery q = db.Query(sql);
    std::vector<Article> rows;
    while (q.next()) rows.push_back(ReadArticle(q));
    rows_ = std::move(rows);
    foldedNames_.clear();  // made when a search first needs them
    allLoaded_ = limit_ == 0;
    ApplyFilter();
}

void ArticleList::ApplyFilter() {
    if (filter_ == Filter::Name && foldedNames_.size() != rows_.size()) {
        foldedNames_.clear();
        foldedNames_.reserve(rows_.size());
        for (const Article& a : rows_) foldedNames_.push_back(FoldForSearch(a.artikelname));
    }
    visible_.clear();
    visible_.reserve(rows_.size());
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const bool show = filter_ == Filter::None ||
                          (filter_ == Filter::Name && foldedNames_[i].contains(filterText_)) ||
                          (filter_ == Filter::Group && rows_[i].warengruppe == filterText_);
        if (show) visible_.push_back(i);
    }
}

}  // namespace quorvin::masterdata
