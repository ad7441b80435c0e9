#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "invoicing/editor_commands.h"
#include "invoicing/invoice_output.h"
#include "invoicing/invoice_session.h"
#include "masterdata/customer_widgets.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QStatusBar;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolBar;

namespace quorvin::invoicing {

class PositionListModel;

// "Rechnungslegung": writes one invoice at a time. Every showing reserves a new number; the
// window closes only through "Beenden", which gives an unused number back.
class Tfrm_erstellen : public QDialog {
    Q_OBJECT
  public:
    // The program's editor: prints through the report engine, mails through the mail module.
    explicit Tfrm_erstellen(AppContext& ctx, QWidget* parent = nullptr);
    Tfrm_erstellen(AppContext& ctx, InvoicePrinter& printer, devices::MailModule& mail,
                   QWidget* parent = nullptr);
    ~Tfrm_erstellen() override;

    // Fills the freshly opened invoice from an offer (mode 1, its ANGKEY) or from a
    // resubmission's model invoice (mode 2, its id); called after the editor was shown.
    Q_INVOKABLE void LoadFromModel(int mode, qint64 modelKey, qint64 customerKey);

    // The commands, public so that the keyboard, the mouse and tests reach the same code.
    void NewInvoice();
    void Quit();
    void ShowHelp();
    void NewCustomer();
    void NewArticle();
    void ChooseRecipient();
    void AddPositions();
    void AddFreeText();
    void DeleteCurrentPosition();
    void ScanBarcodes();
    void SaveOnly();
    void SaveAndPrint();
    void SaveAndMail();

    InvoiceSession& Session() { return *session_; }
    PositionListModel* Positions() const { return model_; }
    QTableView* PositionView() const { return table_; }
    OriginMode Origin() const { return commands_->Origin(); }
    QString SubtotalText() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public slots:
    void reject() override;

  private:
    Tfrm_erstellen(AppContext& ctx, InvoicePrinter* printer, devices::MailModule* mail,
                   QWidget* parent);
    void Build();
    // Runs a command; an engine error is shown and the editor re-reads what it shows.
    bool Run(const QString& context, const std::function<void()>& command);
    void ControlsToDraft();
    void DraftToControls();
    void ReloadChoices();
    // "Neu …" beside a term or text list: its window, then the new entry chosen.
    void CreateEntry(masterdata::EntryList list);
    void ReloadPositions(bool toLastRow = false);
    void UpdateSubtotal();
    void UpdateCommandStates();
    void ShowEmptyListHint();
    std::optional<qint64> SelectedPositionId() const;
    void PrepareForPrint();

    AppContext& ctx_;
    std::unique_ptr<InvoicePrinter> ownedPrinter_;
    std::unique_ptr<devices::MailModule> ownedMail_;
    InvoicePrinter& printer_;
    devices::MailModule& mail_;
    std::unique_ptr<InvoiceSession> session_;
    std::unique_ptr<EditorDialogs> dialogs_;
    std::unique_ptr<EditorCommands> commands_;
    bool open_ = false;
    bool closing_ = false;

    QToolBar* toolbar_;
    QLineEdit* number_;
    QDateEdit* invoiceDate_;
    QPlainTextEdit* recipient_;
    QPushButton* chooseRecipient_;
    QLineEdit* discount_;
    QComboBox* taxMode_;
    QComboBox* paymentTerm_;
    QComboBox* openingText_;
    QComboBox* closingText_;
    QCheckBox* paid_;
    QDateEdit* dueDate_;
    QCheckBox* resubmission_;
    QDateEdit* resubmissionDate_;
    QTableView* table_;
    PositionListModel* model_;
    QLabel* subtotal_;
    QStatusBar* status_ = nullptr;
    QPushButton* addPositions_;
    QPushButton* freeText_;
    QPushButton* deletePosition_;
    QPushButton* scan_;
    QAction* newCustomer_;
    QAction* newArticle_;
    QPushButton* newEntryButtons_[3] = {};
};

}  // namespace quorvin::invoicing
