#pragma once

#include <QDialog>
#include <memory>

#include "common/app_context.h"

class QTableView;

namespace quorvin::documents {
class RecordNavigator;
class TableEditModel;
}  // namespace quorvin::documents

namespace quorvin::receivables {

// "Zahlungsmethoden": the payment methods in a grid; one click on a "Standard" box makes that
// method the default (or leaves none).
class Tfrm_zahleingang : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_zahleingang(AppContext& ctx, QWidget* parent = nullptr);
    ~Tfrm_zahleingang() override;

    QTableView* Grid() const { return grid_; }
    documents::RecordNavigator* Navigator() const { return navigator_; }
    documents::TableEditModel* Model() const { return model_.get(); }

    // Toggles the "Standard" box of that row, as a click on it does.
    void ToggleDefault(int row);

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppContext& ctx_;
    std::unique_ptr<documents::TableEditModel> model_;
    QTableView* grid_;
    documents::RecordNavigator* navigator_;
    int standardColumn_ = 1;
};

}  // namespace quorvin::receivables
