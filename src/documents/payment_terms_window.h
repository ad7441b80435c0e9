#pragma once

#include <QDialog>
#include <memory>

#include "common/app_context.h"

class QTableView;

namespace quorvin::documents {

class RecordNavigator;
class TableEditModel;

// "Zahlungsbedingungen": the payment terms edited in a grid with a record navigator.
class Tfrm_zahlbedingungen : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_zahlbedingungen(AppContext& ctx, QWidget* parent = nullptr);
    ~Tfrm_zahlbedingungen() override;

    QTableView* Grid() const { return grid_; }
    RecordNavigator* Navigator() const { return navigator_; }
    TableEditModel* Model() const { return model_.get(); }

    // Pending edits are written on every way of closing; a failed write keeps the window open.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& ctx_;
    std::unique_ptr<TableEditModel> model_;
    QTableView* grid_;
    RecordNavigator* navigator_;
};

}  // namespace quorvin::documents
