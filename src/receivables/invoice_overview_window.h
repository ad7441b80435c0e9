#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "receivables/invoice_overview.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;

namespace quorvin::invoicing {
class DocumentPrinter;
}

namespace quorvin::receivables {

class InvoiceListModel;
class ResubmissionListModel;
class PaymentBooking;
class PaymentPrompts;

// "Übersicht Rechnungen": every invoice with its payment and dunning state, the bookings of
// payments on them, reprints and mails, and the resubmissions due to be written again.
class Tform_uebersicht_rechnungen : public QDialog {
    Q_OBJECT
  public:
    explicit Tform_uebersicht_rechnungen(AppContext& ctx, QWidget* parent = nullptr);
    // For tests: scripted payment prompts and a mail module of their own.
    Tform_uebersicht_rechnungen(AppContext& ctx, std::unique_ptr<PaymentPrompts> prompts,
                                devices::MailModule* mail, QWidget* parent = nullptr);
    ~Tform_uebersicht_rechnungen() override;

    // The "WV" mode: the window shows its resubmission page; called by the main window before it
    // opens the window for due resubmissions, and by the invoice editor when it closes after an
    // invoice written from a resubmission.
    Q_INVOKABLE void ShowResubmissions();
    QString Mode() const { return mode_; }

    // The commands, public so that keys, mouse and tests reach the same code.
    void ListAllInvoices();
    void ListOpenInvoices();
    void SearchInvoices();
    void SearchInvoices(const QString& term);
    void PrintInvoice();
    void PrintDeliveryNote();
    void MailInvoice();
    void SaveEInvoice();
    void BookFull();
    void BookPart();
    void BookWithCashDiscount();
    void WriteOffFees();
    void CancelInvoice();
    void MarkCancelled();
    void Reopen();
    void ListResubmissions();
    void ResubmissionToInvoice();
    void RemoveResubmission();

    // Clicking a row, as the mouse does.
    void ClickInvoice(int row);
    void ClickResubmission(int row);

    QTableView* InvoiceView() const { return invoiceView_; }
    QTableView* ResubmissionView() const { return resubmissionView_; }
    InvoiceListModel* Invoices() const { return invoiceModel_; }
    ResubmissionListModel* Resubmissions() const { return resubmissionModel_; }
    QTabWidget* Toolbar() const { return toolbar_; }
    int ListPage() const;
    QAction* Action(const QString& objectName) const;
    QToolButton* Button(const QString& objectName) const;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    QWidget* BuildToolbarPage(const std::vector<QToolButton*>& buttons);
    QToolButton* MakeButton(const QString& text, const QString& name,
                            const std::function<void()>& command);
    QAction* MakeAction(const QString& text, const QString& name, const QKeySequence& key,
                        const std::function<void()>& command);
    void ShowInvoices(const std::function<std::vector<InvoiceRow>()>& load);
    void ApplyCommands();
    std::optional<InvoiceRow> SelectedInvoice() const;
    std::optional<ResubmissionRow> SelectedResubmission() const;
    // Runs one booking on the selected invoice; the open invoices are listed after a write.
    void Book(const QString& context, bool (PaymentBooking::*booking)(qint64));
    bool Run(const QString& context, const std::function<void()>& command);
    void UpdateClock();

    AppContext& ctx_;
    std::unique_ptr<invoicing::DocumentPrinter> printer_;
    std::unique_ptr<devices::MailModule> ownedMail_;
    devices::MailModule* mail_;
    std::unique_ptr<PaymentPrompts> prompts_;
    std::unique_ptr<PaymentBooking> booking_;

    QString mode_;
    OverviewCommands commands_;

    QTabWidget* toolbar_ = nullptr;
    QStackedWidget* lists_ = nullptr;
    QTableView* invoiceView_ = nullptr;
    QTableView* resubmissionView_ = nullptr;
    InvoiceListModel* invoiceModel_ = nullptr;
    ResubmissionListModel* resubmissionModel_ = nullptr;
    QMenu* invoiceMenu_ = nullptr;
    QMenu* resubmissionMenu_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    QLabel* statusText_ = nullptr;
    std::vector<QToolButton*> bookingButtons_;
    std::vector<QAction*> bookingActions_;
    QToolButton* printButton_ = nullptr;
    QToolButton* deliveryButton_ = nullptr;
    QToolButton* toInvoiceButton_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* deliveryAction_ = nullptr;
    QAction* mailAction_ = nullptr;
    QAction* cancelAction_ = nullptr;
    QAction* fromResubmissionAction_ = nullptr;
    QAction* removeResubmissionAction_ = nullptr;
};

}  // namespace quorvin::receivables
