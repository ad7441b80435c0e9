#pragma once

#include <QString>

namespace quorvin {

// A salted Argon2id hash in libsodium's string form ("$argon2id$…").
QString HashPassword(const QString& plain);
bool IsPasswordHash(const QString& stored);
// Hash values are verified as such; anything else was written by an older version in the clear
// and is compared exactly.
bool PasswordMatches(const QString& stored, const QString& typed);

}  // namespace quorvin
