/*
 * Reads and writes the customer table and its detail tables through store::Database, and talks to
 * the user only through Ui messages, notices, yes/no questions and text input, so callers get a
 * plain result or bool back. List rows are streamed in a chosen order. A single customer is loaded
 * whole and written back without its number and account. New customers pass required-field and
 * duplicate checks before the insert. Deletion is refused while invoices, offers or credit notes
 * reference the customer. The detail loaders and the turnover sums feed the account, invoice and
 * statistics views. The anonymous-namespace helpers turn query values into text, optional ints and
 * dates in one consistent way.
 */
#include "masterdata/customers.h"

#include <QSqlQuery>
#include <QVariant>

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::masterdata {

using store::Database;

namespace {

// Caption of every message box SaveNewCustomer raises with ui.Message; its ShowNotice calls carry
// no caption.
const QString kCaption = QStringLiteral("Neuen Kunden anlegen");

// A NULL column becomes an empty QString through QVariant::toString, so text fields never need a
// null check.
QString Text(const QSqlQuery& q, int i) { return q.value(i).toString(); }

// Maps NULL, empty text and non-numeric text all to nullopt, so an unset or unreadable lookup id
// never turns into 0. For example "12" gives 12, while "" and "x" both give nullopt.
std::optional<int> OptionalInt(const QVariant& v) {
    if (v.isNull() || v.toString().isEmpty()) return std::nullopt;
    bool ok = false;
    const int value = v.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// nullopt becomes a null QVariant typed as int, so the bound parameter writes SQL NULL rather than
// 0. This is the reverse of OptionalInt.
QVariant ToVariant(const std::optional<int>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Int));
}

// Accepts a date, a datetime or text. Text is cut to its first 10 characters, so a "yyyy-MM-dd
// hh:mm:ss" value still yields its date. Text that does not parse, and NULL, give an invalid
// QDate.
QDate DateOf(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// ISO text of January 1 of `year`. Callers use it as a half-open range from YearStart(year) up to,
// but not including, YearStart(year + 1), so the last day of a year is counted once.
QString YearStart(int year) { return QDate(year, 1, 1).toString(Qt::ISODate); }

// Shared SELECT list for LoadCustomer, which reads these columns by position from 0 (id) to 24
// (leitweg_id). Reordering or inserting a column here shifts every index there.
const QString kCustomerColumns = QStringLiteral(
    "id, k1, k2, k3, k4, frei, k5, PLZ, k6, k7, k8, k9, web, fon, fax, ust, liefer, bemerkung, "
    "zahlung_id, text_vor_id, text_nach_id, preisgruppe, konto, erechnung, leitweg_id");

// The query must return the integer id as its first column and the display text as its second; its
// ORDER BY becomes the order of the entries.
std::vector<LookupEntry> LoadLookup(Database& db, const QString& sql) {
    std::vector<LookupEntry> entries;
    QSqlQuery q = db.Query(sql);
    while (q.next()) entries.push_back({q.value(0).toInt(), q.value(1).toString()});
    return entries;
}

}  // namespace

// Maps a list field to its SQL column for ORDER BY and search. A value outside the enum falls
// through the switch to "id", so the SQL always names an existing column.
QString CustomerFieldColumn(CustomerField field) {
    switch (field) {
        case CustomerField::Id:
            return QStringLiteral("id");
        case CustomerField::K1:
            return QStringLiteral("k1");
        case CustomerField::K3:
            return QStringLiteral("k3");
        case CustomerField::K4:
            return QStringLiteral("k4");
        case CustomerField::K5:
            return QStringLiteral("k5");
        case CustomerField::Plz:
            return QStringLiteral("PLZ");
        case CustomerField::K6:
            return QStringLiteral("k6");
        case CustomerField::K7:
            return QStringLiteral("k7");
        case CustomerField::K9:
            return QStringLiteral("k9");
        case CustomerField::Fon:
            return QStringLiteral("fon");
    }
    return QStringLiteral("id");
}

// Returns a reference to the row's own string, so no copy is made per cell. Id has no text member,
// so it and any value outside the enum get a function-static empty string that outlives the call.
const QString& CustomerListRow::Text(CustomerField field) const {
    static const QString empty;
    switch (field) {
        case CustomerField::Id:
            return empty;
        case CustomerField::K1:
            return k1;
        case CustomerField::K3:
            return k3;
        case CustomerField::K4:
            return k4;
        case CustomerField::K5:
            return k5;
        case CustomerField::Plz:
            return plz;
        case CustomerField::K6:
            return k6;
        case CustomerField::K7:
            return k7;
        case CustomerField::K9:
            return k9;
        case CustomerField::Fon:
            return fon;
    }
    return empty;
}

int CountCustomers(Database& db) {
    return db.Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt();
}

// Builds the statement from the query and hands each row to `take` as it is read, so a caller can
// fill a view progressively or stop early without holding every row.
void ReadCustomerList(Database& db, const CustomerListQuery& query,
                      const std::function<bool(CustomerListRow&&)>& take) {
    const QString column = CustomerFieldColumn(query.order);
    // Text columns sort without regard to case, as users read a list.
    const QString key = query.order == CustomerField::Id ? column : db.dialect().NoCase(column);
    // Applies to the main sort key only; the id tie-break below always runs descending.
    const QString dir = query.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QString sql = QStringLiteral(
                      "SELECT id, k1, k3, k4, k5, PLZ, k6, k7, k9, fon FROM kunden "
                      "ORDER BY %1%2")
                      .arg(key, dir);
    // Rows with equal text would otherwise come back in an unspecified order; ordering ties by id
    // keeps repeated loads identical.
    if (query.order != CustomerField::Id) sql += QStringLiteral(", id DESC");
    // The dialect supplies the limit clause, so the same code serves every supported database;
    // without a limit all customers are read.
    if (query.limit) sql += db.dialect().Limit(*query.limit);
    QSqlQuery q = db.Query(sql);
    while (q.next()) {
        // Members are filled positionally in the declaration order of CustomerListRow, which
        // matches the SELECT order: id, k1, k3, k4, k5, PLZ, k6, k7, k9, fon.
        CustomerListRow row{q.value(0).toLongLong(),
                            Text(q, 1),
                            Text(q, 2),
                            Text(q, 3),
                            Text(q, 4),
                            Text(q, 5),
                            Text(q, 6),
                            Text(q, 7),
                            Text(q, 8),
                            Text(q, 9)};
        // A false return ends the loop; the remaining result rows are never fetched.
        if (!take(std::move(row))) break;
    }
}

// Collects the streamed rows into a vector. It reserves capacity only when a limit bounds the
// count, because an unlimited read has no size known in advance.
CustomerRows LoadCustomerList(Database& db, const CustomerListQuery& query) {
    CustomerRows rows;
    if (query.limit) rows.reserve(*query.limit);
    ReadCustomerList(db, query, [&](CustomerListRow&& r) {
        rows.push_back(std::move(r));
        return true;
    });
    return rows;
}

// Loads the full editable record; nullopt when no row has this id, for example after it was
// deleted elsewhere.
std::optional<Customer> LoadCustomer(Database& db, qint64 id) {
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT %1 FROM kunden WHERE id = :id").arg(kCustomerColumns),
                 {{QStringLiteral(":id"), id}});
    if (!q.next()) return std::nullopt;
    Customer c;
    c.id = q.value(0).toLongLong();
    c.k1 = Text(q, 1);
    c.k2 = Text(q, 2);
    c.k3 = Text(q, 3);
    c.k4 = Text(q, 4);
    c.frei = Text(q, 5);
    c.k5 = Text(q, 6);
    c.plz = Text(q, 7);
    c.k6 = Text(q, 8);
    c.k7 = Text(q, 9);
    c.k8 = q.value(10).toDouble();
    c.k9 = Text(q, 11);
    c.web = Text(q, 12);
    c.fon = Text(q, 13);
    c.fax = Text(q, 14);
    c.ust = Text(q, 15);
    c.liefer = Text(q, 16);
    c.bemerkung = Text(q, 17);
    c.zahlungId = OptionalInt(q.value(18));
    c.textVorId = OptionalInt(q.value(19));
    c.textNachId = OptionalInt(q.value(20));
    c.preisgruppe = Text(q, 21);
    // konto is read for display only; UpdateCustomer leaves it out of its SET list, so edits to it
    // are never written.
    c.konto = q.value(22).toDouble();
    c.erechnung = OptionalInt(q.value(23));
    c.leitwegId = Text(q, 24);
    return c;
}

