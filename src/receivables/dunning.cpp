/*
 * Implements the dunning run over the rechnungen table. It reads invoices into DunningCase through
 * one shared column list and derives level texts and proposed fees and due dates from the
 * settings. It also builds the dunning e-mail. DunNow and HandOverToCollection both write back
 * inside a transaction. Each first re-reads the invoice row and writes only while its state, level
 * and, for DunNow, its fees still match what the user saw. DunNow produces the letter before it
 * commits, so a cancelled or failed letter leaves the invoice untouched.
 */
#include "receivables/dunning.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "devices/mail_module.h"
#include "store/database.h"
#include "store/sender_data.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The settings section that holds the dunning fees, fee type and day counts.
const QString kUser = QStringLiteral("User");

// A null or unparsable stored number counts as 0.
double Number(const QVariant& v) { return ParseStoredNumber(v).value_or(0.0); }

// Dates may be stored as a date value or as text. Text is cut to its first ten characters to drop
// any time part, tried as ISO and then with ParseGermanDate.
QDate DateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = v.toString().left(10);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : ParseGermanDate(t);
}

// The column order here fixes the indices that CaseOf reads; reordering one requires reordering
// the other.
const char* const kColumns = "id, kunde, rn, r1, r3, r4, r5, r6, r7, teil, mahn";

// Indices follow kColumns: r4 becomes `state` and r7 becomes `level`.
DunningCase CaseOf(const QSqlQuery& q) {
    DunningCase c;
    c.id = q.value(0).toLongLong();
    c.customer = q.value(1).toLongLong();
    c.rn = q.value(2).toLongLong();
    c.invoiceDate = DateOf(q.value(3));
    c.recipient = q.value(4).toString();
    c.state = q.value(5).toInt();
    c.amount = Number(q.value(6));
    c.due = DateOf(q.value(7));
    c.level = q.value(8).toInt();
    c.partPayments = Number(q.value(9));
    c.fees = Number(q.value(10));
    return c;
}

// The fee or days setting of the step from `level`.
QString StepSetting(int level, const char* reminder, const char* first, const char* last) {
    // Only levels 0 to 2 have a following step; any other level yields an empty key, which callers
    // treat as "no step".
    switch (level) {
        case 0:
            return QLatin1String(reminder);
        case 1:
            return QLatin1String(first);
        case 2:
            return QLatin1String(last);
        default:
            return {};
    }
}

}  // namespace

// Undoes the " - " joining of the stored recipient; HandOverToCollection rejoins the parts with
// line breaks.
QStringList DunningCase::RecipientLines() const { return recipient.split(QStringLiteral(" - ")); }

std::vector<DunningCase> LoadOverdueInvoices(store::Database& db, const QDate& today) {
    // IFNULL keeps invoices whose r7 is NULL. Without it, NOT (NULL = 4) would be NULL and SQL
    // would drop the row.
    QSqlQuery q = db.Query(QStringLiteral("SELECT %1 FROM rechnungen WHERE (r4 = 0) AND (r6 < :d) "
                                          "AND NOT (r1 = :d) AND NOT (IFNULL(r7, 0) = 4) "
                                          "ORDER BY r6")
                               .arg(QLatin1String(kColumns)),
                           {{QStringLiteral(":d"), today}});
    std::vector<DunningCase> out;
    while (q.next()) out.push_back(CaseOf(q));
    return out;
}

std::optional<DunningCase> LoadDunningCase(store::Database& db, qint64 invoiceId) {
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT %1 FROM rechnungen WHERE id = :id").arg(QLatin1String(kColumns)),
        {{QStringLiteral(":id"), invoiceId}});
    if (!q.next()) return std::nullopt;
    DunningCase c = CaseOf(q);
    // The address comes from the customer row and is trimmed. An empty result later makes DunNow
    // print without asking about e-mail.
    c.email = db.Scalar(QStringLiteral("SELECT k9 FROM kunden WHERE id = :id"),
                        {{QStringLiteral(":id"), c.customer}})
                  .toString()
                  .trimmed();
    return c;
}

