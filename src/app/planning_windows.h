#pragma once

#include <QDialog>
#include <memory>

#include "common/app_context.h"
#include "store/database.h"

class QTableView;

namespace quorvin::app {

class TodoListModel;

// "Planer": an empty window.
class Tfrm_planer : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_planer(AppContext& ctx, QWidget* parent = nullptr);
};

// "Todo-Liste" on table Schedules, through its own connection that stays open while the window
// lives.
class Tfrm_todo : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_todo(AppContext& ctx, QWidget* parent = nullptr);
    ~Tfrm_todo() override;
    TodoListModel* model() const { return model_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& ctx_;
    std::unique_ptr<store::Database> connection_;
    TodoListModel* model_ = nullptr;
    QTableView* view_ = nullptr;
};

}  // namespace quorvin::app