// Every SET column comes from `c`, so a field left empty in `c` overwrites the stored value. k1
// and konto are not in the statement and keep their stored values. The Leitweg-ID is trimmed
// before writing.
void UpdateCustomer(Database& db, const Customer& c) {
    db.Execute(QStringLiteral(
                   "UPDATE kunden SET k2 = :k2, k3 = :k3, k4 = :k4, frei = :frei, k5 = :k5, "
                   "PLZ = :plz, k6 = :k6, k7 = :k7, k8 = :k8, k9 = :k9, web = :web, fon = :fon, "
                   "fax = :fax, ust = :ust, liefer = :liefer, bemerkung = :bemerkung, "
                   "zahlung_id = :zid, text_vor_id = :tvid, text_nach_id = :tnid, "
                   "preisgruppe = :pg, erechnung = :er, leitweg_id = :lw WHERE id = :id"),
               {{QStringLiteral(":k2"), c.k2},
                {QStringLiteral(":k3"), c.k3},
                {QStringLiteral(":k4"), c.k4},
                {QStringLiteral(":frei"), c.frei},
                {QStringLiteral(":k5"), c.k5},
                {QStringLiteral(":plz"), c.plz},
                {QStringLiteral(":k6"), c.k6},
                {QStringLiteral(":k7"), c.k7},
                {QStringLiteral(":k8"), c.k8},
                {QStringLiteral(":k9"), c.k9},
                {QStringLiteral(":web"), c.web},
                {QStringLiteral(":fon"), c.fon},
                {QStringLiteral(":fax"), c.fax},
                {QStringLiteral(":ust"), c.ust},
                {QStringLiteral(":liefer"), c.liefer},
                {QStringLiteral(":bemerkung"), c.bemerkung},
                {QStringLiteral(":zid"), ToVariant(c.zahlungId)},
                {QStringLiteral(":tvid"), ToVariant(c.textVorId)},
                {QStringLiteral(":tnid"), ToVariant(c.textNachId)},
                {QStringLiteral(":pg"), c.preisgruppe},
                {QStringLiteral(":er"), ToVariant(c.erechnung)},
                {QStringLiteral(":lw"), c.leitwegId.trimmed()},
                {QStringLiteral(":id"), c.id}});
}

