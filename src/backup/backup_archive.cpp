/*
 * Writes the program folder into one AES-encrypted ZIP archive and restores such an archive into
 * the folder. Writing takes the files from BackupEntries and swaps each company database, whether
 * a local SQLite file or a server company, for a snapshot in a temporary folder. It builds the
 * archive under a temporary name beside the target, syncs it, and renames it into place without
 * replacing anything. Restoring holds the exclusive instance lock and checks every entry name. It
 * then extracts all entries into a staging folder, trying each password, and refuses unusable
 * company files. Only after that does it move the files in, keeping the replaced ones aside for a
 * rollback.
 */
#include "backup/backup_archive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <map>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <vector>

#include "common/settings.h"
#include "store/company_move.h"
#include "store/location.h"
#include "store/company_check.h"
#include "store/instance_lock.h"
#include "store/maintenance.h"

namespace quorvin::backup {

namespace {

// Marks both the temporary archive and the restore staging folder. IsTransientName filters this
// prefix, so no backup or restore ever carries such a file.
const QString kTempPrefix = QStringLiteral(".quorvin-");

bool StartsWith(const QByteArray& bytes, const char* magic, int length) {
    return bytes.size() >= length && memcmp(bytes.constData(), magic, length) == 0;
}

QByteArray Head(const QString& path, int length) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(length);
}

// 16 bytes are compared: the literal's 15 visible characters plus its terminating zero byte.
bool IsSqliteFile(const QString& path) { return StartsWith(Head(path, 16), "SQLite format 3", 16); }

bool IsJetFile(const QString& path) {
    // The 15 bytes at offset 4 are compared, which is why at least 19 bytes must have been read;
    // either of the two texts counts.
    const QByteArray head = Head(path, 32);
    return head.size() >= 19 &&
           (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

// Names that never belong in an archive nor are taken from one: journals and locks of a live
// database, our temporary files.
bool IsTransientName(const QString& relative) {
    // Suffixes are tested on the last path part in lower case, so "data/Data1.QVD-WAL" counts as
    // transient; the prefix is also tested on the whole relative path.
    const QString name = relative.section(QLatin1Char('/'), -1).toLower();
    return name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")) ||
           name.endsWith(QLatin1String("-journal")) || name.endsWith(QLatin1String(".lock")) ||
           relative.startsWith(kTempPrefix) || name.startsWith(kTempPrefix);
}

bool IsCompanyFileName(const QString& relative) {
    // Matches a .qvd file whose name starts with "data" and that lies directly in the data folder,
    // in any case: "DATA/data1.QVD" matches, but "data/sub/data1.qvd" does not.
    static const QRegularExpression pattern(QStringLiteral("^data/data[^/]*\\.qvd$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(relative).hasMatch();
}

QString ZipError(zip_t* za) { return QString::fromLocal8Bit(zip_strerror(za)); }

QString ZipOpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

void ReportProgress(zip_t*, double done, void* state) {
    const auto* progress = static_cast<const ArchiveProgress*>(state);
    // Forwards libzip's fraction of work done; an empty or missing function is skipped.
    if (progress && *progress) (*progress)(done);
}

bool SyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Flushes the file's data to the disk before the caller renames the file or reports success.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Moves `from` to `to` unless `to` exists; never replaces a file.
bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Any other error, EEXIST among them, counts as a failure. Only a kernel or file system
    // without support for the flag takes the link fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(a.constData(), b.constData()) != 0) return false;
    ::unlink(a.constData());
    // The old name is removed last; if that unlink fails, the move still counts as a success.
    return true;
}

struct ZipCloser {
    void operator()(zip_t* za) const {
        // zip_discard frees the archive without writing it, so an early return leaves no archive
        // written under the temporary name.
        if (za) zip_discard(za);
    }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

}  // namespace

// Walks the folder recursively, hidden files included, and returns the relative paths sorted, so
// the same folder always gives the same entry order.
QStringList BackupEntries(const QString& root) {
    const QDir base(root);
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QStringList entries;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) continue;
        const QString relative = base.relativeFilePath(path);
        // A path beginning with ".." lies outside the root and is never archived.
        if (relative.startsWith(QLatin1String("..")) || IsTransientName(relative)) continue;
        const QString name = info.fileName().toLower();
        if (name.endsWith(QLatin1String(".exe")) || name.endsWith(QLatin1String(".avr")) ||
            name == QLatin1String("unins000.dat"))
            continue;
        // The program's own binaries and libraries come from the installation, not the backup.
        if (info.canonicalFilePath() == self || StartsWith(Head(path, 4),
                                                           "\x7f"
                                                           "ELF",
                                                           4))
            continue;
        entries << relative;
    }
    entries.sort();
    return entries;
}

ArchiveResult WriteBackupArchive(const QString& root, const QString& target,
                                 const QString& password, const QString& comment,
                                 const ArchiveProgress& progress) {
    ArchiveResult result;
    result.path = target;
    // Every error leaves through this lambda, which clears ok and wraps the reason in a message
    // that names the target.
    const auto fail = [&](const QString& why) {
        result.ok = false;
        result.error = QStringLiteral("Die Sicherung %1 konnte nicht erstellt werden:\n%2")
                           .arg(QDir::toNativeSeparators(target), why);
        return result;
    };
    // An existing target is refused at the start; nothing is ever overwritten.
    if (QFileInfo::exists(target)) return fail(QStringLiteral("Die Datei besteht bereits."));
    const QFileInfo targetInfo(target);
    if (!targetInfo.dir().exists())
        return fail(QStringLiteral("Der Ordner %1 besteht nicht.")
                        .arg(QDir::toNativeSeparators(targetInfo.absolutePath())));
    // The canonical path is built from the target's existing folder, because the file itself does
    // not exist yet. The loop uses it to skip the archive itself when it lies inside the root.
    const QString targetCanonical = QFileInfo(targetInfo.absolutePath()).canonicalFilePath() +
                                    QLatin1Char('/') + targetInfo.fileName();

    // Holds the database snapshots. It must outlive zip_close, because libzip reads file sources
    // only when the archive is written.
    QTemporaryDir snapshots;
    if (!snapshots.isValid())
        return fail(QStringLiteral("Kein Platz für die Momentaufnahmen der Firmendateien (%1).")
                        .arg(snapshots.errorString()));
    // The temporary file lies beside the target so that the final rename stays on one file system;
    // the UUID keeps concurrent writers apart.
    const QString temp = targetInfo.absolutePath() + QLatin1Char('/') + kTempPrefix +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".part");
    // Removes the temporary archive on every return. After a successful rename that name no longer
    // exists, so the removal does nothing.
    struct TempRemover {
        QString path;
        ~TempRemover() { QFile::remove(path); }
    } remover{temp};

    int code = 0;
    // ZIP_EXCL makes the open fail instead of reusing a file that already has that name.
    ZipHandle za(zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!za) return fail(ZipOpenError(code));

    const QDir base(root);
    const QByteArray pw = password.toUtf8();
    int snapshotNumber = 0;
    // A company on the server goes into the archive as its company file, consistent under the
    // server's write lock: one archive restores either way.
    std::map<QString, QString> serverCompanies;
    {
        const ProgramFolder folder(root);
        const Settings settings(folder.ConfigIni());
        // Checks company numbers 1 to 8 and reads only those whose location names the Postgres
        // engine.
        for (int n = 1; n <= 8; ++n) {
            const QString number = QString::number(n);
            const store::Location where = store::CompanyLocation(folder, settings, number);
            if (where.engine != store::Engine::Postgres) continue;
            // One counter numbers all snapshots, both server and local, so each gets its own file
            // name.
            const QString copy = snapshots.filePath(QString::number(++snapshotNumber));
            try {
                auto db = store::Database::Open(where);
                store::WriteCompanySnapshot(*db, copy);
            } catch (const store::DbError& e) {
                return fail(QStringLiteral("Die Firma %1 auf dem Server konnte nicht gelesen "
                                           "werden:\n%2")
                                .arg(number, e.Message()));
            }
            // Keyed by the relative path of the company's file in the folder; the loop below reads
            // that entry from the snapshot instead.
            serverCompanies[base.relativeFilePath(folder.CompanyFile(number))] = copy;
        }
    }
    QStringList entries = BackupEntries(root);
    // A server company usually has no local file, so its path is added to the list here.
    for (const auto& [relative, copy] : serverCompanies) {
        if (!entries.contains(relative)) entries << relative;
    }
    entries.sort();
    for (const QString& relative : entries) {
        QString source = base.filePath(relative);
        const auto server = serverCompanies.find(relative);
        if (server != serverCompanies.end()) source = server->second;
        // The archive being written is never added to itself.
        if (QFileInfo(source).canonicalFilePath() == targetCanonical) continue;
        // A local company file in SQLite format is archived from a snapshot made by
        // store::WriteSnapshot instead of from the live file.
        if (server == serverCompanies.end() &&
            relative.endsWith(QLatin1String(".qvd"), Qt::CaseInsensitive) && IsSqliteFile(source)) {
            const QString copy = snapshots.filePath(QString::number(++snapshotNumber));
            if (!store::WriteSnapshot(source, copy))
                return fail(QStringLiteral("Die Firmendatei %1 konnte nicht gelesen werden.")
                                .arg(QDir::toNativeSeparators(source)));
            source = copy;
        }
        // libzip opens and reads this file only during zip_close; at this point it only records
        // the path.
        zip_source_t* src = zip_source_file(za.get(), QFile::encodeName(source).constData(), 0, -1);
        if (!src) return fail(ZipError(za.get()));
        const zip_int64_t index =
            zip_file_add(za.get(), relative.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add did not take still belongs to the caller and must be
            // freed here.
            zip_source_free(src);
            return fail(ZipError(za.get()));
        }
        // Each entry is set to deflate at level 9 and to AES-256 encryption with the same
        // password; the actual work happens in zip_close.
        if (zip_set_file_compression(za.get(), index, ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_encryption(za.get(), index, ZIP_EM_AES_256, pw.constData()) != 0)
            return fail(ZipError(za.get()));
        ++result.files;
    }
    // The archive comment is stored as Latin-1 bytes.
    const QByteArray commentBytes = comment.toLatin1();
    if (zip_set_archive_comment(za.get(), commentBytes.constData(),
                                static_cast<zip_uint16_t>(commentBytes.size())) != 0)
        return fail(ZipError(za.get()));
    // Reports progress in steps of at least one percent while zip_close writes. The const_cast
    // only passes the function's address through libzip's void pointer.
    zip_register_progress_callback_with_state(za.get(), 0.01, &ReportProgress, nullptr,
                                              const_cast<ArchiveProgress*>(&progress));
    if (zip_close(za.get()) != 0) return fail(ZipError(za.get()));
    za.release();  // closed and freed by zip_close
    // The data is made durable under the temporary name first, so the final name is given only to
    // a synced file.
    if (!SyncFile(temp))
        return fail(
            QStringLiteral("Die Datei konnte nicht vollständig auf den Datenträger "
                           "geschrieben werden."));
    // Fails instead of replacing a file that has appeared under the target name since the check at
    // the start.
    if (!RenameNoReplace(temp, target))
        return fail(QStringLiteral("Die fertige Datei konnte nicht umbenannt werden (%1).")
                        .arg(QString::fromLocal8Bit(strerror(errno))));
    result.ok = true;
    return result;
}

namespace {

// WrongPassword tells the caller to try the next password; Failed ends the restore with the error
// text.
enum class ReadOutcome { Ok, WrongPassword, Failed };

// Reads one entry to its end (which checks its CRC) into `dest`.
ReadOutcome ExtractEntry(zip_t* za, zip_uint64_t index, const QByteArray& password,
                         const QString& dest, QString& error, qint64& done, qint64 total,
                         const ArchiveProgress& progress) {
    // Opens the entry for reading with the password; a wrong or missing password is told apart
    // from other errors.
    zip_file_t* zf = zip_fopen_index_encrypted(za, index, 0, password.constData());
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(za));
        zip_error_clear(za);
        if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
            return ReadOutcome::WrongPassword;
        error = ZipError(za);
        return ReadOutcome::Failed;
    }
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(zf);
        error = out.errorString();
        return ReadOutcome::Failed;
    }
    // Reads in pieces of 1 << 16 = 65536 bytes and writes each piece as it arrives.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(zf));
            error = QString::fromLocal8Bit(zip_file_strerror(zf));
            zip_fclose(zf);
            // A traditionally encrypted entry passes its one-byte check with a wrong password
            // now and then (1 in 256); the garbage then fails to inflate or its CRC tells.
            zip_stat_t st;
            const bool unreadable =
                code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA;
            if (unreadable && zip_stat_index(za, index, 0, &st) == 0 &&
                (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                st.encryption_method == ZIP_EM_TRAD_PKWARE)
                return ReadOutcome::WrongPassword;
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        if (out.write(buffer.data(), n) != n) {
            zip_fclose(zf);
            error = out.errorString();
            return ReadOutcome::Failed;
        }
        done += n;
        // Progress is the bytes written over the summed sizes of all entries; for example, 3 MB of
        // 12 MB gives 0.25.
        if (progress && total > 0) progress(static_cast<double>(done) / total);
    }
    // zip_fclose returns a libzip error code, which can itself name a wrong password found only at
    // the end.
    const int closed = zip_fclose(zf);
    if (closed != 0) {
        error = ZipOpenError(closed);
        return closed == ZIP_ER_WRONGPASSWD ? ReadOutcome::WrongPassword : ReadOutcome::Failed;
    }
    // A write still buffered in QFile can fail only at the flush, so the flush result is checked.
    if (!out.flush()) {
        error = out.errorString();
        return ReadOutcome::Failed;
    }
    return ReadOutcome::Ok;
}

