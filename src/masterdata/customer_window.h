#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "common/app_context.h"
#include "masterdata/customers.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTableWidget;
class QChartView;
class QPrinter;

namespace quorvin::masterdata {

class CustomerListModel;
class CustomerFilterProxy;
class CustomerLoader;
class Tform_kundenanlage;

// "Kundenverwaltung": lists, searches, edits, deletes and exports customers and shows a customer's
// invoices, account, payments and turnover.
class Tkundenhaupt : public QDialog {
    Q_OBJECT
  public:
    explicit Tkundenhaupt(AppContext& ctx, QWidget* parent = nullptr);
    ~Tkundenhaupt() override;

    // Requeries the list with its current order; the search filter stays.
    void ReloadList();
    // Sorts by a column as a click on its title does (the direction alternates per click).
    void SortByColumn(int section);
    bool SelectCustomer(qint64 id);
    qint64 CurrentCustomerId() const;
    // Writes pending edits of the current customer; false when that failed (the edits stay).
    bool SavePending();
    void DeleteCurrent(bool ask);
    void AddNote();
    void ExportCsv();
    void ExportHtml();
    void ExportStatistics();
    void NewCustomer();
    // Prints the year comparison chart on a landscape page of `printer`.
    void PrintYearComparison(QPrinter& printer);
    // The interactive reprint of an invoice by its key ("Öffnen der ausgewählten Rechnung"); the
    // invoice printing lives above this library and is handed in when the window is made.
    using InvoiceReprint = std::function<bool(qint64 invoiceKey)>;
    void SetInvoiceReprint(InvoiceReprint reprint);
    void OpenSelectedInvoice();

    CustomerFilterProxy* Proxy() const { return proxy_; }
    QTableView* List() const { return list_; }
    // True while the full list is still being read.
    bool Loading() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildRibbon();
    QWidget* BuildMasterPage();
    QWidget* BuildAccountPage();
    QWidget* BuildInvoicePage();
    QWidget* BuildStatisticsPage();
    void Load(const CustomerListQuery& query, bool refresh = false);
    void RowsArrived(const CustomerRows& rows);
    void RowsComplete();
    void ShowCount();
    void Search(CustomerField field, const QString& text);
    void CurrentRowChanged();
    void ShowCustomer(const std::optional<Customer>& c);
    void ShowDetails(qint64 id);
    void ShowYearComparison(const YearComparison& comparison);
    void ReloadLookups();
    void MarkDirty();
    void PostcodeEdited(const QString& text);
    void PickCountry();
    void PrintChart();
    void OpenMail();
    void OpenWeb();
    // "Routenplanung": the route from the own address to the customer's in the browser.
    void PlanRoute();
    void EditPaymentTerms();
    void ShowListMenu(const QPoint& pos);
    QString AskSavePath(const QString& title, const QString& filter, const QString& name,
                        const QString& extension);

    AppContext& ctx_;
    CustomerListModel* model_ = nullptr;
    CustomerFilterProxy* proxy_ = nullptr;
    CustomerLoader* loader_ = nullptr;
    CustomerListQuery query_;
    std::optional<qint64> pendingKeep_;  // the customer to select again once its row arrives
    bool refreshKept_ = false;
    bool sortDescending_ = true;  // the next title click sorts this way

    QLineEdit* nameSearch_ = nullptr;
    QLineEdit* companySearch_ = nullptr;
    QTableView* list_ = nullptr;
    QTabWidget* details_ = nullptr;

    std::optional<Customer> current_;
    bool dirty_ = false;
    bool filling_ = false;
    bool reselecting_ = false;
    QLineEdit* number_ = nullptr;
    QComboBox* salutation_ = nullptr;
    QLineEdit* company_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* free_ = nullptr;
    QLineEdit* street_ = nullptr;
    QLineEdit* postcode_ = nullptr;
    QLineEdit* town_ = nullptr;
    QLineEdit* country_ = nullptr;
    QPushButton* countryButton_ = nullptr;
    QLineEdit* cashDiscount_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* web_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLineEdit* fax_ = nullptr;
    QLineEdit* vatId_ = nullptr;
    QPlainTextEdit* delivery_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QComboBox* paymentTerm_ = nullptr;
    QComboBox* textBefore_ = nullptr;
    QComboBox* closingText_ = nullptr;
    QComboBox* priceGroup_ = nullptr;
    QComboBox* eInvoiceForm_ = nullptr;
    QLineEdit* leitwegId_ = nullptr;
    QPushButton* editTerms_ = nullptr;
    QLabel* balance_ = nullptr;
    QList<QWidget*> customerCommands_;

    QTableWidget* movements_ = nullptr;
    QTableWidget* payments_ = nullptr;
    QTableWidget* invoices_ = nullptr;
    QTableWidget* statistics_ = nullptr;
    QPushButton* openInvoice_ = nullptr;
    QPushButton* importButton_ = nullptr;
    std::optional<qint64> lastInvoiceId_;
    InvoiceReprint reprint_;
    QLabel* turnover_ = nullptr;
    QLabel* total_ = nullptr;
    QChartView* chart_ = nullptr;

    QStatusBar* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QString saveFolder_;
    QString lastStatisticsName_ = QStringLiteral("Quorvin");
    Tform_kundenanlage* ownNewCustomerDialog_ = nullptr;
};

}  // namespace quorvin::masterdata
