#include "store/maintenance.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "common/text_utils.h"
#include "store/database.h"

namespace quorvin::store {

namespace {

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

// Replaces `target` by `fresh` in one rename where possible (same file system), else by copy.
bool ReplaceFile(const QString& fresh, const QString& target) {
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) ==
        0)
        return true;
    const QString beside = target + QStringLiteral(".new");
    QFile::remove(beside);
    if (!QFile::copy(fresh, beside)) return false;
    QFile::remove(fresh);
    return std::rename(QFile::encodeName(beside).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

}  // namespace

bool CompactDatabase(const QString& path, const QString& /*password*/) {
    if (!QFileInfo::exists(path)) return false;
    const QString temp = MakeTempFileName();
    try {
        auto db = Database::Open(path);
        // Leaving WAL mode needs the only connection to the file: this is the check that nobody
        // else has it open. Exclusive locking keeps others out until we are done.
        db->Execute(QStringLiteral("PRAGMA busy_timeout = 200"));
        QSqlQuery lock = db->Query(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        lock.finish();
        QSqlQuery mode = db->Query(QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (!mode.next() || mode.value(0).toString().compare(QLatin1String("delete"),
                                                             Qt::CaseInsensitive) != 0) {
            return false;
        }
        mode.finish();
        if (!VacuumInto(*db, temp)) return false;
        db.reset();
        if (!ReplaceFile(temp, path)) {
            QFile::remove(temp);
            return false;
        }
        return true;
    } catch (const DbError&) {
        QFile::remove(temp);
        return false;
    }
}

bool WriteSnapshot(const QString& source, const QString& target) {
    if (!QFileInfo::exists(source)) return false;
    const QString temp = target + QStringLiteral(".tmp");
    try {
        auto db = Database::Open(source);
        if (!VacuumInto(*db, temp)) return false;
    } catch (const DbError&) {
        QFile::remove(temp);
        return false;
    }
    if (!ReplaceFile(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

}  // namespace quorvin::store