// A stored name as a path below the program folder, or empty when it points anywhere else.
QString SafeRelativeName(QString name) {
    // Backslashes become slashes and empty parts are dropped, so "data\data1.qvd" gives
    // "data/data1.qvd" and "a//b/" gives "a/b". A leading slash, a drive letter such as "C:", any
    // "." or ".." part, or a NUL character gives an empty result.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return {};
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return {};
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) return {};
        if (part.contains(QChar(0))) return {};
        parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

// An empty result means the staged file may be used. The Jet test runs before
// store::CheckCompanyFile, and any kind other than Company gives a refusal text.
QString CompanyFileRefusal(const QString& relative, const QString& staged) {
    if (IsJetFile(staged)) {
        return QStringLiteral(
                   "Die Datei %1 in der Sicherung ist eine Datenbank der früheren Version "
                   "(Access/Jet). Solche Sicherungen können hier nicht eingelesen werden; sie "
                   "würden die Datenbank zerstören.")
            .arg(relative);
    }
    const store::CompanyFileCheck check = store::CheckCompanyFile(staged);
    switch (check.kind) {
        case store::CompanyFileKind::Company:
            return {};
        case store::CompanyFileKind::Foreign:
            return QStringLiteral("Die Datei %1 in der Sicherung ist keine Quorvin-Firmendatei.")
                .arg(relative);
        case store::CompanyFileKind::Damaged:
            return QStringLiteral("Die Firmendatei %1 in der Sicherung ist beschädigt (%2).")
                .arg(relative, check.detail);
        default:
            return QStringLiteral("Die Datei %1 in der Sicherung ist keine lesbare Firmendatei.")
                .arg(relative);
    }
}

}  // namespace

