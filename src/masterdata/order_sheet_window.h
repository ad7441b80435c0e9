#pragma once

#include <QDialog>

#include "common/app_context.h"
#include "masterdata/suppliers.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorvin::masterdata {

// The order sheet for an order by telephone or in a web shop: what to say or type, and "Fertig"
// once the order is placed. Closing it any other way leaves the entries open.
class Tform_telefon : public QDialog {
    Q_OBJECT
  public:
    explicit Tform_telefon(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the sheet and shows it modally; true when closed with "Fertig".
    bool ShowSheet(const OrderSheet& sheet);
    void Fill(const OrderSheet& sheet);

    QString SheetText() const;
    QPushButton* CopyPasswordButton() const { return copyPassword_; }

  private:
    AppContext& ctx_;
    QLabel* firstLine_;
    QLabel* company_;
    QLabel* contact_;
    QLabel* customerNumber_;
    QPlainTextEdit* text_;
    QPushButton* copyPassword_;
    QString password_;
};

}  // namespace quorvin::masterdata
