#pragma once

#include <QDialog>
#include <optional>

#include "common/app_context.h"
#include "receivables/payment_booking.h"

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quorvin::receivables {

// "Zahlungseingang": amount, date and method of one payment. Closing it any other way than with
// the book button cancels.
class Tfrm_dialog_zahlungseingang : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_dialog_zahlungseingang(AppContext& ctx, QWidget* parent = nullptr);

    // Prepares the dialog for that open amount: the amount proposed, today's date, the methods
    // read again with the default selected.
    void Prepare(double openAmount);
    // Prepare, then shows the dialog modally; nullopt when it was cancelled.
    std::optional<PaymentEntry> Ask(double openAmount);
    PaymentEntry Entry() const;

    QLabel* OpenLabel() const { return open_; }
    QLineEdit* AmountEdit() const { return amount_; }
    QCalendarWidget* Calendar() const { return calendar_; }
    QListWidget* Methods() const { return methods_; }
    QPushButton* BookButton() const { return book_; }

  private:
    void Confirm();

    AppContext& ctx_;
    QLabel* open_;
    QLineEdit* amount_;
    QCalendarWidget* calendar_;
    QListWidget* methods_;
    QPushButton* book_;
};

// The task dialog of the cash-discount booking: an editable choice of payment methods.
class CashDiscountMethodDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CashDiscountMethodDialog(QWidget* parent = nullptr);
    QString Method() const;
    QComboBox* Choice() const { return choice_; }

  private:
    QComboBox* choice_;
};

}  // namespace quorvin::receivables
