#include "store/company_check.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvin::store {

namespace {

const char* const kCompanyTables[] = {"adresse", "kunden", "rechnungen", "artikel"};

CompanyFileKind KindOfError(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
            return CompanyFileKind::Damaged;
        case SQLITE_NOTADB:
            return CompanyFileKind::NotADatabase;
        default:
            return CompanyFileKind::Unreadable;
    }
}

qint64 SizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// A read-only connection; every statement's failure ends the check with the engine's words.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const QString& path) {
        rc_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READONLY,
                              nullptr);
        if (rc_ == SQLITE_OK) sqlite3_busy_timeout(db_, 5000);
    }
    ~ReadOnlyFile() { sqlite3_close_v2(db_); }

    bool Ok() const { return rc_ == SQLITE_OK; }
    CompanyFileCheck Failure() const {
        return {KindOfError(rc_), db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString()};
    }

    // The first column of every row, up to `limit` rows.
    QStringList Column(const char* sql, int limit) {
        QStringList values;
        sqlite3_stmt* stmt = nullptr;
        rc_ = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (rc_ != SQLITE_OK) return values;
        while ((rc_ = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (values.size() < limit) {
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
        }
        if (rc_ == SQLITE_DONE) rc_ = SQLITE_OK;
        // A failing step leaves its code on the statement; finalize must not overwrite ours.
        const int failed = rc_;
        sqlite3_finalize(stmt);
        rc_ = failed;
        return values;
    }

  private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

CompanyFileCheck Inspect(const QString& path) {
    const QString wal = path + QStringLiteral("-wal");
    const qint64 size = SizeOf(path);
    if (size < 0) return {CompanyFileKind::Missing, {}};
    if (QFileInfo(path).isDir()) return {CompanyFileKind::NotADatabase, {}};
    if (size == 0) {
        if (SizeOf(wal) <= 0) return {CompanyFileKind::Empty, {}};
        // SQLite would throw such a journal away as stale on the first read; it stays for
        // whoever wants to look at it, and the file counts as damaged.
        return {CompanyFileKind::Damaged,
                QStringLiteral("leere Datei neben einem Journal mit Daten (%1)")
                    .arg(QFileInfo(wal).fileName())};
    }
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {CompanyFileKind::Unreadable, f.errorString()};
        if (f.read(16) != QByteArray("SQLite format 3", 16))
            return {CompanyFileKind::NotADatabase, {}};
    }
    ReadOnlyFile db(path);
    if (!db.Ok()) return db.Failure();
    const QStringList check = db.Column("PRAGMA quick_check", 3);
    if (!db.Ok()) return db.Failure();
    if (check.value(0) != QLatin1String("ok"))
        return {CompanyFileKind::Damaged, check.join(QLatin1Char('\n'))};
    const QStringList tables =
        db.Column("SELECT lower(name) FROM sqlite_master WHERE type = 'table'", 10000);
    if (!db.Ok()) return db.Failure();
    for (const char* table : kCompanyTables) {
        if (!tables.contains(QLatin1String(table))) return {CompanyFileKind::Foreign, {}};
    }
    return {CompanyFileKind::Company, {}};
}

}  // namespace

CompanyFileCheck CheckCompanyFile(const QString& path) {
    const QString wal = path + QStringLiteral("-wal");
    const QString shm = path + QStringLiteral("-shm");
    const bool journalBefore = QFileInfo::exists(wal) || QFileInfo::exists(shm);
    const CompanyFileCheck result = Inspect(path);
    const bool refused = result.kind != CompanyFileKind::Company &&
                         result.kind != CompanyFileKind::Missing &&
                         result.kind != CompanyFileKind::Empty;
    // Reading a WAL-mode file leaves an empty journal and its index behind; a refused file is
    // left exactly as it was found.
    if (refused && !journalBefore && SizeOf(wal) <= 0) {
        QFile::remove(wal);
        QFile::remove(shm);
    }
    return result;
}

QString MissingWriteAccess(const QString& path) {
    const QFileInfo file(path);
    // A data folder not there yet is made inside the nearest folder that is.
    QString folder = file.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder) break;
        folder = up;
    }
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return QDir::toNativeSeparators(folder);
    if (file.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QDir::toNativeSeparators(path);
    return {};
}

}  // namespace quorvin::store
