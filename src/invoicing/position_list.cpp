/*
 * Shows an invoice's rows in an editable Qt table and supplies the editors used inside its cells.
 * PositionListModel keeps a copy of the rows read through the session, and data formats each row
 * by column and role. setData checks the typed value, passes the change to the session (through
 * the error handler when one is set), re-reads every row and emits PositionEdited.
 * PositionDelegate chooses an editor by column and moves values between that editor and the model
 * through EditRole. DescriptionEditor loads HTML or plain text and saves HTML only when some
 * character carries formatting; the delegate's event filter ends a description edit when its inner
 * text edit loses focus to another widget.
 */
#include "invoicing/position_list.h"

#include <QApplication>
#include <QColorDialog>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/money.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "invoicing/editor_commands.h"

namespace quorvin::invoicing {

namespace {

// Decodes a UTF-8 literal, so the umlauts in the German labels and messages reach the QString
// intact.
QString S(const char* text) { return QString::fromUtf8(text); }

// Indexed by the Column enum, so the order must stay Group through Total, ten entries for
// ColumnCount; the default editors also take their accessible names from here.
const char* const kHeaders[] = {
    "Gruppe", "Datum",       "Postennummer", "Postenbezeichnung", "Postenbeschreibung",
    "Menge",  "Einzelpreis", "Steuersatz",   "Postenrabatt",      "Gesamtpreis"};

// Turns a stored description into one display line: RTF becomes plain text, CRs are dropped first
// so a CRLF yields a single separator, then each LF becomes " / ", e.g. "A\r\nB" gives "A / B".
QString OneLine(const QString& text) {
    QString t = RtfToPlainText(text);
    t.replace(QLatin1Char('\r'), QString());
    t.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return t;
}

// Walks every fragment of every block and stops at the first one that is bolder than normal,
// italic, underlined, coloured, or has an explicit font family or size; StoredText uses the result
// to choose HTML over plain text.
bool IsFormatted(const QTextDocument* doc) {
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.fontWeight() > QFont::Normal || f.fontItalic() || f.fontUnderline() ||
                f.foreground().style() != Qt::NoBrush || f.hasProperty(QTextFormat::FontFamilies) ||
                f.hasProperty(QTextFormat::FontPointSize)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// German locale gives a decimal comma and a dot for thousands, with two decimals: 19 gives "19,00
// %" and 1234.5 gives "1.234,50 %".
QString PercentText(double value) {
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', 2) +
           QStringLiteral(" %");
}

// Session and ui are held by reference and must outlive the model; rows_ stays empty until Reload
// is called.
PositionListModel::PositionListModel(InvoiceSession& session, Ui& ui, QString currency,
                                     QObject* parent)
    : QAbstractTableModel(parent), session_(session), ui_(ui), currency_(std::move(currency)) {}

// Replaces all rows inside a reset, so attached views drop their selection and any open editor.
void PositionListModel::Reload() {
    beginResetModel();
    rows_ = session_.ListRows();
    endResetModel();
}

// The pointer points into rows_ and becomes dangling when Reload or setData replaces the vector;
// it is nullptr for any row outside the range.
const Position* PositionListModel::At(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[row];
}

// Linear search that returns -1 when the id is absent, used to find a row again after the list was
// re-read.
int PositionListModel::RowOf(qint64 positionId) const {
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
        if (rows_[i].id == positionId) return i;
    return -1;
}

int PositionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PositionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PositionListModel::data(const QModelIndex& index, int role) const {
    const Position* p = At(index.row());
    if (!p) return {};
    const int c = index.column();
    if (role == Qt::TextAlignmentRole) {
        // Group and every column from Quantity onward hold numbers and align right; this relies on
        // the enum order.
        if (c == Group || c >= Quantity) return QVariant::fromValue(Qt::AlignRight | Qt::AlignTop);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
    }
    // Checked before the text-row branch, so both kinds of row show the full description, RTF
    // converted, as a tooltip.
    if (role == Qt::ToolTipRole && c == Description) return RtfToPlainText(p->description);
    if (p->IsTextRow()) {
        // A text row prints as it stands: it has only its text, marked as such in the name.
        if (c == Name && role == Qt::FontRole) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        // Text rows answer only display and edit; apart from the italic name, every other role
        // gives an empty QVariant.
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        if (c == Name) return S("Freier Text");
        if (c == Description)
            return role == Qt::EditRole ? p->description : OneLine(p->description);
        return QString();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const bool edit = role == Qt::EditRole;
    switch (c) {
        case Group:
            return p->group;
        case Date:
            // The edit role gives a QDate for the QDateEdit, while display gives the German
            // formatted date.
            return edit ? QVariant(p->date) : QVariant(GermanDate(p->date));
        case Number:
            return p->articleNumber;
        case Name:
            return p->name;
        case Description:
            return edit ? p->description : OneLine(p->description);
        case Quantity:
            return FormatGeneral(p->quantity);
        case UnitPrice:
            // Editing starts from the bare number, so the user does not have to delete the
            // currency; display appends a space and currency_.
            return edit ? FormatGeneral(p->unitPrice)
                        : FormatMoney(p->unitPrice) + QLatin1Char(' ') + currency_;
        case VatRate:
            // The rate cannot be edited (see flags), so both roles show the same percent text.
            return PercentText(p->vatRate.value_or(0.0));
        case Discount:
            return edit ? FormatGeneral(p->discount) : PercentText(p->discount);
        case Total:
            return FormatMoney(p->total) + QLatin1Char(' ') + currency_;
    }
    return {};
}

QVariant PositionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount) {
        return S(kHeaders[section]);
    }
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A text row can edit only its description; a priced position can edit every column except the VAT
// rate and the total, which UpdatePosition computes.
Qt::ItemFlags PositionListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const Position* p = At(index.row());
    if (p && p->IsTextRow()) {
        if (index.column() == Description) f |= Qt::ItemIsEditable;
        return f;
    }
    if (index.column() != VatRate && index.column() != Total) f |= Qt::ItemIsEditable;
    return f;
}

bool PositionListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Position* p = At(index.row());
    // A message shown here takes the focus from the cell editor, which commits once more.
    if (!p || role != Qt::EditRole || busy_) return false;
    // Clears busy_ again on every return path, including the early refusals below.
    const QScopedValueRollback<bool> busy(busy_, true);
    const int c = index.column();
    // The id is copied because p points into rows_, which is replaced further down.
    const qint64 id = p->id;
    const auto run = [&](const std::function<void()>& command) {
        // With no handler set, the command runs directly and counts as successful, so any
        // exception it throws goes straight to the caller.
        return run_ ? run_(S("Posten ändern"), command) : (command(), true);
    };
    bool changed = false;
    if (p->IsTextRow()) {
        // Only a text row's description is accepted; every other cell of a text row is refused.
        if (c != Description) return false;
        const QString text = value.toString();
        changed = run([&] { session_.UpdateTextRow(id, text); });
    } else if (c == Quantity || c == UnitPrice || c == Discount) {
        const PositionField field = c == Quantity    ? PositionField::Quantity
                                    : c == UnitPrice ? PositionField::UnitPrice
                                                     : PositionField::Discount;
        const CellNumber typed = ParseCellNumber(field, value.toString());
        // A refused number stores nothing and shows the parser's reason, so the row keeps its last
        // good value.
        if (!typed.value) {
            ui_.ShowNotice(typed.refusal);
            return false;
        }
        changed = run([&] { session_.UpdatePosition(id, field, *typed.value); });
    } else {
        // Starts from the row's current values because UpdatePositionDetails writes all five
        // fields; only the edited one changes.
        PositionDetails d{p->articleNumber, p->name, p->description, p->date, p->group};
        switch (c) {
            case Group: {
                bool ok = false;
                // Trimmed, so " 2 " is accepted while "1,5" or an empty cell brings up the notice.
                const int group = value.toString().trimmed().toInt(&ok);
                if (!ok) {
                    ui_.ShowNotice(S("Die Gruppe ist eine ganze Zahl, zum Beispiel 1!"));
                    return false;
                }
                d.group = group;
                break;
            }
            case Date:
                // An invalid date is dropped silently, with no notice.
                if (!value.toDate().isValid()) return false;
                d.date = value.toDate();
                break;
            case Number:
                d.articleNumber = value.toString();
                break;
            case Name:
                d.name = value.toString();
                break;
            case Description:
                d.description = value.toString();
                break;
            // VatRate and Total are never editable, so only an unexpected column gets here.
            default:
                return false;
        }
        changed = run([&] { session_.UpdatePositionDetails(id, d); });
    }
    // A changed group moves rows; every other change keeps the order.
    std::vector<Position> fresh;
    // Re-read even when the change failed, so the list shows what is actually stored after an
    // error.
    run([&] { fresh = session_.ListRows(); });
    if (fresh.size() == rows_.size()) {
        rows_ = std::move(fresh);
        // Covers every cell, not just the edited one, because a group change can reorder rows
        // while the count stays the same.
        emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, ColumnCount - 1));
    } else {
        beginResetModel();
        rows_ = std::move(fresh);
        endResetModel();
    }
    // Emitted even when the change failed, because the list was re-read anyway.
    emit PositionEdited();
    return changed;
}

