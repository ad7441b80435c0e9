#pragma once

#include <QString>
#include <optional>

#include "common/settings.h"
#include "store/company_move.h"

namespace quorvin::store {

// A move asked for in the settings dialog runs at the next start, before anything opens the
// company: config.ini section FirmaN, key Umzug = "server" | "datei".
void RequestCompanyMove(const Settings& settings, const QString& companyNumber,
                        MoveDirection direction);
std::optional<MoveDirection> RequestedCompanyMove(const Settings& settings,
                                                  const QString& companyNumber);
void ClearCompanyMoveRequest(const Settings& settings, const QString& companyNumber);

// Whether the server of `address` accepts the login: empty, else the German reason.
QString CheckServerConnection(const ServerAddress& address);

}  // namespace quorvin::store
