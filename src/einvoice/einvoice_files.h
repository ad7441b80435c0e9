#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "einvoice/einvoice_document.h"

namespace quorvin {
struct AppContext;
}

namespace quorvin::einvoice {

enum class DocumentKind { Invoice, CreditNote };

// The printed document as PDF (the report engine's quiet export): its path, or nullopt when it
// could not be made (the user has been told).
using PlainPdf = std::function<std::optional<QString>()>;

struct EInvoiceFile {
    bool ok = false;
    QString message;        // German: why there is no file
    bool notFound = false;  // no such booked document
    QByteArray bytes;       // the XML, or the ZUGFeRD PDF
    QString fileName;       // a proposal: "Rechnung_2026-17.xml", "Rechnung_2026-17.pdf"
};

// The e-invoice of a booked invoice or credit note in the form asked for. Everything the rules
// require is checked first; what is missing is named in the message and nothing is made.
EInvoiceFile MakeEInvoice(store::Database& db, const Settings& settings, const QString& dataFolder,
                          DocumentKind kind, qint64 number, Form form, const PlainPdf& plainPdf);

// The quiet PDF export of a booked invoice by its number, through the invoice printing.
PlainPdf InvoicePdf(AppContext& ctx, qint64 invoiceNumber);

// "E-Rechnung speichern": asks where (the file type chooses the form: XRechnung XML or ZUGFeRD
// PDF, proposed by the customer's form) and writes the e-invoice there. False when cancelled or
// refused; the user has been told why.
bool SaveEInvoice(AppContext& ctx, DocumentKind kind, qint64 number, const PlainPdf& plainPdf);

// The text of the problems, for messages: a heading and one line per item.
QString MissingItemsMessage(const QStringList& missing);

}  // namespace quorvin::einvoice
