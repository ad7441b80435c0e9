#include "store/maintenance.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "store/database.h"
#include "store/instance_lock.h"

namespace quorvin::store {

namespace {

// A name beside `target` that no other process uses, so that the final rename stays on one file
// system and two programs writing the same copy at once never share a half-written file.
QString TempBeside(const QString& target) {
    const QFileInfo info(target);
    return info.absoluteDir().filePath(
        QStringLiteral("~SM%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
}

void RemoveWithJournal(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

bool VacuumInto(Database& db, const QString& target) {
    QFile::remove(target);
    try {
        db.Execute(QStringLiteral("VACUUM INTO :target"), {{QStringLiteral(":target"), target}});
        return true;
    } catch (const DbError&) {
        QFile::remove(target);
        return false;
    }
}

bool SyncToDisk(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    return ::fsync(f.handle()) == 0;
}

bool Rename(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The fresh file goes to the engine's write-ahead mode before it replaces the old one, so that
// the next program opening it need not switch modes while others open it too.
bool PrepareReplacement(const QString& fresh) {
    try {
        auto db = Database::Open(fresh);
        QSqlQuery mode = db->Query(QStringLiteral("PRAGMA journal_mode = WAL"));
        if (!mode.next() ||
            mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return false;
    } catch (const DbError&) {
        return false;
    }
    QFile::remove(fresh + QStringLiteral("-wal"));
    QFile::remove(fresh + QStringLiteral("-shm"));
    return SyncToDisk(fresh);
}

}  // namespace

bool CompactDatabase(const QString& path, const QString& /*password*/) {
    if (!QFileInfo::exists(path)) return false;
    // Replacing the file under a program that has it open (or is opening it) would leave that
    // program writing to the old, removed file: only when no other program runs.
    const auto alone = FileLock::Take(InstanceLockFile(QFileInfo(path).absolutePath()),
                                      FileLock::Mode::Exclusive, std::chrono::milliseconds(0));
    if (!alone) return false;
    const QString temp = TempBeside(path);
    try {
        auto db = Database::Open(path);
        // Leaving WAL mode needs the only connection to the file: this is the check that nobody
        // else (no program of ours, no other tool) has it open.
        db->Execute(QStringLiteral("PRAGMA busy_timeout = 200"));
        QSqlQuery lock = db->Query(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        lock.finish();
        QSqlQuery mode = db->Query(QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (!mode.next() ||
            mode.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
            return false;
        }
        mode.finish();
        if (!VacuumInto(*db, temp)) return false;
        db.reset();
        if (!PrepareReplacement(temp) || !Rename(temp, path)) {
            RemoveWithJournal(temp);
            return false;
        }
        return true;
    } catch (const DbError&) {
        RemoveWithJournal(temp);
        return false;
    }
}

bool WriteSnapshot(const QString& source, const QString& target) {
    if (!QFileInfo::exists(source)) return false;
    const QString temp = TempBeside(target);
    try {
        auto db = Database::Open(source);
        if (!VacuumInto(*db, temp)) return false;
    } catch (const DbError&) {
        QFile::remove(temp);
        return false;
    }
    if (!SyncToDisk(temp) || !Rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

}  // namespace quorvin::store