// Looks at the customer with the highest id, not the highest number. If that customer's k1 holds
// only digits, the next number is proposed; otherwise the field keeps what it holds now. For
// example k1 "00041" parses as 41 and gives "42", so leading zeros are not kept.
QString ProposeCustomerNumber(Database& db, const QString& currentField,
                              bool emptyTableGivesFirst) {
    QSqlQuery q = db.Query(QStringLiteral("SELECT id, k1 FROM kunden ORDER BY id DESC") +
                           db.dialect().Limit(1));
    // For an empty table, "00001" is proposed only when the caller asks for it; otherwise the
    // current field text is returned unchanged.
    if (!q.next()) return emptyTableGivesFirst ? QStringLiteral("00001") : currentField;
    const QString k1 = q.value(1).toString();
    if (k1.isEmpty() || !IsDigitsOnly(k1)) return currentField;
    bool ok = false;
    const qulonglong number = k1.toULongLong(&ok);
    // The maximum qulonglong is refused because adding 1 to it would wrap around to 0.
    if (!ok || number == std::numeric_limits<qulonglong>::max()) return currentField;
    return QString::number(number + 1);
}

// When several rows share a postcode, the one with the lowest id gives the town.
QString LookupTownByPostcode(Database& db, const QString& postcode) {
    return db
        .Scalar(QStringLiteral("SELECT ORT FROM PLZ WHERE PLZ = :plz ORDER BY id") +
                    db.dialect().Limit(1),
                {{QStringLiteral(":plz"), postcode}})
        .toString();
}

