/*
 * Reads invoices and resubmissions from the database into plain row structs, and derives the texts
 * and command states the overview window shows. The list queries share one column list, and
 * ReadInvoices maps its columns by position, so the two must change together. The state texts,
 * OpenAmountText and ResubmissionOverdue depend only on a row. CommandsAfterRefresh and
 * CommandsAfterRowClick compute the OverviewCommands that the window applies. ComposeInvoiceMail
 * and MailInvoice build an invoice mail and send it with the exported PDF attached.
 */
#include "receivables/invoice_overview.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "invoicing/invoice_output.h"
#include "invoicing/save_commands.h"
#include "store/database.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// ReadInvoices reads columns 0 to 15 by index. The database computes the open amount as r5 - teil
// + mahn. The text ends with a space so a WHERE clause can follow directly.
const char* const kInvoiceColumns =
    "SELECT id,kunde,r1,r2,r3,r4,r5,r6,r7,rn,teil,mahn,rabatt,skonto,zahlungseingang, "
    "(rechnungen.r5 - rechnungen.teil + rechnungen.mahn) AS OffenerBetrag FROM rechnungen ";

// Any value for which ParseStoredNumber yields no number counts as 0.
double Number(const QVariant& v) { return ParseStoredNumber(v).value_or(0); }

// Reads every row the query still holds; an empty result gives an empty vector.
std::vector<InvoiceRow> ReadInvoices(QSqlQuery q) {
    std::vector<InvoiceRow> rows;
    while (q.next()) {
        InvoiceRow r;
        r.id = q.value(0).toLongLong();
        r.kunde = q.value(1).toLongLong();
        r.r1 = q.value(2).toDate();
        r.r2 = q.value(3).toString();
        r.r3 = q.value(4).toString();
        r.r4 = q.value(5).toInt();
        r.r5 = Number(q.value(6));
        r.r6 = q.value(7).toDate();
        r.r7 = q.value(8).toInt();
        r.rn = q.value(9).toLongLong();
        r.teil = Number(q.value(10));
        r.mahn = Number(q.value(11));
        r.rabatt = Number(q.value(12));
        r.skonto = q.value(13).toInt();
        r.zahlungseingang = q.value(14).toString();
        // NULL fees or part payments leave the statement's sum empty; the columns count as 0.
        r.offen = q.value(15).isNull() ? r.r5 - r.teil + r.mahn : Number(q.value(15));
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace

std::vector<InvoiceRow> ListAllInvoices(store::Database& db) {
    // Rows with a negative r4 are never listed. Newest id comes first, cut to kInvoiceListLimit
    // with the dialect's own limit syntax.
    return ReadInvoices(db.Query(S(kInvoiceColumns) + S("WHERE NOT (r4 < 0) ORDER by id DESC") +
                                 db.dialect().Limit(kInvoiceListLimit)));
}

std::vector<InvoiceRow> ListOpenInvoices(store::Database& db) {
    // Only rows with r4 = 0, newest first, with the same limit.
    return ReadInvoices(db.Query(S(kInvoiceColumns) +
                                 S("WHERE (r4 = 0) AND NOT (r4 < 0) ORDER by id DESC") +
                                 db.dialect().Limit(kInvoiceListLimit)));
}

std::vector<InvoiceRow> SearchInvoices(store::Database& db, const QString& term) {
    const store::Dialect& d = db.dialect();
    // Two named placeholders carry the same term, one for each ContainsNoCase clause; the term is
    // bound, not pasted into the SQL. rn is cast to text, so a partial number such as 12 also
    // finds 4123.
    return ReadInvoices(db.Query(
        S(kInvoiceColumns) + S("WHERE ") + d.ContainsNoCase(S("r3"), S(":t1")) + S(" OR ") +
            d.ContainsNoCase(S("CAST(rn AS TEXT)"), S(":t2")) + S(" ORDER by id DESC"),
        {{S(":t1"), term}, {S(":t2"), term}}));
}

std::vector<ResubmissionRow> ListResubmissions(store::Database& db) {
    // The inner join drops resubmissions whose invoice row no longer exists.
    QSqlQuery q =
        db.Query(S("SELECT wieder.id, wieder.datum, wieder.kd_id, wieder.rg_id, wieder.Status, "
                   "rechnungen.r3, rechnungen.rn, rechnungen.r1, rechnungen.r5 "
                   "FROM rechnungen INNER JOIN wieder ON rechnungen.[id] = wieder.[rg_id] "
                   "ORDER BY wieder.datum DESC"));
    std::vector<ResubmissionRow> rows;
    while (q.next()) {
        ResubmissionRow r;
        r.id = q.value(0).toLongLong();
        r.datum = q.value(1).toDate();
        r.kdId = q.value(2).toLongLong();
        r.rgId = q.value(3).toLongLong();
        r.status = q.value(4).toInt();
        r.r3 = q.value(5).toString();
        r.rn = q.value(6).toLongLong();
        r.r1 = q.value(7).toDate();
        r.r5 = Number(q.value(8));
        rows.push_back(std::move(r));
    }
    return rows;
}

void SetResubmissionDone(store::Database& db, qint64 resubmissionId) {
    // Marks the resubmission done instead of deleting it; running it twice leaves it done.
    db.Execute(S("UPDATE wieder SET Status = 1 WHERE id = :id"), {{S(":id"), resubmissionId}});
}

QString InvoiceStateText(int r4) {
    switch (r4) {
        case 0:
            return S("offen");
        case 1:
            return S("storniert");
        case 2:
            return S("bezahlt");
        default:
            return {};
    }
}

QString DunningStateText(int r7) {
    switch (r7) {
        case 0:
            return S("ohne Mahnung");
        case 1:
            return S("Zahlungserinnerung");
        case 2:
            return S("1. Mahnung");
        case 3:
            return S("2. Mahnung");
        case 4:
            return S("im Inkasso");
        default:
            return {};
    }
}

QString ResubmissionStateText(int status) {
    switch (status) {
        case 0:
            return S("offen");
        case 1:
            return S("erledigt");
        default:
            return {};
    }
}

QString OpenAmountText(const InvoiceRow& row, const QString& currency) {
    if (row.r4 == 2) return S("0,00 ") + currency;
    // Through four-decimal fixed point first, so that a sum like 0.1 + 0.2 - 0.3 shows 0,00.
    const double fixed = RoundTo(4, row.offen);
    return QLocale(QLocale::German, QLocale::Germany).toString(RoundTo(2, fixed), 'f', 2) +
           QLatin1Char(' ') + currency;
}

bool ResubmissionOverdue(const ResubmissionRow& row, const QDate& today) {
    // An invalid date never counts, and a date equal to today is not yet overdue.
    return row.status == 0 && row.datum.isValid() && row.datum < today;
}

OverviewCommands CommandsAfterRefresh(OverviewCommands current) {
    // Every field is overwritten, so none of the argument's values carry over; only cancelMenu
    // stays on.
    current.bookingButtons = false;
    current.bookingMenu = false;
    current.printButtons = false;
    current.printMenu = false;
    current.cancelMenu = true;
    return current;
}

// Starts with the booking commands and print menu on, then turns booking off when r4 is 1 or 2
// (shown as cancelled or paid). cancelMenu is on in every case.
OverviewCommands CommandsAfterRowClick(const InvoiceRow& row) {
    OverviewCommands c;
    c.bookingButtons = c.bookingMenu = c.printMenu = true;
    c.printButtons = row.id > 1;
    if (row.r4 == 1 || row.r4 == 2) c.bookingButtons = c.bookingMenu = false;
    c.cancelMenu = true;
    return c;
}

devices::MailMessage ComposeInvoiceMail(store::Database& db, qint64 invoiceId) {
    // A LEFT JOIN, so an invoice whose customer row is gone still yields a mail with an empty
    // address.
    QSqlQuery q = db.Query(S("SELECT r.rn, r.r1, k.k9, k.k2, k.k4 FROM rechnungen r "
                             "LEFT JOIN kunden k ON k.id = r.kunde WHERE r.id = :id"),
                           {{S(":id"), invoiceId}});
    // An id without an invoice throws store::DbError instead of returning an empty mail.
    if (!q.next()) throw store::DbError(S("Die Rechnung %1 gibt es nicht mehr.").arg(invoiceId));
    devices::MailMessage m;
    m.to = q.value(2).toString();
    m.subject =
        S("Rechnung ") + q.value(0).toString() + S(" vom ") + GermanDate(q.value(1).toDate());
    m.body = invoicing::InvoiceMailBody(db, q.value(3).toString(), q.value(4).toString());
    return m;
}

bool MailInvoice(AppContext& ctx, invoicing::InvoicePrinter& printer, devices::MailModule& mail,
                 qint64 invoiceId) {
    // The mail is composed before the export, so a vanished invoice throws before any PDF is
    // written.
    devices::MailMessage message = ComposeInvoiceMail(ctx.db, invoiceId);
    // A failed export and an export without a path both stop here, and nothing is sent.
    if (!printer.PrintInvoice(invoiceId, invoicing::PrintMode::Export) ||
        printer.ExportedPath().isEmpty()) {
        ctx.ui.ShowNotice(
            S("Die Rechnung konnte nicht als PDF-Datei erstellt werden - die Email wurde nicht "
              "verschickt."));
        return false;
    }
    message.attachments = printer.ExportedFiles();
    const devices::MailResult result = mail.Send(message);
    // Sent and Displayed both count as success; any other MailResult gives false.
    return result == devices::MailResult::Sent || result == devices::MailResult::Displayed;
}

}  // namespace quorvin::receivables
