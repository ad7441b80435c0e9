#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "common/settings.h"
#include "store/database.h"

namespace quorvin::admin {

// The support code that guards the maintenance entry: kept as an Argon2id hash in
// Setting/Wartungscode, set by the user on first use, never shown.
bool HasSupportCode(const Settings& settings);
void SetSupportCode(const Settings& settings, const QString& code);
// False for a stored value that is not a hash: a code typed into config.ini by hand opens nothing.
bool SupportCodeMatches(const Settings& settings, const QString& typed);
// The German reason a new code is refused, empty when it is good enough.
QString SupportCodeProblem(const QString& code);

// The statements of a script, each complete with its ";" (or the end of the text), without
// empty ones and comments-only ones.
QStringList SplitStatements(const QString& script);

struct StatementResult {
    QString statement;
    bool ok = false;
    QString error;             // the engine's message when !ok
    bool returnsRows = false;  // a query: columns and rows hold its result
    QStringList columns;
    std::vector<QVariantList> rows;
    bool truncated = false;  // more rows than kMaxConsoleRows; only the first are kept
    int changed = 0;         // rows changed by any other statement
};

constexpr int kMaxConsoleRows = 10000;

// Runs one statement in its own transaction: committed when it succeeds, rolled back when it
// fails. Statements that steer transactions themselves are refused.
StatementResult RunMaintenanceStatement(store::Database& db, const QString& statement);

// Each statement of the script in turn, each in its own transaction; stops at the first error.
std::vector<StatementResult> RunMaintenanceScript(store::Database& db, const QString& script);

}  // namespace quorvin::admin
