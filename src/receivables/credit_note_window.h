#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "receivables/credit_note_printing.h"
#include "receivables/credit_notes.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

namespace quorvin::receivables {

// The position grid of the editor over the session's positions: the tick and the credited total
// are edited in memory until the credit note is saved.
class CreditPositionModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    CreditPositionModel(CreditNoteSession& session, Ui& ui, QObject* parent = nullptr);
    void Refresh();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    static constexpr int kTick = 0;
    static constexpr int kTotal = 7;

  private:
    CreditNoteSession& session_;
    Ui& ui_;
};

// "Gutschrift erstellen": picks the paid invoice a credit note is written for.
class Tfrm_gutschrift_wzrd : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_gutschrift_wzrd(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the creditable invoices again and selects the first.
    void Requery();
    // The invoice of the current row, if any.
    std::optional<qint64> CurrentInvoice() const;
    QTableView* Grid() const { return grid_; }

  private:
    AppContext& ctx_;
    QTableView* grid_;
    QStandardItemModel* model_;
};

// "Gutschriften": the list of credit notes and the editor of a new one.
class Tfrm_gutschrift : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_gutschrift(AppContext& ctx, QWidget* parent = nullptr);
    Tfrm_gutschrift(AppContext& ctx, devices::MailModule& mail, QWidget* parent = nullptr);
    ~Tfrm_gutschrift() override;

    // The commands, public so that the keyboard, the mouse and tests reach the same code.
    void NewCreditNote();
    void ShowList();
    void ShowHelp();
    void EditRepaymentTerms();
    void SaveAndPrint();
    void SaveAndMail();
    void PrintSelected();
    void MailSelected();
    void SaveEInvoiceSelected();

    // How the invoice is chosen; the wizard by default. An empty result stands for "Abbrechen".
    using InvoiceChooser = std::function<std::optional<std::optional<qint64>>()>;
    void SetInvoiceChooser(InvoiceChooser chooser) { chooser_ = std::move(chooser); }

    CreditNoteSession& Session() { return session_; }
    CreditNotePrinter& Printer() { return printer_; }
    QTableView* List() const { return list_; }
    QTableView* PositionGrid() const { return grid_; }
    CreditPositionModel* Positions() const { return positions_; }
    QComboBox* TermBox() const { return term_; }
    QComboBox* TaxBox() const { return tax_; }
    QDateEdit* DateBox() const { return date_; }
    bool EditorShown() const;

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    Tfrm_gutschrift(AppContext& ctx, devices::MailModule* mail, QWidget* parent);
    void Build();
    void FillTerms();
    void FillEditor();
    void ControlsToSession();
    void Reset();
    std::optional<CreditNoteListRow> SelectedRow() const;
    bool Run(const QString& context, const std::function<void()>& command);

    AppContext& ctx_;
    std::unique_ptr<devices::MailModule> ownedMail_;
    devices::MailModule& mail_;
    CreditNoteSession session_;
    CreditNotePrinter printer_;
    InvoiceChooser chooser_;
    std::vector<CreditNoteListRow> rows_;

    QStackedWidget* pages_;
    QTableView* list_;
    QStandardItemModel* listModel_;
    QLineEdit* number_;
    QDateEdit* date_;
    QPlainTextEdit* recipient_;
    QComboBox* term_;
    QComboBox* tax_;
    QTableView* grid_;
    CreditPositionModel* positions_;
};

}  // namespace quorvin::receivables
