#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "common/app_context.h"
#include "devices/mail_module.h"

namespace quorvin::store {
class Database;
}
namespace quorvin::invoicing {
class InvoicePrinter;
}

namespace quorvin::receivables {

// One row of the invoice list, with the open amount computed by the statement.
struct InvoiceRow {
    qint64 id = 0;
    qint64 kunde = 0;
    QDate r1;
    QString r2;
    QString r3;
    int r4 = 0;
    double r5 = 0;
    QDate r6;
    int r7 = 0;
    qint64 rn = 0;
    double teil = 0;
    double mahn = 0;
    double rabatt = 0;
    int skonto = 0;
    QString zahlungseingang;
    double offen = 0;  // OffenerBetrag = r5 - teil + mahn
};

// One row of the resubmission list.
struct ResubmissionRow {
    qint64 id = 0;
    QDate datum;
    qint64 kdId = 0;
    qint64 rgId = 0;
    int status = 0;  // 0 open, 1 done
    QString r3;
    qint64 rn = 0;
    QDate r1;
    double r5 = 0;
};

inline constexpr int kInvoiceListLimit = 500;

// "Alle Rechnungen anzeigen" / "Nur offene Rechnungen anzeigen": the 500 newest, cancelled
// and paid ones included only in the first; rows with a negative state never.
std::vector<InvoiceRow> ListAllInvoices(store::Database& db);
std::vector<InvoiceRow> ListOpenInvoices(store::Database& db);
// "Rechnung suchen": every invoice whose recipient text or number contains the term, newest
// first, without a row limit. The term is matched literally and without regard to case.
std::vector<InvoiceRow> SearchInvoices(store::Database& db, const QString& term);

// "Alle Wiedervorlagen anzeigen": open and done, latest date first.
std::vector<ResubmissionRow> ListResubmissions(store::Database& db);
void SetResubmissionDone(store::Database& db, qint64 resubmissionId);

// Cell texts of the lists.
QString InvoiceStateText(int r4);           // "offen", "storniert", "bezahlt", else ""
QString DunningStateText(int r7);           // "ohne Mahnung" … "im Inkasso", else ""
QString ResubmissionStateText(int status);  // "offen", "erledigt"
// "12,50 €"; a paid invoice always shows "0,00 €", whatever difference its figures leave.
QString OpenAmountText(const InvoiceRow& row, const QString& currency);
// An open resubmission whose date lies before today: its date cell is drawn yellow.
bool ResubmissionOverdue(const ResubmissionRow& row, const QDate& today);

// Which commands the window offers. A refresh disables everything that acts on a row until the
// user clicks one, so that nothing is booked, printed or mailed for a row nobody chose.
struct OverviewCommands {
    bool bookingButtons = false;  // the five on "Rechnungen buchen"
    bool bookingMenu = true;      // F5 to F8 in the context menu
    bool printButtons = false;    // toolbar "Rechnung drucken", "Lieferschein drucken"
    bool printMenu = false;       // "Rechnung drucken", "Lieferschein drucken", mail
    bool cancelMenu = true;       // "Rechnung Stornieren" (F9): always
};
OverviewCommands CommandsAfterRefresh(OverviewCommands current);
OverviewCommands CommandsAfterRowClick(const InvoiceRow& row);

// The mail of an invoice sent from the list, without its attachment.
devices::MailMessage ComposeInvoiceMail(store::Database& db, qint64 invoiceId);

// "Rechnung per Mail versenden": exports the invoice quietly to PDF and hands the mail with it
// to the mail module. Without a PDF nothing goes out in any mode; the user is told why.
// Returns true when the mail module took the mail.
bool MailInvoice(AppContext& ctx, invoicing::InvoicePrinter& printer, devices::MailModule& mail,
                 qint64 invoiceId);

}  // namespace quorvin::receivables