// Looks up only digit-only postcodes of five or more characters: "1234" never triggers a lookup,
// "12345" does. A town is offered only while the country field is empty, and no town is offered
// when the lookup finds nothing.
std::optional<QString> TownAfterPostcodeChange(Database& db, const QString& postcode,
                                               const QString& country) {
    if (postcode.size() <= 4 || !IsDigitsOnly(postcode)) return std::nullopt;
    const QString town = LookupTownByPostcode(db, postcode);
    if (town.isEmpty() || !country.isEmpty()) return std::nullopt;
    return town;
}

// Checks run in a fixed order, and the first failure reports itself and returns false before
// anything is written: payment terms, both text presets, a non-empty number, a digit-only number,
// then company or name. Only after these come the duplicate check and the insert.
bool SaveNewCustomer(Database& db, Ui& ui, const Customer& c, const QString& cashDiscountText) {
    if (!c.zahlungId) {
        ui.Message(QStringLiteral("Geben Sie bitte die Zahlungsbedingungen für den Kunden an!"),
                   kCaption, MessageKind::Information);
        return false;
    }
    if (!c.textVorId || !c.textNachId) {
        ui.Message(QStringLiteral("Geben Sie bitte die Textvorbelegung für den Kunden an!"),
                   kCaption, MessageKind::Information);
        return false;
    }
    if (c.k1.isEmpty()) {
        ui.Message(QStringLiteral("Geben Sie bitte die Kundennummer für den Kunden an!"), kCaption,
                   MessageKind::Information);
        return false;
    }
    if (!IsDigitsOnly(c.k1)) {
        ui.ShowNotice(QStringLiteral("Geben Sie bitte die Kundennummer numerisch an!"));
        return false;
    }
    // Without company and name the customer could be told from no other in lists and documents.
    if (c.k3.trimmed().isEmpty() && c.k4.trimmed().isEmpty()) {
        ui.Message(QStringLiteral("Geben Sie bitte den Firmennamen oder den Namen des Kunden an!"),
                   kCaption, MessageKind::Information);
        return false;
    }
    // Empty discount text and text ParseGermanNumber cannot read both become 0, so a mistyped
    // discount does not block saving.
    const double k8 =
        cashDiscountText.isEmpty() ? 0.0 : ParseGermanNumber(cashDiscountText).value_or(0.0);

    // The same company and name at the same postcode and town is the same customer.
    const QVariant existing = db.Scalar(
        QStringLiteral("SELECT k1 FROM kunden WHERE IFNULL(k3, '') = :k3 AND IFNULL(k4, '') = :k4 "
                       "AND IFNULL(PLZ, '') = :plz AND IFNULL(k6, '') = :k6 ORDER BY id") +
            db.dialect().Limit(1),
        {{QStringLiteral(":k3"), c.k3},
         {QStringLiteral(":k4"), c.k4},
         {QStringLiteral(":plz"), c.plz},
         {QStringLiteral(":k6"), c.k6}});
    // IFNULL in the query treats NULL and empty columns as equal, so a stored NULL company still
    // matches an empty company field. The notice names the existing customer's number so the user
    // can find it.
    if (existing.isValid()) {
        ui.ShowNotice(
            QStringLiteral("Dieser Kunde ist schon in der Datenbank vorhanden:\n\nDie Kundennummer "
                           "lautet ") +
            existing.toString());
        return false;
    }

    // bemerkung starts as an empty string rather than NULL. konto, erechnung and leitweg_id are
    // not part of the insert, so whatever the dialog holds for them is not stored here.
    db.Insert(QStringLiteral(
                  "INSERT INTO kunden (k1, k2, k3, k4, k5, PLZ, k6, k7, k8, k9, bemerkung, liefer, "
                  "web, fon, fax, ust, frei, zahlung_id, text_vor_id, text_nach_id, preisgruppe) "
                  "VALUES (:k1, :k2, :k3, :k4, :k5, :plz, :k6, :k7, :k8, :k9, '', :liefer, :web, "
                  ":fon, :fax, :ust, :frei, :zid, :tvid, :tnid, :pg)"),
              {{QStringLiteral(":k1"), c.k1},
               {QStringLiteral(":k2"), c.k2},
               {QStringLiteral(":k3"), c.k3},
               {QStringLiteral(":k4"), c.k4},
               {QStringLiteral(":k5"), c.k5},
               {QStringLiteral(":plz"), c.plz},
               {QStringLiteral(":k6"), c.k6},
               {QStringLiteral(":k7"), c.k7},
               {QStringLiteral(":k8"), k8},
               {QStringLiteral(":k9"), c.k9},
               {QStringLiteral(":liefer"), c.liefer},
               {QStringLiteral(":web"), c.web},
               {QStringLiteral(":fon"), c.fon},
               {QStringLiteral(":fax"), c.fax},
               {QStringLiteral(":ust"), c.ust},
               {QStringLiteral(":frei"), c.frei},
               {QStringLiteral(":zid"), ToVariant(c.zahlungId)},
               {QStringLiteral(":tvid"), ToVariant(c.textVorId)},
               {QStringLiteral(":tnid"), ToVariant(c.textNachId)},
               {QStringLiteral(":pg"), c.preisgruppe}});
    ui.ShowNotice(QStringLiteral("Der Kunde wurde neu angelegt!"));
    return true;
}

