/*
 * Edits the repayment terms in a list of descriptions with two editors beside it for the selected
 * term. LoadFields copies the current row into the editors and sets loading_ while it does, so the
 * editors' change signals do not write back. Later edits go through StoreField into the model row.
 * New and deleted rows are handled by the buttons, and closing posts every row, staying open if
 * that fails.
 */
#include "receivables/repayment_terms_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "documents/record_navigator.h"
#include "documents/table_edit_model.h"
#include "receivables/credit_notes.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {
QString S(const char* text) { return QString::fromUtf8(text); }
}  // namespace

Tfrm_rz_bed::Tfrm_rz_bed(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(S("Tfrm_rz_bed"));
    setWindowTitle(S("Rückzahlungsbedingungen bearbeiten"));
    setModal(true);

    // The ID column is the key and is kept out of editing; the other two columns take the editors'
    // values.
    model_ = std::make_unique<documents::TableEditModel>(
        ctx_.db, S("gut_bedingungen"), S("ID"),
        std::vector<documents::TableEditModel::Column>{
            {S("ID"), S("ID"), false, false},
            {S("beschr"), S("Beschreibung der Zahlungsbedingung"), true, false, 255},
            {S("inhalt"), S("ausführlicher Text für den Ausdruck"), true, false, 0}});
    grid_ = new QTableView;
    grid_->setModel(model_.get());
    grid_->setAccessibleName(S("Rückzahlungsbedingungen"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only, so text changes only through the editors on the right.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Only the description column stays visible, and it stretches to fill the grid.
    grid_->hideColumn(0);
    grid_->hideColumn(2);
    documents::PostWhenRowChanges(grid_, model_.get(), ctx_.ui);

    name_ = new QLineEdit;
    name_->setMaxLength(255);
    text_ = new QPlainTextEdit;
    auto* nameLabel = new QLabel(S("Bezeichnung der Rückzahlungsbedingung"));
    nameLabel->setBuddy(name_);
    auto* textLabel = new QLabel(S("ausführlicher Text für den Ausdruck"));
    textLabel->setBuddy(text_);
    // textEdited fires only for user input, but QPlainTextEdit::textChanged also fires on
    // setPlainText, which is why StoreField checks loading_.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& t) { StoreField(S("beschr"), t); });
    connect(text_, &QPlainTextEdit::textChanged, this,
            [this] { StoreField(S("inhalt"), text_->toPlainText()); });
    // Moving to another row refreshes both editors from that row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { LoadFields(); });

    auto* add = new QPushButton(S("Neuer Datensatz"));
    auto* remove = new QPushButton(S("aktuellen Datensatz löschen"));
    auto* quit = new QPushButton(S("Beenden"));
    connect(add, &QPushButton::clicked, this, &Tfrm_rz_bed::NewRecord);
    connect(remove, &QPushButton::clicked, this, &Tfrm_rz_bed::DeleteCurrent);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    auto* fields = new QVBoxLayout;
    fields->addWidget(nameLabel);
    fields->addWidget(name_);
    fields->addWidget(textLabel);
    fields->addWidget(text_, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(grid_, 1);
    top->addLayout(fields, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(760, 420);
}

Tfrm_rz_bed::~Tfrm_rz_bed() = default;

void Tfrm_rz_bed::showEvent(QShowEvent* event) {
    store::RunCommand(ctx_.ui, S("Rückzahlungsbedingungen laden"), [&] { model_->Reload(); });
    // Column 1 is chosen because column 0 is hidden.
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 1));
    // With no rows this empties and disables both editors.
    LoadFields();
    QDialog::showEvent(event);
}

void Tfrm_rz_bed::LoadFields() {
    // The flag stays set while both editors are filled, so neither write reaches the model.
    loading_ = true;
    const int row = grid_->currentIndex().row();
    const bool has = row >= 0 && row < model_->rowCount();
    name_->setText(has ? model_->Value(row, S("beschr")).toString() : QString());
    text_->setPlainText(has ? model_->Value(row, S("inhalt")).toString() : QString());
    name_->setEnabled(has);
    text_->setEnabled(has);
    loading_ = false;
}

void Tfrm_rz_bed::StoreField(const QString& column, const QString& value) {
    if (loading_) return;
    const int row = grid_->currentIndex().row();
    // With no valid current row the edit is dropped.
    if (row >= 0 && row < model_->rowCount()) model_->SetValue(row, column, value);
}

void Tfrm_rz_bed::NewRecord() {
    store::RunCommand(ctx_.ui, S("Neuer Datensatz"), [&] {
        const int current = grid_->currentIndex().row();
        // The current row is posted before the new row is appended.
        if (current >= 0) model_->Post(current);
        // The new empty row goes at the end, and its returned index becomes the current row.
        const int row = model_->InsertEmptyRow(model_->rowCount());
        grid_->setCurrentIndex(model_->index(row, 1));
        LoadFields();
        name_->setFocus();
    });
}

void Tfrm_rz_bed::DeleteCurrent() {
    const int row = grid_->currentIndex().row();
    if (row < 0 || row >= model_->rowCount()) return;
    // The built-in term credits the customer account; it always stays.
    if (!model_->IsNew(row) && model_->Key(row).toLongLong() == kAccountTerm) return;
    store::RunCommand(ctx_.ui, S("Datensatz löschen"), [&] { model_->Delete(row); });
    // The selection stays on the same index or moves to the new last row; deleting row 4 of five
    // leaves four rows, so min(4, 3) selects row 3.
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(std::min(row, model_->rowCount() - 1), 1));
    // This runs even when the delete failed, so the editors always show the row that is current
    // now.
    LoadFields();
}

void Tfrm_rz_bed::done(int result) {
    bool ok = true;
    store::RunCommand(ctx_.ui, S("Rückzahlungsbedingungen speichern"), [&] {
        try {
            model_->PostAll();
        } catch (...) {
            // The flag records the failure and the exception is rethrown so RunCommand can report
            // it; the dialog then stays open with the unsaved edits.
            ok = false;
            throw;
        }
    });
    if (!ok) return;
    QDialog::done(result);
}

}  // namespace quorvin::receivables
