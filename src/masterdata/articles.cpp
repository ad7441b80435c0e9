/*
 * Keeps the article master data in the artikel table, along with the product groups, supplier
 * choices and reorder rows around it. Every article read goes through ArticleColumns and
 * ReadArticle, so the column list and the value indices must change together. LoadArticle fetches
 * one row by ID for each action that needs current values. An edit runs EditOf to fill the fields
 * with text, then SaveArticleEdit to parse that text back and write it. Each action that asks the
 * user something goes through Ui, checks every typed value before touching the database, and
 * reports through its return value whether it wrote anything.
 */
#include "masterdata/articles.h"

#include <QDate>
#include <QSqlQuery>
#include <QStringList>

#include "common/money.h"
#include "common/settings.h"
#include "common/text_utils.h"

namespace quorvin::masterdata {

using store::Database;
using store::Transaction;

namespace {

// Maps SQL NULL to a default-constructed QString and any other value to its text form, so callers
// can append the result without a null check.
QString Str(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// %1 takes the text the user typed and %2 the description of the field, because arg fills the
// placeholders in the order the arguments are passed.
QString NotANumberText(const QString& what, const QString& typed) {
    return QStringLiteral(
               "„%1“ ist keine gültige Zahl für %2.\n\nBitte geben Sie eine Zahl mit "
               "Dezimalkomma ein (zum Beispiel 12,50). Es wurde nichts geändert.")
        .arg(typed, what);
}

// A typed price; empty counts as 0.
std::optional<double> ParsePrice(Ui& ui, const QString& what, const QString& typed) {
    // Blank input is taken as 0 without a notice. Any other text must parse; otherwise the notice
    // is shown and the empty optional tells the caller to stop.
    if (typed.trimmed().isEmpty()) return 0.0;
    const auto v = ParseGermanNumber(typed);
    if (!v) ui.ShowNotice(NotANumberText(what, typed));
    return v;
}

// The currency columns keep four decimals.
double CurrencyValue(double v) { return RoundTo(4, v); }

// Trims the text, then accepts only what toInt reads completely: "19" passes, while "19,5", "19.5"
// and blank text fail.
bool IsWholeNumber(const QString& text) {
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

}  // namespace

// ReadArticle reads the values by this order: ID is value 0 and lieferant is value 11. A column
// added or moved here needs the same change there.
QString ArticleColumns() {
    return QStringLiteral(
        "ID, artikelnummer, artikelname, beschreibung, ve, preis, preis2, ekpreis, da, mindest, "
        "warengruppe, lieferant");
}

Article ReadArticle(const QSqlQuery& q) {
    Article a;
    a.id = q.value(0).toLongLong();
    a.artikelnummer = Str(q.value(1));
    a.artikelname = Str(q.value(2));
    a.beschreibung = Str(q.value(3));
    a.ve = Str(q.value(4));
    a.preis = q.value(5).toDouble();
    a.preis2 = q.value(6).toDouble();
    a.ekpreis = q.value(7).toDouble();
    a.da = Str(q.value(8));
    a.mindest = Str(q.value(9));
    a.warengruppe = Str(q.value(10));
    a.lieferant = q.value(11).toLongLong();
    return a;
}

std::optional<Article> LoadArticle(Database& db, qint64 id) {
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT %1 FROM artikel WHERE ID = :id").arg(ArticleColumns()),
                 {{QStringLiteral(":id"), id}});
    // No row with that ID gives nullopt, which every article action below treats as nothing to do.
    if (!q.next()) return std::nullopt;
    return ReadArticle(q);
}

// Either setting being true is enough to lock the rate fields.
bool VatRateLocked(const Settings& settings) {
    return settings.ReadSettingBool(QStringLiteral("User"), QStringLiteral("Kleinunternehmer")) ||
           settings.ReadSettingBool(QStringLiteral("User"), QStringLiteral("Sub"));
}

// The prices are the only fields that change form: they become edit text through
// FormatPriceForEdit, which SaveArticleEdit later parses back. All other fields are copied as they
// are.
ArticleEdit EditOf(const Article& a) {
    return {a.artikelnummer,
            a.artikelname,
            a.beschreibung,
            a.ve,
            FormatPriceForEdit(a.preis),
            FormatPriceForEdit(a.preis2),
            FormatPriceForEdit(a.ekpreis),
            a.mindest,
            a.warengruppe,
            a.lieferant};
}

// Validates in the order preis, preis2, ekpreis, mindest and stops at the first refused field, so
// the user sees one notice. The UPDATE runs only when all four are numbers or blank. Blank prices
// are written as 0, and the remaining text fields are stored exactly as typed.
bool SaveArticleEdit(Database& db, Ui& ui, qint64 id, const ArticleEdit& e) {
    const auto preis = ParsePrice(ui, QStringLiteral("den Preis KG 1"), e.preis);
    if (!preis) return false;
    const auto preis2 = ParsePrice(ui, QStringLiteral("den Preis KG 2"), e.preis2);
    if (!preis2) return false;
    const auto ekpreis = ParsePrice(ui, QStringLiteral("den EK-Preis"), e.ekpreis);
    if (!ekpreis) return false;
    // The minimum stock may stay blank; only non-blank text is checked. It is stored through
    // StoredNumberText rather than as the parsed value.
    if (!e.mindest.trimmed().isEmpty() && !ParseGermanNumber(e.mindest)) {
        ui.ShowNotice(NotANumberText(QStringLiteral("die Mindestlagermenge"), e.mindest));
        return false;
    }
    // A single statement writes every field, so the row never holds only part of an edit.
    db.Execute(QStringLiteral("UPDATE artikel SET artikelnummer = :nr, artikelname = :name, "
                              "beschreibung = :beschr, ve = :ve, preis = :preis, preis2 = :preis2, "
                              "ekpreis = :ek, mindest = :mindest, warengruppe = :gruppe, "
                              "lieferant = :lieferant WHERE ID = :id"),
               {{QStringLiteral(":nr"), e.artikelnummer},
                {QStringLiteral(":name"), e.artikelname},
                {QStringLiteral(":beschr"), e.beschreibung},
                {QStringLiteral(":ve"), e.ve},
                {QStringLiteral(":preis"), *preis},
                {QStringLiteral(":preis2"), CurrencyValue(*preis2)},
                {QStringLiteral(":ek"), CurrencyValue(*ekpreis)},
                {QStringLiteral(":mindest"), StoredNumberText(e.mindest)},
                {QStringLiteral(":gruppe"), e.warengruppe},
                {QStringLiteral(":lieferant"), e.lieferant},
                {QStringLiteral(":id"), id}});
    // True only means that the fields passed the checks and the update was issued; the row count
    // is not inspected.
    return true;
}

QString PriceHelpText() {
    return QStringLiteral(
        "Hilfe zum Artikelpreis\nAls Artikelpreis geben Sie bitte Nettopreise ohne Steuer an! \n"
        "Geben Sie ausserdem den anzuwendenden Steuersatz an!\nSie können auch den Bruttopreis "
        "angeben sowie\nden Prozentsatz der enthaltenen Mehrwertsteuer! \nWichtig !! Bei "
        "Kleinunternehmern die keine Steuer\nausweisen dürfen, geben Sie bitte ein 0 an! ");
}

void ShowPriceHelp(Ui& ui) { ui.ShowNotice(PriceHelpText()); }

// Adds a typed amount to the stock text in da. It loads the article, shows the current stock in
// the prompt caption, parses both the answer and the stored value, and writes their sum back as
// text through FormatGeneral.
bool BookStockIntake(Database& db, Ui& ui, qint64 articleId) {
    const auto article = LoadArticle(db, articleId);
    if (!article) return false;
    const QString& da = article->da;
    // An article without stock reads like one with none in store.
    const QString caption = (da == QStringLiteral("0") || da.trimmed().isEmpty())
                                ? QStringLiteral("Derzeit nichts eingelagert")
                                : QStringLiteral("Derzeit %1 eingelagert").arg(da);
    const auto answer = ui.AskText(
        caption, QStringLiteral("Bitte die einzulagernde Menge des Artikels angeben!"), {});
    if (!answer) return false;
    // A blank answer counts as "0" and goes on to the update with the sum unchanged; only
    // cancelling the prompt returns false.
    const QString typed = answer->trimmed().isEmpty() ? QStringLiteral("0") : *answer;
    const auto amount = ParseGermanNumber(typed);
    if (!amount) {
        ui.ShowNotice(NotANumberText(QStringLiteral("die einzulagernde Menge"), typed));
        return false;
    }
    // A blank stock counts as 0, but any other text must read as a stored number. Text that does
    // not stops the intake with its own notice instead of being overwritten.
    const auto current =
        da.trimmed().isEmpty() ? std::optional<double>(0.0) : ParseStoredNumber(da);
    if (!current) {
        ui.ShowNotice(
            QStringLiteral("Der Lagerbestand „%1“ dieses Artikels ist keine Zahl; die Menge "
                           "kann nicht hinzugerechnet werden. Es wurde nichts geändert.")
                .arg(da));
        return false;
    }
    // Stock and amount are added as doubles, and the sum goes back into da as text.
    db.Execute(QStringLiteral("UPDATE artikel SET da = :da WHERE ID = :id"),
               {{QStringLiteral(":da"), FormatGeneral(*current + *amount)},
                {QStringLiteral(":id"), articleId}});
    return true;
}

// Sets preis from the stored purchase price and a typed percentage margin. The margin text must
// parse before anything is written.
bool CalculateSalesPrice(Database& db, Ui& ui, qint64 articleId, const QString& marginText) {
    const auto article = LoadArticle(db, articleId);
    if (!article) return false;
    const auto margin = ParseGermanNumber(marginText);
    if (!margin) {
        ui.ShowNotice(NotANumberText(QStringLiteral("die Gewinnmarge"), marginText));
        return false;
    }
    const double ek = article->ekpreis;
    // Example: ekpreis 10 and margin 25 give 10 + 10 / 100 * 25 = 12.5 before RoundTo takes it to
    // two decimals. A margin of 0 writes the rounded purchase price itself.
    const double price = RoundTo(2, ek + ek / 100.0 * *margin);
    db.Execute(QStringLiteral("UPDATE artikel SET preis = :preis WHERE ID = :id"),
               {{QStringLiteral(":preis"), price}, {QStringLiteral(":id"), articleId}});
    return true;
}

// Writes one reorder row for the article's supplier. The article must exist and have a supplier (0
// means none), the supplier row must exist, and the user must not cancel the quantity prompt.
bool AddToReorderList(Database& db, Ui& ui, qint64 articleId) {
    const auto article = LoadArticle(db, articleId);
    if (!article || article->lieferant == 0) return false;
    QSqlQuery s = db.Query(QStringLiteral("SELECT id, l2, l3 FROM lieferanten WHERE id = :id"),
                           {{QStringLiteral(":id"), article->lieferant}});
    if (!s.next()) return false;
    // The supplier text is l2 and l3 joined by a space, the same form LoadSupplierChoices builds.
    // A NULL part leaves only the space and the other part.
    const QString supplier = Str(s.value(1)) + QLatin1Char(' ') + Str(s.value(2));
    const auto quantity =
        ui.AskText(QStringLiteral("Artikelbestellung"),
                   QStringLiteral("Bitte geben Sie die gewünschte Menge ein!"), {});
    // The quantity is stored as the typed text without a number check; only cancelling stops the
    // insert.
    if (!quantity) return false;
    // The row gets bestellt '0', today's date in GermanDate form, and the article as "number -
    // name".
    db.Execute(QStringLiteral("INSERT INTO bestellungen (datum, lieferant_id, lieferant, artikel, "
                              "menge, bestellt) VALUES (:datum, :lid, :lieferant, :artikel, "
                              ":menge, '0')"),
               {{QStringLiteral(":datum"), GermanDate(QDate::currentDate())},
                {QStringLiteral(":lid"), article->lieferant},
                {QStringLiteral(":lieferant"), supplier},
                {QStringLiteral(":artikel"),
                 article->artikelnummer + QStringLiteral(" - ") + article->artikelname},
                {QStringLiteral(":menge"), *quantity}});
    ui.ShowNotice(
        QStringLiteral("Der Artikel wurde in die Bestellliste gespeichert! Bestellen "
                       "können Sie in der Lieferantenverwaltung!"));
    return true;
}

// After a yes/no question, asks for the current and the future rate as whole numbers, prefilled
// with 19 and 16. Every article whose ve text equals the first answer then gets the second.
// Returns the row count Execute reports.
std::optional<int> AdjustVatRate(Database& db, Ui& ui) {
    if (!ui.AskYesNo(QStringLiteral("Sie können hiermit ALLE Artikel eines Steuersatzes ändern. "
                                    "Wollen Sie diese Aktion jetzt durchführen?"))) {
        return std::nullopt;
    }
    const QString caption = QStringLiteral("Steuersatz angeben");
    const QString refused = QStringLiteral("Bitte geben Sie eine ganze Zahl ein!");
    const auto from = ui.AskText(caption, QStringLiteral("Derzeitige Steuersatz ohne Komma"),
                                 QStringLiteral("19"));
    if (!from) return std::nullopt;
    if (!IsWholeNumber(*from)) {
        ui.ShowNotice(refused);
        return std::nullopt;
    }
    const auto to = ui.AskText(caption, QStringLiteral("Zukünftiger Steuersatz ohne Komma"),
                               QStringLiteral("16"));
    if (!to) return std::nullopt;
    if (!IsWholeNumber(*to)) {
        ui.ShowNotice(refused);
        return std::nullopt;
    }
    // The match is on the text of ve, so only articles whose ve is exactly the answer typed for
    // the current rate change.
    const int changed =
        db.Execute(QStringLiteral("UPDATE artikel SET ve = :to WHERE ve = :from"),
                   {{QStringLiteral(":to"), *to}, {QStringLiteral(":from"), *from}});
    // The notice follows every completed update, even when no article matched; the caller can tell
    // from the returned count.
    ui.ShowNotice(QStringLiteral("Die Anpassung war erfolgreich!"));
    return changed;
}

bool DeleteArticle(Database& db, Ui& ui, qint64 articleId) {
    if (!ui.AskYesNo(QStringLiteral("Möchten Sie jetzt den ausgewählten Datensatz löschen?"))) {
        return false;
    }
    // True only when the DELETE removed a row, so an ID that is already gone gives false even
    // after the user said yes.
    return db.Execute(QStringLiteral("DELETE FROM artikel WHERE ID = :id"),
                      {{QStringLiteral(":id"), articleId}}) > 0;
}

bool DeleteAllArticles(Database& db, Ui& ui) {
    if (!ui.AskYesNo(QStringLiteral("Sie können hiermit ALLE Artikel löschen. Wollen Sie diese "
                                    "Aktion jetzt durchführen?"))) {
        return false;
    }
    // After the yes, the table is emptied without looking at how many rows went, so the result is
    // true even for an empty table.
    db.Execute(QStringLiteral("DELETE FROM artikel"));
    return true;
}

// Example: group 7 named "Obst" reads "Obst (ID 7)", which tells apart groups that share a name.
QString ProductGroup::Display() const {
    return name + QStringLiteral(" (ID ") + QString::number(id) + QLatin1Char(')');
}

std::vector<ProductGroup> LoadProductGroups(Database& db) {
    std::vector<ProductGroup> groups;
    // Groups with the same name come out in ID order, so the list order stays the same between
    // loads.
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT id, gruppe_beschreibung FROM warengruppen ORDER BY gruppe_beschreibung ASC, id"));
    while (q.next()) groups.push_back({q.value(0).toLongLong(), Str(q.value(1))});
    return groups;
}

// DISTINCT folds groups that share a name, so this list can be shorter than the one
// LoadProductGroups returns.
QStringList LoadProductGroupNames(Database& db) {
    QStringList names;
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT DISTINCT gruppe_beschreibung FROM warengruppen "
                                "ORDER BY gruppe_beschreibung ASC"));
    while (q.next()) names << Str(q.value(0));
    return names;
}

