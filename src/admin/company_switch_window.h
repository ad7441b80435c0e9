#pragma once

#include <QDialog>
#include <vector>

#include "admin/company_switch.h"
#include "common/app_context.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

namespace quorvin::admin {

// "Firma wechseln": the eight company files by name; choosing one makes it the active company
// and restarts the program. The list is read anew every time the window shows.
class TForm7 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm7(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the slots and fills the list (also done when the window shows).
    Q_INVOKABLE void Reload();
    // "Firma wählen".
    Q_INVOKABLE void ChooseSelected();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& ctx_;
    std::vector<CompanySlot> slots_;
    QGroupBox* group_;
    QVBoxLayout* groupLayout_;
    QButtonGroup* buttons_;
    QPushButton* choose_;
};

}  // namespace quorvin::admin
