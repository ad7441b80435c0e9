#pragma once

#include <QDialog>
#include <QMap>
#include <optional>

#include "common/app_context.h"
#include "masterdata/customer_widgets.h"
#include "masterdata/customers.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace quorvin::masterdata {

// "Neuen Kunden anlegen": creates one customer row; can take an address over from the clipboard.
class Tform_kundenanlage : public QDialog {
    Q_OBJECT
  public:
    explicit Tform_kundenanlage(AppContext& ctx, QWidget* parent = nullptr);

    // Puts the proposal for the next customer number into the number field (called right before
    // the dialog is shown). Only the customer window proposes "00001" for an empty table.
    void ProposeNumber(bool emptyTableGivesFirst);

    // Runs "Datensatz speichern"; true when the customer was created (the dialog then closes).
    bool SaveRecord();
    // Ctrl+Shift+F2: fills the fields from the address lines on the clipboard.
    void TakeOverClipboardLines();
    // Applies one of the thirteen take-over commands to the text selected in the take-over box.
    void ApplyTakeOver(TakeOverField field);

    QLineEdit* Field(TakeOverField field) const;
    QLineEdit* NumberField() const { return number_; }
    QPlainTextEdit* DeliveryField() const { return delivery_; }
    QTextEdit* TakeOverBox() const { return clipboardBox_; }
    QAction* TakeOverAction(TakeOverField field) const;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ResetFields();
    void ReloadLookups();
    // "Neu …" beside a lookup: the entry window, then the list refilled with the new entry chosen.
    void CreateEntry(EntryList list);
    void PostcodeChanged(const QString& text);
    void ShowTakeOverMenu(const QPoint& pos);
    Customer Gather() const;

    AppContext& ctx_;
    QTabWidget* pages_ = nullptr;
    QLineEdit* number_ = nullptr;
    QComboBox* salutation_ = nullptr;
    QMap<TakeOverField, QLineEdit*> fields_;
    QLineEdit* cashDiscount_ = nullptr;
    QPlainTextEdit* delivery_ = nullptr;
    QComboBox* paymentTerm_ = nullptr;
    QComboBox* textBefore_ = nullptr;
    QComboBox* closingText_ = nullptr;
    QComboBox* priceGroup_ = nullptr;
    QPushButton* countryButton_ = nullptr;
    QTextEdit* clipboardBox_ = nullptr;
    QMap<TakeOverField, QAction*> takeOverActions_;
    std::vector<std::pair<QPushButton*, EntryList>> newEntryButtons_;
};

}  // namespace quorvin::masterdata
