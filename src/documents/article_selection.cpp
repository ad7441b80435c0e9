/*
 * Backs the article selection list that fills the postenliste table. Articles read through
 * masterdata::ReadArticles go into rows_. Each row gets folded copies of its name, description and
 * number, kept at the same index. visible_ holds the indices of the rows that pass the current
 * filter. The Start* methods reset the read or only re-filter, and return whether a new read is
 * needed; the public search and sort methods then read. Show empties the postenliste table before
 * listing all articles again.
 */
#include "documents/article_selection.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::documents {

namespace {

// Turns a NULL column into an empty string.
QString Str(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

const QString kNewestFirst = QStringLiteral("ID DESC");

}  // namespace

std::vector<Pick> ReadPicks(store::Database& db) {
    std::vector<Pick> picks;
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT DISTINCT ID, ARTID, ARTNAME FROM postenliste ORDER BY ID ASC"));
    while (q.next())
        picks.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), Str(q.value(2))});
    return picks;
}

const std::vector<ArticleSelection::Column>& ArticleSelection::Columns() {
    static const std::vector<Column> columns{
        {QStringLiteral("artikelnummer"), QStringLiteral("Art. / Postennr.")},
        {QStringLiteral("artikelname"), QStringLiteral("Bezeichung")},
        {QStringLiteral("beschreibung"), QStringLiteral("Beschreibung")},
        {QStringLiteral("ve"), QStringLiteral("Steuer")},
        {QStringLiteral("preis"), QStringLiteral("Preis 1")},
        {QStringLiteral("preis2"), QStringLiteral("Preis 2")},
        {QStringLiteral("da"), QStringLiteral("B-IST")},
        {QStringLiteral("mindest"), QStringLiteral("B-SOLL")},
    };
    return columns;
}

void ArticleSelection::Show() {
    db_.Execute(QStringLiteral("DELETE FROM postenliste"));
    ShowAllArticles();
}

void ArticleSelection::ShowAllArticles() {
    filter_ = Filter::None;
    filterText_.clear();
    StartReading({kNewestFirst, 100});
    AddRows(masterdata::ReadArticles(db_, query_));
}

QStringList ArticleSelection::ProductGroups() {
    QStringList groups;
    QSqlQuery q = db_.Query(QStringLiteral(
        "SELECT gruppe_beschreibung FROM warengruppen ORDER BY gruppe_beschreibung ASC"));
    while (q.next()) groups << Str(q.value(0));
    return groups;
}

void ArticleSelection::FilterGroup(const QString& group) {
    filter_ = Filter::Group;
    filterText_ = group;
    ApplyFilter();
}

void ArticleSelection::SearchNameOrDescription(const QString& text) {
    if (StartSearchNameOrDescription(text)) AddRows(masterdata::ReadArticles(db_, query_));
}

void ArticleSelection::SearchNumber(const QString& text) {
    if (StartSearchNumber(text)) AddRows(masterdata::ReadArticles(db_, query_));
}

void ArticleSelection::SortByColumn(int column) {
    if (StartSortByColumn(column)) AddRows(masterdata::ReadArticles(db_, query_));
}

bool ArticleSelection::StartSearchNameOrDescription(const QString& text) {
    return StartSearch(Filter::NameOrDescription, text);
}

bool ArticleSelection::StartSearchNumber(const QString& text) {
    return StartSearch(Filter::Number, text);
}

bool ArticleSelection::StartSearch(Filter filter, const QString& text) {
    // All articles are read once per search, not on every key stroke.
    const bool read = filter_ != filter || query_ != masterdata::ArticleQuery{kNewestFirst, 0};
    // After an empty text filter_ is None, so the next non-empty search of either kind reads
    // again.
    filter_ = text.isEmpty() ? Filter::None : filter;
    // Folded like the row copies, so that the matching compares like with like.
    filterText_ = FoldForSearch(text);
    if (read) {
        StartReading({kNewestFirst, 0});
    } else {
        ApplyFilter();
    }
    return read;
}

