#pragma once

#include <QString>
#include <optional>

#include "store/database.h"

namespace quorvin::admin {

// The next invoice number from what the user typed: a leading current year joined by "-" or "/"
// is dropped ("2024-1000" → 1000, "2024/17" → 17), then every "-" and "/"; digits inside the
// number stay (120245 stays 120245). An empty result or 0 gives 1. nullopt when what remains is
// not a whole number from 1 to 2147483647.
std::optional<qint64> StartNumberFromReply(const QString& reply, int currentYear);

// Makes `number` the next invoice number: a placeholder invoice row holding only `rn` and the same
// number in the pool of free numbers. Runs inside the caller's transaction. A placeholder row of
// that number that is already there is reused; a booked invoice with that number is refused with
// store::DbError.
void PlaceStartNumber(store::Database& db, qint64 number);

}  // namespace quorvin::admin
