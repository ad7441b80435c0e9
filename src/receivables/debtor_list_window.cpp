/*
 * Shows the debtor list as a modal, read-only table with one selectable row, and lets the user
 * change the claim state of the selected row. Showing the dialog calls Reload, which loads the
 * rows through store::RunCommand and rebuilds the model. Each row carries a coloured state circle
 * followed by six text columns. Each row's id is stored on its column-0 item under kIdRole.
 * MarkDone and Reset both go through SetSelectedState, which reads that id back, writes the new
 * state and reloads the list on success.
 */
#include "receivables/debtor_list_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "receivables/collection.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {

// Decodes the literals as UTF-8 so that umlauts such as in "rücksetzen" show correctly.
QString S(const char* text) { return QString::fromUtf8(text); }

// Roles from Qt::UserRole upward are free for application data, so the row id cannot collide with
// the display or icon roles.
constexpr int kIdRole = Qt::UserRole + 1;

// The state pictures: grey for unprocessed, amber for in collection, green for done.
QIcon StateImage(const QString& r7) {
    // Any value other than "1" or "2", including an empty one, keeps this grey; trimming lets
    // padded stored values such as " 1" still match.
    QColor color(0x9e, 0x9e, 0x9e);
    if (r7.trimmed() == QLatin1String("1")) color = QColor(0xe6, 0x9a, 0x00);
    if (r7.trimmed() == QLatin1String("2")) color = QColor(0x2e, 0x9d, 0x3a);
    // The 12-pixel circle sits one pixel inside the 14-pixel transparent square, so the
    // antialiased outline is not clipped at the edges.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(140));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(1, 1, 12, 12));
    return QIcon(pixmap);
}

// Draws the state picture in the middle of its cell.
class CentredImageDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The state column has an icon and empty text; centring both keeps the circle in the middle of
    // a column that ResizeToContents may widen.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationAlignment = Qt::AlignCenter;
        option->displayAlignment = Qt::AlignCenter;
    }
};

}  // namespace

Tschuldnerhaupt::Tschuldnerhaupt(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(S("Tschuldnerhaupt"));
    setWindowTitle(S("Schuldnerverwaltung"));
    setModal(true);

    model_ = new QStandardItemModel(this);
    model_->setHorizontalHeaderLabels({S("#"), S("Status"), S("Datum"), S("Schuldner"), S("Betrag"),
                                       S("Letzte Mahnung"), S("Rechnungsnr")});
    grid_ = new QTableView;
    grid_->setModel(model_);
    grid_->setAccessibleName(S("Schuldner"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the "Schuldner" column takes the spare width; the other columns fit their contents.
    grid_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // With ActionsContextMenu the right-click menu lists exactly the actions added to grid_ below.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    grid_->setItemDelegateForColumn(0, new CentredImageDelegate(grid_));

    auto* done = new QAction(S("Status \"Erledigt\" setzen"), grid_);
    connect(done, &QAction::triggered, this, &Tschuldnerhaupt::MarkDone);
    grid_->addAction(done);
    auto* reset = new QAction(S("rücksetzen"), grid_);
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    // The window context makes Ctrl+F12 work wherever the focus is inside the dialog, not only
    // when the table has it.
    reset->setShortcutContext(Qt::WindowShortcut);
    connect(reset, &QAction::triggered, this, &Tschuldnerhaupt::Reset);
    grid_->addAction(reset);

    auto* close = new QPushButton(S("Beenden"));
    // Keeps Enter from triggering "Beenden" and closing the dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(900, 500);
}

void Tschuldnerhaupt::Reload() {
    // This is -1 when no row is current; the clamp below then selects the first row.
    const int keepRow = grid_->currentIndex().row();
    std::vector<DebtorRow> rows;
    // When loading fails, RunCommand returns false and the old rows stay on screen unchanged.
    if (!store::RunCommand(ctx_.ui, S("Schuldnerliste laden"),
                           [&] { rows = LoadDebtors(ctx_.db); }))
        return;
    model_->removeRows(0, model_->rowCount());
    for (const DebtorRow& r : rows) {
        // Column 0 holds only the picture, so its accessible text gives screen readers the state
        // in words.
        auto* state = new QStandardItem(StateImage(r.r7), QString());
        state->setData(r.id, kIdRole);
        state->setData(Qt::AlignCenter, Qt::TextAlignmentRole);
        state->setAccessibleText(ClaimStateText(r.r7));
        QList<QStandardItem*> items{state};
        for (const QString& text :
             {ClaimStateText(r.r7), r.r1, DebtorOneLine(r.r3), r.r5, r.r6, r.rn})
            items << new QStandardItem(text);
        model_->appendRow(items);
    }
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Restores the previous row position rather than the same debtor. For example, if row 4 was
    // current and 3 rows remain, clamp(4, 0, 2) selects row 2. Column 1 is used so the first text
    // cell is current.
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(std::clamp(keepRow, 0, model_->rowCount() - 1), 1));
}

void Tschuldnerhaupt::SetSelectedState(const QString& r7, const QString& context) {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) return;
    // The id is read from column 0 of the current row, whichever column the cursor is in.
    const qint64 id = model_->index(current.row(), 0).data(kIdRole).toLongLong();
    // The list is reloaded only after a successful write, so the new state picture and text appear
    // at once.
    if (store::RunCommand(ctx_.ui, context, [&] { SetClaimState(ctx_.db, id, r7); })) Reload();
}

void Tschuldnerhaupt::MarkDone() { SetSelectedState(S("2"), S("Status \"Erledigt\" setzen")); }

void Tschuldnerhaupt::Reset() { SetSelectedState(S("0"), S("Inkassostatus rücksetzen")); }

void Tschuldnerhaupt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a programmatic show reloads the list.
    if (!event->spontaneous()) Reload();
}

}  // namespace quorvin::receivables
