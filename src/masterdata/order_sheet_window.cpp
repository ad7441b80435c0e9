/*
 * Builds and drives the modal order sheet for a telephone or web-shop order. The constructor lays
 * out a large selectable first line, three captioned value labels, a read-only order text and a
 * button row. Fill copies an OrderSheet into these widgets and keeps the password only in a
 * member, never in a visible widget. ShowSheet calls Fill, runs the dialog and clears the password
 * afterwards, so the copy button has something to copy only while a sheet is being shown.
 */
#include "masterdata/order_sheet_window.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvin::masterdata {

Tform_telefon::Tform_telefon(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tform_telefon"));
    setWindowTitle(QStringLiteral("Bestellung per Telefon"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    firstLine_ = new QLabel(this);
    QFont big = firstLine_->font();
    // Scales the default size by 1.4, e.g. 9 pt becomes 12.6 pt, so the first line stands out
    // above the rows.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    firstLine_->setFont(big);
    firstLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(firstLine_);

    auto* form = new QFormLayout;
    // Makes each caption the buddy of its value label and returns the value label, which Fill
    // later sets.
    const auto row = [&](const QString& caption) {
        auto* value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* label = new QLabel(caption, this);
        label->setBuddy(value);
        form->addRow(label, value);
        return value;
    };
    company_ = row(QStringLiteral("Firma"));
    contact_ = row(QStringLiteral("Ansprechpartner"));
    customerNumber_ = row(QStringLiteral("Kundennummer"));
    layout->addLayout(form);

    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setAccessibleName(QStringLiteral("Bestellung"));
    layout->addWidget(text_, 1);

    auto* buttons = new QDialogButtonBox(this);
    copyPassword_ =
        buttons->addButton(QStringLiteral("Passwort kopieren"), QDialogButtonBox::ActionRole);
    copyPassword_->setToolTip(
        QStringLiteral("Kopiert das Passwort für den Webshop in die Zwischenablage."));
    connect(copyPassword_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(password_); });
    auto* done = buttons->addButton(QStringLiteral("Fertig"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(560, 480);
}

void Tform_telefon::Fill(const OrderSheet& sheet) {
    setWindowTitle(sheet.title);
    firstLine_->setText(sheet.firstLine);
    company_->setText(sheet.company);
    contact_->setText(sheet.contact);
    customerNumber_->setText(sheet.customerNumber);
    text_->setPlainText(sheet.lines.join(QLatin1Char('\n')));
    password_ = sheet.password;
    // The copy button is hidden for a sheet without a password.
    copyPassword_->setVisible(!sheet.password.isEmpty());
}

bool Tform_telefon::ShowSheet(const OrderSheet& sheet) {
    Fill(sheet);
    // Only "Fertig" gives Accepted, because it has AcceptRole and accepted is wired to accept;
    // Escape or the window's close button returns false.
    const bool done = exec() == QDialog::Accepted;
    // The password stays in the window no longer than needed.
    password_.clear();
    return done;
}

QString Tform_telefon::SheetText() const { return text_->toPlainText(); }

}  // namespace quorvin::masterdata
