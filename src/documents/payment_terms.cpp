/*
 * Builds the edit model over zahl_bedingungen, keyed by ID, with the ID not editable and the term
 * text editable up to 255 characters, and loads its rows before returning it.
 */
#include "documents/payment_terms.h"

namespace quorvin::documents {

std::unique_ptr<TableEditModel> MakePaymentTermModel(store::Database& db, QObject* parent) {
    auto model = std::make_unique<TableEditModel>(
        db, QStringLiteral("zahl_bedingungen"), QStringLiteral("ID"),
        std::vector<TableEditModel::Column>{
            {QStringLiteral("ID"), QStringLiteral("ID"), false, false},
            {QStringLiteral("bedingung"), QStringLiteral("Zahlungsbedingungen"), true, false, 255}},
        parent);
    model->Reload();
    return model;
}

}  // namespace quorvin::documents
