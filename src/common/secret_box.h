#pragma once

#include <QString>
#include <optional>

namespace quorvin {

// Protects settings texts with libsodium's secretbox and a per-user key kept in
// $XDG_CONFIG_HOME/quorvin/key (default ~/.config/quorvin/key), created with mode 0600.
QString ProtectText(const QString& plain);
// nullopt when the text is not in protected form or does not decrypt with this user's key.
std::optional<QString> UnprotectText(const QString& stored);
bool IsProtectedForm(const QString& stored);
QString SecretKeyPath();

}  // namespace quorvin