double OutstandingTotal(store::Database& db) {
    // SUM over no rows yields NULL, which Number turns into 0.
    return Number(
        db.Scalar(QStringLiteral("SELECT SUM(r5) AS Summe FROM rechnungen WHERE (r4=0)")));
}

// The status lags the level by one step: level n means the letter of step n - 1 has gone out, e.g.
// level 1 is "Zahlungserinnerung erfolgt".
QString DunningLevelText(int level) {
    switch (level) {
        case 0:
            return S("ohne Erinnerung");
        case 1:
            return S("Zahlungserinnerung erfolgt");
        case 2:
            return S("1. Mahnung erfolgt");
        case 3:
            return S("2. Mahnung erfolgt");
        default:
            return {};
    }
}

QString LetterName(int level) {
    switch (level) {
        case 0:
            return S("Zahlungserinnerung");
        case 1:
            return S("1. Mahnung");
        case 2:
            return S("Letzte Mahnung");
        default:
            return {};
    }
}

QString LetterStatus(int level) {
    switch (level) {
        case 0:
            return S("Zahlungserinnerung");
        case 1:
            return S("1. Mahnung");
        case 2:
            return S("2. Mahnung");
        default:
            return {};
    }
}

QString DaysSettingKey(int level) { return StepSetting(level, "ZE", "M1", "M2"); }

// With type "fest" or an empty type, the stored fee text is returned unchanged. With "pro", it is
// a percentage of `amount`: a setting of "5" on 200 gives "10,00". Any other type, an unparsable
// percentage or a stored "NULL" gives "0".
QString ProposedFee(const Settings& settings, int level, double amount) {
    const QString key = StepSetting(level, "MGZE", "MG1M", "MG2M");
    if (key.isEmpty()) return QStringLiteral("0");
    const QString type =
        settings.ReadSetting(kUser, QStringLiteral("MGTYP"), QStringLiteral("fest"));
    const QString fee = settings.ReadSetting(kUser, key, QStringLiteral("0")).trimmed();
    QString proposal;
    if (type.isEmpty() || type == QLatin1String("fest")) {
        proposal = fee;
    } else if (type == QLatin1String("pro")) {
        if (const auto percent = ParseGermanNumber(fee))
            proposal = TwoDecimals(AmountValue(*percent * amount / 100));
    }
    if (proposal.isEmpty() || proposal == QLatin1String("NULL")) return QStringLiteral("0");
    return proposal;
}

// Level 3 and above gives today plus 7 days. A missing key gives today plus 14 days. "10" gives
// today plus 10 days. A non-numeric value such as "abc" gives nullopt.
std::optional<QDate> ProposedDueDate(const Settings& settings, int level, const QDate& today) {
    const QString key = DaysSettingKey(level);
    if (key.isEmpty()) return today.addDays(7);
    const auto raw = settings.ReadRaw(kUser, key);
    if (!raw) return today.addDays(14);
    bool ok = false;
    const int days = raw->trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return today.addDays(days);
}

QString DunningPrefix(const Settings& settings, const QDate& invoiceDate) {
    const QString zusatz = settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Zusatz"),
                                                QStringLiteral("Year"));
    // Any value other than "Year" is used verbatim as the prefix.
    return zusatz == QLatin1String("Year") ? QString::number(invoiceDate.year()) : zusatz;
}

