#pragma once

#include <QDialog>

#include "store/database.h"

class QLabel;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;

namespace quorvin::admin {

// The support staff's statement entry: statements run one by one, each in its own transaction;
// the outcome of each is listed, a query's rows are shown in a read-only grid.
class MaintenanceConsole : public QDialog {
    Q_OBJECT
  public:
    explicit MaintenanceConsole(store::Database& db, QWidget* parent = nullptr);

    // Runs what the statement field holds.
    void RunStatements();

  private:
    store::Database& db_;
    QPlainTextEdit* statement_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QTableView* grid_ = nullptr;
    QStandardItemModel* model_ = nullptr;
};

}  // namespace quorvin::admin
