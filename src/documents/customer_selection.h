#pragma once

#include <QString>
#include <array>
#include <optional>

#include "masterdata/customer_loader.h"

namespace quorvin::documents {

// The row-count choice of the customer selection, in the order it is offered.
struct RowCountChoice {
    const char16_t* caption;
    std::optional<int> limit;
};
const std::array<RowCountChoice, 4>& RowCountChoices();

// "Datensätze zu 40%Prozent eingelesen!" while rows arrive.
QString LoadProgressText(qint64 arrived, qint64 expected);
QString LoadCompleteText();

// The customer-number search: the number starts with the typed text, without regard to case.
bool NumberStartsWith(const masterdata::CustomerListRow& row, const QString& prefix);
}  // namespace quorvin::documents
