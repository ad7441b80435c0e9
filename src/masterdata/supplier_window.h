#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "common/app_context.h"
#include "masterdata/articles.h"
#include "masterdata/suppliers.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QToolButton;

namespace quorvin::devices {
class MailModule;
}

namespace quorvin::masterdata {

class SupplierOrderPrinter;
class Tform_telefon;

// "Lieferantenverwaltung": the suppliers with their details, and per supplier the open and the
// done reorder entries; "Bestellung durchführen" sends the open ones by the supplier's method.
class Tlieferanten : public QDialog {
    Q_OBJECT
  public:
    // Without `mail` the window sends through the mail module of the settings.
    explicit Tlieferanten(AppContext& ctx, devices::MailModule* mail = nullptr,
                          QWidget* parent = nullptr);
    ~Tlieferanten() override;

    // Commands, public so that buttons, keyboard and tests reach the same code.
    void Reload(qint64 keepId);
    void SelectRow(int row);
    void First();
    void Prior();
    void Next();
    void Last();
    void NewSupplier();
    void DeleteCurrent();
    // Saves what was typed into the detail fields; false when saving failed.
    bool SavePending();
    void Refresh();
    void SortByColumn(int column);
    void DeleteOpenOrders();
    void PlaceOrder();

    qint64 CurrentId() const;
    int RowCount() const { return int(rows_.size()); }
    QTableView* SupplierTable() const { return table_; }
    QTableWidget* OpenOrders() const { return open_; }
    QTableWidget* DoneOrders() const { return done_; }
    QLineEdit* Field(int n) const;  // l1 … l15 (l5: the salutation's editor)
    QComboBox* Salutation() const { return salutation_; }
    QComboBox* Method() const { return method_; }
    Tform_telefon* Sheet() const { return sheet_; }
    SupplierOrderPrinter& Printer() { return *printer_; }
    // How web-shop addresses are opened (the desktop browser unless set).
    void SetOpenUrl(std::function<bool(const QUrl&)> open) { openUrl_ = std::move(open); }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QWidget* BuildDetails();
    QWidget* BuildOrders();
    void FillTable();
    void ShowDetails();
    void ShowOrders();
    Supplier Typed() const;
    TitleClickDirection& Direction();
    bool Run(const QString& context, const std::function<void()>& command);

    AppContext& ctx_;
    std::unique_ptr<devices::MailModule> ownedMail_;
    devices::MailModule* mail_;
    std::unique_ptr<SupplierOrderPrinter> printer_;
    std::function<bool(const QUrl&)> openUrl_;
    TitleClickDirection ownDirection_{true};

    std::vector<Supplier> rows_;
    int current_ = -1;        // index into rows_, -1 when none
    bool inserting_ = false;  // the fields hold a new supplier not saved yet
    Supplier shown_;          // what the fields were filled with
    QString sortColumn_;
    bool sortAscending_ = true;
    bool filling_ = false;

    QStandardItemModel* model_;
    QTableView* table_;
    std::vector<QLineEdit*> fields_;  // index n-1 for ln; nullptr for l5 and l16
    QComboBox* salutation_;
    QComboBox* method_;
    QTableWidget* open_;
    QTableWidget* done_;
    Tform_telefon* sheet_;
};

}  // namespace quorvin::masterdata