bool ArticleSelection::StartSortByColumn(int column) {
    const auto& columns = Columns();
    // A column out of range reads nothing and returns false.
    if (column < 0 || column >= static_cast<int>(columns.size())) return false;
    // The direction alternates across calls for all columns together: the first sort is ascending,
    // and the next one, on any column, is descending.
    const bool ascending = nextAscending_;
    nextAscending_ = !nextAscending_;
    StartReading(
        {columns[column].field + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")),
         0});
    return true;
}

QString ArticleSelection::CellText(const SelectionArticle& a, int column) {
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
            return FormatMoney(a.preis);
        case 5:
            return FormatMoney(a.preis2);
        case 6:
            return a.da;
        case 7:
            return a.mindest;
        default:
            return {};
    }
}

bool ArticleSelection::Pick(int row, int column) {
    if (row < 0 || row >= Count()) return false;
    const SelectionArticle& a = At(row);
    // A click on an empty cell picks nothing. The article id is stored as text.
    if (CellText(a, column).isEmpty()) return false;
    db_.Insert(
        QStringLiteral("INSERT INTO postenliste (ARTID, ARTNAME) VALUES (:id, :name)"),
        {{QStringLiteral(":id"), QString::number(a.id)}, {QStringLiteral(":name"), a.artikelname}});
    return true;
}

void ArticleSelection::DeletePick(qint64 pickId) {
    db_.Execute(QStringLiteral("DELETE FROM postenliste WHERE ID = :id"),
                {{QStringLiteral(":id"), pickId}});
}

bool ArticleSelection::TakeAll(Ui& ui) {
    // Any pick lets the selection be taken without a message.
    if (db_.Scalar(QStringLiteral("SELECT count(*) FROM postenliste")).toInt() > 0) return true;
    ui.Message(QStringLiteral("Sie haben noch keinen Posten / Artikel in Ihrer Auswahlliste! "
                              "\r\n\r\nBitte wählen Sie erst einen aus und übernehmen diesen "
                              "mittels Doppelklick in Ihre Auswahlliste!"),
               QStringLiteral("Artikelauswahl"), MessageKind::Information);
    return false;
}

// Clears every vector together so their indices stay aligned; the rows then come through AddRows.
void ArticleSelection::StartReading(const masterdata::ArticleQuery& query) {
    query_ = query;
    rows_.clear();
    foldedNames_.clear();
    foldedDescriptions_.clear();
    foldedNumbers_.clear();
    visible_.clear();
}

// Appends rows, keeping the folded copies at the same index as rows_, and adds only the rows that
// pass the filter to visible_.
void ArticleSelection::AddRows(std::vector<SelectionArticle> rows) {
    rows_.reserve(rows_.size() + rows.size());
    for (SelectionArticle& a : rows) {
        foldedNames_.push_back(FoldForSearch(a.artikelname));
        foldedDescriptions_.push_back(FoldForSearch(a.beschreibung));
        foldedNumbers_.push_back(FoldForSearch(a.artikelnummer));
        rows_.push_back(std::move(a));
        const int row = static_cast<int>(rows_.size()) - 1;
        if (Shows(row)) visible_.push_back(row);
    }
}

bool ArticleSelection::Shows(int i) const {
    switch (filter_) {
        case Filter::None:
            return true;
        case Filter::NameOrDescription:
            return foldedNames_[i].contains(filterText_) ||
                   foldedDescriptions_[i].contains(filterText_);
        case Filter::Number:
            return foldedNumbers_[i].contains(filterText_);
        case Filter::Group:
            // The group is compared exactly, unfolded, because FilterGroup stores the text as
            // given.
            return rows_[i].warengruppe == filterText_;
    }
    // Reached only for a value outside the enum.
    return true;
}

void ArticleSelection::ApplyFilter() {
    visible_.clear();
    visible_.reserve(rows_.size());
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (Shows(i)) visible_.push_back(i);
    }
}

}  // namespace quorvin::documents
