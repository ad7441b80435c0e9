/*
 * Shows the payment methods in an editable grid whose "Standard" column toggles the default mark.
 * A click in that column, or Space while a cell of it is current, goes to ToggleDefault.
 * ToggleDefault runs TogglePaymentMethodDefault under RunCommand and puts the current cell back on
 * the method's new row. Each time the dialog is shown the grid is reloaded, and closing it first
 * posts pending edits through the navigator.
 */
#include "receivables/payment_methods_window.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "documents/record_navigator.h"
#include "receivables/payment_methods.h"
#include "store/run_command.h"

namespace quorvin::receivables {

Tfrm_zahleingang::Tfrm_zahleingang(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tfrm_zahleingang"));
    setWindowTitle(QStringLiteral("Zahlungsmethoden"));
    setModal(true);

    model_ = MakePaymentMethodModel(ctx_.db);
    // The column is looked up by name, so the header default of 1 only holds until the model is
    // built.
    standardColumn_ = model_->ColumnOf(QStringLiteral("ISTSTANDARD"));
    grid_ = new QTableView;
    grid_->setModel(model_.get());
    grid_->setAccessibleName(QStringLiteral("Zahlungsmethoden"));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The "Standard" cells are not editable, so a click there toggles instead of starting an
    // editor; the other cells edit in place.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 10);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid_->horizontalHeader()->setSectionResizeMode(standardColumn_, QHeaderView::ResizeToContents);
    // The filter lets Space reach eventFilter before the view handles it.
    grid_->installEventFilter(this);

    navigator_ = new documents::RecordNavigator(grid_, model_.get(), ctx_.ui);
    documents::PostWhenRowChanges(grid_, model_.get(), ctx_.ui);

    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() == standardColumn_) ToggleDefault(index.row());
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(navigator_);
    resize(480, 380);
}

Tfrm_zahleingang::~Tfrm_zahleingang() = default;

void Tfrm_zahleingang::ToggleDefault(int row) {
    // If the command does not run or throws, now stays -1 and the current cell is left alone.
    int now = -1;
    const bool ok =
        store::RunCommand(ctx_.ui, QStringLiteral("Standard-Zahlungsmethode setzen"),
                          [&] { now = TogglePaymentMethodDefault(ctx_.db, *model_, row); });
    // On failure RunCommand has already shown its message, so the grid position is not touched.
    if (!ok) return;
    // A result of -1 means the empty new row was dropped; the current cell then stays where the
    // reload left it.
    if (now >= 0) grid_->setCurrentIndex(model_->index(now, standardColumn_));
}

bool Tfrm_zahleingang::eventFilter(QObject* watched, QEvent* event) {
    // The space bar toggles the box for keyboard users, as a click does.
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        grid_->currentIndex().column() == standardColumn_) {
        ToggleDefault(grid_->currentIndex().row());
        // Returning true consumes the key, so the AnyKeyPressed edit trigger does not also start
        // an editor in that cell.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_zahleingang::showEvent(QShowEvent* event) {
    // Each show reads the table again and puts the current cell on the first row, if there is one.
    store::RunCommand(ctx_.ui, QStringLiteral("Zahlungsmethoden laden"), [&] { model_->Reload(); });
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 0));
    QDialog::showEvent(event);
}

void Tfrm_zahleingang::done(int result) {
    // If pending edits cannot be posted, the dialog stays open and keeps the user's input.
    if (!navigator_->PostPending()) return;
    QDialog::done(result);
}

}  // namespace quorvin::receivables
