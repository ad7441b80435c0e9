#pragma once

#include "store/database.h"

namespace quorvin::invoicing {

// Puts the number of every placeholder invoice row (no customer, no date) into the pool of free
// numbers exactly once, whatever the last run left behind. Run at start.
void RepairFreeNumbers(store::Database& db);

}  // namespace quorvin::invoicing
