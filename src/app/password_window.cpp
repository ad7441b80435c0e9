/*
 * Builds a dialog with a masked password field, a warning that a forgotten password can only be
 * restored by support, and a save button that refuses an empty field and otherwise accepts.
 * Storing happens in done, which accept, reject, Escape and closing the window all pass through,
 * so a typed password is stored however the dialog closes.
 */
#include "app/password_window.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/access.h"
#include "common/ui.h"
#include "store/run_command.h"

namespace quorvin::app {

Tfrm_passwort::Tfrm_passwort(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle(QStringLiteral("Passwortverwaltung"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto* label = new QLabel(QStringLiteral("&Passwort"));
    label->setBuddy(password_);
    form->addRow(label, password_);
    layout->addLayout(form);
    auto* notice = new QLabel(QStringLiteral(
        "Bitte beachten Sie das vergessene Passwörter nur vom Support wieder-\nhergestellt werden "
        "können! Notieren Sie sich bitte das Passwort und ver-\nwahren dies an einem sicheren "
        "Ort!"));
    notice->setTextFormat(Qt::PlainText);
    layout->addWidget(notice);
    auto* save = new QPushButton(QStringLiteral("Speichern && Schließen"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] {
        // An empty field shows a message and leaves the dialog open; done would skip storing it
        // anyway.
        if (password_->text().isEmpty()) {
            ctx_.ui.Message(QStringLiteral("Bitte ein Passwort angeben!"), QString(),
                            MessageKind::Information);
            return;
        }
        accept();
    });
    layout->addWidget(save, 0, Qt::AlignRight);
}

void Tfrm_passwort::done(int result) {
    // The field is cleared before storing, so the typed text is not left in the widget after the
    // dialog closes.
    const QString typed = password_->text();
    password_->clear();
    if (!typed.isEmpty()) {
        store::RunCommand(ctx_.ui, QStringLiteral("Passwort speichern"),
                          [&] { StoreAccessPassword(ctx_.db, typed); });
    }
    QDialog::done(result);
}

}  // namespace quorvin::app
