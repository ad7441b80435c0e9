/*
 * Keeps an in-memory copy of one database table as a Qt table model, holding each row's loaded
 * values beside its edited values so that unsaved changes can be detected, written or undone.
 * Reload reads all rows ordered by the key column; setData changes only the in-memory values; Post
 * writes one row as an INSERT or an UPDATE inside a transaction; Delete removes a row from the
 * table and the model. New rows exist only in memory, marked isNew and without a key, until their
 * first post gives them the key returned by the insert.
 */
#include "documents/table_edit_model.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvin::documents {

TableEditModel::TableEditModel(store::Database& db, QString table, QString key,
                               std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent),
      db_(db),
      table_(std::move(table)),
      key_(std::move(key)),
      columns_(std::move(columns)) {}

void TableEditModel::Reload() {
    std::vector<Row> rows;
    // Reload replaces all rows, and with them every pending edit and new row.
    QSqlQuery q = db_.Query(QStringLiteral("SELECT * FROM %1 ORDER BY [%2]").arg(table_, key_));
    while (q.next()) {
        Row row;
        row.key = q.value(key_);
        for (const Column& c : columns_) {
            // The key column shows the key read once; the other columns are read by their column
            // name.
            if (c.name == key_)
                row.values << row.key;
            else
                row.values << q.value(c.name);
        }
        // The loaded copy is what Modified compares against and what Cancel restores.
        row.original = row.values;
        rows.push_back(std::move(row));
    }
    // The rows are built first and swapped in between the reset calls, so views see either the old
    // set or the whole new one.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TableEditModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TableEditModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableEditModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Column& c = columns_[index.column()];
    // The length limit is answered for every column, before the cell's value is looked at.
    if (role == kMaxLengthRole) return c.maxLength;
    const QVariant& v = rows_[index.row()].values[index.column()];
    // Checkbox columns give no display or edit text, only a check state and a spoken value; a null
    // value shows as partially checked and is read as "nicht gesetzt".
    if (c.checkBox) {
        if (role == Qt::CheckStateRole) {
            if (v.isNull()) return Qt::PartiallyChecked;
            return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        }
        if (role == Qt::AccessibleTextRole) {
            if (v.isNull()) return QStringLiteral("nicht gesetzt");
            return v.toInt() != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein");
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v.isNull() ? QVariant(QString()) : v;
    return {};
}

bool TableEditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount()) return false;
    const Column& c = columns_[index.column()];
    // Checkbox columns take CheckStateRole or EditRole; all others take only EditRole.
    if (c.checkBox ? role != Qt::CheckStateRole && role != Qt::EditRole : role != Qt::EditRole)
        return false;
    QVariant stored = value;
    // A check state is stored as 1 for Qt::Checked and 0 for anything else; EditRole values are
    // stored as given.
    if (c.checkBox && role == Qt::CheckStateRole) stored = value.toInt() == Qt::Checked ? 1 : 0;
    QVariant& slot = rows_[index.row()].values[index.column()];
    // Equal values with the same null state are no change: nothing is emitted and true is
    // returned. A null cell set to an empty string does count, since its null state differs.
    if (slot == stored && slot.isNull() == stored.isNull()) return true;
    slot = stored;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TableEditModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = columns_[index.column()];
    // Only editable, non-checkbox, non-key columns are editable; the navigator's insert uses this
    // to pick the first column to type in.
    if (c.editable && !c.checkBox && c.name != key_) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TableEditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? columns_[section].header : QVariant();
    return QVariant();
}

