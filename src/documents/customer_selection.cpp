/*
 * Helpers of the customer selection: the row counts offered to the user, the status texts of the
 * background load and the prefix test of the customer-number search.
 */
#include "documents/customer_selection.h"

namespace quorvin::documents {

using masterdata::CustomerListRow;

const std::array<RowCountChoice, 4>& RowCountChoices() {
    static const std::array<RowCountChoice, 4> choices{{
        {u"50 Datensätze anzeigen", 50},
        {u"150 Datensätze anzeigen", 150},
        {u"500 Datensätze anzeigen", 500},
        {u"Alle Datensätze anzeigen (Vorsicht bei großen Datenmengen!)", std::nullopt},
    }};
    return choices;
}

QString LoadProgressText(qint64 arrived, qint64 expected) {
    // Without an expected count the text reads 100; the division truncates, so 7 of 9 gives 77.
    const qint64 percent = expected > 0 ? arrived * 100 / expected : 100;
    return QStringLiteral("Datensätze zu %1%Prozent eingelesen!").arg(percent);
}

QString LoadCompleteText() { return QStringLiteral("Datensätze komplett eingelesen!"); }

bool NumberStartsWith(const CustomerListRow& row, const QString& prefix) {
    // An empty prefix matches nothing, so an empty number search moves no row.
    return !prefix.isEmpty() && row.k1.startsWith(prefix, Qt::CaseInsensitive);
}

}  // namespace quorvin::documents