// Every failure returns before any existing file of the folder is moved, except a failed move,
// which is undone first. The message therefore adds that nothing was changed.
ArchiveResult RestoreBackupArchive(const ProgramFolder& folder, const QString& archive,
                                   const QStringList& passwords, const ArchiveProgress& progress,
                                   std::chrono::milliseconds wait) {
    ArchiveResult result;
    result.path = archive;
    const auto fail = [&](const QString& why) {
        result.ok = false;
        result.files = 0;
        result.error = why + QStringLiteral("\n\nEs wurde nichts verändert.");
        return result;
    };

    // No other instance may run on this folder. The lock waits up to `wait` and stays in `alone`
    // until the function returns.
    const auto alone = store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                                             store::FileLock::Mode::Exclusive, wait);
    if (!alone) {
        return fail(QStringLiteral(
            "Quorvin läuft noch mit diesem Programmordner (auf diesem oder einem anderen "
            "Arbeitsplatz). Bitte beenden Sie alle anderen Quorvin-Programme und lesen Sie die "
            "Sicherung dann erneut ein."));
    }

    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency when opening it.
    ZipHandle za(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) {
        return fail(QStringLiteral("Die Datei %1 ist kein vollständiges ZIP-Archiv (%2).")
                        .arg(QDir::toNativeSeparators(archive), ZipOpenError(code)));
    }

    struct Entry {
        zip_uint64_t index;
        QString relative;
        bool directory;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    // A first pass checks every name and adds up the sizes before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za.get(), i, ZIP_FL_ENC_GUESS);
        if (!raw)
            return fail(
                QStringLiteral("Die Sicherung ist beschädigt (%1).").arg(ZipError(za.get())));
        const QString stored = QString::fromUtf8(raw);
        const QString relative = SafeRelativeName(stored);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za.get(), i, 0, &opsys, &attributes);
        // For entries made on Unix, the upper 16 bits hold the file mode. Any type other than a
        // regular file or a folder, such as a symbolic link, is refused.
        const mode_t type = (attributes >> 16) & S_IFMT;
        const bool special =
            opsys == ZIP_OPSYS_UNIX && type != 0 && type != S_IFREG && type != S_IFDIR;
        if (relative.isEmpty() || special) {
            return fail(QStringLiteral("Die Sicherung enthält den unzulässigen Eintrag \"%1\" "
                                       "(ein Pfad außerhalb des Programmordners oder eine "
                                       "Verknüpfung). Sie wird nicht eingelesen.")
                            .arg(stored));
        }
        const bool directory = stored.endsWith(QLatin1Char('/')) || type == S_IFDIR;
        // Journals, locks and temporary names found in an archive are skipped and never restored.
        if (!directory && IsTransientName(relative)) continue;
        zip_stat_t st;
        if (zip_stat_index(za.get(), i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += static_cast<qint64>(st.size);
        entries.push_back({static_cast<zip_uint64_t>(i), relative, directory});
    }

    // Staged beside the files they replace: the same file system, so the moves cannot half fail
    // for want of space.
    const QString staging = folder.File(kTempPrefix + QStringLiteral("restore-") +
                                        QUuid::createUuid().toString(QUuid::WithoutBraces));
    struct StagingRemover {
        QString path;
        // Removes the staging folder on every return, including the replaced files kept in old/
        // after a successful restore.
        ~StagingRemover() { QDir(path).removeRecursively(); }
    } remover{staging};
    const QDir fresh(staging + QStringLiteral("/new"));
    const QDir old(staging + QStringLiteral("/old"));
    if (!QDir().mkpath(fresh.path()) || !QDir().mkpath(old.path()))
        return fail(QStringLiteral("Im Programmordner %1 kann nicht geschrieben werden.")
                        .arg(QDir::toNativeSeparators(folder.Root())));

    qint64 done = 0;
    QStringList files;
    for (const Entry& e : entries) {
        if (e.directory) {
            QDir().mkpath(fresh.filePath(e.relative));
            continue;
        }
        const QString dest = fresh.filePath(e.relative);
        QDir().mkpath(QFileInfo(dest).absolutePath());
        // Starts as WrongPassword so that an empty password list ends in the wrong-password
        // message.
        ReadOutcome outcome = ReadOutcome::WrongPassword;
        QString error;
        for (const QString& password : passwords) {
            const qint64 before = done;
            outcome = ExtractEntry(za.get(), e.index, password.toUtf8(), dest, error, done, total,
                                   progress);
            if (outcome != ReadOutcome::WrongPassword) break;
            // Takes a failed attempt's bytes back out of the progress count before the next
            // password is tried.
            done = before;
        }
        if (outcome == ReadOutcome::WrongPassword) {
            result.wrongPassword = true;
            return fail(
                QStringLiteral("Das Kennwort der Sicherung stimmt nicht mit dem eingestellten "
                               "Sicherungskennwort überein (Einstellungen, Sicherungskennwort)."));
        }
        if (outcome == ReadOutcome::Failed) {
            return fail(QStringLiteral("Die Sicherung ist beschädigt oder unvollständig: Der "
                                       "Eintrag \"%1\" kann nicht gelesen werden (%2).")
                            .arg(e.relative, error));
        }
        // If an archive names a file twice, both are written into the same staged file and the
        // later one wins, but the file is listed only once.
        if (!files.contains(e.relative)) files << e.relative;
    }

    // All company files are checked while still in staging, so a refusal leaves the folder
    // untouched.
    for (const QString& relative : files) {
        if (!IsCompanyFileName(relative)) continue;
        const QString refusal = CompanyFileRefusal(relative, fresh.filePath(relative));
        if (!refusal.isEmpty()) return fail(refusal);
    }

    // Every file is checked: now move them in, each replaced file (and the journals of a
    // replaced database, which would not fit the new one) kept aside until all are in.
    struct Move {
        QString from, to;
    };
    std::vector<Move> moves;
    // Records every completed rename in order, so they can be undone if a later one fails.
    const auto move = [&](const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::rename(from, to)) return false;
        moves.push_back({from, to});
        return true;
    };
    const QDir root(folder.Root());
    QString failed;
    for (const QString& relative : files) {
        const QString target = root.filePath(relative);
        // The empty suffix stands for the file itself; for a .qvd file, its -wal, -shm and
        // -journal files are moved aside as well.
        QStringList aside{QString()};
        if (relative.endsWith(QLatin1String(".qvd"), Qt::CaseInsensitive))
            aside << QStringLiteral("-wal") << QStringLiteral("-shm") << QStringLiteral("-journal");
        bool ok = true;
        for (const QString& suffix : aside) {
            if (QFileInfo(target + suffix).isFile() &&
                !move(target + suffix, old.filePath(relative + suffix)))
                ok = false;
        }
        // Once the file itself has been moved aside, anything still at the target, such as a
        // folder, stops the restore.
        if (ok && QFileInfo::exists(target)) ok = false;  // a folder in the way
        if (ok && !move(fresh.filePath(relative), target)) ok = false;
        if (!ok) {
            failed = relative;
            break;
        }
    }
    if (!failed.isEmpty()) {
        // Undoes the renames newest first, which puts the replaced files back and returns the
        // staged files to staging.
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) QFile::rename(it->to, it->from);
        return fail(QStringLiteral("Die Datei %1 im Programmordner kann nicht ersetzt werden.")
                        .arg(QDir::toNativeSeparators(root.filePath(failed))));
    }
    // Flushes each restored file to disk.
    for (const QString& relative : files) SyncFile(root.filePath(relative));
    // A company restored from the archive is its company file again, also where it lived on a
    // server (the restored settings may name it): the move takes it back there.
    {
        const Settings settings(folder.ConfigIni());
        for (int n = 1; n <= 8; ++n) {
            const QString number = QString::number(n);
            // Handles only companies whose file came from the archive. If the restored settings
            // place one of them on the Postgres server, its location is rewritten to the local
            // company file.
            if (!files.contains(root.relativeFilePath(folder.CompanyFile(number)))) continue;
            if (store::CompanyLocation(folder, settings, number).engine == store::Engine::Postgres)
                store::WriteCompanyLocation(settings, number,
                                            store::Location::File(folder.CompanyFile(number)));
        }
    }
    // Ends the progress at 1.0, whatever the sums reached.
    if (progress) progress(1.0);
    result.ok = true;
    // Counts distinct restored files; folders are not included.
    result.files = static_cast<int>(files.size());
    return result;
}

}  // namespace quorvin::backup
