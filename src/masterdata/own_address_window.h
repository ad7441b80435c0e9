#pragma once

#include <QDialog>

#include "common/app_context.h"

class QComboBox;
class QFormLayout;
class QLineEdit;

namespace quorvin::masterdata {

class Tlaender;

// The own company's address ("Adressdaten"); loads row 1 when created and whenever shown.
class Tadressehaupt : public QDialog {
    Q_OBJECT
  public:
    explicit Tadressehaupt(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the row into the fields again.
    void Reload();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void SaveAndClose();
    void ChooseCountry();
    QLineEdit* AddLine(QFormLayout* form, const QString& caption, const QString& name);

    AppContext& ctx_;
    QLineEdit* a1_;
    QLineEdit* a2_;
    QLineEdit* a3_;
    QLineEdit* a10_;
    QLineEdit* ust_;
    QLineEdit* a4_;
    QLineEdit* a5_;
    QComboBox* land_;
    QLineEdit* paypal_;
    QLineEdit* frei_;
    QLineEdit* a6_;
    QLineEdit* a7_;
    QLineEdit* a9_;
    QLineEdit* a8_;
    Tlaender* ownPicker_ = nullptr;
};

}  // namespace quorvin::masterdata
