#pragma once

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "common/app_context.h"
#include "receivables/dunning.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace quorvin::devices {
class MailModule;
}

namespace quorvin::receivables {

class DunningLetterPrinter;

// "Mahnungs-Modul": the overdue invoices, one dunning step at a time, and the hand-over to debt
// collection after the last letter.
class Tform_mahnlauf : public QDialog {
    Q_OBJECT
  public:
    explicit Tform_mahnlauf(AppContext& ctx, QWidget* parent = nullptr);
    ~Tform_mahnlauf() override;

    // For tests: a fixed "today", another mail module, the letter printer's hooks.
    void SetToday(std::function<QDate()> today) { today_ = std::move(today); }
    void SetMailModule(devices::MailModule* mail) { mail_ = mail; }
    DunningLetterPrinter& Letters() { return *letters_; }

    // "Aktualisieren": list and totals again.
    void Reload();
    // A click on the list row (as the user does).
    void ClickRow(int row);
    // "Jetzt anmahnen".
    void DunSelected();

    QTableView* List() const { return list_; }
    QStandardItemModel* Model() const { return model_; }
    QPushButton* DunButton() const { return dunButton_; }
    QLineEdit* NewFeeField() const { return newFee_; }
    QDateEdit* NewDueField() const { return newDue_; }
    QLabel* CountLabel() const { return countLabel_; }
    QLabel* TotalLabel() const { return totalLabel_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void BuildCommands();
    void BuildPanel();
    void ClearPanel();
    void FillPanel(qint64 invoiceId);
    void OpenCollection();
    void OpenSettings();
    QDate Today() const { return today_ ? today_() : QDate::currentDate(); }

    AppContext& ctx_;
    std::unique_ptr<DunningLetterPrinter> letters_;
    std::unique_ptr<devices::MailModule> ownMail_;
    devices::MailModule* mail_ = nullptr;
    std::function<QDate()> today_;
    std::optional<DunningCase> current_;

    QTabWidget* pages_ = nullptr;
    QTableView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    QPlainTextEdit* customer_ = nullptr;
    QLineEdit* invoiceDate_ = nullptr;
    QLineEdit* invoiceNumber_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* due_ = nullptr;
    QLineEdit* amount_ = nullptr;
    QLineEdit* level_ = nullptr;
    QLineEdit* oldFees_ = nullptr;
    QLineEdit* newFee_ = nullptr;
    QDateEdit* newDue_ = nullptr;
    QPushButton* dunButton_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* totalLabel_ = nullptr;
};

}  // namespace quorvin::receivables