// Zero margins let the text edit fill the cell; the focus proxy sends the delegate's focus into
// the text edit, and tab-changes-focus makes Tab leave the editor, which the delegate's filter
// treats as the end of the edit.
DescriptionEditor::DescriptionEditor(QWidget* parent)
    : QWidget(parent), edit_(new QTextEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    edit_->setAcceptRichText(true);
    edit_->setTabChangesFocus(true);
    edit_->setAccessibleName(S("Postenbeschreibung"));
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_, &QTextEdit::customContextMenuRequested, this, &DescriptionEditor::ShowMenu);
    setFocusProxy(edit_);
}

void DescriptionEditor::SetStoredText(const QString& stored) {
    // HTML is loaded with its formatting; anything else is treated as RTF or plain text and
    // reduced to plain text.
    if (LooksLikeHtml(stored)) {
        edit_->setHtml(stored);
    } else {
        edit_->setPlainText(RtfToPlainText(stored));
    }
}

QString DescriptionEditor::StoredText() const {
    // Unformatted text is stored as plain text, so a description that was only typed does not turn
    // into HTML.
    return IsFormatted(edit_->document()) ? edit_->toHtml() : edit_->toPlainText();
}

void DescriptionEditor::ToggleBold() {
    QTextCharFormat f;
    // Anything heavier than normal counts as bold and switches back to normal; otherwise it
    // becomes bold. Merging changes only the weight and leaves the other properties alone.
    f.setFontWeight(edit_->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    edit_->mergeCurrentCharFormat(f);
}

void DescriptionEditor::ToggleItalic() {
    QTextCharFormat f;
    f.setFontItalic(!edit_->fontItalic());
    edit_->mergeCurrentCharFormat(f);
}

void DescriptionEditor::ToggleUnderline() {
    QTextCharFormat f;
    f.setFontUnderline(!edit_->fontUnderline());
    edit_->mergeCurrentCharFormat(f);
}

void DescriptionEditor::ChooseColor() {
    const QColor color = QColorDialog::getColor(edit_->textColor(), this, S("Farbe wählen"));
    // getColor returns an invalid colour on cancel, and then nothing changes.
    if (!color.isValid()) return;
    QTextCharFormat f;
    f.setForeground(color);
    edit_->mergeCurrentCharFormat(f);
}

void DescriptionEditor::ChooseFont() {
    bool ok = false;
    const QFont font =
        QFontDialog::getFont(&ok, edit_->currentFont(), this, S("Schriftart wählen"));
    // A cancelled font dialog leaves ok false and the text as it was.
    if (!ok) return;
    QTextCharFormat f;
    // setFont also carries weight and style, so it overrides an earlier bold or italic.
    f.setFont(font);
    edit_->mergeCurrentCharFormat(f);
}

// The menu runs modally while the cell editor stays open; the focus leaves with the popup reason,
// which the delegate's event filter ignores.
void DescriptionEditor::ShowMenu(const QPoint& at) {
    QMenu menu(this);
    menu.addAction(S("Fett"), this, &DescriptionEditor::ToggleBold);
    menu.addAction(S("Kursiv"), this, &DescriptionEditor::ToggleItalic);
    menu.addAction(S("Unterstrichen"), this, &DescriptionEditor::ToggleUnderline);
    menu.addSeparator();
    menu.addAction(S("Farbe wählen"), this, &DescriptionEditor::ChooseColor);
    menu.addAction(S("Schriftart wählen"), this, &DescriptionEditor::ChooseFont);
    // The request position is in viewport coordinates, so it is mapped from the viewport and not
    // from the text edit.
    menu.exec(edit_->viewport()->mapToGlobal(at));
}

QWidget* PositionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    switch (index.column()) {
        case PositionListModel::Date: {
            auto* e = new QDateEdit(parent);
            e->setCalendarPopup(true);
            e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            e->setAccessibleName(S("Datum"));
            return e;
        }
        case PositionListModel::Name: {
            // Multi-line name; Tab moves the focus instead of inserting a tab.
            auto* e = new QPlainTextEdit(parent);
            e->setTabChangesFocus(true);
            e->setAccessibleName(S("Postenbezeichnung"));
            return e;
        }
        case PositionListModel::Description: {
            auto* e = new DescriptionEditor(parent);
            // The filter sits on the inner text edit, which holds the focus, not on the wrapper;
            // const_cast is needed because createEditor is const.
            e->Edit()->installEventFilter(const_cast<PositionDelegate*>(this));
            return e;
        }
        default: {
            QWidget* e = QStyledItemDelegate::createEditor(parent, option, index);
            // The accessible name comes from the header of the same column.
            if (e) e->setAccessibleName(S(kHeaders[index.column()]));
            return e;
        }
    }
}

