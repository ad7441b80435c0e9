/*
 * Wraps one connection to a company, either an SQLite file through QSQLITE or a PostgreSQL
 * database through QPSQL, behind one interface. Every statement passes through the engine's
 * dialect, and the server path adds what the file gives for free: value formats like the file's,
 * identity keys returned by RETURNING and kept above explicitly inserted keys, and column names in
 * the spelling the code uses. Transactions nest as a depth counter, with savepoints inside the
 * outer level and, on the server, an advisory write lock. Owner marks let other workstations tell
 * a live holder from a dead one, through files beside the database or session locks on the server.
 */
#include "store/database.h"

#include <sqlite3.h>

#include <QAtomicInteger>
#include <QHash>
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <chrono>

#include "store/instance_lock.h"
#include "store/schema.h"
#include "store/upgrade.h"

#include "common/text_utils.h"

namespace quorvin::store {

namespace {

// Numbers every connection, because Qt's connection registry needs a unique name for each
// connection that is open at the same time.
QAtomicInteger<quint64> g_connectionCounter;

// Backs the SQL function casefold(x) registered on every file connection. NULL stays NULL.
// SQLITE_TRANSIENT makes SQLite copy the result, because the folded buffer is freed when this
// function returns.
void CaseFold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded =
        FoldForSearch(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), static_cast<int>(folded.size()),
                        SQLITE_TRANSIENT);
}

// Returns null unless the driver's handle really is an sqlite3 pointer, so the server connection
// never reaches SQLite calls.
sqlite3* Handle(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// How long a file that another process holds is retried before the open gives up.
constexpr std::chrono::seconds kOpenRetry(5);

// Errors of a file that another connection holds for the moment, not of a damaged one.
bool IsTransient(const DbError& e) {
    // Matches the engine's English message text, because DbError carries only text and no error
    // code.
    const QString& m = e.Message();
    return m.contains(QLatin1String("locked"), Qt::CaseInsensitive) ||
           m.contains(QLatin1String("busy"), Qt::CaseInsensitive) ||
           m.contains(QLatin1String("readonly"), Qt::CaseInsensitive);
}

QString ErrorText(const QSqlError& e) {
    QString text = e.databaseText();
    if (text.isEmpty()) text = e.text();
    return text;
}

// Values as the company file stores them: the server then holds the same texts and numbers.
QVariant ServerValue(const QVariant& v) {
    // For example, true becomes 1, a date becomes "2000-01-31" and a time becomes "08:05:00.000",
    // so the server stores the same texts the file holds.
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? 1 : 0;
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return v.toDateTime().toString(Qt::ISODateWithMs);
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        default:
            return v;
    }
}

// The lock every writing transaction of one company takes on the server (a transaction-level
// advisory lock: released by COMMIT, ROLLBACK or a dropped connection).
constexpr qint64 kWriteLockKey = 0x51554F52;