std::vector<LookupEntry> LoadPaymentTerms(Database& db) {
    return LoadLookup(
        db, QStringLiteral("SELECT ID, bedingung FROM zahl_bedingungen ORDER BY bedingung"));
}

std::vector<LookupEntry> LoadTextsBefore(Database& db) {
    return LoadLookup(db, QStringLiteral("SELECT ID, Beschr FROM RG_TEXTE_VOR ORDER BY Beschr"));
}

std::vector<LookupEntry> LoadClosingTexts(Database& db) {
    return LoadLookup(db, QStringLiteral("SELECT ID, Beschr FROM RG_TEXTE ORDER BY Beschr"));
}

// Status "1" is an incoming payment and "2" an outgoing one; any other status is shown as stored.
QString AccountMovementWord(const QString& status) {
    if (status == QLatin1String("1")) return QStringLiteral("Zahlungseingang");
    if (status == QLatin1String("2")) return QStringLiteral("Zahlungsausgang");
    return status;
}

// 0 open, 1 cancelled, 2 paid; any other value is shown as its number. BuildYearComparison leaves
// state 1 out of its sums.
QString InvoiceStateWord(int r4) {
    switch (r4) {
        case 0:
            return QStringLiteral("offen");
        case 1:
            return QStringLiteral("storniert");
        case 2:
            return QStringLiteral("bezahlt");
        default:
            return QString::number(r4);
    }
}

// Movements come in the order they were recorded (ascending ID). An unreadable date shows as an
// invalid QDate.
std::vector<AccountMovement> LoadAccountMovements(Database& db, qint64 customerId) {
    std::vector<AccountMovement> rows;
    QSqlQuery q = db.Query(QStringLiteral("SELECT Datum, betrag, status FROM kunden_konto_history "
                                          "WHERE kdid = :id ORDER BY ID"),
                           {{QStringLiteral(":id"), customerId}});
    while (q.next()) rows.push_back({DateOf(q.value(0)), q.value(1).toDouble(), Text(q, 2)});
    return rows;
}

// Payments are listed in ascending id order, which is the order they were entered.
std::vector<CustomerPayment> LoadPayments(Database& db, qint64 customerId) {
    std::vector<CustomerPayment> rows;
    QSqlQuery q = db.Query(QStringLiteral("SELECT datum, betrag, zahlungsart, status FROM "
                                          "kunden_zahlungen WHERE kdid = :id ORDER BY id"),
                           {{QStringLiteral(":id"), customerId}});
    while (q.next()) {
        rows.push_back({DateOf(q.value(0)), q.value(1).toDouble(), Text(q, 2), Text(q, 3)});
    }
    return rows;
}

