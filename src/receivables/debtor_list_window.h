#pragma once

#include <QDialog>

#include "common/app_context.h"

class QStandardItemModel;
class QTableView;

namespace quorvin::receivables {

// "Schuldnerverwaltung": every claim handed to collection with its state; the user marks claims
// done or, with Ctrl+F12, sends one to the next collection file again.
class Tschuldnerhaupt : public QDialog {
    Q_OBJECT
  public:
    explicit Tschuldnerhaupt(AppContext& ctx, QWidget* parent = nullptr);

    QTableView* Grid() const { return grid_; }
    QStandardItemModel* Model() const { return model_; }
    void Reload();
    // Context menu 'Status "Erledigt" setzen' and Ctrl+F12 on the selected row.
    void MarkDone();
    void Reset();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SetSelectedState(const QString& r7, const QString& context);

    AppContext& ctx_;
    QStandardItemModel* model_;
    QTableView* grid_;
};

}  // namespace quorvin::receivables
