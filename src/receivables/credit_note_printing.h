#pragma once

#include <QDate>
#include <QString>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "invoicing/document_printing.h"
#include "invoicing/invoice_output.h"

class QWidget;

namespace quorvin::receivables {

// PrintCreditNote and the credit-note mail through the report engine and the mail module.
class CreditNotePrinter {
  public:
    explicit CreditNotePrinter(AppContext& ctx, QWidget* parentWindow = nullptr);

    // The `Gutschrift` template with the credit note `creditNoteId` of the invoice `invoiceId`;
    // true when the print or the export ran to its end.
    bool PrintCreditNote(qint64 invoiceId, qint64 creditNoteId, invoicing::PrintMode mode);
    // The file the last export wrote.
    QString ExportedPath() const { return exportedPath_; }

    // Exports the credit note in the customer's e-invoice form and mails it; false when the
    // export failed or the e-invoice lacks an item (then nothing is sent, the user has been told).
    bool MailCreditNote(devices::MailModule& mail, qint64 invoiceId, qint64 creditNoteId,
                        qint64 number, const QDate& date);

    // "E-Rechnung speichern" for the credit note `number`: asks where and writes its XRechnung XML
    // or ZUGFeRD PDF there (the file type chooses); false when cancelled or refused (the user has
    // been told why). The quiet PDF export it needs is removed afterwards.
    bool SaveEInvoice(qint64 invoiceId, qint64 creditNoteId, qint64 number);

    // The data one credit-note print hands over, read from the database.
    invoicing::DocumentData ReadCreditNote(qint64 invoiceId, qint64 creditNoteId);

    invoicing::DocumentPrinter& Printer() { return printer_; }

  private:
    AppContext& ctx_;
    invoicing::DocumentPrinter printer_;
    QString exportedPath_;
};

// The mail of a credit note: salutation, the credit-note text (texte.t3), the closing.
devices::MailMessage CreditNoteMail(store::Database& db, qint64 customerId, qint64 number,
                                    const QDate& date);

}  // namespace quorvin::receivables
