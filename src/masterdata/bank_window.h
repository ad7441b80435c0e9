#pragma once

#include <QDialog>
#include <array>

#include "common/app_context.h"

class QLineEdit;

namespace quorvin::masterdata {

// The own bank connections ("Bankdaten"); loads row 1 when created and whenever shown.
class Tbankhaupt : public QDialog {
    Q_OBJECT
  public:
    explicit Tbankhaupt(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the row into the fields again without showing the window.
    void Reload();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SaveAndClose();
    void WatchTyping(QLineEdit* edit, bool iban);

    AppContext& ctx_;
    std::array<QLineEdit*, 10> fields_{};  // b1 … b10
};

}  // namespace quorvin::masterdata