// Dispatches on the editor type rather than the column, so it must stay in step with createEditor.
void PositionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* d = qobject_cast<QDateEdit*>(editor)) {
        d->setDate(index.data(Qt::EditRole).toDate());
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(editor)) {
        t->setPlainText(index.data(Qt::EditRole).toString());
    } else if (auto* r = qobject_cast<DescriptionEditor*>(editor)) {
        r->SetStoredText(index.data(Qt::EditRole).toString());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void PositionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    if (auto* d = qobject_cast<QDateEdit*>(editor)) {
        model->setData(index, d->date());
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, t->toPlainText());
    } else if (auto* r = qobject_cast<DescriptionEditor*>(editor)) {
        // Writes HTML or plain text, depending on the formatting, back through setData.
        model->setData(index, r->StoredText());
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void PositionDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    // The name and description editors get at least 320 by 110 pixels so that several lines fit,
    // even when this covers the cells next to them.
    if (index.column() == PositionListModel::Name ||
        index.column() == PositionListModel::Description) {
        QRect r = option.rect;
        r.setHeight(std::max(r.height(), 110));
        r.setWidth(std::max(r.width(), 320));
        editor->setGeometry(r);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

// The description's own text edit sits inside its editor: leaving it for another widget ends
// the edit, while its context menu and the colour and font dialogs keep it open.
bool PositionDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QTextEdit*>(watched);
        // The parent check limits the handling to text edits that sit inside a DescriptionEditor.
        auto* editor = edit ? qobject_cast<DescriptionEditor*>(edit->parentWidget()) : nullptr;
        if (editor) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && !QApplication::activeModalWidget() &&
                !QApplication::activePopupWidget()) {
                // Commits before closing, so the text reaches setData before the editor is
                // destroyed.
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
            }
            // Returns false so the text edit still handles its own focus-out.
            return false;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

}  // namespace quorvin::invoicing
