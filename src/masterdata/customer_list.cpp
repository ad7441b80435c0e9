/*
 * Keeps the customer rows behind the list view and filters them by a case-insensitive substring of
 * one field. The model owns the rows and a lazily built cache of each field's text in
 * FoldForSearch form, which the proxy reads in filterAcceptsRow instead of folding every row at
 * every key stroke. Reset drops the cache, Append leaves it to grow at the next lookup, and
 * UpdateRow patches the entries already made, so the cache never holds the text of a row that has
 * changed.
 */
#include "masterdata/customer_list.h"

#include "common/text_utils.h"

namespace quorvin::masterdata {

CustomerListModel::CustomerListModel(std::vector<CustomerColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void CustomerListModel::Reset(CustomerRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    // Folded texts belong to the old rows; FoldedText rebuilds them on demand.
    folded_.clear();
    endResetModel();
}

void CustomerListModel::Append(CustomerRows rows) {
    if (rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // The insert range covers only the new rows: 1,000 rows appended to 3,000 announce rows 3,000
    // to 3,999.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

bool CustomerListModel::UpdateRow(const CustomerListRow& row) {
    const int r = RowOfId(row.id);
    if (r < 0) return false;
    rows_[static_cast<size_t>(r)] = row;
    // Only fields already cached for this row are refreshed; a shorter cache folds the new text
    // later from rows_, which is already replaced.
    for (auto& [field, texts] : folded_) {
        if (static_cast<size_t>(r) < texts.size())
            texts[static_cast<size_t>(r)] = FoldForSearch(row.Text(field));
    }
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    return true;
}

int CustomerListModel::RowOfId(qint64 id) const {
    // A linear scan: each lookup costs one pass over the loaded rows.
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

const QString& CustomerListModel::FoldedText(int row, CustomerField field) const {
    std::vector<QString>& texts = folded_[field];
    // A field's cache grows from where it stopped up to the current row count, so rows appended
    // since the last lookup are folded once and earlier ones never again.
    if (texts.size() < rows_.size()) {
        texts.reserve(rows_.size());
        for (size_t i = texts.size(); i < rows_.size(); ++i)
            texts.push_back(FoldForSearch(rows_[i].Text(field)));
    }
    return texts[static_cast<size_t>(row)];
}

int CustomerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CustomerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
    // Other roles get an empty value; the tooltip shows the same text as the cell.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const CustomerListRow& r = rows_[static_cast<size_t>(index.row())];
    const CustomerField f = columns_[static_cast<size_t>(index.column())].field;
    if (f == CustomerField::Id) return r.id;
    return r.Text(f);
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
    return columns_[static_cast<size_t>(section)].header;
}

bool MatchesContains(const CustomerListRow& row, CustomerField field, const QString& text) {
    // An empty text passes every row; both sides are folded on each call, without the proxy's
    // cache.
    return text.isEmpty() || FoldForSearch(row.Text(field)).contains(FoldForSearch(text));
}

void CustomerFilterProxy::SetContainsFilter(CustomerField field, const QString& text) {
    if (field == field_ && text == text_) return;
    // The proxy drops its row mapping on its own modelReset, so the new filter applies afresh.
    beginResetModel();
    field_ = field;
    text_ = text;
    foldedText_ = FoldForSearch(text);
    endResetModel();
}

const CustomerListRow* CustomerFilterProxy::RowAt(int proxyRow) const {
    const QModelIndex source = mapToSource(index(proxyRow, 0));
    if (!source.isValid()) return nullptr;
    return &static_cast<const CustomerListModel*>(sourceModel())->Row(source.row());
}

bool CustomerFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (text_.isEmpty()) return true;
    const auto* model = static_cast<const CustomerListModel*>(sourceModel());
    return model->FoldedText(sourceRow, field_).contains(foldedText_);
}

}  // namespace quorvin::masterdata
