#pragma once

#include "common/settings.h"
#include "common/ui.h"
#include "devices/mail_module.h"
#include "invoicing/invoice_draft.h"
#include "invoicing/invoice_output.h"
#include "store/database.h"

namespace quorvin::invoicing {

// What the three save commands work with.
struct SaveContext {
    store::Database& db;
    const Settings& settings;
    Ui& ui;
    InvoicePrinter& printer;
    devices::MailModule& mail;
};

// "Nur Speichern": books and starts the next invoice. False when nothing was booked.
bool SaveOnly(SaveContext& ctx, InvoiceDraft& draft);
// "Speichern und Drucken": books, prints the invoice and, with Setting/LS, the delivery note,
// then starts the next invoice.
bool SaveAndPrint(SaveContext& ctx, InvoiceDraft& draft);
// "Speichern und Mailen": needs the customer's e-mail address before anything is written; books,
// prints what Setting/LS and Setting/RG_Kopie ask for, exports the PDF and hands it to the mail
// module, then starts the next invoice whether or not the mail left.
bool SaveAndMail(SaveContext& ctx, InvoiceDraft& draft);

// The number prefix of printed invoices: Design/Zusatz, or the current year for "Year".
QString InvoiceNumberPrefix(const Settings& settings, const QDate& today = QDate::currentDate());

// The body of an invoice mail: salutation, the invoice mail text, greeting and the own company.
QString InvoiceMailBody(store::Database& db, const QString& salutation, const QString& name);
// Subject and body of the invoice mail (without the attachment).
devices::MailMessage InvoiceMail(store::Database& db, const InvoiceDraft& draft,
                                 const QString& prefix);

}  // namespace quorvin::invoicing
