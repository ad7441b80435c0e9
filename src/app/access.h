#pragma once

#include <QString>

#include "common/password_hash.h"
#include "common/ui.h"
#include "store/database.h"
#include "store/location.h"

namespace quorvin::app {

using quorvin::HashPassword;
using quorvin::IsPasswordHash;
using quorvin::PasswordMatches;

// Row 1 of zutritt.
struct AccessProtection {
    QString passwort;
    int status = 0;
    bool On() const { return status == 1; }
};
AccessProtection ReadAccessProtection(store::Database& db);

// What the password window does when it closes: a non-empty password is stored as its hash.
void StoreAccessPassword(store::Database& db, const QString& plain);

enum class AccessResult { Granted, Cancelled };

// The gate at start. Asks until the exact password is typed or the user cancels; a correct
// entry against a value in the clear replaces it by its hash. Runs on its own short-lived
// connection; a company file that does not exist yet has no protection.
// Throws store::DbError when the file exists but cannot be opened.
AccessResult CheckAccess(const QString& companyFile, Ui& ui);
AccessResult CheckAccess(const store::Location& company, Ui& ui);

// The process exit code when the access was refused.
constexpr int kExitAccessCancelled = 1;

}  // namespace quorvin::app
