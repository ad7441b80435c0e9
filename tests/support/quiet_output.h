#pragma once

#include "devices/mail_module.h"
#include "invoicing/invoice_output.h"

namespace quorvin::test {

// For sessions that only save ("Nur Speichern"): nothing is printed or mailed. Header-only, so
// that worker programs and benchmarks use it without the test library.
class NoPrinter : public invoicing::InvoicePrinter {
  public:
    bool PrintInvoice(qint64, invoicing::PrintMode) override { return false; }
    bool PrintDeliveryNote(qint64) override { return false; }
    QString ExportedPath() const override { return {}; }
};

class NoMail : public devices::MailModule {
  public:
    devices::MailResult Send(const devices::MailMessage&) override {
        return devices::MailResult::NotSent;
    }
};

}  // namespace quorvin::test