// Newest invoice first. Each row keeps its key `id` apart from its number `rn`; the key is what
// the reprint callback takes.
std::vector<CustomerInvoice> LoadInvoices(Database& db, qint64 customerId) {
    std::vector<CustomerInvoice> rows;
    QSqlQuery q = db.Query(QStringLiteral("SELECT id, r4, rn, r1, r6, r5, teil, mahn FROM "
                                          "rechnungen WHERE kunde = :id ORDER BY id DESC"),
                           {{QStringLiteral(":id"), customerId}});
    while (q.next()) {
        rows.push_back({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toLongLong(),
                        DateOf(q.value(3)), DateOf(q.value(4)), q.value(5).toDouble(),
                        q.value(6).toDouble(), q.value(7).toDouble()});
    }
    return rows;
}

// DISTINCT collapses statistics rows that repeat invoice, article, date and amount. The list is
// ordered by the date column kunde3, newest first. The struct is filled as date, invoice number,
// article, amount, so the column indices are not in SELECT order.
std::vector<StatisticsRow> LoadArticleStatistics(Database& db, qint64 customerId) {
    std::vector<StatisticsRow> rows;
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT DISTINCT RG_NR, kunde2, kunde3, kunde4 FROM Statistik_Kunden "
                       "WHERE kunde = :id ORDER BY kunde3 DESC"),
        {{QStringLiteral(":id"), customerId}});
    while (q.next()) {
        rows.push_back({DateOf(q.value(2)), Text(q, 0), Text(q, 1), q.value(3).toDouble()});
    }
    return rows;
}

double TurnoverInYear(Database& db, qint64 customerId, int year) {
    return db
        .Scalar(QStringLiteral("SELECT SUM(kunde4) FROM Statistik_Kunden WHERE kunde = :id "
                               "AND kunde3 >= :from AND kunde3 < :to"),
                {{QStringLiteral(":id"), customerId},
                 {QStringLiteral(":from"), YearStart(year)},
                 {QStringLiteral(":to"), YearStart(year + 1)}})
        .toDouble();
}

QString TurnoverLabel(int year, double sum, const QString& currency) {
    QString amount = QString::number(sum, 'f', 2);
    amount.replace(QLatin1Char('.'), QLatin1Char(','));
    return QStringLiteral("Kundenumsatz im laufenden Jahr %1: %2 %3")
        .arg(QString::number(year), amount, currency);
}

// The earliest statistics date sets how far back the bars go, but each bar sums invoice amounts r5
// that are not cancelled. If the earliest date is two years back, the result has three bars,
// current year first. Without statistics, or with only current or future dates, there is one bar.
YearComparison BuildYearComparison(Database& db, qint64 customerId, int currentYear,
                                   const QString& currency) {
    int startYear = currentYear;
    const QDate first = DateOf(
        db.Scalar(QStringLiteral("SELECT MIN(kunde3) FROM Statistik_Kunden WHERE kunde = :id"),
                  {{QStringLiteral(":id"), customerId}}));
    if (first.isValid() && first.year() < currentYear) startYear = first.year();

    YearComparison result;
    // Counts down so bars[0] is the current year, as YearComparison documents.
    for (int year = currentYear; year >= startYear; --year) {
        double sum = 0;
        try {
            sum = db.Scalar(QStringLiteral("SELECT SUM(r5) FROM rechnungen WHERE kunde = :id AND "
                                           "r1 >= :from AND r1 < :to AND IFNULL(r4, 0) <> 1"),
                            {{QStringLiteral(":id"), customerId},
                             {QStringLiteral(":from"), YearStart(year)},
                             {QStringLiteral(":to"), YearStart(year + 1)}})
                      .toDouble();
        } catch (const store::DbError&) {
            sum = 0;  // one unreadable year must not cost the others
        }
        // Each bar carries its own caption, so the chart needs no number formatting of its own.
        result.bars.push_back({year, sum,
                               QStringLiteral("%1 = %2 %3")
                                   .arg(QString::number(year), FormatGeneral(sum), currency)});
        result.total += sum;
    }
    result.totalLabel = QStringLiteral("Gesamt-Statistik - Umsatz gesamt %1 %2")
                            .arg(FormatGeneral(result.total), currency);
    return result;
}

