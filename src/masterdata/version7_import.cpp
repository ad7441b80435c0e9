/*
 * Imports articles, customers and product groups from a version-7 Jet file into the current
 * company database. RunVersion7Import picks the file and opens it, and it turns every JetError or
 * DbError into one notice. ImportVersion7Data reads all three old tables first and asks before
 * replacing data. It then runs WriteArticles, WriteCustomers and WriteGroups inside one
 * transaction. Field, Text and Number turn the loosely typed, case-insensitive columns of old rows
 * into query parameters. Before customers are deleted, BookedCustomersByNumber collects the keys
 * that other tables reference, so that old customers with matching numbers get those keys back.
 */
#include "masterdata/version7_import.h"

#include <QDir>
#include <QSet>

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::masterdata {

namespace {

using platform::JetRow;
using store::Params;

// Every German text and SQL string passes through here as UTF-8, so umlauts and typographic quotes
// survive.
QString S(const char* text) { return QString::fromUtf8(text); }

// Column names of Jet files are case-insensitive.
QVariant Field(const JetRow& row, const QString& name) {
    // The exact lookup is a direct map hit; the linear case-insensitive scan runs only on a miss.
    // If two keys differ only by case, the first one in key order wins.
    const auto exact = row.constFind(name);
    if (exact != row.constEnd()) return exact.value();
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
    // A missing column gives a null QVariant, which Text and Number treat like an empty field.
    return {};
}

QString Text(const JetRow& row, const QString& name) {
    const QVariant v = Field(row, name);
    if (v.isNull()) return {};
    // A double is formatted by FormatGeneral instead of by QVariant's own conversion to text.
    if (v.typeId() == QMetaType::Double) return FormatGeneral(v.toDouble());
    return v.toString();
}

// Straight double quotes broke the statements of the old program; they are kept as grave accents.
QString Unquoted(const QString& text) {
    QString out = text;
    // replace works on the copy in place, so the caller's text is untouched; for example, 5" Rohr
    // becomes 5` Rohr.
    return out.replace(u'"', QChar(0x60));
}

// A number of the old file: a numeric column as it is, a text column in German or C notation.
// nullopt for an empty field; a text that is no number stops the import.
std::optional<double> Number(const JetRow& row, const QString& name, const QString& what) {
    const QVariant v = Field(row, name);
    if (v.isNull()) return std::nullopt;
    // A numeric column from JetDatabase arrives as qlonglong or double and is taken without
    // parsing.
    if (v.typeId() != QMetaType::QString) return v.toDouble();
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    // C notation is tried first, so "12.5" gives 12.5 and "1.234" gives 1.234, never 1234. Only a
    // text like "12,50" that fails here reaches ParseGermanNumber.
    const double c = text.toDouble(&ok);
    if (ok) return c;
    if (const auto german = ParseGermanNumber(text)) return german;
    // Number is called while the transaction is open, so this throw leaves it uncommitted.
    // RunVersion7Import shows the message as the error cause.
    throw store::DbError(S("„%1“ ist keine gültige Zahl für %2.").arg(text, what));
}

bool HasRows(store::Database& db, const QString& table) {
    // The table name is spliced into the SQL text, so only the fixed table names of this file are
    // passed in.
    return db.Scalar(S("SELECT COUNT(*) FROM %1").arg(table)).toLongLong() > 0;
}

// Keys of customers that documents or bookings point to.
QSet<qint64> ReferencedCustomerKeys(store::Database& db) {
    // These are the pairs of table and column that hold a customer key in documents and bookings.
    struct Ref {
        const char* table;
        const char* column;
    };
    QSet<qint64> keys;
    for (const Ref& r :
         {Ref{"rechnungen", "kunde"}, Ref{"angebot", "KDID"}, Ref{"gutschriften", "kdid"},
          Ref{"wieder", "kd_id"}, Ref{"kunden_konto", "kdid"}, Ref{"kunden_konto_history", "kdid"},
          Ref{"kunden_zahlungen", "kdid"}, Ref{"Statistik_Kunden", "kunde"}}) {
        const QString table = QString::fromLatin1(r.table);
        // A table the company file lacks is skipped instead of failing the query.
        if (!db.TableExists(table)) continue;
        QSqlQuery q = db.Query(S("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL")
                                   .arg(QString::fromLatin1(r.column), table));
        while (q.next()) keys.insert(q.value(0).toLongLong());
    }
    return keys;
}

// Carries the key and the account balance of a booked customer across the delete and the re-insert
// of kunden.
struct KeptCustomer {
    qint64 id;
    QVariant konto;
};

// Customer number → the booked customer that keeps its key; the lowest key wins among duplicates.
QHash<QString, KeptCustomer> BookedCustomersByNumber(store::Database& db) {
    const QSet<qint64> referenced = ReferencedCustomerKeys(db);
    QHash<QString, KeptCustomer> byNumber;
    // Because of ORDER BY id, the lowest key reaches a number first, and the contains check skips
    // later duplicates. For example, referenced ids 4 and 9 that both have k1 "K100" map "K100" to
    // 4.
    QSqlQuery q = db.Query(S("SELECT id, k1, konto FROM kunden ORDER BY id"));
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QString number = q.value(1).toString().trimmed();
        // Customers that nothing references are not kept; they are deleted and get new keys like
        // any other inserted row.
        if (number.isEmpty() || !referenced.contains(id) || byNumber.contains(number)) continue;
        byNumber.insert(number, {id, q.value(2)});
    }
    return byNumber;
}

void Report(const Version7Progress& progress, const QString& table, int row, int count) {
    // The progress callback is optional; an empty std::function is not called.
    if (progress) progress(table, row, count);
}

void WriteArticles(store::Database& db, const std::vector<JetRow>& rows, bool withPurchasePrice,
                   const Version7Progress& progress) {
    // Articles are replaced as a whole, not merged.
    db.Execute(S("DELETE FROM artikel"));
    int n = 0;
    for (const JetRow& row : rows) {
        // n starts at 1, so the last call reports count of count.
        Report(progress, S("artikel"), ++n, int(rows.size()));
        QString group = Text(row, S("warengruppe"));
        // An article without a group goes into "Allgemein", the group a new company file starts
        // with.
        if (group.isEmpty()) group = S("Allgemein");
        Params params{{S(":nr"), Text(row, S("artikelnummer"))},
                      {S(":name"), Text(row, S("artikelname"))},
                      {S(":text"), Unquoted(Text(row, S("beschreibung")))},
                      {S(":ve"), Text(row, S("ve"))},
                      {S(":da"), Text(row, S("da"))},
                      {S(":group"), group},
                      {S(":min"), Text(row, S("mindest"))}};
        // The price is parsed for every row, whichever form is used, so an unreadable price stops
        // the import in both forms.
        const auto price = Number(row, S("preis"), S("den Preis"));
        // In the purchase-price form, the price, or 0.0 when it is empty, goes into preis, preis2
        // and ekpreis. Otherwise a price fills only preis and preis2. An empty price leaves all
        // price columns out of the insert, so their column defaults apply.
        if (withPurchasePrice) {
            params.push_back({S(":price"), price.value_or(0.0)});
            db.Execute(
                S("INSERT INTO artikel (artikelnummer, artikelname, beschreibung, ve, preis, "
                  "preis2, "
                  "ekpreis, da, warengruppe, mindest, lieferant) VALUES (:nr, :name, :text, :ve, "
                  ":price, :price, :price, :da, :group, :min, 0)"),
                params);
        } else if (price) {
            params.push_back({S(":price"), *price});
            db.Execute(
                S("INSERT INTO artikel (artikelnummer, artikelname, beschreibung, ve, preis, "
                  "preis2, "
                  "da, warengruppe, mindest, lieferant) VALUES (:nr, :name, :text, :ve, :price, "
                  ":price, :da, :group, :min, 0)"),
                params);
        } else {
            db.Execute(
                S("INSERT INTO artikel (artikelnummer, artikelname, beschreibung, ve, da, "
                  "warengruppe, "
                  "mindest, lieferant) VALUES (:nr, :name, :text, :ve, :da, :group, :min, 0)"),
                params);
        }
    }
}

int WriteCustomers(store::Database& db, const std::vector<JetRow>& rows,
                   const Version7Progress& progress) {
    // This must run before the DELETE, because afterwards kunden is empty and no key could be
    // found.
    QHash<QString, KeptCustomer> booked = BookedCustomersByNumber(db);
    db.Execute(S("DELETE FROM kunden"));
    int kept = 0;
    int n = 0;
    for (const JetRow& row : rows) {
        Report(progress, S("kunden"), ++n, int(rows.size()));
        const QString country = Text(row, S("k7"));
        QString town = Text(row, S("k6"));
        QString postcode;
        // The postcode is split off the town only when no country is given. A town without a blank
        // stays whole, with an empty postcode.
        if (country.isEmpty()) {
            // "12345 Musterstadt": the postcode keeps its blank, as the old program stored it.
            const qsizetype blank = town.indexOf(u' ');
            if (blank >= 0) {
                postcode = town.left(blank + 1);
                town = town.mid(blank + 1);
            }
        }
        // An empty discount is stored as 0.
        const double discount = Number(row, S("k8"), S("den Rabatt")).value_or(0.0);
        Params params{{S(":k1"), Text(row, S("k1"))},
                      {S(":k2"), Text(row, S("k2"))},
                      {S(":k3"), Text(row, S("k3"))},
                      {S(":k4"), Text(row, S("k4"))},
                      {S(":k5"), Text(row, S("k5"))},
                      {S(":k6"), town},
                      {S(":plz"), postcode},
                      {S(":k7"), country},
                      {S(":k8"), discount},
                      {S(":k9"), Text(row, S("k9"))},
                      {S(":bem"), Unquoted(Text(row, S("bemerkung")))},
                      {S(":liefer"), Unquoted(Text(row, S("liefer")))},
                      {S(":web"), Text(row, S("web"))},
                      {S(":fon"), Text(row, S("fon"))},
                      {S(":fax"), Text(row, S("fax"))},
                      {S(":ust"), Text(row, S("ust"))},
                      {S(":frei"), Text(row, S("frei"))}};
        QString keyColumns, keyValues;
        // The lookup trims k1, as the map keys were trimmed, but the k1 that is inserted is the
        // untrimmed text.
        const auto match = booked.find(Text(row, S("k1")).trimmed());
        if (match != booked.end()) {
            keyColumns = S("id, konto, ");
            keyValues = S(":id, :konto, ");
            params.push_back({S(":id"), match->id});
            params.push_back({S(":konto"), match->konto});
            // Erasing the match makes a second old row with the same number get a fresh key
            // instead of reusing the same id.
            booked.erase(match);
            ++kept;
        }
        // %1 and %2 are either empty or the id and konto prefixes. Without a match, the id and
        // konto columns are left out of the insert. Every customer gets the fixed values 1, 1, 1
        // and '1' for payment, the texts before and after, and the price group.
        db.Execute(S("INSERT INTO kunden (%1k1, k2, k3, k4, k5, k6, PLZ, k7, k8, k9, bemerkung, "
                     "liefer, web, "
                     "fon, fax, ust, frei, zahlung_id, text_vor_id, text_nach_id, preisgruppe) "
                     "VALUES (%2:k1, "
                     ":k2, :k3, :k4, :k5, :k6, :plz, :k7, :k8, :k9, :bem, :liefer, :web, :fon, "
                     ":fax, :ust, "
                     ":frei, 1, 1, 1, '1')")
                       .arg(keyColumns, keyValues),
                   params);
    }
    return kept;
}

void WriteGroups(store::Database& db, const std::vector<JetRow>& rows,
                 const Version7Progress& progress) {
    db.Execute(S("DELETE FROM warengruppen"));
    int n = 0;
    for (const JetRow& row : rows) {
        Report(progress, S("Warengruppen"), ++n, int(rows.size()));
        // Group names get the same quote replacement as the article and customer texts.
        db.Execute(S("INSERT INTO warengruppen (gruppe_beschreibung) VALUES (:g)"),
                   {{S(":g"), Unquoted(Text(row, S("gruppe")))}});
    }
}

}  // namespace