int TableEditModel::ColumnOf(const QString& name) const {
    for (int i = 0; i < columnCount(); ++i) {
        // Column names match without regard to case; -1 when none matches.
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QVariant TableEditModel::Value(int row, const QString& column) const {
    const int c = ColumnOf(column);
    if (row < 0 || row >= rowCount() || c < 0) return {};
    return rows_[row].values[c];
}

bool TableEditModel::SetValue(int row, const QString& column, const QVariant& value) {
    // An unknown column or an out-of-range row gives an invalid index, so setData returns false.
    return setData(index(row, ColumnOf(column)), value, Qt::EditRole);
}

QVariant TableEditModel::Key(int row) const {
    // New rows have no key until they are posted.
    if (row < 0 || row >= rowCount() || rows_[row].isNew) return {};
    return rows_[row].key;
}

int TableEditModel::RowOfKey(const QVariant& key) const {
    for (int i = 0; i < rowCount(); ++i) {
        // New rows are skipped, since their key is not yet set.
        if (!rows_[i].isNew && rows_[i].key == key) return i;
    }
    return -1;
}

int TableEditModel::InsertEmptyRow(int row) {
    // Out-of-range positions append the row at the end.
    if (row < 0 || row > rowCount()) row = rowCount();
    Row r;
    r.isNew = true;
    for (int i = 0; i < columnCount(); ++i) r.values << QVariant();
    r.original = r.values;
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, std::move(r));
    endInsertRows();
    return row;
}

bool TableEditModel::IsNew(int row) const {
    return row >= 0 && row < rowCount() && rows_[row].isNew;
}

// A freshly inserted row has all nulls in both copies, so it counts as unmodified until something
// is typed.
bool TableEditModel::Modified(const Row& row) const {
    for (int i = 0; i < row.values.size(); ++i) {
        if (row.values[i] != row.original[i] || row.values[i].isNull() != row.original[i].isNull())
            return true;
    }
    return false;
}

bool TableEditModel::IsModified(int row) const {
    return row >= 0 && row < rowCount() && Modified(rows_[row]);
}

bool TableEditModel::HasPendingEdits() const {
    for (const Row& r : rows_) {
        if (r.isNew || Modified(r)) return true;
    }
    return false;
}

TableEditModel::PostResult TableEditModel::Post(int row) {
    if (row < 0 || row >= rowCount()) return PostResult::Unchanged;
    Row& r = rows_[row];
    // An unchanged existing row needs no write; an unchanged new row, one left empty, is dropped,
    // as when Insert is pressed and the row is left without typing.
    if (!Modified(r)) {
        if (!r.isNew) return PostResult::Unchanged;
        RemoveRow(row);
        return PostResult::Dropped;
    }
    QStringList names;
    QStringList placeholders;
    QStringList assignments;
    store::Params params;
    for (int i = 0; i < columnCount(); ++i) {
        const Column& c = columns_[i];
        // The key column is left out of the statements; a new row's key comes from Insert's
        // result.
        if (c.name == key_) continue;
        // Placeholders are named by column index, e.g. ":c1" for column 1.
        const QString placeholder = QStringLiteral(":c%1").arg(i);
        names << QStringLiteral("[%1]").arg(c.name);
        placeholders << placeholder;
        assignments << QStringLiteral("[%1] = %2").arg(c.name, placeholder);
        params.emplace_back(placeholder, r.values[i]);
    }
    store::Transaction tx(db_);
    if (r.isNew) {
        const qint64 key = db_.Insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(table_, names.join(QLatin1String(", ")),
                                               placeholders.join(QLatin1String(", "))),
                                      params);
        tx.Commit();
        // After the commit the row takes the new key, stops being new, and its key cell shows the
        // key.
        r.key = key;
        r.isNew = false;
        const int keyColumn = ColumnOf(key_);
        if (keyColumn >= 0) {
            r.values[keyColumn] = key;
            emit dataChanged(index(row, keyColumn), index(row, keyColumn));
        }
    } else {
        params.emplace_back(QStringLiteral(":key"), r.key);
        db_.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE [%3] = :key")
                        .arg(table_, assignments.join(QLatin1String(", ")), key_),
                    params);
        tx.Commit();
    }
    // The written values become the loaded copy, so the row no longer counts as modified.
    r.original = r.values;
    return PostResult::Written;
}

void TableEditModel::PostAll() {
    // Walks from the last row back because Post can remove an empty new row; removing row 4 first
    // leaves a pending row 2 where it was.
    for (int row = rowCount() - 1; row >= 0; --row) Post(row);
}

void TableEditModel::Cancel(int row) {
    if (row < 0 || row >= rowCount()) return;
    // A new row is removed entirely; an existing row gets its loaded values back and all its cells
    // are reported changed.
    if (rows_[row].isNew) {
        RemoveRow(row);
        return;
    }
    rows_[row].values = rows_[row].original;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TableEditModel::Delete(int row) {
    if (row < 0 || row >= rowCount()) return;
    // A new row exists only in memory, so it is removed without any SQL.
    if (!rows_[row].isNew) {
        store::Transaction tx(db_);
        db_.Execute(QStringLiteral("DELETE FROM %1 WHERE [%2] = :key").arg(table_, key_),
                    {{QStringLiteral(":key"), rows_[row].key}});
        tx.Commit();
    }
    RemoveRow(row);
}

void TableEditModel::RemoveRow(int row) {
    // Views post the row they leave while it is being removed; a row on its way out has nothing
    // left to write.
    rows_[row].values = rows_[row].original;
    // Clearing isNew as well makes a post during the removal return Unchanged instead of removing
    // the same row a second time.
    rows_[row].isNew = false;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

}  // namespace quorvin::documents
