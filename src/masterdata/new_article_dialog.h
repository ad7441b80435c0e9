#pragma once

#include <QDialog>

#include "common/app_context.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvin::masterdata {

struct NewArticleInput;

// "Neuen Artikel anlegen": created once, reset on every showing.
class Tform_artikelanlage : public QDialog {
    Q_OBJECT
  public:
    explicit Tform_artikelanlage(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the fields (for tests and callers that propose values).
    void SetInput(const NewArticleInput& input);
    NewArticleInput Input() const;
    // "Speichern && Schließen"
    void SaveAndClose();
    // "Alle Felder leeren"
    void ResetFields();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppContext& ctx_;
    QLineEdit* number_;
    QLineEdit* name_;
    QPlainTextEdit* description_;
    QLineEdit* vat_;
    QLineEdit* price1_;
    QLineEdit* price2_;
    QLineEdit* purchase_;
    QLineEdit* stock_;
    QLineEdit* minimum_;
    QComboBox* group_;
    QComboBox* supplier_;
};

}  // namespace quorvin::masterdata
