#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include "common/program_folder.h"

namespace quorvin::backup {

// Fraction done, 0.0 … 1.0; called on the calling thread while an archive is written or read.
using ArchiveProgress = std::function<void(double)>;

// The password of archives written before an own one was set, and of the earlier version's.
inline constexpr char kDefaultBackupPassword[] = "TROVEN";

struct ArchiveResult {
    bool ok = false;
    QString error;               // German, for the user, when not ok
    QString path;                // the archive written (may differ from the one asked for) or read
    int files = 0;               // entries written or restored
    bool wrongPassword = false;  // none of the passwords opens the archive
};

// Relative paths (with "/") of what a backup of the folder holds: every file below it except
// executables and libraries, "*.exe", "*.avr", "unins000.dat", journals of the databases
// (-wal, -shm, -journal), lock files and our own temporary files.
QStringList BackupEntries(const QString& root);

// Writes every entry of BackupEntries into one ZIP archive, deflated at the highest level and
// encrypted with AES-256 under `password`. Company files enter as consistent snapshots, so a
// program writing to them meanwhile is fine. The archive is written under a temporary name and
// appears at `target` only when complete; an existing file is never replaced (then it fails).
// On any failure nothing is left behind.
ArchiveResult WriteBackupArchive(const QString& root, const QString& target,
                                 const QString& password, const QString& comment,
                                 const ArchiveProgress& progress = {});

// Restores an archive over the program folder, all or nothing: the whole archive is read and
// checked first (password, every entry to its end, names, company files), only then are the
// files moved into place. Files the archive does not hold stay as they are. Refused while any
// other program holds the folder's instance lock; the caller gives up its own first. Passwords
// are tried in turn (the set one, then the default for older archives). `wait`: how long to wait
// for other programs to end.
ArchiveResult RestoreBackupArchive(const ProgramFolder& folder, const QString& archive,
                                   const QStringList& passwords,
                                   const ArchiveProgress& progress = {},
                                   std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace quorvin::backup