// The sslmode values the PostgreSQL client library accepts; anything else is refused before a
// connection is tried.
const QStringList& SslModes() {
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"),
                                   QStringLiteral("prefer"),  QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

// "INSERT INTO table (a, b)": the table and the named columns.
bool ParseInsert(const QString& sql, QString* table, QStringList* columns) {
    // Bracketed names are accepted and names are lowered. "INSERT INTO [Kunden] ([Nr], Name)"
    // gives table "kunden" and columns "nr" and "name". Without a column list, the list comes back
    // empty.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*INSERT\s+INTO\s+\[?(\w+)\]?\s*(\(([^)]*)\))?)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch()) return false;
    *table = m.captured(1).toLower();
    columns->clear();
    for (QString c : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        c = c.trimmed();
        c.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        *columns << c.toLower();
    }
    return true;
}

// table (lower case) → column (lower case) → the column as the company's tables declare it.
using Spellings = QHash<QString, QHash<QString, QString>>;

// Built once per process from every CREATE TABLE and ALTER TABLE ADD COLUMN statement, so that a
// name lowered by the server can be given back its declared spelling.
const Spellings& DeclaredSpellings() {
    static const Spellings spellings = [] {
        Spellings out;
        static const QRegularExpression create(
            QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?\[?(\w+)\]?\s*\((.*)\)\s*$)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression add(
            QStringLiteral(R"(^\s*ALTER\s+TABLE\s+\[?(\w+)\]?\s+ADD\s+COLUMN\s+\[?([\w-]+)\]?)"),
            QRegularExpression::CaseInsensitiveOption);
        // Base and ladder statements are merged, so columns added by upgrades are known too.
        std::vector<QString> all = BaseTableStatements();
        for (const QString& sql : LadderTableStatements()) all.push_back(sql);
        for (const QString& sql : all) {
            if (const auto m = create.match(sql); m.hasMatch()) {
                auto& columns = out[m.captured(1).toLower()];
                // Splits the column list at commas outside parentheses only. In "Nr INTEGER,
                // Betrag NUMERIC(10,2)", the comma inside (10,2) is kept, and the first word of
                // each part is the column name.
                int depth = 0;
                QString part;
                const QString body = m.captured(2) + QLatin1Char(',');
                for (QChar c : body) {
                    if (c == QLatin1Char('(')) ++depth;
                    if (c == QLatin1Char(')')) --depth;
                    if (c == QLatin1Char(',') && depth == 0) {
                        QString name = part.trimmed().section(QLatin1Char(' '), 0, 0);
                        name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
                        if (!name.isEmpty()) columns.insert(name.toLower(), name);
                        part.clear();
                    } else {
                        part += c;
                    }
                }
            } else if (const auto a = add.match(sql); a.hasMatch()) {
                out[a.captured(1).toLower()].insert(a.captured(2).toLower(), a.captured(2));
            }
        }
        return out;
    }();
    return spellings;
}

}  // namespace

