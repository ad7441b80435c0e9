/*
 * Shows the payment terms in an editable grid over the table model, with a record navigator below
 * it. Leaving a row writes that row, each showing reloads the rows, and closing first writes every
 * pending edit and stays open when that write fails.
 */
#include "documents/payment_terms_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "documents/payment_terms.h"
#include "documents/record_navigator.h"
#include "store/run_command.h"

namespace quorvin::documents {

Tfrm_zahlbedingungen::Tfrm_zahlbedingungen(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tfrm_zahlbedingungen"));
    setWindowTitle(QStringLiteral("Zahlungsbedingungen"));
    setModal(true);

    model_ = MakePaymentTermModel(ctx_.db);
    grid_ = new QTableView;
    grid_->setModel(model_.get());
    grid_->setAccessibleName(QStringLiteral("Zahlungsbedingungen"));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 10);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 60);
    grid_->setWordWrap(false);

    navigator_ = new RecordNavigator(grid_, model_.get(), ctx_.ui);
    PostWhenRowChanges(grid_, model_.get(), ctx_.ui);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(navigator_);
    resize(640, 420);
}

Tfrm_zahlbedingungen::~Tfrm_zahlbedingungen() = default;

void Tfrm_zahlbedingungen::showEvent(QShowEvent* event) {
    store::RunCommand(ctx_.ui, QStringLiteral("Zahlungsbedingungen laden"),
                      [&] { model_->Reload(); });
    // After the reload the first row becomes current in column 1, the term text, so editing starts
    // there and not on the read-only ID.
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 1));
    QDialog::showEvent(event);
}

void Tfrm_zahlbedingungen::done(int result) {
    // PostPending gives false when the write failed; returning before the base done keeps the
    // dialog open for accept and reject alike.
    if (!navigator_->PostPending()) return;
    QDialog::done(result);
}

}  // namespace quorvin::documents
