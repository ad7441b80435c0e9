/*
 * Shows the EU country list from EuCountries in a modal single-selection list and hands back the
 * selected name. Fill reloads the list when the dialog is built and on each show, and leaves
 * nothing selected. The take button is enabled only while an entry is selected, so that button can
 * only accept with a choice.
 */
#include "masterdata/country_picker_window.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/program_folder.h"
#include "masterdata/countries.h"

namespace quorvin::masterdata {

Tlaender::Tlaender(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tlaender"));
    setWindowTitle(QStringLiteral("Bitte das Land auswählen:"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Achtung:\n\nGeben Sie bitte nur das Land an wenn sich der Kunde im Ausland befindet!!"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* caption = new QLabel(QStringLiteral("&Länder:"));
    list_ = new QListWidget;
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    caption->setBuddy(list_);
    layout->addWidget(caption);
    layout->addWidget(list_, 1);

    take_ = new QPushButton(QStringLiteral("Übernehmen"));
    take_->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(take_);
    layout->addLayout(row);

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { take_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(take_, &QPushButton::clicked, this, &QDialog::accept);

    resize(360, 460);
    Fill();
}

void Tlaender::Fill() {
    // The button is disabled before the refill and again after the selection is cleared, so it
    // ends disabled whatever selection signals the list emits in between.
    take_->setEnabled(false);
    list_->clear();
    list_->addItems(EuCountries(ctx_.settings, ctx_.folder.DataFolder()));
    list_->setCurrentRow(-1);
    list_->clearSelection();
    take_->setEnabled(false);
}

void Tlaender::showEvent(QShowEvent* event) {
    Fill();
    QDialog::showEvent(event);
}

std::optional<QString> Tlaender::SelectedCountry() const {
    const auto selected = list_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    return selected.first()->text();
}

std::optional<QString> Tlaender::Choose() {
    // The result of exec is ignored: the answer is whatever is selected afterwards, however the
    // dialog closed.
    exec();
    return SelectedCountry();
}

}  // namespace quorvin::masterdata
