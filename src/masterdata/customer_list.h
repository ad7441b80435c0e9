#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <map>
#include <vector>

#include "masterdata/customers.h"

namespace quorvin::masterdata {

struct CustomerColumn {
    CustomerField field;
    QString header;
};

// The loaded customer rows behind a customer list; rows can arrive in chunks.
class CustomerListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit CustomerListModel(std::vector<CustomerColumn> columns, QObject* parent = nullptr);

    void Reset(CustomerRows rows);
    void Append(CustomerRows rows);
    // Replaces the row with the same id (after an edit); false when it is not loaded.
    bool UpdateRow(const CustomerListRow& row);
    // The model row of a customer id, or -1.
    int RowOfId(qint64 id) const;
    const CustomerRows& Rows() const { return rows_; }
    const CustomerListRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    const std::vector<CustomerColumn>& Columns() const { return columns_; }
    // The row's text in the form searches compare (FoldForSearch), made once per row and field.
    const QString& FoldedText(int row, CustomerField field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CustomerColumn> columns_;
    CustomerRows rows_;
    mutable std::map<CustomerField, std::vector<QString>> folded_;
};

// Keeps the rows whose field contains the typed text anywhere, without regard to case (umlauts
// included, "ß" as "ss"). Every text is a valid filter: nothing in it has a special meaning.
// A change of the filter reaches the views as one reset: announced range by range it costs a list
// of 50,000 customers far more than the filtering itself.
class CustomerFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetContainsFilter(CustomerField field, const QString& text);
    void ClearContainsFilter() { SetContainsFilter(field_, QString()); }
    const QString& FilterText() const { return text_; }
    CustomerField FilterField() const { return field_; }
    // The source row of a visible row, or nullptr.
    const CustomerListRow* RowAt(int proxyRow) const;

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    CustomerField field_ = CustomerField::K3;
    QString text_;
    QString foldedText_;
};

// Whether `row` passes a contains filter; the same rule the proxy applies.
bool MatchesContains(const CustomerListRow& row, CustomerField field, const QString& text);

}  // namespace quorvin::masterdata
