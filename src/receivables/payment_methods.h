#pragma once

#include <QVariant>
#include <memory>

#include "documents/table_edit_model.h"
#include "store/database.h"

namespace quorvin::receivables {

// The grid model over zahl_methoden: "Zahlungsmethode" (METHODE) and "Standard" (ISTSTANDARD,
// a check box).
std::unique_ptr<documents::TableEditModel> MakePaymentMethodModel(store::Database& db,
                                                                  QObject* parent = nullptr);

// A click on a "Standard" box: making a method the default first takes the mark from every
// method; taking it away leaves no default. One transaction.
void SetPaymentMethodDefault(store::Database& db, const QVariant& id, bool isDefault);

// Toggles the box of that grid row: the row's pending edits are written first (a new row gets
// its key that way), then the default changes and the grid is read again. Returns the row the
// method is on afterwards, or -1 when the row was an empty new one and went away.
int TogglePaymentMethodDefault(store::Database& db, documents::TableEditModel& model, int row);

}  // namespace quorvin::receivables
