#include "store/database.h"

#include <sqlite3.h>

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <chrono>

#include "store/instance_lock.h"

#include "common/text_utils.h"

namespace quorvin::store {

namespace {

QAtomicInteger<quint64> g_connectionCounter;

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

sqlite3* Handle(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

constexpr std::chrono::seconds kOpenRetry(5);

// Errors of a file that another connection holds for the moment, not of a damaged one.
bool IsTransient(const DbError& e) {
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

void Bind(QSqlQuery& q, const Params& params) {
    for (const auto& [name, value] : params) q.bindValue(name, value);
}

}  // namespace

DbError::DbError(const QString& message, const QString& statement)
    : std::runtime_error(message.toStdString()), message_(message), statement_(statement) {}

Database::Database(QString path, QString connectionName)
    : path_(std::move(path)), connectionName_(std::move(connectionName)) {}

std::unique_ptr<Database> Database::Open(const QString& path, bool create) {
    const QFileInfo info(path);
    if (!create && !info.exists()) {
        throw DbError(QStringLiteral("Die Datenbankdatei %1 ist nicht vorhanden.")
                          .arg(QDir::toNativeSeparators(path)));
    }
    if (create) QDir().mkpath(info.absolutePath());
    // Another program may hold the file for a moment (its recovery of the journal, a
    // checkpoint): such a start waits instead of failing.
    const auto deadline = std::chrono::steady_clock::now() + kOpenRetry;
    for (;;) {
        try {
            return OpenOnce(info.absoluteFilePath());
        } catch (const DbError& e) {
            if (!IsTransient(e) || std::chrono::steady_clock::now() >= deadline) throw;
        }
        QThread::msleep(50);
    }
}

std::unique_ptr<Database> Database::OpenOnce(const QString& path) {
    const QString name =
        QStringLiteral("quorvin-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(path, name));
    db->db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db->db_.setDatabaseName(db->path_);
    db->db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db->db_.open()) throw DbError(ErrorText(db->db_.lastError()));
    if (sqlite3* h = Handle(db->db_)) {
        sqlite3_create_function_v2(h, "casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &CaseFold, nullptr, nullptr, nullptr);
    }
    // The first read tells a database from any other file.
    db->Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    QSqlQuery wal = db->Query(QStringLiteral("PRAGMA journal_mode=WAL"));
    db->Execute(QStringLiteral("PRAGMA synchronous=FULL"));
    return db;
}

Database::~Database() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

QSqlQuery Database::Prepare(const QString& sql) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw DbError(ErrorText(q.lastError()), sql);
    return q;
}

void Database::Run(QSqlQuery& q, const Params& params) {
    Bind(q, params);
    if (!q.exec()) throw DbError(ErrorText(q.lastError()), q.lastQuery());
}

QSqlQuery Database::Query(const QString& sql, const Params& params) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (params.empty()) {
        if (!q.exec(sql)) throw DbError(ErrorText(q.lastError()), sql);
        return q;
    }
    if (!q.prepare(sql)) throw DbError(ErrorText(q.lastError()), sql);
    Run(q, params);
    return q;
}

int Database::Execute(const QString& sql, const Params& params) {
    QSqlQuery q = Query(sql, params);
    return q.numRowsAffected();
}

qint64 Database::Insert(const QString& sql, const Params& params) {
    QSqlQuery q = Query(sql, params);
    return q.lastInsertId().toLongLong();
}

QVariant Database::Scalar(const QString& sql, const Params& params) {
    QSqlQuery q = Query(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

bool Database::TableExists(const QString& table) {
    return Scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                 "lower(name)=lower(:t)"),
                  {{QStringLiteral(":t"), table}})
               .toInt() > 0;
}

bool Database::ColumnExists(const QString& table, const QString& column) {
    const QSqlRecord rec = db_.record(table);
    for (int i = 0; i < rec.count(); ++i) {
        if (rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void Database::Begin() {
    Execute(depth_ == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                        : QStringLiteral("SAVEPOINT sp%1").arg(depth_));
    ++depth_;
}

void Database::CommitLevel() {
    --depth_;
    try {
        Execute(depth_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE sp%1").arg(depth_));
    } catch (...) {
        ++depth_;
        throw;
    }
}

void Database::RollbackLevel() {
    --depth_;
    QSqlQuery q(db_);
    if (depth_ == 0) {
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        q.exec(QStringLiteral("ROLLBACK TO sp%1").arg(depth_));
        q.exec(QStringLiteral("RELEASE sp%1").arg(depth_));
    }
}

QString Database::OwnerFolder() const {
    return QFileInfo(path_).absolutePath() + QStringLiteral("/instances");
}

const QString& Database::OwnerId() {
    if (!owner_) {
        try {
            owner_ = std::make_unique<OwnerMark>(OwnerFolder());
        } catch (const std::runtime_error& e) {
            throw DbError(QString::fromStdString(e.what()));
        }
    }
    return owner_->Id();
}

bool Database::OwnerAlive(const QString& ownerId) {
    if (owner_ && ownerId == owner_->Id()) return true;
    return store::OwnerAlive(OwnerFolder(), ownerId);
}

void Database::RemoveDeadOwners() { RemoveDeadOwnerFiles(OwnerFolder()); }

sqlite3* Database::NativeHandle() { return Handle(db_); }

Transaction::Transaction(Database& db) : db_(db) { db_.Begin(); }

Transaction::~Transaction() {
    if (open_) db_.RollbackLevel();
}

void Transaction::Rollback() {
    if (!open_) return;
    db_.RollbackLevel();
    open_ = false;
}

void Transaction::Commit() {
    if (!open_) return;
    db_.CommitLevel();
    open_ = false;
}

}  // namespace quorvin::store