bool AddProductGroup(Database& db, Ui& ui) {
    const auto name =
        ui.AskText(QStringLiteral("Bitte die Warengruppe angeben!"),
                   QStringLiteral("Bitte geben Sie den neuen Namen der Warengruppe an!"), {});
    if (!name) return false;
    // The name is inserted as typed, so the table may then hold two groups with one name.
    // LoadProductGroupNames shows such a name once, and DeleteProductGroup removes both.
    db.Execute(QStringLiteral("INSERT INTO warengruppen (gruppe_beschreibung) VALUES (:name)"),
               {{QStringLiteral(":name"), *name}});
    return true;
}

bool DeleteProductGroup(Database& db, Ui& ui, const QString& name) {
    // The default group is refused before any SQL runs. Any other name deletes every group of that
    // name, and the result is true when at least one row went.
    if (name == kDefaultGroup) {
        ui.ShowNotice(QStringLiteral("Diese Warengruppe kann nicht gelöscht werden!"));
        return false;
    }
    return db.Execute(QStringLiteral("DELETE FROM warengruppen WHERE gruppe_beschreibung = :name"),
                      {{QStringLiteral(":name"), name}}) > 0;
}

std::vector<SupplierChoice> LoadSupplierChoices(Database& db, bool byCompany) {
    std::vector<SupplierChoice> suppliers;
    // The ORDER BY text is one of two fixed clauses, never caller text. When ordering by company,
    // suppliers with the same company fall back to key order.
    QSqlQuery q = db.Query(QStringLiteral("SELECT id, l2, l3 FROM lieferanten ORDER BY %1")
                               .arg(byCompany ? QStringLiteral("l2, id") : QStringLiteral("id")));
    while (q.next()) {
        suppliers.push_back(
            {q.value(0).toLongLong(), Str(q.value(1)) + QLatin1Char(' ') + Str(q.value(2))});
    }
    return suppliers;
}

}  // namespace quorvin::masterdata
