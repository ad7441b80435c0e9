/*
 * Provides cross-process file locks built on flock and uses them to tell whether connections are
 * still alive. FileLock::Take opens or creates a lock file and polls a non-blocking lock until it
 * succeeds or the wait runs out. The lock lasts until the FileLock closes its descriptor, and the
 * system also drops it when the process dies. OwnerMark holds an exclusive lock on a file named
 * after a fresh UUID. OwnerAlive probes such a file: a lock refused as busy means its holder still
 * runs.
 */
#include "store/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <cerrno>
#include <stdexcept>

namespace quorvin::store {

namespace {

int OpenLockFile(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // O_CLOEXEC keeps a started child program from inheriting the descriptor and, with it, the
        // lock; an interrupted open is retried.
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool TryFlock(int fd, int operation) {
    for (;;) {
        // This never waits; on failure, errno lets the caller tell "busy" (EWOULDBLOCK) from other
        // errors.
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::unique_ptr<FileLock> FileLock::Take(const QString& path, Mode mode,
                                         std::chrono::milliseconds wait) {
    // Missing parent folders are created first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = OpenLockFile(path, true);
    if (fd < 0) return nullptr;
    const int operation = mode == Mode::Shared ? LOCK_SH : LOCK_EX;
    // Polling instead of a blocking flock keeps the wait bounded.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (TryFlock(fd, operation)) return std::unique_ptr<FileLock>(new FileLock(fd));
        // Any error other than busy ends the attempt at once, and a zero wait gives exactly one
        // try.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
        QThread::msleep(10);
    }
    ::close(fd);
    return nullptr;
}

FileLock::~FileLock() { ::close(fd_); }

QString InstanceLockFile(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("quorvin.lock"));
}

QString StartLockFile(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("quorvin-start.lock"));
}

OwnerMark::OwnerMark(const QString& folder)
    : id_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    path_ = QDir(folder).filePath(id_ + QStringLiteral(".lock"));
    // A zero wait is enough, because no one else can hold a freshly generated random name.
    lock_ = FileLock::Take(path_, FileLock::Mode::Exclusive, std::chrono::milliseconds(0));
    if (!lock_) {
        throw std::runtime_error(
            QStringLiteral("Im Ordner %1 kann keine Sperrdatei angelegt werden.")
                .arg(QDir::toNativeSeparators(folder))
                .toStdString());
    }
}

OwnerMark::~OwnerMark() {
    // Removed while still locked: whoever opened it before sees it free once we close it.
    QFile::remove(path_);
}

bool OwnerAlive(const QString& folder, const QString& id) {
    // An id containing a slash is refused so the path stays inside the folder, and a file that
    // cannot be opened counts as a dead holder.
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return false;
    const QString path = QDir(folder).filePath(id + QStringLiteral(".lock"));
    const int fd = OpenLockFile(path, false);
    if (fd < 0) return false;
    // Getting the lock means no process holds the file any more, so it is removed; the probe's own
    // lock ends with the close.
    const bool alive = !TryFlock(fd, LOCK_EX) && errno == EWOULDBLOCK;
    if (!alive) QFile::remove(path);
    ::close(fd);
    return alive;
}

void RemoveDeadOwnerFiles(const QString& folder) {
    // Only files older than a minute are probed, so files created moments ago are left alone;
    // completeBaseName turns "id.lock" into the id.
    const QDateTime settled = QDateTime::currentDateTime().addSecs(-60);
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.lock")}, QDir::Files);
    for (const QFileInfo& f : files) {
        if (f.lastModified() < settled) OwnerAlive(folder, f.completeBaseName());
    }
}

}  // namespace quorvin::store
