/*
 * Provides a row of tool buttons that move the grid's current row and insert, delete, post, cancel
 * and reload rows of a TableEditModel, plus helpers that end open cell editors and post a row when
 * the grid leaves it. Most buttons read the view's current row at click time and end any open
 * editor first, so typed text reaches the model before it is written; writes go through
 * store::RunCommand, whose result tells whether they succeeded. The model's change signals and the
 * view's current-index signal drive UpdateButtons, which enables buttons from the current row and
 * its pending state.
 */
#include "documents/record_navigator.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "documents/table_edit_model.h"
#include "store/run_command.h"

namespace quorvin::documents {

namespace {

// Entries of kButtons are in the enum's order, First through RefreshRows, and the constructor
// indexes them by that enum; there are ten, one for each value below Count.
struct ButtonText {
    const char* glyph;
    const char* hint;
};

// Glyphs for the look, hints as tooltips and as the names a screen reader reads.
const ButtonText kButtons[] = {
    {"|◀", "Erster Datensatz"},    {"◀", "Vorheriger Datensatz"}, {"▶", "Nächster Datensatz"},
    {"▶|", "Letzter Datensatz"},   {"+", "Datensatz einfügen"},   {"−", "Datensatz löschen"},
    {"✎", "Datensatz bearbeiten"}, {"✔", "Datensatz speichern"},  {"✖", "Bearbeitung abbrechen"},
    {"⟳", "Daten aktualisieren"},
};

// Cell editors take no more characters than the column holds.
class LengthLimitDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes the column's kMaxLengthRole value as the line edit's maximum length; a limit of 0 or
    // less, or an editor that is not a QLineEdit, leaves the editor as created. For example the
    // payment term column with 255 stops typing at 255 characters.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const int limit = index.data(TableEditModel::kMaxLengthRole).toInt();
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && limit > 0)
            line->setMaxLength(limit);
        return editor;
    }
};

}  // namespace

// Only visible direct children of the viewport count as open editors. commitData and closeEditor
// are protected slots of the view, so they are called by name through the meta-object system.
void CloseCellEditor(QAbstractItemView* view, bool keep) {
    // Cell editors are children of the viewport; the view's own slots hand their text over.
    const auto editors = view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors) {
        if (!editor->isVisible()) continue;
        // With keep false commitData is skipped, so the typed text is thrown away; Cancel relies
        // on this.
        if (keep) QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(
            view, "closeEditor", Q_ARG(QWidget*, editor),
            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

RecordNavigator::RecordNavigator(QTableView* view, TableEditModel* model, Ui& ui, QWidget* parent)
    : QWidget(parent), view_(view), model_(model), ui_(ui) {
    // The delegate is a child of the view, which deletes it.
    view_->setItemDelegate(new LengthLimitDelegate(view_));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < Count; ++i) {
        auto* b = new QToolButton;
        b->setText(QString::fromUtf8(kButtons[i].glyph));
        b->setToolTip(QString::fromUtf8(kButtons[i].hint));
        b->setAccessibleName(QString::fromUtf8(kButtons[i].hint));
        b->setMinimumSize(30, 26);
        buttons_[i] = b;
        layout->addWidget(b);
    }
    layout->addStretch();

    // Gives -1 when the view has no current index.
    auto current = [this] { return view_->currentIndex().row(); };
    connect(buttons_[First], &QToolButton::clicked, this, [this] { GoTo(0); });
    connect(buttons_[Prior], &QToolButton::clicked, this,
            [this, current] { GoTo(std::max(0, current() - 1)); });
    // With no current row this gives 0, the first row; on an empty model it gives -1, which GoTo
    // ignores.
    connect(buttons_[Next], &QToolButton::clicked, this,
            [this, current] { GoTo(std::min(model_->rowCount() - 1, current() + 1)); });
    connect(buttons_[Last], &QToolButton::clicked, this, [this] { GoTo(model_->rowCount() - 1); });
    connect(buttons_[Insert], &QToolButton::clicked, this, [this, current] {
        // Leaving the current row posts it first (PostWhenRowChanges), which may shift rows.
        CloseCellEditor(view_, true);
        int at = current();
        if (at >= 0) {
            const bool ok = store::RunCommand(ui_, QStringLiteral("Datensatz speichern"),
                                              [&] { model_->Post(at); });
            // A failed write leaves the row with its edits in place and inserts nothing.
            if (!ok) return;
            // The post may have removed the row, when it was an empty new row, so the position is
            // read again from the view and capped at rowCount, the largest position InsertEmptyRow
            // accepts.
            at = std::min(view_->currentIndex().row(), model_->rowCount());
        }
        // With no current row the new row is appended at the end.
        const int row = model_->InsertEmptyRow(at < 0 ? model_->rowCount() : at);
        GoTo(row);
        // Typing starts in the first column that takes text.
        for (int column = 0; column < model_->columnCount(); ++column) {
            const QModelIndex cell = model_->index(row, column);
            if (model_->flags(cell) & Qt::ItemIsEditable) {
                view_->setCurrentIndex(cell);
                view_->edit(cell);
                break;
            }
        }
    });
    connect(buttons_[Delete], &QToolButton::clicked, this, [this, current] {
        const int row = current();
        if (row < 0) return;
        if (!ui_.AskYesNo(QStringLiteral("Datensatz löschen?"))) return;
        store::RunCommand(ui_, QStringLiteral("Datensatz löschen"), [&] { model_->Delete(row); });
        // Deleting the last of 5 rows (row 4) leaves 4 rows, so row 3 becomes current; when the
        // delete failed, the same row stays current.
        GoTo(std::min(row, model_->rowCount() - 1));
    });
    connect(buttons_[Edit], &QToolButton::clicked, this, [this] {
        const QModelIndex index = view_->currentIndex();
        if (index.isValid()) view_->edit(index);
    });
    connect(buttons_[Post], &QToolButton::clicked, this, [this, current] {
        const int row = current();
        CloseCellEditor(view_, true);
        store::RunCommand(ui_, QStringLiteral("Datensatz speichern"), [&] { model_->Post(row); });
        // Called directly because posting an existing row changes its loaded copy without emitting
        // a model signal, so nothing else would disable Post and Cancel.
        UpdateButtons();
    });
    connect(buttons_[Cancel], &QToolButton::clicked, this, [this, current] {
        const int row = current();
        CloseCellEditor(view_, false);
        // A new row is removed; an existing row gets its loaded values back.
        model_->Cancel(row);
        UpdateButtons();
    });
    connect(buttons_[RefreshRows], &QToolButton::clicked, this, &RecordNavigator::Refresh);

    // These connections keep the enabled state in step with edits, reloads, inserted and removed
    // rows and the current row.
    connect(model_, &QAbstractItemModel::dataChanged, this, &RecordNavigator::UpdateButtons);
    connect(model_, &QAbstractItemModel::modelReset, this, &RecordNavigator::UpdateButtons);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &RecordNavigator::UpdateButtons);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &RecordNavigator::UpdateButtons);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &RecordNavigator::UpdateButtons);
    UpdateButtons();
}

