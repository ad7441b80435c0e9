#pragma once

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::admin {

// The tables "Programm rücksetzen" empties, in this order. Customers, articles, suppliers,
// product groups, texts, terms and the own address stay.
extern const char* const kResetTables[16];

enum class ResetOutcome { Cancelled, NotNumeric, Done };

// "Programm rücksetzen": asks first (Yes/No, then the next invoice number), and only with a usable
// number empties the tables and places that number, all in one transaction; a cancel or a
// number that is not numeric deletes nothing. Throws store::DbError when the reset fails, with
// every table as it was.
ResetOutcome ResetProgram(store::Database& db, Ui& ui, int currentYear);

}  // namespace quorvin::admin
