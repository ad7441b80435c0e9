#pragma once

#include <QWidget>

#include "common/ui.h"

class QAbstractItemView;
class QTableView;
class QToolButton;

namespace quorvin::documents {

class TableEditModel;

// The record navigator under an editable grid: first, prior, next, last, insert, delete, edit,
// post, cancel, refresh. It drives the grid's current row and the model's pending edits.
class RecordNavigator : public QWidget {
    Q_OBJECT
  public:
    RecordNavigator(QTableView* view, TableEditModel* model, Ui& ui, QWidget* parent = nullptr);

    // Writes the pending edits of every row (when the window closes). False when that failed;
    // the error was shown.
    bool PostPending();
    // Reloads the rows, keeping the current row where it can.
    void Refresh();

    QToolButton* Button(int which) const { return buttons_[which]; }
    enum { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, RefreshRows, Count };

  private:
    void GoTo(int row);
    void UpdateButtons();

    QTableView* view_;
    TableEditModel* model_;
    Ui& ui_;
    QToolButton* buttons_[Count] = {};
};

// Ends an open cell editor, handing its text to the model when keep is true.
void CloseCellEditor(QAbstractItemView* view, bool keep);

// Writes a row's pending edits when the grid's current row moves away from it, as a data-bound
// grid does. A new row left empty goes away on leaving it.
void PostWhenRowChanges(QTableView* view, TableEditModel* model, Ui& ui);

}  // namespace quorvin::documents