// Returns the result's column names. On a file they are returned unchanged; on the server,
// unquoted names come back lower-cased and are restored to the spelling the code expects.
QStringList ColumnNames(const QSqlQuery& query) {
    const QSqlRecord rec = query.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    // The FROM table is the first one named after FROM. It is only used for the declared-spelling
    // fallback.
    if (!query.driver() || query.driver()->dbmsType() != QSqlDriver::PostgreSQL) return names;
    const QString sql = query.lastQuery();
    static const QRegularExpression fromTable(QStringLiteral(R"(\bFROM\s+\[?(\w+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString table = fromTable.match(sql).captured(1).toLower();
    const Spellings& declared = DeclaredSpellings();
    // A whole word in the statement wins. The lookbehind skips parameters such as :nr and quoted
    // names. For example, "SELECT Nr AS KundeNr FROM kunden" restores "kundenr" as "KundeNr".
    for (QString& name : names) {
        // As the statement spells it (a column or an alias named in it) …
        const QRegularExpression word(QStringLiteral("(?<![\\w:\"])") +
                                          QRegularExpression::escape(name) +
                                          QStringLiteral("(?![\\w\"])"),
                                      QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = word.match(sql);
        if (m.hasMatch()) {
            name = m.captured(0);
            continue;
        }
        // … else as its table declares it ("SELECT *").
        const auto t = declared.constFind(table);
        // Names that appear neither in the statement nor among the table's declared columns stay
        // as the server returned them.
        if (t != declared.cend()) {
            const auto c = t->constFind(name);
            if (c != t->cend()) name = *c;
        }
    }
    return names;
}

// Keeps the message, and the statement when there is one, apart from what() so that callers can
// show them separately.
DbError::DbError(const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString()), message_(message), statement_(statement) {}

Database::Database(QString path, QString connectionName)
    : path_(std::move(path)), connectionName_(std::move(connectionName)) {}

std::unique_ptr<Database> Database::Open(const QString& path, bool create) {
    if (path.startsWith(QLatin1String("postgresql://"))) return OpenServer(Location::FromAddress(path));
    const QFileInfo info(path);
    if (!create && !info.exists()) {
        throw DbError(QStringLiteral("Die Datenbankdatei %1 ist nicht vorhanden.")
                          .arg(QDir::toNativeSeparators(path)));
    }
    // Creates the folder, so that a new file can be created in a data folder that does not exist
    // yet.
    if (create) QDir().mkpath(info.absolutePath());
    // Another program may hold the file for a moment (its recovery of the journal, a
    // checkpoint): such a start waits instead of failing.
    const auto deadline = std::chrono::steady_clock::now() + kOpenRetry;
    // Retries every 50 ms for up to kOpenRetry, and only on locked, busy or readonly errors. Any
    // other error, or one still present at the deadline, is thrown.
    for (;;) {
        try {
            return OpenOnce(info.absoluteFilePath());
        } catch (const DbError& e) {
            if (!IsTransient(e) || std::chrono::steady_clock::now() >= deadline) throw;
        }
        QThread::msleep(50);
    }
}

std::unique_ptr<Database> Database::Open(const Location& location, bool create) {
    if (location.engine == Engine::Sqlite) return Open(location.path, create);
    return OpenServer(location);
}

std::unique_ptr<Database> Database::OpenServer(const Location& location) {
    const ServerAddress& a = location.server;
    // Refuses early, with German texts, a missing driver, an incomplete address or an unknown SSL
    // mode, before any network attempt.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        throw DbError(QStringLiteral("Der PostgreSQL-Treiber für Qt (Paket libqt6sql6-psql) ist "
                                     "nicht installiert."));
    }
    if (a.database.isEmpty() || a.user.isEmpty()) {
        throw DbError(QStringLiteral("Für die PostgreSQL-Datenbank fehlen Datenbankname oder "
                                     "Benutzer in den Einstellungen."));
    }
    const QString sslMode = a.sslMode.trimmed().toLower();
    if (!SslModes().contains(sslMode)) {
        throw DbError(QStringLiteral("Der SSL-Modus \"%1\" ist unbekannt; möglich sind %2.")
                          .arg(a.sslMode, SslModes().join(QStringLiteral(", "))));
    }
    // The name is unique per process, so a file and a server connection can be open at the same
    // time.
    const QString name =
        QStringLiteral("quorvin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(location.Address(), name));
    db->location_ = location;
    db->dialect_ = Dialect(Engine::Postgres);
    db->db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db->db_.setHostName(a.host);
    db->db_.setPort(a.port);
    db->db_.setDatabaseName(a.database);
    db->db_.setUserName(a.user);
    db->db_.setPassword(a.password);
    // Keepalives notice a workstation whose network went away; its open booking is then
    // rolled back by the server instead of holding the write lock.
    db->db_.setConnectOptions(
        QStringLiteral("sslmode=%1;connect_timeout=10;application_name=Quorvin;keepalives=1;"
                       "keepalives_idle=30;keepalives_interval=10;keepalives_count=3")
            .arg(sslMode));
    if (!db->db_.open()) {
        throw DbError(QStringLiteral("Die Verbindung zur %1 ist nicht möglich:\n%2")
                          .arg(location.Display(), ErrorText(db->db_.lastError()).trimmed()));
    }
    // server_version_num is, for example, 110005 for version 11.5; that is refused, and version /
    // 10000 reports 11.
    const int version = db->Scalar(QStringLiteral("SHOW server_version_num")).toInt();
    if (version < 120000) {
        throw DbError(QStringLiteral("Der PostgreSQL-Server ist zu alt (Version %1); nötig ist "
                                     "Version 12 oder neuer.")
                          .arg(version / 10000));
    }
    // Needs the ICU collation und-x-icu, which the server's case-insensitive search relies on.
    if (db->Scalar(QStringLiteral("SELECT count(*) FROM pg_collation WHERE collname = "
                                  "'und-x-icu'"))
            .toInt() == 0) {
        throw DbError(QStringLiteral("Der PostgreSQL-Server kennt keine ICU-Sortierung "
                                     "(und-x-icu); die Suche ohne Groß-/Kleinschreibung braucht "
                                     "sie."));
    }
    // Statements wait at most 30 s for a lock and then fail with an error instead of hanging;
    // fewer notices reach the client.
    db->Execute(QStringLiteral("SET lock_timeout = '30s'"));
    db->Execute(QStringLiteral("SET client_min_messages = warning"));
    return db;
}

// One open attempt on a file; Open decides whether a failure is retried.
std::unique_ptr<Database> Database::OpenOnce(const QString& path) {
    const QString name =
        QStringLiteral("quorvin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(path, name));
    db->location_ = Location::File(path);
    db->db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db->db_.setDatabaseName(db->path_);
    // SQLite waits up to 5000 ms for another connection's lock before a statement reports busy.
    db->db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db->db_.open()) throw DbError(ErrorText(db->db_.lastError()));
    // casefold is registered only when the native handle can be reached; a statement calling it
    // fails otherwise.
    if (sqlite3* h = Handle(db->db_)) {
        sqlite3_create_function_v2(h, "casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &CaseFold, nullptr, nullptr, nullptr);
    }
    // The first read tells a database from any other file.
    db->Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // WAL lets readers keep reading while one writer books, and FULL synchronous syncs at each
    // commit. The WAL query's result is not checked.
    QSqlQuery wal = db->Query(QStringLiteral("PRAGMA journal_mode=WAL"));
    db->Execute(QStringLiteral("PRAGMA synchronous=FULL"));
    return db;
}

// The handle is closed and let go before removeDatabase, because Qt warns about and keeps a
// connection that is still referenced.
Database::~Database() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

// Binds named parameters, converted to the file's formats only on the server, and executes the
// query. Failures throw with the statement text.
void Database::Run(QSqlQuery& q, const Params& params) {
    const bool server = q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL;
    for (const auto& [name, value] : params) q.bindValue(name, server ? ServerValue(value) : value);
    if (!q.exec()) throw DbError(ErrorText(q.lastError()), q.lastQuery());
}

// Statements without parameters run directly; with parameters they are prepared and go through
// Run. The sql is expected to be translated already.
QSqlQuery Database::Exec(const QString& sql, const Params& params) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    try {
        // For example, BEGIN, ROLLBACK and the advisory lock calls take this path.
        if (params.empty()) {
            if (!q.exec(sql)) throw DbError(ErrorText(q.lastError()), sql);
            return q;
        }
        if (!q.prepare(sql)) throw DbError(ErrorText(q.lastError()), sql);
        Run(q, params);
    } catch (const DbError&) {
        // The server refuses every further statement of this transaction until it is rolled
        // back: a COMMIT then must not report success.
        if (depth_ > 0 && engine() == Engine::Postgres) aborted_ = true;
        throw;
    }
    return q;
}

// Translates and prepares only; the caller binds values and runs the query through Run, as the row
// copy does.
QSqlQuery Database::Prepare(const QString& sql) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    const QString statement = dialect_.Translate(sql);
    if (!q.prepare(statement)) throw DbError(ErrorText(q.lastError()), statement);
    return q;
}

