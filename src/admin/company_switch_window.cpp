/*
 * Builds the company-switch dialog once, then rebuilds its radio buttons from ReadCompanySlots
 * each time it shows. Each button's id in the QButtonGroup is its slot number. ChooseSelected uses
 * that id to index slots_, so slots_ must stay in slot order, as ReadCompanySlots builds it.
 * Choosing a slot writes the setting through ChooseCompany, shows the notice, hides the dialog and
 * asks for a restart.
 */
#include "admin/company_switch_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/ui.h"

namespace quorvin::admin {

TForm7::TForm7(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("Firma wechseln"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("Hier können Sie leicht und bequem zwischen den vorhandenen Firmendateien\n"
                       "wechseln. Diese Funktion ist z.B. praktisch für diejenigen, die "
                       "verschiedene\nFirmen betreiben, und getrennt Rechnungen erstellen "
                       "wollen.\n\nNach dem Wechsel beendet sich das Programm automatisch."));
    text->setObjectName(QStringLiteral("explanation"));
    layout->addWidget(text);
    group_ = new QGroupBox(QStringLiteral("verfügbare Firmendateien"));
    groupLayout_ = new QVBoxLayout(group_);
    buttons_ = new QButtonGroup(this);
    layout->addWidget(group_, 1);
    choose_ = new QPushButton(QStringLiteral("Firma wählen"));
    choose_->setDefault(true);
    connect(choose_, &QPushButton::clicked, this, &TForm7::ChooseSelected);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(choose_);
    layout->addLayout(row);
}

void TForm7::Reload() {
    // The old buttons are removed from the group and deleted, so a repeated show does not add the
    // rows twice.
    for (QAbstractButton* b : buttons_->buttons()) {
        buttons_->removeButton(b);
        delete b;
    }
    slots_ = ReadCompanySlots(ctx_.folder, ctx_.settings);
    const int active = ActiveSlot(ctx_.settings);
    for (const CompanySlot& slot : slots_) {
        auto* b = new QRadioButton(SlotCaption(slot, slot.number == active));
        b->setObjectName(QStringLiteral("slot%1").arg(slot.number));
        if (slot.state == CompanySlot::State::Unreadable) {
            b->setEnabled(false);
            b->setToolTip(
                QStringLiteral("Die Datei %1 ist keine lesbare Firmendatei: %2")
                    .arg(ctx_.folder.CompanyFile(QString::number(slot.number)), slot.detail));
        }
        // When the active number matches no slot, no button is checked, and ChooseSelected then
        // does nothing.
        b->setChecked(slot.number == active);
        buttons_->addButton(b, slot.number);
        groupLayout_->addWidget(b);
    }
}

void TForm7::ChooseSelected() {
    const int chosen = buttons_->checkedId();
    // checkedId gives -1 when no button is checked.
    if (chosen < 1) return;
    // Slot n sits at index n-1; at() throws when the index is out of range.
    const CompanySlot& slot = slots_.at(chosen - 1);
    const QString notice = ChooseCompany(ctx_.settings, slot);
    // An empty notice means the slot was refused, and the dialog stays open.
    if (notice.isEmpty()) return;
    ctx_.ui.ShowNotice(notice);
    hide();
    // Without a window manager the dialog is only hidden, and no restart follows.
    if (ctx_.windows) ctx_.windows->RestartProgram();
}

void TForm7::showEvent(QShowEvent* event) {
    // Reload runs before the base showEvent, so the list is current when the dialog first paints.
    Reload();
    QDialog::showEvent(event);
    // Centers the dialog over the window that was active when it opened.
    if (QWidget* over = QApplication::activeWindow(); over && over != this) {
        move(over->frameGeometry().center() - rect().center());
    }
    activateWindow();
    if (QAbstractButton* b = buttons_->checkedButton()) b->setFocus();
}

}  // namespace quorvin::admin
