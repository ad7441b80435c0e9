/*
 * Builds the modal bank-data dialog: two group boxes of five line edits each, named b1 to b10 and
 * held in fields_ at the same index as in BankData. Reload fills them from LoadBankData when the
 * dialog is built and each time it is shown. SaveAndClose writes them back through SaveBankData,
 * and both run inside RunCommand. The IBAN and SWIFT fields of each connection warn about an
 * unusual form after the user has typed, but a warning never blocks the save.
 */
#include "masterdata/bank_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui.h"
#include "masterdata/bank_data.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

Tbankhaupt::Tbankhaupt(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tbankhaupt"));
    setWindowTitle(QStringLiteral("Bankdaten"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    const QString captions[] = {QStringLiteral("Kontonummer"), QStringLiteral("Bankleitzahl"),
                                QStringLiteral("Bankname"), QStringLiteral("IBAN"),
                                QStringLiteral("SWIFT")};
    for (int connection = 0; connection < 2; ++connection) {
        auto* box = new QGroupBox(QStringLiteral("Bankverbindung %1").arg(connection + 1));
        auto* form = new QFormLayout(box);
        for (int i = 0; i < 5; ++i) {
            // The index follows connection first, then caption: the second connection's IBAN is 1
            // * 5 + 3 = 8, the field b9.
            const int column = connection * 5 + i;
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("b%1").arg(column + 1));
            edit->setMaxLength(255);
            form->addRow(captions[i], edit);
            // Two fields share each caption; the name tells a screen reader which connection.
            edit->setAccessibleName(
                QStringLiteral("%1 (Bankverbindung %2)").arg(captions[i]).arg(connection + 1));
            fields_[column] = edit;
        }
        groups->addWidget(box);
    }
    layout->addLayout(groups);

    auto* note = new QLabel(QStringLiteral(
        "Bitte achten Sie darauf wenn eine IBAN und/oder die SWIFT BIC Nummer angegeben wird, das "
        "aus Platzgründen automatisch nur diese angezeigt wird da im Ausland beide Nummern "
        "ausreichen!"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* save = new QPushButton(QStringLiteral("Speichern und Schließen"));
    save->setObjectName(QStringLiteral("save"));
    save->setAutoDefault(false);  // Return in a field must not save and close
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &Tbankhaupt::SaveAndClose);

    for (int connection = 0; connection < 2; ++connection) {
        // Offsets 3 and 4 are the IBAN and SWIFT captions in the order of the captions array.
        WatchTyping(fields_[connection * 5 + 3], true);
        WatchTyping(fields_[connection * 5 + 4], false);
    }

    resize(720, 300);
    Reload();
}

void Tbankhaupt::WatchTyping(QLineEdit* edit, bool iban) {
    // Only what the user typed is checked, once, when the field is left; loaded values are not.
    auto typed = std::make_shared<bool>(false);
    connect(edit, &QLineEdit::textEdited, this, [typed] { *typed = true; });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, iban, typed] {
        if (!*typed) return;
        *typed = false;
        const auto warning = iban ? IbanWarning(edit->text()) : BicWarning(edit->text());
        if (warning) ctx_.ui.Message(*warning, QStringLiteral("Bankdaten"), MessageKind::Warning);
    });
}

void Tbankhaupt::Reload() {
    store::RunCommand(ctx_.ui, QStringLiteral("Bankdaten laden"), [&] {
        const BankData bank = LoadBankData(ctx_.db);
        for (int i = 0; i < 10; ++i) fields_[i]->setText(bank.b[i]);
    });
}

void Tbankhaupt::showEvent(QShowEvent* event) {
    Reload();
    QDialog::showEvent(event);
}

void Tbankhaupt::SaveAndClose() {
    BankData bank;
    for (int i = 0; i < 10; ++i) bank.b[i] = fields_[i]->text();
    const bool saved = store::RunCommand(ctx_.ui, QStringLiteral("Bankdaten speichern"),
                                         [&] { SaveBankData(ctx_.db, bank); });
    if (!saved) return;  // the window stays open with what was typed
    // Reading back what was stored puts the fields in step with the table before the dialog
    // closes.
    Reload();
    accept();
}

}  // namespace quorvin::masterdata
