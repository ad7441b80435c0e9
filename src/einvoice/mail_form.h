#pragma once

#include <QString>
#include <functional>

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

// For DocumentPrinter::SetExportHook of the mail commands: turns the exported invoice PDF into
// the ZUGFeRD PDF when the customer gets e-invoices. When the rules lack an item the user is told
// which, the PDF is removed and the export fails, so that nothing is sent.
std::function<bool(qint64, const QString&)> MailFormHook(AppContext& ctx);

}  // namespace quorvin::einvoice
