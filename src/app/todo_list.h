#pragma once

#include <QSqlTableModel>

#include "store/database.h"

namespace quorvin::app {

// The to-do list on table Schedules, edited in place. Dates show as "d/MM/yyyy" ("None" when
// empty), priority and status as their texts, completion as a check box.
class TodoListModel : public QSqlTableModel {
    Q_OBJECT
  public:
    explicit TodoListModel(store::Database& db, QObject* parent = nullptr);

    enum Column {
        Key,
        Subject,
        Notes,
        Created,
        Due,
        Completed,
        Complete,
        Resource,
        Status,
        Priority
    };

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A new entry at the end, stored at once.
    bool AddEntry();

    static QString PriorityText(int priority);
    static QString StatusText(int status);

  private:
    bool checking_ = false;
};

}  // namespace quorvin::app
