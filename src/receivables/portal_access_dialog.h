#pragma once

#include <QDialog>

#include "common/app_context.h"

class QLineEdit;

namespace quorvin::receivables {

// "Zugangsdaten": the user name and password at the collection service. Whenever it closes, both
// are stored (the password protected).
class Tinkassozugang : public QDialog {
    Q_OBJECT
  public:
    explicit Tinkassozugang(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* UserField() const { return user_; }
    QLineEdit* PasswordField() const { return password_; }

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& ctx_;
    QLineEdit* user_;
    QLineEdit* password_;
};

}  // namespace quorvin::receivables
