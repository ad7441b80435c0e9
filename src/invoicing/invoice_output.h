#pragma once

#include <QString>
#include <QStringList>

namespace quorvin::invoicing {

enum class PrintMode {
    Print,   // interactive: preview window, from which the user prints or saves a PDF
    Export,  // quiet PDF export into the temporary folder, for mailing
};

// Printing of an invoice and its delivery note through the report engine. The save commands call
// it right after booking with the key of the invoice just booked.
class InvoicePrinter {
  public:
    virtual ~InvoicePrinter() = default;
    // True when the document ran to its end; false when the job could not start or the user
    // cancelled it (the user has been told).
    virtual bool PrintInvoice(qint64 invoiceKey, PrintMode mode) = 0;
    virtual bool PrintDeliveryNote(qint64 invoiceKey) = 0;
    // The file the last export wrote.
    virtual QString ExportedPath() const = 0;
    // Everything the last export made for the mail: the PDF first, then the files that go with it
    // (the XRechnung XML of a customer who gets one).
    virtual QStringList ExportedFiles() const {
        const QString pdf = ExportedPath();
        return pdf.isEmpty() ? QStringList() : QStringList{pdf};
    }
};

// Printing of an offer: the interactive print or the quiet PDF export for mailing.
class OfferPrinter {
  public:
    virtual ~OfferPrinter() = default;
    virtual bool PrintOffer(qint64 offerKey, PrintMode mode) = 0;
    // The file the last export wrote.
    virtual QString ExportedPath() const = 0;
};

}  // namespace quorvin::invoicing
