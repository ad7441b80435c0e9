#include "documents/article_selection.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::documents {

namespace {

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
    Load(kNewestFirst, 100);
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
    // All articles are read once per search, not on every key stroke.
    if (!allLoaded_ || orderBy_ != kNewestFirst || filter_ != Filter::NameOrDescription) {
        Load(kNewestFirst, 0);
    }
    filter_ = text.isEmpty() ? Filter::None : Filter::NameOrDescription;
    filterText_ = FoldForSearch(text);
    ApplyFilter();
}

void ArticleSelection::SearchNumber(const QString& text) {
    if (!allLoaded_ || orderBy_ != kNewestFirst || filter_ != Filter::Number) {
        Load(kNewestFirst, 0);
    }
    filter_ = text.isEmpty() ? Filter::None : Filter::Number;
    filterText_ = FoldForSearch(text);
    ApplyFilter();
}

void ArticleSelection::SortByColumn(int column) {
    const auto& columns = Columns();
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    const bool ascending = nextAscending_;
    nextAscending_ = !nextAscending_;
    Load(columns[column].field + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")), 0);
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
    if (db_.Scalar(QStringLiteral("SELECT count(*) FROM postenliste")).toInt() > 0) return true;
    ui.Message(QStringLiteral("Sie haben noch keinen Posten / Artikel in Ihrer Auswahlliste! "
                              "\r\n\r\nBitte wählen Sie erst einen aus und übernehmen diesen "
                              "mittels Doppelklick in Ihre Auswahlliste!"),
               QStringLiteral("Artikelauswahl"), MessageKind::Information);
    return false;
}

void ArticleSelection::Load(const QString& orderBy, int limit) {
    QString sql = QStringLiteral("SELECT %1 FROM artikel ORDER BY %2")
                      .arg(masterdata::ArticleColumns(), orderBy);
    if (orderBy != kNewestFirst) sql += QStringLiteral(", ID DESC");
    if (limit > 0) sql += db_.dialect().Limit(limit);
    QSqlQuery q = db_.Query(sql);
    std::vector<SelectionArticle> rows;
    while (q.next()) rows.push_back(masterdata::ReadArticle(q));
    rows_ = std::move(rows);
    // Folded texts are made when a search first needs them.
    foldedNames_.clear();
    foldedDescriptions_.clear();
    foldedNumbers_.clear();
    orderBy_ = orderBy;
    allLoaded_ = limit == 0;
    ApplyFilter();
}

void ArticleSelection::ApplyFilter() {
    const auto fold = [&](std::vector<QString>& folded, QString SelectionArticle::*text) {
        if (folded.size() == rows_.size()) return;
        folded.clear();
        folded.reserve(rows_.size());
        for (const SelectionArticle& a : rows_) folded.push_back(FoldForSearch(a.*text));
    };
    if (filter_ == Filter::NameOrDescription) {
        fold(foldedNames_, &SelectionArticle::artikelname);
        fold(foldedDescriptions_, &SelectionArticle::beschreibung);
    } else if (filter_ == Filter::Number) {
        fold(foldedNumbers_, &SelectionArticle::artikelnummer);
    }
    visible_.clear();
    visible_.reserve(rows_.size());
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        bool show = true;
        switch (filter_) {
            case Filter::None:
                break;
            case Filter::NameOrDescription:
                show = foldedNames_[i].contains(filterText_) ||
                       foldedDescriptions_[i].contains(filterText_);
                break;
            case Filter::Number:
                show = foldedNumbers_[i].contains(filterText_);
                break;
            case Filter::Group:
                show = rows_[i].warengruppe == filterText_;
                break;
        }
        if (show) visible_.push_back(i);
    }
}

}  // namespace quorvin::documents