// Layout: German date, '-', time to the second, a carriage return, the note, a carriage return,
// and a rule of 59 '#' characters that separates it from the next entry.
QString NoteEntry(const QDateTime& now, const QString& note) {
    return GermanDate(now.date()) + QLatin1Char('-') +
           now.time().toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('\r') + note +
           QLatin1Char('\r') + QString(59, QLatin1Char('#'));
}

// Cancelling or entering nothing writes nothing. The stored notes are read again from the database
// right before appending, so the entry goes onto the text as stored and the whole text is written
// back.
bool AddCustomerNote(Database& db, Ui& ui, qint64 customerId, const QDateTime& now) {
    const auto answer = ui.AskText(
        QStringLiteral("Neue Notiz eingeben"),
        QStringLiteral("Geben Sie nun eine neue Notiz zum Kunden ein und bestätigen diese.\n\n"
                       "Das Datum wird automatisch hinzugefügt!\n"),
        QString());
    if (!answer || answer->isEmpty()) return false;
    QString notes = db.Scalar(QStringLiteral("SELECT bemerkung FROM kunden WHERE id = :id"),
                              {{QStringLiteral(":id"), customerId}})
                        .toString();
    // Starts the new entry on its own line unless the stored text is empty or already ends with a
    // newline.
    if (!notes.isEmpty() && !notes.endsWith(QLatin1Char('\n'))) notes += QStringLiteral("\r\n");
    notes += NoteEntry(now, *answer) + QStringLiteral("\r\n");
    db.Execute(QStringLiteral("UPDATE kunden SET bemerkung = :b WHERE id = :id"),
               {{QStringLiteral(":b"), notes}, {QStringLiteral(":id"), customerId}});
    return true;
}

// The three counts use the same rules as the subqueries in DeleteAllCustomers; the two must change
// together.
DocumentCount CountDocuments(Database& db, qint64 customerId) {
    const store::Params id{{QStringLiteral(":id"), customerId}};
    DocumentCount n;
    n.invoices =
        db.Scalar(QStringLiteral("SELECT count(*) FROM rechnungen WHERE kunde = :id"), id).toInt();
    // Offers without a customer number are unfinished drafts, not documents.
    n.offers = db.Scalar(QStringLiteral("SELECT count(*) FROM angebot WHERE KDID = :id AND "
                                        "IFNULL(KDNR, '') <> ''"),
                         id)
                   .toInt();
    n.creditNotes =
        db.Scalar(QStringLiteral("SELECT count(*) FROM gutschriften WHERE kdid = :id"), id).toInt();
    return n;
}

// The document check comes before the question, so the user is never asked to confirm a deletion
// that would be refused. True only when the DELETE removed at least one row.
bool DeleteCustomer(Database& db, Ui& ui, qint64 customerId, bool ask) {
    // Documents must stay reproducible with their recipient, so a referenced customer stays.
    const DocumentCount docs = CountDocuments(db, customerId);
    if (docs.Total() > 0) {
        ui.ShowNotice(QStringLiteral("Der Kunde kann nicht gelöscht werden: %1 %2 auf ihn "
                                     "(Rechnungen: %3, Angebote: %4, Gutschriften: %5).\n\n"
                                     "Belege müssen mit ihrem Empfänger reproduzierbar bleiben.")
                          .arg(QString::number(docs.Total()),
                               docs.Total() == 1 ? QStringLiteral("Beleg verweist")
                                                 : QStringLiteral("Belege verweisen"),
                               QString::number(docs.invoices), QString::number(docs.offers),
                               QString::number(docs.creditNotes)));
        return false;
    }
    if (ask &&
        !ui.AskYesNo(QStringLiteral("Möchten Sie jetzt den ausgewählten Datensatz löschen?"))) {
        return false;
    }
    return db.Execute(QStringLiteral("DELETE FROM kunden WHERE id = :id"),
                      {{QStringLiteral(":id"), customerId}}) > 0;
}

