/*
 * Backs the to-do list with a QSqlTableModel on the schedules table that writes each edit at once.
 * data() turns stored ISO date text into dates, priority and status numbers into texts, and the
 * completion flag into a check state. setData() converts these values back, and flags() makes the
 * completion column checkable rather than editable. AddEntry appends a record with a fresh UUID
 * key and default values.
 */
#include "app/todo_list.h"

#include <QDate>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QUuid>

namespace quorvin::app {

namespace {

bool IsDate(int column) {
    return column == TodoListModel::Created || column == TodoListModel::Due ||
           column == TodoListModel::Completed;
}

QDate StoredDate(const QVariant& v) {
    // Only the first ten characters, the ISO date part, are parsed, so any time stored after the
    // date is ignored; anything else gives an invalid date.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

}  // namespace

TodoListModel::TodoListModel(store::Database& db, QObject* parent)
    : QSqlTableModel(parent, db.Connection()) {
    // The model quotes the name; the server keeps it in lower case.
    setTable(db.engine() == store::Engine::Postgres ? QStringLiteral("schedules")
                                                    : QStringLiteral("Schedules"));
    // The table has no primary key; its key column identifies an entry.
    QSqlIndex key(QString(), QStringLiteral("KEYFIELD"));
    key.append(record().field(Key));
    setPrimaryKey(key);
    setEditStrategy(QSqlTableModel::OnFieldChange);
    setSort(Subject, Qt::AscendingOrder);
    const char* headers[] = {"Schlüssel",   "Betreff",  "Notizen",   "Erstellt", "Fällig",
                             "Erledigt am", "Erledigt", "Zuständig", "Status",   "Priorität"};
    // The ten headers follow the order of the Column enum.
    for (int c = 0; c < 10; ++c) setHeaderData(c, Qt::Horizontal, QString::fromUtf8(headers[c]));
    select();
}

QString TodoListModel::PriorityText(int priority) {
    static const char* texts[] = {"Sehr niedrig", "Niedrig", "Normal", "Hoch", "Sehr Hoch"};
    // A value out of range, negative ones included, gives an empty string instead of reading past
    // the table.
    return priority >= 0 && priority < 5 ? QString::fromUtf8(texts[priority]) : QString();
}

QString TodoListModel::StatusText(int status) {
    static const char* texts[] = {"zurückgestellt", "Unbearbeitet", "Komplett", "In Arbeit"};
    return status >= 0 && status < 4 ? QString::fromUtf8(texts[status]) : QString();
}

QVariant TodoListModel::data(const QModelIndex& index, int role) const {
    const int column = index.column();
    // Every branch below works from the stored value, whatever role was asked for.
    const QVariant raw = QSqlTableModel::data(index, Qt::EditRole);
    if (column == Complete) {
        if (role == Qt::CheckStateRole) return raw.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        // The completion column shows no text, only its check box.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return QVariant();
    }
    if (IsDate(column)) {
        const QDate d = StoredDate(raw);
        if (role == Qt::DisplayRole)
            return d.isValid() ? d.toString(QStringLiteral("d/MM/yyyy")) : QStringLiteral("None");
        // An editor for an empty date starts at today's date instead of an invalid one.
        if (role == Qt::EditRole) return d.isValid() ? d : QDate::currentDate();
    }
    if (role == Qt::DisplayRole && !raw.isNull()) {
        if (column == Priority) return PriorityText(raw.toInt());
        if (column == Status) return StatusText(raw.toInt());
    }
    return QSqlTableModel::data(index, role);
}

bool TodoListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.column() == Complete && role == Qt::CheckStateRole) {
        const bool done = value.toInt() == Qt::Checked;
        // The check box is the only way to edit this column.
        checking_ = true;
        // flags() drops ItemIsEditable for this column unless checking_ is set, and the base class
        // refuses to write a non-editable cell; the flag opens that gate for this one write.
        const bool ok = QSqlTableModel::setData(index, done ? 1 : 0, Qt::EditRole);
        checking_ = false;
        return ok;
    }
    if (IsDate(index.column()) && role == Qt::EditRole) {
        const QDate d = value.toDate();
        // A cleared or invalid date is stored as NULL, which data() then shows as "None".
        return QSqlTableModel::setData(
            index, d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant(), Qt::EditRole);
    }
    return QSqlTableModel::setData(index, value, role);
}

Qt::ItemFlags TodoListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QSqlTableModel::flags(index);
    if (index.column() == Complete && !checking_)
        f = (f & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
    return f;
}

bool TodoListModel::AddEntry() {
    QSqlRecord rec = record();
    rec.setValue(Key, QUuid::createUuid().toString(QUuid::WithoutBraces));
    rec.setValue(Subject, QString());
    rec.setValue(Created, QDate::currentDate().toString(Qt::ISODate));
    rec.setValue(Complete, 0);
    // Through StatusText and PriorityText, status 1 and priority 2 show as "Unbearbeitet" and
    // "Normal".
    rec.setValue(Status, 1);
    rec.setValue(Priority, 2);
    const bool ok = insertRecord(-1, rec);
    // Re-reads the table so that the new row moves to its place in the subject order.
    select();
    return ok;
}

}  // namespace quorvin::app
