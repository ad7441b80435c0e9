#pragma once

#include <QString>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::app {

// A salted Argon2id hash in libsodium's string form ("$argon2id$…").
QString HashPassword(const QString& plain);
bool IsPasswordHash(const QString& stored);
// Hash values are verified as such; anything else was written by an older version in the clear
// and is compared exactly.
bool PasswordMatches(const QString& stored, const QString& typed);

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

// The process exit code when the access was refused.
constexpr int kExitAccessCancelled = 1;

}  // namespace quorvin::app
