/*
 * Keeps a requested company move as the key Umzug in the company's section of the settings, so
 * that it can be read back as a MoveDirection and cleared again. It also tests whether a server
 * address accepts a login by opening a connection and running one statement.
 */
#include "store/company_move_request.h"

#include "store/database.h"
#include "store/location.h"

namespace quorvin::store {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

}  // namespace

void RequestCompanyMove(const Settings& settings, const QString& companyNumber,
                        MoveDirection direction) {
    settings.WriteSetting(LocationSection(companyNumber), S("Umzug"),
                          direction == MoveDirection::ToServer ? S("server") : S("datei"));
}

std::optional<MoveDirection> RequestedCompanyMove(const Settings& settings,
                                                  const QString& companyNumber) {
    // Surrounding blanks are ignored. An empty value, or any value other than the two words
    // written by RequestCompanyMove, means no move is requested.
    const QString v = settings.ReadSetting(LocationSection(companyNumber), S("Umzug")).trimmed();
    if (v == S("server")) return MoveDirection::ToServer;
    if (v == S("datei")) return MoveDirection::ToFile;
    return std::nullopt;
}

void ClearCompanyMoveRequest(const Settings& settings, const QString& companyNumber) {
    // Writes an empty value, which RequestedCompanyMove reads back as no request.
    settings.WriteSetting(LocationSection(companyNumber), S("Umzug"), QString());
}

QString CheckServerConnection(const ServerAddress& address) {
    try {
        // The connection lives only in this scope; opening it already checks the driver, login,
        // server version and collation, and the SELECT proves the session answers.
        auto db = Database::Open(Location::Server(address));
        db->Scalar(S("SELECT 1"));
        // Every DbError is returned as its German message instead of being thrown.
        return {};
    } catch (const DbError& e) {
        return e.Message();
    }
}

}  // namespace quorvin::store
