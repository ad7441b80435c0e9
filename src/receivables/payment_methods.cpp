/*
 * Builds the editable grid model over the payment-method table and moves the "Standard" mark
 * between methods. TogglePaymentMethodDefault posts the grid row, takes its key, hands that key to
 * SetPaymentMethodDefault, reloads the grid and then finds the row again by key, because after a
 * reload the method may sit on another row.
 */
#include "receivables/payment_methods.h"

namespace quorvin::receivables {

std::unique_ptr<documents::TableEditModel> MakePaymentMethodModel(store::Database& db,
                                                                  QObject* parent) {
    using Column = documents::TableEditModel::Column;
    // The model is loaded before it is returned, so a grid attached to it shows rows at once.
    auto model = std::make_unique<documents::TableEditModel>(
        db, QStringLiteral("zahl_methoden"), QStringLiteral("id"),
        std::vector<Column>{
            {QStringLiteral("METHODE"), QStringLiteral("Zahlungsmethode"), true, false, 200},
            {QStringLiteral("ISTSTANDARD"), QStringLiteral("Standard"), true, true}},
        parent);
    model->Reload();
    return model;
}

void SetPaymentMethodDefault(store::Database& db, const QVariant& id, bool isDefault) {
    // Both updates share this transaction, and Commit is reached only after the clicked row has
    // been written.
    store::Transaction tx(db);
    if (isDefault) {
        try {
            // This clears the mark on every row, the clicked one included; the next statement sets
            // that row again.
            db.Execute(QStringLiteral("UPDATE zahl_methoden set [ISTSTANDARD] = 0"));
        } catch (const store::DbError&) {
            // Clearing the other marks is best effort; the clicked row is what must be saved.
        }
    }
    db.Execute(QStringLiteral("UPDATE zahl_methoden SET [ISTSTANDARD] = :value WHERE id = :id"),
               {{QStringLiteral(":value"), isDefault ? 1 : 0}, {QStringLiteral(":id"), id}});
    tx.Commit();
}

int TogglePaymentMethodDefault(store::Database& db, documents::TableEditModel& model, int row) {
    // A row outside the grid returns -1 and touches neither the model nor the database.
    if (row < 0 || row >= model.rowCount()) return -1;
    // The new state is the opposite of what the grid holds now, so it is read before the row is
    // posted and reloaded.
    const bool wasDefault = model.Value(row, QStringLiteral("ISTSTANDARD")).toInt() != 0;
    // A dropped row has no key to update, so it is reported as gone.
    if (model.Post(row) == documents::TableEditModel::PostResult::Dropped) return -1;
    const QVariant id = model.Key(row);
    SetPaymentMethodDefault(db, id, !wasDefault);
    // After the reload the row index may no longer point at this method, so the key is used to
    // find it.
    model.Reload();
    return model.RowOfKey(id);
}

}  // namespace quorvin::receivables
