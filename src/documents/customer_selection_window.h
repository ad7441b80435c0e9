#pragma once

#include <QDialog>
#include <optional>

#include "common/app_context.h"
#include "documents/customer_selection.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace quorvin::masterdata {
class CustomerListModel;
class CustomerFilterProxy;
}  // namespace quorvin::masterdata

namespace quorvin::documents {

// "Kundenauswahl": picks the recipient of a document. After it closed, the caller reads
// ChosenCustomerId().
class TForm9 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm9(AppContext& ctx, QWidget* parent = nullptr);
    ~TForm9() override;

    // The id of the list's current row; nullopt when the list is empty.
    std::optional<qint64> ChosenCustomerId() const;

    // Loads with the row-count choice at `index` (0: 50, 1: 150, 2: 500, 3: all).
    void ChooseRowCount(int index);
    bool Loading() const;
    masterdata::CustomerLoader* Loader() const { return loader_; }
    masterdata::CustomerFilterProxy* Proxy() const { return proxy_; }
    QTableView* List() const { return list_; }
    QString ProgressText() const;
    // A double click on a row: asks, and takes the customer over on Yes.
    void RowDoubleClicked();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Load(const masterdata::CustomerListQuery& query);
    void Search(masterdata::CustomerField field, const QString& text);
    void SearchNumber(const QString& text);
    void ShowSelected();
    void EnsureCurrentRow();
    void FitColumns();

    AppContext& ctx_;
    masterdata::CustomerLoader* loader_ = nullptr;
    masterdata::CustomerListModel* model_ = nullptr;
    masterdata::CustomerFilterProxy* proxy_ = nullptr;
    std::optional<int> loadLimit_ = 50;  // of the load running or done
    QComboBox* rowCount_ = nullptr;
    QLineEdit* companySearch_ = nullptr;
    QLineEdit* nameSearch_ = nullptr;
    QLineEdit* numberSearch_ = nullptr;
    QTableView* list_ = nullptr;
    QLineEdit* selectedNumber_ = nullptr;
    QLineEdit* selectedCompany_ = nullptr;
    QLineEdit* selectedName_ = nullptr;
    QPushButton* takeOver_ = nullptr;
    QLabel* countPanel_ = nullptr;
    QLabel* progressPanel_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace quorvin::documents
