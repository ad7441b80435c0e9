/*
 * The modal "Adressdaten" dialog edits the own company's address as an OwnAddress. The constructor
 * builds two form columns, an editable country combo with a picker button and the footer text
 * field, then calls Reload; showEvent reloads again, so every showing starts from the stored row.
 * SaveAndClose gathers the fields and refuses an overlong footer text with a notice. It saves
 * through RunCommand and only reloads and accepts when that succeeded. ChooseCountry uses an open
 * Tlaender window found in ctx_.windows, and otherwise a picker of its own.
 */
#include "masterdata/own_address_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "masterdata/country_picker_window.h"
#include "masterdata/own_address.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

Tadressehaupt::Tadressehaupt(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tadressehaupt"));
    setWindowTitle(QStringLiteral("Adressdaten"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    layout->addLayout(columns);

    a1_ = AddLine(left, QStringLiteral("Firmenname"), QStringLiteral("a1"));
    a2_ = AddLine(left, QStringLiteral("Vorname"), QStringLiteral("a2"));
    a3_ = AddLine(left, QStringLiteral("Nachname"), QStringLiteral("a3"));
    a10_ = AddLine(left, QStringLiteral("Steuernummer"), QStringLiteral("a10"));
    ust_ = AddLine(left, QStringLiteral("Ust. ID - Nr."), QStringLiteral("ust"));
    a4_ = AddLine(left, QStringLiteral("Straße"), QStringLiteral("a4"));
    a5_ = AddLine(left, QStringLiteral("PLZ - Ort"), QStringLiteral("a5"));

    land_ = new QComboBox;
    land_->setObjectName(QStringLiteral("land"));
    land_->setEditable(true);
    // NoInsert keeps typed countries out of the list, but the typed text is still what currentText
    // returns when saving.
    land_->setInsertPolicy(QComboBox::NoInsert);
    land_->addItems(OfferedOwnCountries());
    auto* pick = new QToolButton;
    pick->setText(QStringLiteral("…"));
    pick->setToolTip(QStringLiteral("Land aus der Liste der EU-Länder wählen"));
    pick->setAccessibleName(QStringLiteral("Land aus der Liste der EU-Länder wählen"));
    auto* landRow = new QHBoxLayout;
    landRow->addWidget(land_, 1);
    landRow->addWidget(pick);
    auto* landLabel = new QLabel(QStringLiteral("Land"));
    landLabel->setBuddy(land_);
    left->addRow(landLabel, landRow);

    paypal_ = AddLine(right, QStringLiteral("paypal E-Mail"), QStringLiteral("paypal"));
    a6_ = AddLine(right, QStringLiteral("Telefon"), QStringLiteral("a6"));
    a7_ = AddLine(right, QStringLiteral("Telefax"), QStringLiteral("a7"));
    a9_ = AddLine(right, QStringLiteral("Webseite"), QStringLiteral("a9"));
    a8_ = AddLine(right, QStringLiteral("Emailadresse"), QStringLiteral("a8"));

    auto* freiLabel = new QLabel(QStringLiteral(
        "Freitext - erscheint unten rechts in der Fußzeile ( kann für Registergerichtsdaten, "
        "Handelsgerichtsdaten oder für\nWerbung genutzt werden ... Erlaubt sind insgesamt 140 "
        "Zeichen!"));
    freiLabel->setWordWrap(true);
    frei_ = new QLineEdit;
    frei_->setObjectName(QStringLiteral("frei"));
    // Typing stops at the footer limit; Reload may raise this limit for a longer stored text.
    frei_->setMaxLength(kFooterTextMaxLength);
    freiLabel->setBuddy(frei_);
    layout->addSpacing(8);
    layout->addWidget(freiLabel);
    layout->addWidget(frei_);

    auto* save = new QPushButton(QStringLiteral("Speichern und Schließen"));
    save->setObjectName(QStringLiteral("save"));
    save->setAutoDefault(false);  // Return in a field must not save and close
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &Tadressehaupt::SaveAndClose);
    connect(pick, &QToolButton::clicked, this, &Tadressehaupt::ChooseCountry);

    resize(760, 380);
    Reload();
}

QLineEdit* Tadressehaupt::AddLine(QFormLayout* form, const QString& caption, const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    form->addRow(caption, edit);  // the row's label becomes the field's buddy
    return edit;
}

void Tadressehaupt::Reload() {
    // The load runs inside RunCommand under this caption. The fields are set only after
    // LoadOwnAddress has returned, so a failed load leaves every field with its previous text.
    store::RunCommand(ctx_.ui, QStringLiteral("Adressdaten laden"), [&] {
        const OwnAddress a = LoadOwnAddress(ctx_.db);
        a1_->setText(a.a1);
        a2_->setText(a.a2);
        a3_->setText(a.a3);
        a10_->setText(a.a10);
        ust_->setText(a.ust);
        a4_->setText(a.a4);
        a5_->setText(a.a5);
        land_->setEditText(a.land);
        paypal_->setText(a.paypal);
        // A longer text from older data is shown whole, so that saving cannot cut it silently.
        frei_->setMaxLength(std::max<int>(kFooterTextMaxLength, a.frei.size()));
        // With a stored text of 150 characters the limit becomes 150; with 90 it is 140 again, so
        // the limit also falls back after a longer row was shown.
        frei_->setText(a.frei);
        a6_->setText(a.a6);
        a7_->setText(a.a7);
        a9_->setText(a.a9);
        a8_->setText(a.a8);
    });
}

void Tadressehaupt::showEvent(QShowEvent* event) {
    // Reloading before the base handler means the stored row is in the fields when the dialog
    // appears; text typed but not saved at an earlier showing is dropped.
    Reload();
    QDialog::showEvent(event);
}

void Tadressehaupt::SaveAndClose() {
    OwnAddress a;
    a.a1 = a1_->text();
    a.a2 = a2_->text();
    a.a3 = a3_->text();
    a.a4 = a4_->text();
    a.a5 = a5_->text();
    a.a6 = a6_->text();
    a.a7 = a7_->text();
    a.a8 = a8_->text();
    a.a9 = a9_->text();
    a.a10 = a10_->text();
    a.ust = ust_->text();
    a.land = land_->currentText();
    a.frei = frei_->text();
    a.paypal = paypal_->text();
    // Checked here as well, so an overlong text gives a plain notice and keeps the window open,
    // instead of reaching the DbError that SaveOwnAddress throws.
    if (const auto tooLong = FooterTextTooLong(a.frei)) {
        ctx_.ui.ShowNotice(*tooLong);
        return;
    }
    const bool saved = store::RunCommand(ctx_.ui, QStringLiteral("Adressdaten speichern"),
                                         [&] { SaveOwnAddress(ctx_.db, a); });
    if (!saved) return;  // the window stays open with what was typed
    // Reads the saved row back before closing, which also resets the footer field's length limit.
    Reload();
    accept();
}

void Tadressehaupt::ChooseCountry() {
    // Looks up the picker by its object name when a window registry exists; without one, or
    // without an open picker, it falls back below.
    auto* picker = ctx_.windows
                       ? qobject_cast<Tlaender*>(ctx_.windows->Find(QStringLiteral("Tlaender")))
                       : nullptr;
    if (!picker) {
        // The fallback picker is created at most once and parented to this dialog, so later
        // choices reuse it and it is deleted with the dialog.
        if (!ownPicker_) ownPicker_ = new Tlaender(ctx_, this);
        picker = ownPicker_;
    }
    // A cancelled choice, which returns nullopt, leaves the country text unchanged.
    if (const auto country = picker->Choose()) land_->setEditText(*country);
}

}  // namespace quorvin::masterdata