QString TwoDecimals(double value) {
    // Formats with two decimals and a '.' point, then swaps it for a comma, e.g. 1234.5 becomes
    // "1234,50".
    return QString::number(AmountValue(value), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

DunningMail DunningMailFor(store::Database& db, const Settings& settings,
                           const DunningLetter& letter) {
    const DunningCase& inv = letter.invoice;
    const store::SenderData sender = store::LoadSenderData(db);
    // The closing text of the mail comes from column t10 of text row 1.
    const QString text = db.Scalar(S("SELECT t10 FROM texte WHERE id = 1")).toString();
    QSqlQuery c =
        db.Query(S("SELECT k2, k4 FROM kunden WHERE id = :id"), {{S(":id"), inv.customer}});
    QString salutation = S("Sehr geehrte Damen und Herren");
    QString name;
    // Without a customer row the generic salutation stays. When the salutation is that generic
    // phrase, the customer name is not appended.
    if (c.next()) {
        salutation = c.value(0).toString();
        name = c.value(1).toString();
    }
    QStringList lines;
    lines << (salutation == S("Sehr geehrte Damen und Herren")
                  ? salutation
                  : salutation + QLatin1Char(' ') + name);
    // Builds the body: salutation, closing text, greeting, then the sender block. The country line
    // appears only when set, and all lines are joined with CRLF.
    lines << QString() << text << QString() << S("Mit freundlichen Grüßen,") << QString();
    lines << sender.companyName << sender.lastName + QLatin1Char(' ') + sender.firstName
          << sender.street << sender.postcodeTown;
    if (!sender.country.isEmpty()) lines << sender.country;
    lines << QString() << S("Telefon: ") + sender.phone << S("Telefax: ") + sender.fax
          << sender.email << sender.website << sender.taxNumber;
    DunningMail m;
    m.to = inv.email;
    // Here the prefix is always followed by '-' before the invoice number, whatever the Zusatz
    // setting.
    m.subject = LetterName(inv.level) + S(" vom ") + GermanDate(letter.today) + S(" für RE ") +
                DunningPrefix(settings, inv.invoiceDate) + QLatin1Char('-') +
                QString::number(inv.rn);
    m.body = lines.join(S("\r\n"));
    return m;
}

namespace {

// Writes the step when the invoice is still as the user saw it; false when another workstation
// changed its level or state meanwhile.
bool CommitDunningStep(store::Database& db, const DunningLetter& letter) {
    const DunningCase& seen = letter.invoice;
    store::Transaction tx(db);
    QSqlQuery q =
        db.Query(S("SELECT r4, r7, mahn FROM rechnungen WHERE id = :id"), {{S(":id"), seen.id}});
    // Fees are compared after AmountValue so tiny floating-point differences do not count as a
    // change. On any mismatch the function returns before Commit.
    if (!q.next() || q.value(0).toInt() != 0 || q.value(1).toInt() != seen.level ||
        AmountValue(Number(q.value(2))) != AmountValue(seen.fees))
        return false;
    // The new fee is added to the fees the user saw, e.g. 5 + 2.5 gives 7.5. The same total goes
    // to both steuer.mahngeb and rechnungen.mahn.
    const double total = AmountValue(seen.fees + letter.newFee);
    db.Execute(S("UPDATE steuer SET mahngeb = :fees WHERE renr = :rn"),
               {{S(":fees"), total}, {S(":rn"), QString::number(seen.rn)}});
    // Raises the level by one and replaces the due date with the new one.
    db.Execute(S("UPDATE rechnungen SET r6 = :due, r7 = :level, mahn = :fees WHERE id = :id"),
               {{S(":due"), letter.newDue},
                {S(":level"), seen.level + 1},
                {S(":fees"), total},
                {S(":id"), seen.id}});
    tx.Commit();
    return true;
}

}  // namespace

DunningOutcome DunNow(DunningServices& s, const DunningLetter& letter) {
    const DunningCase& inv = letter.invoice;
    // The mail question is only asked when the customer has an address; otherwise the letter is
    // printed.
    const bool byMail =
        !inv.email.isEmpty() &&
        s.ui.AskYesNo(S("Möchten Sie die Mahnung / Erinnerung per Email versenden?"));
    if (byMail) {
        // The PDF is exported before the mail is built, and an export failure stops the step with
        // nothing written.
        const std::optional<QString> pdf = s.letters.Export(letter);
        if (!pdf) {
            s.ui.ShowNotice(
                S("Fehler beim Erzeugen der E-Mail - Bitte nochmals versuchen oder an "
                  "den Support wenden!"));
            return DunningOutcome::NoLetter;
        }
        const DunningMail m = DunningMailFor(s.db, s.settings, letter);
        const devices::MailResult sent = s.mail.Send({m.to, m.subject, m.body, {*pdf}});
        // The compose window of the desktop mail program counts as handed over: the user sends
        // from there.
        if (sent != devices::MailResult::Sent && sent != devices::MailResult::Displayed)
            return DunningOutcome::NoLetter;
    } else if (!s.letters.Print(letter)) {
        return DunningOutcome::NoLetter;
    }
    // The letter is already out at this point. When the row changed meanwhile, only the database
    // step is skipped.
    if (!CommitDunningStep(s.db, letter)) {
        s.ui.ShowNotice(
            S("Die Rechnung wurde inzwischen an einem anderen Arbeitsplatz geändert. "
              "Mahnstufe, Gebühren und Zahlungsziel bleiben unverändert.\r\n\r\nBitte "
              "aktualisieren Sie die Liste."));
        return DunningOutcome::ChangedMeanwhile;
    }
    s.ui.ShowNotice(S("Die Rechnung wurde wieder in den normalen Zahlungsbereich verschoben!"));
    return DunningOutcome::Dunned;
}

HandOverOutcome HandOverToCollection(store::Database& db, Ui& ui, const DunningCase& seen,
                                     const QString& newFeeText, const QDate& today) {
    try {
        store::Transaction tx(db);
        QSqlQuery q = db.Query(S("SELECT r4, r7, r5, teil, mahn FROM rechnungen WHERE id = :id"),
                               {{S(":id"), seen.id}});
        // Only an open invoice at level 3 may be handed over. Otherwise the transaction is rolled
        // back explicitly and the user is told to refresh.
        if (!q.next() || q.value(0).toInt() != 0 || q.value(1).toInt() != 3) {
            tx.Rollback();
            ui.ShowNotice(
                S("Die Rechnung wurde inzwischen an einem anderen Arbeitsplatz "
                  "geändert und wird nicht ins Inkassomodul verschoben.\r\n\r\nBitte "
                  "aktualisieren Sie die Liste."));
            return HandOverOutcome::ChangedMeanwhile;
        }
        // The claim is what is still open of the invoice; the dunning costs are the fees so far
        // plus what the user added now, so that both together are the open amount.
        const double claim = Number(q.value(2)) - Number(q.value(3));
        const double costs = Number(q.value(4)) + ParseGermanNumber(newFeeText).value_or(0.0);
        // Level 4 excludes the invoice from LoadOverdueInvoices from now on.
        db.Execute(S("UPDATE rechnungen SET r7 = 4 WHERE id = :id"), {{S(":id"), seen.id}});
        db.Execute(S("INSERT INTO inkasso (r1, r3, r4, r5, r6, r7, rn, mahn) "
                     "VALUES (:r1, :r3, '0', :r5, :r6, '0', :rn, :mahn)"),
                   {{S(":r1"), GermanDate(seen.invoiceDate)},
                    {S(":r3"), seen.RecipientLines().join(S("\r\n"))},
                    {S(":r5"), TwoDecimals(claim)},
                    {S(":r6"), GermanDate(today.addDays(-7))},
                    {S(":rn"), QString::number(seen.rn)},
                    {S(":mahn"), TwoDecimals(costs)}});
        db.Execute(S("UPDATE steuer SET status = 4 WHERE renr = :rn"),
                   {{S(":rn"), QString::number(seen.rn)}});
        tx.Commit();
        return HandOverOutcome::HandedOver;
    } catch (const store::DbError&) {
        ui.ShowNotice(
            S("Es ist ein Fehler beim Speichern der Inkassodaten aufgetreten - Bitte dem "
              "Support melden!"));
        return HandOverOutcome::Failed;
    }
}

}  // namespace quorvin::receivables
