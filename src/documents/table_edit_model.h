#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <vector>

#include "store/database.h"

namespace quorvin::documents {

// One table of the company file shown in a grid and edited in place, the way a data-bound grid
// does it: typing changes the row in memory, and the row is written when it is posted (the user
// leaves it, presses the post button, or the window closes). Each row is one transaction.
class TableEditModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    struct Column {
        QString name;    // column of the table
        QString header;  // caption in the grid
        bool editable = true;
        bool checkBox = false;  // yes/no drawn as a check box; changed by commands, not typing
        int maxLength = 0;      // characters the column holds; 0 for long text
    };

    // data() role with the column's maxLength, for the cell editor.
    static constexpr int kMaxLengthRole = Qt::UserRole + 40;

    // table, key and column names are the program's own, never typed by a user.
    TableEditModel(store::Database& db, QString table, QString key, std::vector<Column> columns,
                   QObject* parent = nullptr);

    // Reads "SELECT * FROM table" again (in key order); pending edits are dropped.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    int ColumnOf(const QString& name) const;
    QVariant Value(int row, const QString& column) const;
    bool SetValue(int row, const QString& column, const QVariant& value);
    // The row's key; invalid for a new row that is not written yet.
    QVariant Key(int row) const;
    int RowOfKey(const QVariant& key) const;

    // A new empty row at that place (at the end when row is out of range); written once posted
    // with something typed into it. Returns its row.
    int InsertEmptyRow(int row);
    bool IsNew(int row) const;
    bool IsModified(int row) const;
    bool HasPendingEdits() const;

    enum class PostResult { Unchanged, Written, Dropped };
    // Writes the row's edits. A new row nobody typed into is dropped from the grid instead, as a
    // grid drops an insert that was never filled.
    PostResult Post(int row);
    // Posts every row with edits; new rows left empty are dropped.
    void PostAll();
    // Forgets the row's edits; a new row goes away.
    void Cancel(int row);
    // Deletes the row from the table at once (a new row just goes away).
    void Delete(int row);

  private:
    struct Row {
        QVariant key;
        QVariantList values;
        QVariantList original;
        bool isNew = false;
    };
    bool Modified(const Row& row) const;
    void RemoveRow(int row);

    store::Database& db_;
    QString table_;
    QString key_;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
};

}  // namespace quorvin::documents
