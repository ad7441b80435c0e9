#pragma once

#include <memory>

#include "documents/table_edit_model.h"
#include "store/database.h"

namespace quorvin::documents {

// The grid model over zahl_bedingungen: ID and "Zahlungsbedingungen" (bedingung).
std::unique_ptr<TableEditModel> MakePaymentTermModel(store::Database& db,
                                                     QObject* parent = nullptr);

}  // namespace quorvin::documents
