/*
 * Edits the user name and password for the collection service portal. Each non-spontaneous show
 * fills both fields from the settings, and every close, whether accepted or rejected, stores them
 * through SavePortalAccess.
 */
#include "receivables/portal_access_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/settings.h"
#include "receivables/collection.h"
#include "store/run_command.h"

namespace quorvin::receivables {

Tinkassozugang::Tinkassozugang(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tinkassozugang"));
    setWindowTitle(QStringLiteral("Zugangsdaten"));
    setModal(true);

    auto* text = new QLabel(
        QStringLiteral("Geben Sie hier die Zugangsdaten ein, die Sie von MediaFinanz erhalten "
                       "haben! Sie brauchen diese Daten nur einmal eingeben!"));
    text->setWordWrap(true);
    user_ = new QLineEdit;
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Benutzername"), user_);
    form->addRow(QStringLiteral("Passwort"), password_);
    auto* save = new QPushButton(QStringLiteral("Daten speichern"));
    save->setDefault(true);
    // The button only accepts; the actual saving happens in done, which runs on every close.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(save, 0, Qt::AlignRight);
    resize(420, 180);
}

void Tinkassozugang::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored, so they do not overwrite what the user has typed.
    if (event->spontaneous()) return;
    user_->setText(ctx_.settings.ReadSetting(QStringLiteral("Inkasso"), QStringLiteral("user")));
    password_->setText(ReadPortalPassword(ctx_.settings));
}

void Tinkassozugang::done(int result) {
    // Only the user name is trimmed, so spaces in a password are kept. QDialog::done is called
    // even when saving fails, so the dialog closes either way.
    store::RunCommand(ctx_.ui, QStringLiteral("Zugangsdaten speichern"), [&] {
        SavePortalAccess(ctx_.settings, user_->text().trimmed(), password_->text());
    });
    QDialog::done(result);
}

}  // namespace quorvin::receivables
