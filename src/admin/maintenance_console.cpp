/*
 * Guards and runs the maintenance console. The support code is stored only as a password hash
 * under Setting/Wartungscode and is checked against that hash. A typed script is split into
 * statements using SQLite's completeness test, and each statement runs in its own transaction.
 * RunMaintenanceScript passes SplitStatements' output to RunMaintenanceStatement one at a time. It
 * stops at the first failure, so the statements before it stay committed.
 */
#include "admin/maintenance_console.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/password_hash.h"

namespace quorvin::admin {

namespace {

const QString kSection = QStringLiteral("Setting");
const QString kKey = QStringLiteral("Wartungscode");

// Example: "-- note\n;" is empty once comments and semicolons are removed, so it counts as
// comments only.
bool OnlyComments(const QString& statement) {
    static const QRegularExpression comments(QStringLiteral("--[^\\n]*|/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString rest = statement;
    rest.remove(comments);
    rest.remove(QLatin1Char(';'));
    return rest.trimmed().isEmpty();
}

// The keyword must be the first word and match as a whole word. "  begin transaction" matches,
// while "BEGINS" does not.
bool SteersTransactions(const QString& statement) {
    static const QRegularExpression steering(
        QStringLiteral("^\\s*(BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return steering.match(statement).hasMatch();
}

}  // namespace

bool HasSupportCode(const Settings& settings) {
    // A missing or empty value means that no code has been set yet.
    return !settings.ReadSetting(kSection, kKey, QString()).isEmpty();
}

void SetSupportCode(const Settings& settings, const QString& code) {
    settings.WriteSetting(kSection, kKey, HashPassword(code));
}

bool SupportCodeMatches(const Settings& settings, const QString& typed) {
    const QString stored = settings.ReadSetting(kSection, kKey, QString());
    // A stored value that is not a hash is never compared with the typed code.
    return IsPasswordHash(stored) && PasswordMatches(stored, typed);
}

QString SupportCodeProblem(const QString& code) {
    // size() counts UTF-16 code units.
    if (code.size() < 8)
        return QStringLiteral("Der Wartungscode muss mindestens 8 Zeichen lang sein.");
    return {};
}

QStringList SplitStatements(const QString& script) {
    QStringList statements;
    QByteArray pending;
    const QByteArray utf8 = script.toUtf8();
    // Scanning the UTF-8 bytes one at a time is sound, because the ';' byte never occurs inside a
    // multi-byte character. sqlite3_complete is asked only at a ';'. A ';' inside a string or a
    // trigger body does not complete the statement. So "INSERT INTO t VALUES('a;b'); SELECT 1"
    // splits only after the ')'.
    for (char c : utf8) {
        pending.append(c);
        if (c == ';' && sqlite3_complete(pending.constData())) {
            if (!OnlyComments(QString::fromUtf8(pending)))
                statements << QString::fromUtf8(pending).trimmed();
            pending.clear();
        }
    }
    // Text after the last complete statement, even without a ';', becomes the final statement.
    if (!OnlyComments(QString::fromUtf8(pending)))
        statements << QString::fromUtf8(pending).trimmed();
    return statements;
}

StatementResult RunMaintenanceStatement(store::Database& db, const QString& statement) {
    StatementResult r;
    r.statement = statement;
    // Refused before any transaction opens, so COMMIT or ROLLBACK can never end the console's own
    // transaction.
    if (SteersTransactions(statement)) {
        r.error = QStringLiteral(
            "Transaktionsbefehle sind hier nicht nötig: jeder Befehl läuft in seiner eigenen "
            "Transaktion und wird nach fehlerfreier Ausführung gespeichert.");
        return r;
    }
    try {
        store::Transaction tx(db);
        QSqlQuery q(db.Connection());
        // Forward-only reading lets the driver skip caching rows that have already been read.
        q.setForwardOnly(true);
        if (!q.exec(statement)) throw store::DbError(q.lastError().text(), statement);
        if (q.isSelect()) {
            r.returnsRows = true;
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i) r.columns << record.fieldName(i);
            while (q.next()) {
                // At most 10000 rows are kept. Finding a 10001st row sets truncated and stops the
                // reading.
                if (int(r.rows.size()) == kMaxConsoleRows) {
                    r.truncated = true;
                    break;
                }
                QVariantList row;
                for (int i = 0; i < record.count(); ++i) row << q.value(i);
                r.rows.push_back(std::move(row));
            }
            // Errors can also show up while rows are being fetched, not just when exec runs.
            if (q.lastError().isValid()) throw store::DbError(q.lastError().text(), statement);
        } else {
            r.changed = q.numRowsAffected();
        }
        // The query's statement is released before the commit.
        q.finish();
        tx.Commit();
        r.ok = true;
    } catch (const store::DbError& e) {
        r.ok = false;
        r.error = e.Message();
        r.rows.clear();
        r.columns.clear();
        r.returnsRows = false;
    }
    return r;
}

std::vector<StatementResult> RunMaintenanceScript(store::Database& db, const QString& script) {
    std::vector<StatementResult> results;
    for (const QString& statement : SplitStatements(script)) {
        results.push_back(RunMaintenanceStatement(db, statement));
        // Stopping here means the statements after a failure are never run.
        if (!results.back().ok) break;
    }
    return results;
}

}  // namespace quorvin::admin
