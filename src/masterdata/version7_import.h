#pragma once

#include <QString>
#include <functional>

#include "common/settings.h"
#include "common/ui.h"
#include "platform/jet_database.h"
#include "store/database.h"

namespace quorvin::masterdata {

struct Version7ImportOptions {
    // The first-start wizard's form: an old price also becomes the purchase price `ekpreis`, and
    // an article without a price gets 0,00 for all three prices.
    bool withPurchasePrice = false;
};

// Called per row while a table is written: the table ("artikel", "kunden", "Warengruppen"), the
// row number from 1 and the table's row count.
using Version7Progress = std::function<void(const QString& table, int row, int count)>;

struct Version7ImportResult {
    bool done = false;  // false when cancelled or failed; the company file is then as it was
    int articles = 0;
    int customers = 0;
    int groups = 0;
    int keptCustomerKeys = 0;  // customers with booked documents that kept their key
};

// The texts of the import.
QString Version7ImportErrorText(const QString& cause);
QString Version7ReplaceQuestion();

// Replaces articles, customers and product groups by the old file's rows, in one transaction
// that leaves everything as it was when any row fails. The rows are read first; when the current
// tables hold rows the user is asked before anything changes. The count notices follow the
// commit. Throws platform::JetError (reading) or store::DbError (writing); nothing is changed then.
//
// A customer whose key booked documents (invoices, offers, credit notes, account movements,
// payments, resubmissions, statistics) keeps that key when the old file has a customer with the
// same customer number `k1` (compared after trimming blanks, exactly otherwise; the first old row
// of a number takes the key). Its account balance `konto` stays with it.
Version7ImportResult ImportVersion7Data(store::Database& db, platform::JetSource& source, Ui& ui,
                                        const Version7ImportOptions& options = {},
                                        const Version7Progress& progress = {});

// The command "Import starten": the file dialog, the old file opened with
// `Setting`/`ImportDatabasePassword` (default "qelt"), then ImportVersion7Data. Every error ends
// in the import's error notice with the company file unchanged.
Version7ImportResult RunVersion7Import(store::Database& db, const Settings& settings, Ui& ui,
                                       const Version7ImportOptions& options = {},
                                       const Version7Progress& progress = {});

}  // namespace quorvin::masterdata
