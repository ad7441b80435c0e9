/*
 * Shows the positions of one offer as a ten-column Qt table and writes each grid edit straight to
 * the database. Load fetches the rows for an offer key, and At is the bounds-checked access every
 * other method uses. data formats each cell by role: the display role adds German dates and the
 * currency, and the edit role returns raw values for the editors. flags decides which cells can be
 * edited. setData checks the input, runs the update through the optional runner, then reloads and
 * emits PositionEdited. Text rows (IsTextRow) are shown in italics and carry only a group and a
 * description.
 */
#include "invoicing/offer_position_model.h"

#include <QFont>

#include "common/money.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "invoicing/editor_commands.h"
#include "invoicing/position_list.h"

namespace quorvin::invoicing {

namespace {

// Converts UTF-8 literals so the umlauts in the German texts come through intact.
QString S(const char* text) { return QString::fromUtf8(text); }

// Must stay in the order of the Column enum, because headerData indexes this array by section.
const char* const kHeaders[] = {
    "Gruppe", "Datum",        "Postennummer", "Postenzeichnung", "Postenbeschreibung",
    "Menge",  "Einzelbetrag", "Steuersatz",   "Einzelrabatt",    "Gesamtpreis"};

// Flattens the RTF description and collapses line breaks and whitespace runs into single spaces,
// so the description fits on one grid line; the edit role gets the unflattened plain text instead.
QString OneLine(const QString& text) { return RtfToPlainText(text).simplified(); }

}  // namespace

OfferPositionModel::OfferPositionModel(store::Database& db, Ui& ui, QString currency,
                                       QObject* parent)
    : QAbstractTableModel(parent), db_(db), ui_(ui), currency_(std::move(currency)) {}

void OfferPositionModel::Load(qint64 key) {
    // The reset brackets make attached views drop their old indexes; key 0 gives an empty list
    // without querying the database.
    beginResetModel();
    key_ = key;
    rows_ = key ? LoadOfferPositions(db_, key) : std::vector<OfferPosition>{};
    endResetModel();
}

const OfferPosition* OfferPositionModel::At(int row) const {
    // Rejects negative and past-the-end rows, so an invalid QModelIndex (row -1) yields nullptr
    // and every caller just returns.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<size_t>(row)];
}

int OfferPositionModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent never has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OfferPositionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OfferPositionModel::data(const QModelIndex& index, int role) const {
    const OfferPosition* p = At(index.row());
    if (!p) return {};
    const int c = index.column();
    // Checked before the text-row branch, so text rows are also right-aligned from Quantity
    // through Total.
    if (role == Qt::TextAlignmentRole && c >= Quantity)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (p->IsTextRow()) {
        if (role == Qt::FontRole) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        // Text rows return an empty string for every column other than group, name and
        // description.
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        if (c == Group) return p->group;
        if (c == Name) return S("Freier Text");
        if (c == Description)
            return role == Qt::EditRole ? RtfToPlainText(p->description) : OneLine(p->description);
        return QString();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const bool edit = role == Qt::EditRole;
    switch (c) {
        case Group:
            return p->group;
        case Date:
            // The edit role returns a QDate so the delegate opens a date editor; the display role
            // returns German date text.
            return edit ? QVariant(p->date) : QVariant(GermanDate(p->date));
        case Number:
            return p->articleNumber;
        case Name:
            return p->name;
        case Description:
            return edit ? RtfToPlainText(p->description) : OneLine(p->description);
        case Quantity:
            return FormatGeneral(p->quantity);
        case UnitPrice:
            return edit ? FormatGeneral(p->unitPrice)
                        : FormatMoney(p->unitPrice) + QLatin1Char(' ') + currency_;
        case VatRate:
            // A position without a VAT rate shows as 0 %.
            return PercentText(p->vatRate.value_or(0.0));
        case Discount:
            return edit ? FormatGeneral(p->discount) : PercentText(p->discount);
        case Total:
            return FormatMoney(p->total) + QLatin1Char(' ') + currency_;
    }
    return {};
}

QVariant OfferPositionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return S(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags OfferPositionModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const OfferPosition* p = At(index.row());
    if (!p) return f;
    const int c = index.column();
    // Text rows can only edit group and description; article rows can edit everything except
    // article number, VAT rate and total.
    const bool editable = p->IsTextRow() ? (c == Group || c == Description)
                                         : (c != Number && c != VatRate && c != Total);
    return editable ? f | Qt::ItemIsEditable : f;
}

bool OfferPositionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole) return false;
    const OfferPosition* p = At(index.row());
    if (!p) return false;
    // A copy is needed because Reload below replaces rows_, which would leave p dangling; the
    // detail fields are also rebuilt from it.
    const OfferPosition before = *p;
    const int c = index.column();
    bool changed = false;
    const auto write = [&](const std::function<void()>& command) {
        // With a runner installed, its return value decides whether the edit counts, so a failed
        // write is not reloaded; without one, the command runs directly and counts as changed.
        changed = run_ ? run_(S("Posten ändern"), command) : (command(), true);
    };
    if (c == Quantity || c == UnitPrice || c == Discount) {
        const PositionField field = c == Quantity    ? PositionField::Quantity
                                    : c == UnitPrice ? PositionField::UnitPrice
                                                     : PositionField::Discount;
        // When the text cannot be parsed, the refusal text comes back with no value; it is shown
        // and the editor keeps the old value.
        const CellNumber n = ParseCellNumber(field, value.toString());
        if (!n.value) {
            ui_.ShowNotice(n.refusal);
            return false;
        }
        const OfferField offerField = c == Quantity    ? OfferField::Quantity
                                      : c == UnitPrice ? OfferField::UnitPrice
                                                       : OfferField::Discount;
        write([&] { UpdateOfferPosition(db_, before.id, offerField, *n.value); });
    } else {
        // Details are written as a whole, so the fields that were not edited carry their previous
        // values.
        OfferPositionDetails d{before.date, before.name, before.description, before.group};
        if (c == Group) {
            bool ok = false;
            // For example, " 3 " becomes group 3, while "0" or "2,5" is refused.
            const int group = value.toString().trimmed().toInt(&ok);
            if (!ok || group < 1) {
                ui_.ShowNotice(S("Bitte geben Sie als Gruppe eine ganze Zahl ab 1 ein!"));
                return false;
            }
            d.group = group;
        } else if (c == Date) {
            const QDate date = value.typeId() == QMetaType::QDate
                                   ? value.toDate()
                                   : ParseGermanDate(value.toString().trimmed());
            // An unparseable date is refused silently, without a notice.
            if (!date.isValid()) return false;
            d.date = date;
        } else if (c == Name) {
            d.name = value.toString();
        } else if (c == Description) {
            d.description = CleanOfferText(value.toString());
        } else {
            return false;
        }
        write([&] { UpdateOfferPositionDetails(db_, before.id, d); });
    }
    if (!changed) return false;
    // A group change reorders the grid.
    Reload();
    // The window listens to this to re-fit the row heights and refresh the subtotal.
    emit PositionEdited();
    return true;
}

}  // namespace quorvin::invoicing
