#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "common/app_context.h"
#include "store/database.h"

class QWidget;

namespace quorvin::receivables {

struct PaymentEntry {  // what Tfrm_dialog_zahlungseingang returns
    QDate date;
    QString amountText;  // as typed, read with the program's German number rules
    QString method;
};

// The dialogs of the bookings, so the logic runs in tests with a scripted answer.
class PaymentPrompts {
  public:
    virtual ~PaymentPrompts() = default;
    virtual std::optional<PaymentEntry> AskPayment(double openAmount) = 0;  // nullopt: cancelled
    virtual std::optional<QString> AskCashDiscountMethod() = 0;             // the task dialog
};

// The bookings of the invoice overview. Each works on the invoice with that `id`, re-read inside
// its own transaction, so a second workstation's booking in between is never overwritten.
class PaymentBooking {
  public:
    PaymentBooking(AppContext& ctx, PaymentPrompts& prompts);

    // True when something was written (the overview then lists the open invoices again).
    bool BookFull(qint64 invoiceId);              // "Komplett buchen", F5
    bool BookPart(qint64 invoiceId);              // "Teilbetrag buchen", F6
    bool BookWithCashDiscount(qint64 invoiceId);  // "mit Skonto buchen", F7
    bool WriteOffFees(qint64 invoiceId);          // "Mahngebühren ausbuchen", F8
    bool Cancel(qint64 invoiceId);                // "Stornieren", F9
    bool MarkCancelled(qint64 invoiceId);         // Ctrl+F11
    bool Reopen(qint64 invoiceId);                // Ctrl+F12

    // Called after the bookings that change the main window's key figures.
    void SetFiguresChanged(std::function<void()> handler) { figuresChanged_ = std::move(handler); }

  private:
    bool BookPayment(qint64 invoiceId, bool fullCommand);
    bool SetState(qint64 invoiceId, int state);
    void FiguresChanged() {
        if (figuresChanged_) figuresChanged_();
    }

    AppContext& ctx_;
    PaymentPrompts& prompts_;
    std::function<void()> figuresChanged_;
};

// The methods of zahl_methoden in the order the payment dialog lists them, and the index of the
// default (the last marked one wins; -1 when none is marked).
struct PaymentMethodChoices {
    QStringList methods;
    int selected = -1;
};
PaymentMethodChoices LoadPaymentMethodChoices(store::Database& db);

// An amount with exactly two decimals, decimal comma, no thousands separator ("1234,50").
QString TwoDecimalText(double value);

// The Qt prompts: AskPayment shows the dialog Tfrm_dialog_zahlungseingang.
std::unique_ptr<PaymentPrompts> MakeQtPaymentPrompts(AppContext& ctx, QWidget* parent);

}  // namespace quorvin::receivables