QSqlQuery Database::Query(const QString& sql, const Params& params) {
    return Exec(dialect_.Translate(sql), params);
}

// Returns the affected row count. On the server, a CREATE, ALTER or DROP empties the identity
// cache, and an insert with an explicit key moves its sequence.
int Database::Execute(const QString& sql, const Params& params) {
    QSqlQuery q = Query(sql, params);
    if (engine() == Engine::Postgres) {
        static const QRegularExpression ddl(QStringLiteral(R"(^\s*(CREATE|ALTER|DROP)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
        if (ddl.match(sql).hasMatch()) identity_.clear();
        FollowExplicitKey(sql);
    }
    return q.numRowsAffected();
}

// Returns the new row's key. SQLite takes lastInsertId. The server asks for the identity column
// with RETURNING, and returns 0 when the statement is not a recognised insert or the table has no
// identity column.
qint64 Database::Insert(const QString& sql, const Params& params) {
    if (engine() == Engine::Sqlite) {
        QSqlQuery q = Query(sql, params);
        return q.lastInsertId().toLongLong();
    }
    QString table;
    QStringList columns;
    QString key;
    if (ParseInsert(sql, &table, &columns)) key = IdentityColumn(table);
    if (key.isEmpty()) {
        Query(sql, params);
        return 0;
    }
    // RETURNING is added after translation, so the dialect never sees it.
    QSqlQuery q = Exec(dialect_.Translate(sql) + QStringLiteral(" RETURNING ") + key, params);
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    FollowExplicitKey(sql);
    return id;
}

// Caches one lookup per table name, including an empty result for tables without an identity
// column.
QString Database::IdentityColumn(const QString& table) {
    const auto it = identity_.find(table);
    if (it != identity_.end()) return it->second;
    QSqlQuery q = Exec(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = "
                                      "to_regclass(:t) AND attidentity <> '' AND NOT attisdropped"),
                       {{QStringLiteral(":t"), table}});
    const QString found = q.next() ? q.value(0).toString() : QString();
    identity_[table] = found;  // forgotten when the tables change (Execute)
    return found;
}

void Database::FollowExplicitKey(const QString& sql) {
    QString table;
    QStringList columns;
    if (!ParseInsert(sql, &table, &columns) || columns.isEmpty()) return;
    const QString key = IdentityColumn(table);
    if (key.isEmpty() || !columns.contains(key.toLower())) return;
    // With is_called false, the next key is exactly MAX + 1. For example, an explicit insert up to
    // key 12 makes the next handed-out key 13, so it cannot collide.
    Exec(QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :c), (SELECT COALESCE(MAX(%1), "
                        "0) + 1 FROM %2), false)")
             .arg(key, table),
         {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), key}});
}