// Removes only customers no document references, the same rule CountDocuments applies one customer
// at a time. Each subquery excludes NULL because NOT IN against a list that contains NULL matches
// no row and would delete nothing.
bool DeleteAllCustomers(Database& db, Ui& ui) {
    if (!ui.AskYesNo(QStringLiteral("Sie können hiermit ALLE Kunden löschen. Wollen Sie diese "
                                    "Aktion jetzt durchführen?"))) {
        return false;
    }
    const int deleted = db.Execute(QStringLiteral(
        "DELETE FROM kunden WHERE "
        "id NOT IN (SELECT kunde FROM rechnungen WHERE kunde IS NOT NULL) AND "
        "id NOT IN (SELECT KDID FROM angebot WHERE KDID IS NOT NULL AND IFNULL(KDNR, '') <> '') "
        "AND id NOT IN (SELECT kdid FROM gutschriften WHERE kdid IS NOT NULL)"));
    // Whatever remains after the delete is counted as kept. Once confirmed, the result is true
    // even if nothing could be deleted.
    const int kept = CountCustomers(db);
    if (kept > 0) {
        ui.ShowNotice(QStringLiteral("%1 Kunden wurden gelöscht.\n\n%2 Kunden wurden behalten, "
                                     "weil Rechnungen, Angebote oder Gutschriften auf sie "
                                     "verweisen.")
                          .arg(deleted)
                          .arg(kept));
    }
    return true;
}

// Empties the statistics of all customers at once. Afterwards TurnoverInYear gives 0, the article
// list is empty, and the year comparison shrinks to the current year.
bool DeleteArticleStatistics(Database& db, Ui& ui) {
    if (!ui.AskYesNo(QStringLiteral("Sie können hiermit die Artikelstatistik ALLER Kunden auf "
                                    "null stellen. Wollen Sie diese Aktion jetzt durchführen?"))) {
        return false;
    }
    db.Execute(QStringLiteral("DELETE FROM Statistik_Kunden"));
    return true;
}

// Lines end with carriage returns; line feeds are stripped, so CRLF text works as well. For
// example "A\r\nB\r\n" splits into "A", "\nB", "\n"; dropping the last piece and the line feeds
// leaves "A" and "B". Text after the last carriage return is dropped.
ClipboardAddress SplitClipboardAddress(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\r'));
    lines.removeLast();  // text after the last carriage return is not a line
    for (QString& line : lines) line.remove(QLatin1Char('\n'));
    // Lines are numbered from 1; a line past the end reads as empty, so short clipboard text fills
    // only the first fields.
    const auto line = [&](int n) { return n <= lines.size() ? lines[n - 1] : QString(); };
    ClipboardAddress a;
    a.company = line(1);
    a.name = line(2);
    a.street = line(3);
    a.postcode = line(4);
    a.email = line(7).remove(QStringLiteral("Email: "));
    a.phone = line(8).remove(QStringLiteral("Telefon: "));
    return a;
}

// Fixed table pairing each caption with the field it fills, built once on first call. The array
// size must match the entry count.
const std::array<TakeOverCommand, 13>& TakeOverCommands() {
    static const std::array<TakeOverCommand, 13> commands{{
        {u"als Firma setzen", TakeOverField::Company},
        {u"als Name setzen", TakeOverField::Name},
        {u"als Freitext setzen", TakeOverField::FreeText},
        {u"als Straße setzen", TakeOverField::Street},
        {u"als PLZ setzen", TakeOverField::Postcode},
        {u"als Ort setzen", TakeOverField::Town},
        {u"als Land setzen", TakeOverField::Country},
        {u"als E-Mail-Adresse setzen", TakeOverField::Email},
        {u"als Webadresse setzen", TakeOverField::Web},
        {u"als Telefonnummer setzen", TakeOverField::Phone},
        {u"als Telefaxnummer setzen", TakeOverField::Fax},
        {u"als UST-ID-Nummer setzen", TakeOverField::VatId},
        {u"als Lieferadresse setzen", TakeOverField::DeliveryAddress},
    }};
    return commands;
}

// Builds a mailto URL with the address as given and a preset subject and body.
QString MailToUrl(const QString& email) {
    return QStringLiteral("mailto:") + email +
           QStringLiteral("?subject=Betreff&body=Ihre Mitteilung...");
}

}  // namespace quorvin::masterdata