QString Version7ImportErrorText(const QString& cause) {
    // The cause follows a blank line after the fixed explanation.
    return S("Fehler beim Import der Daten - bitte nochmals mit der richtigen Datenbank probieren "
             "oder den "
             "Support informieren! \n\nFehlerursache: ") +
           cause;
}

QString Version7ReplaceQuestion() {
    return S(
        "Die vorhandenen Artikel, Kunden und Warengruppen werden durch die Daten der alten "
        "Datenbank "
        "ersetzt.\n\nMöchten Sie jetzt importieren?");
}

Version7ImportResult ImportVersion7Data(store::Database& db, platform::JetSource& source, Ui& ui,
                                        const Version7ImportOptions& options,
                                        const Version7Progress& progress) {
    // Everything is read before the question and before the transaction: a damaged old file stops
    // the import with nothing changed, and no dialog waits while the transaction is open.
    const std::vector<JetRow> articles = source.Rows(S("artikel"));
    const std::vector<JetRow> customers = source.Rows(S("kunden"));
    const std::vector<JetRow> groups = source.Rows(S("Warengruppen"));

    // The group "Allgemein" that every new company file starts with is no data of the user's.
    const bool ownGroups = db.Scalar(S("SELECT COUNT(*) FROM warengruppen WHERE "
                                       "IFNULL(gruppe_beschreibung, '') <> 'Allgemein'"))
                               .toLongLong() > 0;
    // The user is asked only when the current tables hold user data, so a fresh company file
    // imports without a question. Declining returns a default result with done false.
    if ((HasRows(db, S("artikel")) || HasRows(db, S("kunden")) || ownGroups) &&
        !ui.AskYesNo(Version7ReplaceQuestion()))
        return {};

    Version7ImportResult result;
    {
        // If any Write function throws, Commit is never reached, and the Transaction leaves scope
        // uncommitted.
        store::Transaction tx(db);
        WriteArticles(db, articles, options.withPurchasePrice, progress);
        result.keptCustomerKeys = WriteCustomers(db, customers, progress);
        WriteGroups(db, groups, progress);
        tx.Commit();
    }
    // The counts are rows read from the old file, and they are set only after the commit. So no
    // notice reports an import that did not commit.
    result.done = true;
    result.articles = int(articles.size());
    result.customers = int(customers.size());
    result.groups = int(groups.size());
    if (result.articles > 0)
        ui.ShowNotice(QString::number(result.articles) + S(" Artikel importiert!"));
    if (result.customers > 0)
        ui.ShowNotice(QString::number(result.customers) + S(" Kunden importiert!"));
    if (result.groups > 0)
        ui.ShowNotice(QString::number(result.groups) + S(" Warengruppen importiert!"));
    return result;
}

Version7ImportResult RunVersion7Import(store::Database& db, const Settings& settings, Ui& ui,
                                       const Version7ImportOptions& options,
                                       const Version7Progress& progress) {
    const auto path = ui.ChooseOpenFile(S("Bitte die zuletzt verwendete Datenbank auswählen!"),
                                        S("Quorvin Datenbank (*.qvd)"), QDir::homePath());
    // A cancelled dialog and an empty path both end quietly, without an error notice.
    if (!path || path->isEmpty()) return {};
    QString cause;
    try {
        // The password comes from the settings with a built-in default. Open compares it with the
        // password stored in the file.
        const QString password =
            settings.ReadSetting(S("Setting"), S("ImportDatabasePassword"), S("qelt"));
        auto source = platform::JetDatabase::Open(*path, password);
        return ImportVersion7Data(db, *source, ui, options, progress);
    } catch (const platform::JetError& e) {
        cause = e.Message();
    } catch (const store::DbError& e) {
        cause = e.Message();
    }
    // Reached only after a caught error; the result stays default, with done false.
    ui.ShowNotice(Version7ImportErrorText(cause));
    return {};
}

}  // namespace quorvin::masterdata