// Returns the first column of the first row, or an invalid QVariant when there is no row.
QVariant Database::Scalar(const QString& sql, const Params& params) {
    QSqlQuery q = Query(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// Table names are compared case-insensitively on both engines.
bool Database::TableExists(const QString& table) {
    if (engine() == Engine::Postgres) {
        return Scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                     "table_schema = current_schema() AND lower(table_name) = "
                                     "lower(:t)"),
                      {{QStringLiteral(":t"), table}})
                   .toInt() > 0;
    }
    return Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                 "lower(name)=lower(:t)"),
                  {{QStringLiteral(":t"), table}})
               .toInt() > 0;
}

bool Database::ColumnExists(const QString& table, const QString& column) {
    if (engine() == Engine::Postgres) {
        return Scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                     "table_schema = current_schema() AND lower(table_name) = "
                                     "lower(:t) AND lower(column_name) = lower(:c)"),
                      {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), column}})
                   .toInt() > 0;
    }
    // db_.record gives the file's columns, which are compared case-insensitively; a missing table
    // yields an empty record, so the result is false.
    const QSqlRecord rec = db_.record(table);
    for (int i = 0; i < rec.count(); ++i) {
        if (rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Depth 0 opens the transaction; deeper levels become savepoints named sp1, sp2 and so on.
void Database::Begin() {
    if (depth_ == 0 && engine() == Engine::Postgres) {
        aborted_ = false;
        Exec(QStringLiteral("BEGIN"), {});
        // Depth is raised before taking the lock, so the RollbackLevel in the catch brings it back
        // to 0.
        ++depth_;
        try {
            Exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteLockKey), {});
        } catch (const DbError& e) {
            RollbackLevel();
            throw DbError(QStringLiteral("Die Firmendaten sind gerade durch einen anderen "
                                         "Arbeitsplatz belegt. Bitte versuchen Sie es gleich "
                                         "noch einmal.\n(%1)")
                              .arg(e.Message().trimmed()),
                          e.Statement());
        }
        return;
    }
    // BEGIN IMMEDIATE takes SQLite's write lock at once, so two writers wait at the start instead
    // of failing on their first write.
    Execute(depth_ == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                        : QStringLiteral("SAVEPOINT sp%1").arg(depth_));
    ++depth_;
}

