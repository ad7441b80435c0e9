#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "einvoice/einvoice_files.h"

namespace quorvin {
struct AppContext;
namespace store {
class Database;
}
}  // namespace quorvin

namespace quorvin::einvoice {

// kunden.erechnung: the form a customer's invoices take by mail.
enum class CustomerForm { None = 0, Zugferd = 1, XRechnung = 2 };

// The customer's choice; without one, business customers (with a company name) get the ZUGFeRD
// PDF, which every PDF reader still shows as the invoice, and private customers a plain PDF.
CustomerForm CustomerEInvoiceForm(store::Database& db, qint64 customerKey);

// Whether the customer's mail carries the XRechnung XML besides the PDF: the XRechnung form was
// chosen, or the customer has a Leitweg-ID (public bodies ask for the XML) and gets e-invoices.
bool CustomerGetsXRechnung(store::Database& db, qint64 customerKey);

// The e-invoice form of one booked document for its mail. For a customer who gets e-invoices the
// plain PDF at `pdf` becomes the ZUGFeRD PDF; for one who gets XRechnung the XML is written next
// to it and added to `more`. When the rules lack an item the user is told which, the PDF and
// anything made are removed, and false is returned, so that nothing is sent.
bool MakeMailForm(AppContext& ctx, DocumentKind kind, qint64 number, qint64 customerKey,
                  const QString& pdf, QStringList& more);

// For DocumentPrinter::SetExportHook of the mail commands: turns the exported invoice PDF into
// the ZUGFeRD PDF when the customer gets e-invoices. When the rules lack an item the user is told
// which, the PDF is removed and the export fails, so that nothing is sent.
std::function<bool(qint64, const QString&, QStringList&)> MailFormHook(AppContext& ctx);

}  // namespace quorvin::einvoice
