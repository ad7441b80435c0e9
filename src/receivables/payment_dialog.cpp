/*
 * Qt side of PaymentPrompts. QtPaymentPrompts creates one Tfrm_dialog_zahlungseingang on first use
 * and reuses it, and Prepare refills it before every exec. CashDiscountMethodDialog is built anew
 * for each question. In the shown code the payment dialog is accepted only through Confirm, so Ask
 * returns an entry only when the amount parses and a method is selected.
 */
#include "receivables/payment_dialog.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/text_utils.h"
#include "common/ui.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class QtPaymentPrompts : public PaymentPrompts {
  public:
    QtPaymentPrompts(AppContext& ctx, QWidget* parent) : ctx_(ctx), parent_(parent) {}
    // The dialog also has parent_ as its Qt parent; the QPointer is null if the parent already
    // deleted it, and deleting null does nothing.
    ~QtPaymentPrompts() override { delete dialog_; }

    std::optional<PaymentEntry> AskPayment(double openAmount) override {
        // The dialog is kept between calls, so Prepare must reset the amount, date and method list
        // each time.
        if (!dialog_) dialog_ = new Tfrm_dialog_zahlungseingang(ctx_, parent_);
        return dialog_->Ask(openAmount);
    }

    std::optional<QString> AskCashDiscountMethod() override {
        // The combo box text is returned however the dialog was closed; the caller rejects an
        // empty text.
        CashDiscountMethodDialog dialog(parent_);
        dialog.exec();
        return dialog.Method();
    }

  private:
    AppContext& ctx_;
    QWidget* parent_;
    QPointer<Tfrm_dialog_zahlungseingang> dialog_;
};

}  // namespace

Tfrm_dialog_zahlungseingang::Tfrm_dialog_zahlungseingang(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(S("Tfrm_dialog_zahlungseingang"));
    setWindowTitle(S("Zahlungseingang"));
    // Modal, so the booking code waits in exec until the user confirms or closes.
    setModal(true);

    open_ = new QLabel(this);
    QFont big = open_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    open_->setFont(big);
    auto* hint = new QLabel(S("Bitte den Betrag eingeben! (mit Nachkommastellen!)"), this);
    amount_ = new QLineEdit(this);
    amount_->setAlignment(Qt::AlignRight);
    amount_->setAccessibleName(S("Betrag"));
    hint->setBuddy(amount_);

    auto* dateLabel = new QLabel(S("Zahlungseingang"), this);
    calendar_ = new QCalendarWidget(this);
    calendar_->setGridVisible(true);
    calendar_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    calendar_->setAccessibleName(S("Zahlungseingang"));
    dateLabel->setBuddy(calendar_);

    auto* methodLabel = new QLabel(S("Zahlungsart"), this);
    methods_ = new QListWidget(this);
    methods_->setAccessibleName(S("Zahlungsart"));
    methodLabel->setBuddy(methods_);

    book_ = new QPushButton(S("Zahlungseingang \nbuchen"), this);
    book_->setAccessibleName(S("Zahlungseingang buchen"));
    // As the default button, Enter in the amount field also goes through Confirm.
    book_->setDefault(true);
    book_->setMinimumHeight(book_->sizeHint().height() + 8);
    connect(book_, &QPushButton::clicked, this, &Tfrm_dialog_zahlungseingang::Confirm);
    // A double click on a method confirms directly, with the same checks as the button.
    connect(methods_, &QListWidget::itemDoubleClicked, this, &Tfrm_dialog_zahlungseingang::Confirm);

    auto* grid = new QGridLayout;
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(methodLabel, 0, 1);
    grid->addWidget(calendar_, 1, 0);
    grid->addWidget(methods_, 1, 1);
    grid->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(book_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(open_);
    layout->addWidget(hint);
    layout->addWidget(amount_);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    resize(560, 380);
}

void Tfrm_dialog_zahlungseingang::Prepare(double openAmount) {
    const QString open = TwoDecimalText(openAmount);
    open_->setText(S("Offener Betrag: ") + open + S(" ") + ctx_.currencySymbol);
    // The field starts with the open amount, selected, so typing replaces it and Enter books it in
    // full.
    amount_->setText(open);
    amount_->selectAll();
    amount_->setFocus();
    calendar_->setSelectedDate(QDate::currentDate());
    // The methods are reloaded on each call, so changes to zahl_methoden show without a restart;
    // an index of -1 leaves no row current.
    const PaymentMethodChoices choices = LoadPaymentMethodChoices(ctx_.db);
    methods_->clear();
    methods_->addItems(choices.methods);
    methods_->setCurrentRow(choices.selected);
}

std::optional<PaymentEntry> Tfrm_dialog_zahlungseingang::Ask(double openAmount) {
    Prepare(openAmount);
    if (exec() != QDialog::Accepted) return std::nullopt;
    return Entry();
}

PaymentEntry Tfrm_dialog_zahlungseingang::Entry() const {
    const QListWidgetItem* item = methods_->currentItem();
    // The method is empty when no row is current or the current row is not selected.
    return {calendar_->selectedDate(), amount_->text(),
            item && item->isSelected() ? item->text() : QString()};
}

void Tfrm_dialog_zahlungseingang::Confirm() {
    // Wrong input keeps the dialog open with what was typed, so nothing has to be entered again.
    if (!ParseGermanNumber(amount_->text())) {
        ctx_.ui.ShowNotice(S("\"%1\" ist keine gültige Zahl.\n\nBitte den Betrag mit "
                             "Dezimalkomma eingeben, zum Beispiel 12,50!")
                               .arg(amount_->text()));
        amount_->setFocus();
        return;
    }
    // Entry() is used so that this check follows the same rule as the value Ask returns.
    if (Entry().method.isEmpty()) {
        ctx_.ui.ShowNotice(S("Bitte eine Zahlungsart auswählen!"));
        methods_->setFocus();
        return;
    }
    accept();
}

CashDiscountMethodDialog::CashDiscountMethodDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(S("Quorvin Rechnungsprogramm"));
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(S("Bitte geben Sie die Zahlungsart an!"), this);
    choice_ = new QComboBox(this);
    // Editable, so a method outside the list can be typed in; the default is the second entry.
    choice_->setEditable(true);
    choice_->setAccessibleName(S("Zahlungsart"));
    choice_->addItems({S("Barzahlung"), S("Überweisung"), S("Kreditkarte"), S("Nachnahme"),
                       S("paypal"), S("ClickAndBuy"), S("Sofort-Überweisung"),
                       S("Sonstige Zahlungsart")});
    choice_->setCurrentIndex(1);
    text->setBuddy(choice_);
    // Only an OK button; closing the window is the other way out.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(text);
    right->addWidget(choice_);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

QString CashDiscountMethodDialog::Method() const { return choice_->currentText(); }

std::unique_ptr<PaymentPrompts> MakeQtPaymentPrompts(AppContext& ctx, QWidget* parent) {
    return std::make_unique<QtPaymentPrompts>(ctx, parent);
}

}  // namespace quorvin::receivables