// Ends the innermost level: COMMIT at the outer level, RELEASE of the savepoint inside it.
void Database::CommitLevel() {
    if (depth_ == 1 && aborted_) {
        // The server has already given up this transaction; saying so beats a silent loss.
        RollbackLevel();
        throw DbError(QStringLiteral("Der Server hat die Änderungen nach einem Fehler verworfen; "
                                     "es wurde nichts gespeichert."));
    }
    // Lowered first so that the statement names the right level, and raised again if it fails, so
    // the caller's Rollback still finds the level open.
    --depth_;
    try {
        Execute(depth_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE sp%1").arg(depth_));
    } catch (...) {
        ++depth_;
        throw;
    }
}

// Uses a bare query whose errors are ignored, so it never throws and can run from a destructor.
// Leaving the outer level resets aborted_, and so does a successful return to a savepoint.
void Database::RollbackLevel() {
    --depth_;
    QSqlQuery q(db_);
    if (depth_ == 0) {
        q.exec(QStringLiteral("ROLLBACK"));
        aborted_ = false;
    } else {
        // Back to the savepoint: the server accepts statements again.
        if (q.exec(QStringLiteral("ROLLBACK TO sp%1").arg(depth_))) aborted_ = false;
        q.exec(QStringLiteral("RELEASE sp%1").arg(depth_));
    }
}

QString Database::OwnerFolder() const {
    return QFileInfo(path_).absolutePath() + QStringLiteral("/instances");
}

// Returns an id naming this connection as a holder, made once per connection: a file-based mark in
// the instances folder beside a file, or a held session lock on the server.
const QString& Database::OwnerId() {
    if (engine() == Engine::Postgres) {
        if (serverOwner_.isEmpty()) {
            // A session-level advisory lock on a fresh pair of keys: held while this connection
            // lives, gone with it (also when its workstation crashes), seen by every session.
            const quint32 a = QRandomGenerator::system()->bounded(1u, 0x7fffffffu);
            const quint32 b = QRandomGenerator::system()->bounded(1u, 0x7fffffffu);
            Exec(QStringLiteral("SELECT pg_advisory_lock(%1, %2)").arg(a).arg(b), {});
            serverOwner_ = QStringLiteral("pg:%1:%2").arg(a).arg(b);
        }
        return serverOwner_;
    }
    // The file mark is created on first use; a failure becomes a DbError.
    if (!owner_) {
        try {
            owner_ = std::make_unique<OwnerMark>(OwnerFolder());
        } catch (const std::runtime_error& e) {
            throw DbError(QString::fromStdString(e.what()));
        }
    }
    return owner_->Id();
}

// Tells whether the holder named by an id still runs. This connection's own id always counts as
// alive.
bool Database::OwnerAlive(const QString& ownerId) {
    if (engine() == Engine::Postgres) {
        if (ownerId == serverOwner_) return true;
        const QStringList parts = ownerId.split(QLatin1Char(':'));
        bool okA = false, okB = false;
        const quint32 a = parts.value(1).toUInt(&okA);
        const quint32 b = parts.value(2).toUInt(&okB);
        // An id that is not "pg" plus two numbers is treated as dead.
        if (parts.size() != 3 || parts[0] != QLatin1String("pg") || !okA || !okB) return false;
        // Two-key advisory locks appear in pg_locks with objsubid 2 and the keys in classid and
        // objid; only granted locks in this database count.
        return Scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                     "AND granted AND objsubid = 2 AND classid = %1 AND objid = "
                                     "%2 AND database = (SELECT oid FROM pg_database WHERE "
                                     "datname = current_database())")
                          .arg(a)
                          .arg(b))
                   .toInt() > 0;
    }
    if (owner_ && ownerId == owner_->Id()) return true;
    return store::OwnerAlive(OwnerFolder(), ownerId);
}

void Database::RemoveDeadOwners() {
    // On the server a holder's mark ends with its session.
    if (engine() == Engine::Postgres) return;
    // Clears marks left in the instances folder by processes that no longer run.
    RemoveDeadOwnerFiles(OwnerFolder());
}

sqlite3* Database::NativeHandle() { return Handle(db_); }

// Opens a level on construction. The destructor rolls back unless Commit or Rollback ended it
// first.
Transaction::Transaction(Database& db) : db_(db) { db_.Begin(); }

Transaction::~Transaction() {
    if (open_) db_.RollbackLevel();
}

void Transaction::Rollback() {
    if (!open_) return;
    db_.RollbackLevel();
    open_ = false;
}

// Both Commit and Rollback do nothing once the level is ended, so the destructor and repeated
// calls never end a level twice.
void Transaction::Commit() {
    if (!open_) return;
    db_.CommitLevel();
    open_ = false;
}

}  // namespace quorvin::store