void RecordNavigator::GoTo(int row) {
    // Out-of-range rows, including -1 from an empty model, are ignored.
    if (row < 0 || row >= model_->rowCount()) return;
    CloseCellEditor(view_, true);
    // Keeps the current column; with no current index the column is -1, so column 0 is used.
    const int column = std::max(0, view_->currentIndex().column());
    view_->setCurrentIndex(model_->index(row, column));
    view_->setFocus();
}

bool RecordNavigator::PostPending() {
    // The open editor keeps its text, so what is being typed is part of the write.
    CloseCellEditor(view_, true);
    return store::RunCommand(ui_, QStringLiteral("Datensätze speichern"),
                             [&] { model_->PostAll(); });
}

void RecordNavigator::Refresh() {
    // The key is taken before posting; a new row has no key yet, so for it the old row index is
    // used instead.
    const int row = view_->currentIndex().row();
    const QVariant key = model_->Key(row);
    // A failed write stops the refresh, so the reload does not overwrite the edits that could not
    // be saved.
    if (!PostPending()) return;
    store::RunCommand(ui_, QStringLiteral("Daten aktualisieren"), [&] { model_->Reload(); });
    int target = key.isValid() ? model_->RowOfKey(key) : -1;
    // For example current row 7 with key 12: if key 12 is now at row 5, row 5 is chosen; if it is
    // gone and 6 rows remain, min(7, 5) gives row 5; with no current row max(-1, 0) gives row 0.
    if (target < 0) target = std::min(std::max(row, 0), model_->rowCount() - 1);
    GoTo(target);
}

void RecordNavigator::UpdateButtons() {
    const int row = view_->currentIndex().row();
    const int count = model_->rowCount();
    // Pending means the current row is new or differs from its loaded values; with no current row
    // both are false.
    const bool pending = model_->IsNew(row) || model_->IsModified(row);
    buttons_[First]->setEnabled(row > 0);
    buttons_[Prior]->setEnabled(row > 0);
    // Next and Last need a row after the current one; with no current row all four move buttons
    // are off.
    buttons_[Next]->setEnabled(row >= 0 && row < count - 1);
    buttons_[Last]->setEnabled(row >= 0 && row < count - 1);
    buttons_[Delete]->setEnabled(row >= 0);
    buttons_[Edit]->setEnabled(row >= 0);
    buttons_[Post]->setEnabled(pending);
    buttons_[Cancel]->setEnabled(pending);
}

// The connection lives as long as the view; model and ui are captured by pointer and by reference,
// so they have to outlive the view.
void PostWhenRowChanges(QTableView* view, TableEditModel* model, Ui& ui) {
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model, &ui](const QModelIndex& current, const QModelIndex& previous) {
                         // Skips the first current index, which has no previous one, and any
                         // change within the same row.
                         if (!previous.isValid() || previous.row() == current.row()) return;
                         const int left = previous.row();
                         // A new row left empty goes away; the view's current index follows by
                         // itself.
                         store::RunCommand(ui, QStringLiteral("Datensatz speichern"),
                                           [&] { model->Post(left); });
                     });
}

}  // namespace quorvin::documents
