#pragma once

#include <QString>
#include <chrono>
#include <memory>

namespace quorvin::store {

// An flock(2) on a file, held while the object lives and released when the process ends in any
// way. The file is opened close-on-exec: a program started from this one (a restart) must not
// keep the lock alive.
class FileLock {
  public:
    enum class Mode { Shared, Exclusive };

    // Takes the lock, waiting up to `wait` while another holder is in the way (zero: no wait).
    // nullptr when that did not succeed; the folder of `path` is created when missing.
    static std::unique_ptr<FileLock> Take(const QString& path, Mode mode,
                                          std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// Every running program holds data/quorvin.lock shared while it has a company file open; what
// must be alone with the files (replacing a file by compaction, a restore) holds it exclusively.
QString InstanceLockFile(const QString& dataFolder);
// Starts serialise on data/quorvin-start.lock while they create or upgrade a company file.
QString StartLockFile(const QString& dataFolder);

// A mark that lives as long as its owner: a file named by a fresh id in `folder`, locked
// exclusively while the object lives. Another process asks OwnerAlive with the id alone.
class OwnerMark {
  public:
    // Throws std::runtime_error when the folder cannot be written.
    explicit OwnerMark(const QString& folder);
    ~OwnerMark();
    OwnerMark(const OwnerMark&) = delete;
    OwnerMark& operator=(const OwnerMark&) = delete;
    const QString& Id() const { return id_; }

  private:
    QString path_;
    QString id_;
    std::unique_ptr<FileLock> lock_;
};

// Whether the owner of `id` (of any process) still lives. A dead owner's file is removed.
bool OwnerAlive(const QString& folder, const QString& id);

// Removes the files of owners that ended without cleaning up (a crash). Files younger than a
// minute are left alone: their owner may be between creating and locking them.
void RemoveDeadOwnerFiles(const QString& folder);

}  // namespace quorvin::store
