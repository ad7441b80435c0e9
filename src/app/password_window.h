#pragma once

#include <QDialog>

#include "common/app_context.h"

class QLineEdit;

namespace quorvin::app {

// Sets the access password: whatever non-empty password is typed is stored (as its hash) when
// the window closes, by the button or otherwise.
class Tfrm_passwort : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_passwort(AppContext& ctx, QWidget* parent = nullptr);
    void done(int result) override;

  private:
    AppContext& ctx_;
    QLineEdit* password_ = nullptr;
};

}  // namespace quorvin::app
