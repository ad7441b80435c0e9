/*
 * Tests writing and restoring encrypted backup archives of a program folder, and the commands that
 * create them. Helpers fill a program folder with files to keep and files to leave out, hash whole
 * trees, and run outside tools (7z, bsdtar, zip, unzip) through QProcess. Each archive test can
 * then compare what WriteBackupArchive stored, what BackupEntries expects and what
 * RestoreBackupArchive puts back. Most archive tests need SQLite company files, and the server
 * test is skipped without a test server. CreateBackup, RunShutdownBackup and AskForShutdownBackup
 * are driven through a FakeUi whose queued answers reply to their dialogs, and their effect on the
 * "User"/"Backup" due date is checked.
 */
#include "backup/backup_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "backup/backup_commands.h"
#include "fake_ui.h"
#include "store/company.h"
#include "store/database.h"
#include "store/location.h"
#include "store/instance_lock.h"
#include "store/maintenance.h"
#include "test_folder.h"

namespace quorvin::backup {
namespace {

using test::CompanyFile;
using test::FileBytes;
using test::WriteFile;

// Relative path → SHA-256 of every file below `root`.
QMap<QString, QByteArray> TreeHashes(const QString& root) {
    // Keys are relative to root, so the maps of two folders rooted in different places compare
    // directly. Hidden and system files are included, so dot-files and lock files count as well.
    QMap<QString, QByteArray> hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        hashes.insert(QDir(root).relativeFilePath(path),
                      QCryptographicHash::hash(FileBytes(path), QCryptographicHash::Sha256));
    }
    return hashes;
}

// code stays -1 when the process did not end normally; out holds stdout and stderr together.
struct ToolRun {
    int code = -1;
    QByteArray out;
};

// Runs the program in dir, or in the current directory when dir is empty, and waits up to 60
// seconds. Channels are merged so error text ends up in out, where callers search it.
ToolRun Tool(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // After kill the process is waited for again so it is reaped before readAll; a killed process
    // has CrashExit status, so code becomes -1.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// A program folder worth saving: two company files, templates, logo, settings and the files a
// backup leaves out.
void FillProgramFolder(CompanyFile& file) {
    // The open company file is snapshotted into a second slot, so the folder holds two databases
    // next to templates, the logo and config.ini.
    const auto& home = file.home();
    QDir().mkpath(home.Path("Vorlagen/eigene"));
    QDir().mkpath(home.Path("lib"));
    ASSERT_TRUE(store::WriteSnapshot(file.path(), home.Path("data/data2.qvd")));
    WriteFile(home.Path("data/Firmenlogo.jpg"), QByteArray("\xff\xd8\xff\xe0 logo", 10));
    WriteFile(home.Path("Vorlagen/eigene/Rechnung_eigen.lst"), "<page/>\n");
    file.settings().WriteSetting("User", "actual", "1");
    // These program, uninstall and library files are what the round trip test expects
    // BackupEntries to leave out.
    WriteFile(home.Path("quorvin.exe"), "MZ windows");
    WriteFile(home.Path("alt.avr"), "avr");
    WriteFile(home.Path("unins000.dat"), "uninstall");
    // The literal is split after "\x7f" because a hex escape would otherwise take the following
    // hex-digit letter into the same escape.
    WriteFile(home.Path("quorvin"), QByteArray("\x7f"
                                               "ELF\x02\x01\x01",
                                               7) +
                                        QByteArray(64, 'x'));
    WriteFile(home.Path("lib/libhelper.so.1"), QByteArray("\x7f"
                                                          "ELF",
                                                          4) +
                                                   QByteArray(32, 'y'));
}

// Parses the technical listing of 7z. The header block names the archive itself, and it is dropped
// by the ".zip" suffix, so an entry whose own name ends in ".zip" would be dropped too. The names
// are sorted before the caller compares them with BackupEntries.
QStringList ArchiveNames(const QString& archive, const QString& password) {
    const ToolRun run = Tool("7z", {"l", "-slt", "-p" + password, archive});
    QStringList names;
    for (const QByteArray& line : run.out.split('\n')) {
        if (line.startsWith("Path = ") && !line.endsWith(".zip"))
            names << QString::fromUtf8(line.mid(7)).trimmed();
    }
    names.sort();
    return names;
}

TEST(BackupArchive, RoundTripWhileAnotherProcessBooks) {
    QUORVIN_SQLITE_ONLY();  // archives company files
    CompanyFile file;
    FillProgramFolder(file);
    // The probe table exists before the writer starts, so its first INSERT has a target.
    file.db().Execute("CREATE TABLE probe (n INTEGER NOT NULL)");
    const QString root = file.home().folder().Root();

    // Another process commits one booking after the other into the company file meanwhile.
    QProcess writer;
    // Each row is its own BEGIN IMMEDIATE … COMMIT with n counting up from 0, so a restored table
    // with a gap would show a snapshot taken mid-transaction. timeout=30 makes the writer wait on
    // a lock instead of failing.
    writer.start("/usr/bin/python3",
                 {"-c",
                  "import sqlite3,sys\n"
                  "c=sqlite3.connect(sys.argv[1],timeout=30,isolation_level=None)\n"
                  "n=0\n"
                  "while True:\n"
                  "  c.execute('BEGIN IMMEDIATE');c.execute('INSERT INTO probe VALUES (?)',(n,))\n"
                  "  c.execute('COMMIT');n+=1\n",
                  file.path()});
    ASSERT_TRUE(writer.waitForStarted());
    int committed = 0;
    // Polls at 20 ms, at most 200 times (about 4 s), until 200 rows are committed. The backup
    // therefore starts while writing is well under way.
    for (int i = 0; i < 200 && committed < 200; ++i) {
        QThread::msleep(20);
        committed = file.Count("probe");
    }
    ASSERT_GE(committed, 200);

    QTemporaryDir out;
    const QString archive = out.filePath("sicherung.zip");
    std::vector<double> progress;
    const ArchiveResult written =
        WriteBackupArchive(root, archive, "geheim-1", BackupComment(QDate(2024, 2, 28)),
                           [&](double d) { progress.push_back(d); });
    // The writer is stopped only after the archive is complete, so the whole write races with
    // commits.
    writer.kill();
    writer.waitForFinished();
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_FALSE(progress.empty());
    // Only the archive is left in the target folder; no temporary file remains.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sicherung.zip"});

    const QStringList expected = BackupEntries(root);
    EXPECT_TRUE(expected.contains("config.ini"));
    EXPECT_TRUE(expected.contains("data/data.qvd"));
    EXPECT_TRUE(expected.contains("data/data2.qvd"));
    EXPECT_TRUE(expected.contains("data/Firmenlogo.jpg"));
    EXPECT_TRUE(expected.contains("Vorlagen/eigene/Rechnung_eigen.lst"));
    // Program files, the uninstall file, the library and the WAL and shm journals of the live
    // database must all stay out.
    for (const QString& left : {"quorvin.exe", "alt.avr", "unins000.dat", "quorvin",
                                "lib/libhelper.so.1", "data/data.qvd-wal", "data/data.qvd-shm"})
        EXPECT_FALSE(expected.contains(left)) << left.toStdString();
    // Outside tools read it with the password and only with it.
    EXPECT_EQ(ArchiveNames(archive, "geheim-1"), expected);
    EXPECT_EQ(Tool("7z", {"x", "-so", "-pgeheim-1", archive, "config.ini"}).out,
              FileBytes(file.home().Path("config.ini")));
    // A wrong password must make 7z's test command fail.
    EXPECT_NE(Tool("7z", {"t", "-pfalsch", archive}).code, 0);
    const ToolRun bsdtar = Tool(
        "bsdtar", {"-x", "-O", "--passphrase", "geheim-1", "-f", archive, "data/Firmenlogo.jpg"});
    EXPECT_EQ(bsdtar.out, FileBytes(file.home().Path("data/Firmenlogo.jpg")));
    EXPECT_NE(Tool("bsdtar", {"-x", "-O", "--passphrase", "falsch", "-f", archive}).code, 0);
    // unzip -z prints the archive comment written from BackupComment.
    EXPECT_TRUE(Tool("unzip", {"-z", archive})
                    .out.contains("Sicherungsdatei von Quorvin Rechnungen Version 8.24.3.0 - "
                                  "Erstelldatum: 28.02.2024"));

    // Restored into an empty folder: the same files, the databases whole with every booking.
    QTemporaryDir target;
    // The restore goes into an empty folder, so anything found there afterwards came from the
    // archive or is a lock file.
    const ProgramFolder restoredFolder(target.path());
    const ArchiveResult restored = RestoreBackupArchive(restoredFolder, archive, {"geheim-1"});
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(restored.files, expected.size());
    const auto before = TreeHashes(root);
    const auto after = TreeHashes(target.path());
    for (const QString& name : expected) {
        ASSERT_TRUE(after.contains(name)) << name.toStdString();
        // Database files are left out of the hash comparison because the archive holds a snapshot,
        // not the bytes on disk; they are checked with integrity_check below.
        if (!name.endsWith(".qvd")) EXPECT_EQ(after[name], before[name]) << name.toStdString();
    }
    for (const QString& name : after.keys()) {
        // Besides archived files, only lock files may appear in the restored folder.
        EXPECT_TRUE(expected.contains(name) || name.endsWith(".lock")) << name.toStdString();
    }
    for (const QString db : {QString("data/data.qvd"), QString("data/data2.qvd")}) {
        auto copy = store::Database::Open(target.filePath(db));
        EXPECT_EQ(copy->Scalar("PRAGMA integrity_check").toString(), "ok") << db.toStdString();
    }
    auto copy = store::Database::Open(target.filePath("data/data.qvd"));
    // The copy holds at least the rows counted before the backup began.
    EXPECT_GE(copy->Scalar("SELECT COUNT(*) FROM probe").toInt(), committed);
    // Rows without gaps: a snapshot holds whole transactions.
    EXPECT_EQ(copy->Scalar("SELECT MAX(n) + 1 - COUNT(*) FROM probe").toInt(), 0);
}

TEST(BackupArchive, RestoresTraditionallyEncryptedArchiveOfTheEarlierVersion) {
    QUORVIN_SQLITE_ONLY();  // archives company files
    CompanyFile file;
    FillProgramFolder(file);
    file.Close();
    const QString root = file.home().folder().Root();
    QTemporaryDir out;
    const QString archive = out.filePath("alt.zip");
    // zip runs inside root so entry names are relative, like those of a real backup.
    const ToolRun zip =
        Tool("zip", {"-q", "-r", "-P", "TROVEN", archive, "config.ini", "data", "Vorlagen"}, root);
    ASSERT_EQ(zip.code, 0) << zip.out.toStdString();

    QTemporaryDir target;
    // This file is not in the archive and must survive the restore untouched.
    WriteFile(QDir(target.path()).filePath("eigene_notiz.txt"), "bleibt");
    // A second company folder is used only for its settings, so a custom password can be stored
    // without touching the folder that was zipped.
    CompanyFile settingsHolder;
    SetBackupPassword(settingsHolder.settings(), "ein-eigenes");
    const QStringList passwords = RestorePasswords(settingsHolder.settings());
    // The configured password comes first and the built-in one follows, so archives made with
    // either can be opened.
    EXPECT_EQ(passwords, QStringList({"ein-eigenes", "TROVEN"}));
    const ArchiveResult restored =
        RestoreBackupArchive(ProgramFolder(target.path()), archive, passwords);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();
    const auto before = TreeHashes(root);
    const auto after = TreeHashes(target.path());
    // Only the entries that were zipped are compared; the other files of root were never in the
    // archive.
    for (const QString& name : before.keys()) {
        if (name.startsWith("data/") || name.startsWith("Vorlagen/") || name == "config.ini")
            EXPECT_EQ(after.value(name), before[name]) << name.toStdString();
    }
    EXPECT_EQ(FileBytes(QDir(target.path()).filePath("eigene_notiz.txt")), "bleibt");
}

// A wrong password gets through a traditionally encrypted entry's one-byte check now and then
// (1 in 256); the restore must then try the next password instead of calling the archive damaged.
TEST(BackupArchive, WrongPasswordThatPassesTheOldCheckGoesOnToTheNext) {
    QUORVIN_SQLITE_ONLY();  // archives company files
    CompanyFile file;
    FillProgramFolder(file);
    file.Close();
    const QString root = file.home().folder().Root();
    QTemporaryDir out;
    const QString archive = out.filePath("alt.zip");
    ASSERT_EQ(
        Tool("zip", {"-q", "-r", "-P", "TROVEN", archive, "config.ini", "data", "Vorlagen"}, root)
            .code,
        0);
    // Searches for a wrong password that libzip accepts when opening a traditionally encrypted
    // deflated entry. Candidates are "falsch0", "falsch1" and so on; at 1 in 256 per entry, 5000
    // tries leave little chance of finding none.
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    QByteArray slipsThrough;
    for (int i = 0; i < 5000 && slipsThrough.isEmpty(); ++i) {
        const QByteArray candidate = "falsch" + QByteArray::number(i);
        for (zip_int64_t e = 0; e < zip_get_num_entries(za, 0) && slipsThrough.isEmpty(); ++e) {
            zip_stat_t st;
            if (zip_stat_index(za, zip_uint64_t(e), 0, &st) != 0 ||
                st.encryption_method != ZIP_EM_TRAD_PKWARE || st.comp_method != ZIP_CM_DEFLATE)
                continue;
            if (zip_file_t* zf =
                    zip_fopen_index_encrypted(za, zip_uint64_t(e), 0, candidate.constData())) {
                zip_fclose(zf);
                slipsThrough = candidate;
            }
            // A failed open leaves an error on the archive; it is cleared so the next attempt
            // starts clean.
            zip_error_clear(za);
        }
    }
    zip_discard(za);
    ASSERT_FALSE(slipsThrough.isEmpty());

    QTemporaryDir target;
    // The slipping password is tried first, so the restore must detect the bad data after opening
    // and go on to the second password.
    const ArchiveResult restored = RestoreBackupArchive(
        ProgramFolder(target.path()), archive,
        QStringList({QString::fromLatin1(slipsThrough), QStringLiteral("TROVEN")}));
    ASSERT_TRUE(restored.ok) << slipsThrough.constData() << ": " << restored.error.toStdString();
    EXPECT_EQ(TreeHashes(target.path()).value("Vorlagen/0.lst"),
              TreeHashes(root).value("Vorlagen/0.lst"));
}

// name goes into the archive as is, so paths outside the folder can be stored. With symlink set,
// the entry is marked as a Unix symlink whose target is bytes.
struct CraftedEntry {
    QByteArray name;
    QByteArray bytes;
    bool symlink = false;
};

// Builds an archive with every entry AES-256 encrypted under password. zip_source_buffer does not
// copy the bytes, so entries must outlive zip_close, which they do as the caller's vector.
void WriteArchive(const QString& path, const std::vector<CraftedEntry>& entries,
                  const char* password) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const CraftedEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.bytes.constData(), e.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << e.name.constData();
        zip_file_set_encryption(za, index, ZIP_EM_AES_256, password);
        if (e.symlink)
            zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(za), 0);
}

TEST(BackupArchive, RefusesCraftedArchivesAndLeavesTheFolderAsItWas) {
    QUORVIN_SQLITE_ONLY();  // archives company files
    CompanyFile file;
    FillProgramFolder(file);
    file.Close();
    const ProgramFolder& folder = file.home().folder();
    // The lock file appears with the first restore; made first so that it is part of "before".
    store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                          store::FileLock::Mode::Shared, std::chrono::milliseconds(0));
    const QByteArray company = FileBytes(file.path());
    // A page of zeros with marker text at offset 4; the case using it expects the message about an
    // earlier version.
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");

    QTemporaryDir out;
    const QString good = out.filePath("gut.zip");
    // A valid archive cut to 60 % of its length loses its end, where a ZIP keeps its central
    // directory; for example, 10000 bytes become 6000.
    ASSERT_TRUE(WriteBackupArchive(folder.Root(), good, "TROVEN", "c").ok);
    QByteArray truncated = FileBytes(good);
    truncated.truncate(truncated.size() * 6 / 10);

    struct Case {
        const char* what;
        std::vector<CraftedEntry> entries;
        QByteArray raw;  // instead of entries: these bytes as the archive
        const char* password;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"parent",
         {{"config.ini", "[User]\n"}, {"../x", "ausserhalb"}},
         {},
         "TROVEN",
         "unzulässigen Eintrag \"../x\""},
        {"deep parent", {{"Vorlagen/../../x", "ausserhalb"}}, {}, "TROVEN", "unzulässigen"},
        {"absolute", {{"/tmp/quorvin-absolut", "ausserhalb"}}, {}, "TROVEN", "unzulässigen"},
        {"drive", {{"C:\\quorvin\\x", "ausserhalb"}}, {}, "TROVEN", "unzulässigen"},
        {"symlink", {{"data/link", "/etc/passwd", true}}, {}, "TROVEN", "unzulässigen"},
        {"jet",
         {{"config.ini", "[User]\nactual=1\n"}, {"data/data.qvd", jet}},
         {},
         "TROVEN",
         "früheren Version"},
        {"not a database", {{"data/data2.qvd", "irgendwas"}}, {}, "TROVEN", "keine lesbare"},
        {"wrong password",
         {{"config.ini", "[User]\n"}, {"data/data.qvd", company}},
         {},
         "anderes",
         "Kennwort"},
        {"truncated", {}, truncated, "TROVEN", "ZIP-Archiv"},
    };
    const auto before = TreeHashes(folder.Root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = out.filePath(QString("%1.zip").arg(c.what));
        if (c.raw.isEmpty())
            WriteArchive(archive, c.entries, c.password);
        else
            WriteFile(archive, c.raw);
        // Every case restores with the built-in password only, so the case encrypted with
        // "anderes" fails on the password.
        const ArchiveResult r = RestoreBackupArchive(folder, archive, {"TROVEN"});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("Es wurde nichts verändert."));
        // After each refusal the folder, including the lock file, hashes exactly as before.
        EXPECT_EQ(TreeHashes(folder.Root()), before);
        // Nothing may be written at the absolute path or next to the folder, the targets of the
        // path cases.
        EXPECT_FALSE(QFile::exists("/tmp/quorvin-absolut"));
        EXPECT_FALSE(QFile::exists(QDir(folder.Root()).filePath("../x")));
    }
}

TEST(BackupArchive, RestoreReplacesOnlyArchivedFilesAndDropsStaleJournals) {
    QUORVIN_SQLITE_ONLY();  // archives company files
    CompanyFile file;
    file.db().Execute("CREATE TABLE probe (n INTEGER)");
    file.db().Execute("INSERT INTO probe VALUES (1)");
    file.Close();
    const ProgramFolder& folder = file.home().folder();
    QTemporaryDir out;
    const QString archive = out.filePath("s.zip");
    // The archive holds the state with the single row 1.
    ASSERT_TRUE(WriteBackupArchive(folder.Root(), archive, "TROVEN", "c").ok);

    // Afterwards: more bookings, a file the archive does not know, a journal of a newer state.
    {
        auto db = store::Database::Open(file.path());
        db->Execute("INSERT INTO probe VALUES (2)");
    }
    WriteFile(folder.File("data/neu.txt"), "neu");
    // A journal of a newer state lies next to the company file; a restore must remove it along
    // with replacing the file.
    WriteFile(file.path() + "-wal", QByteArray(8192, 'w'));

    // Not while another program holds the folder.
    {
        // A shared lock on the instance lock file stands for a running program; the restore must
        // refuse and leave even the journal alone.
        const auto running =
            store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                                  store::FileLock::Mode::Shared, std::chrono::milliseconds(0));
        ASSERT_TRUE(running);
        const ArchiveResult r = RestoreBackupArchive(folder, archive, {"TROVEN"});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("Quorvin läuft noch")) << r.error.toStdString();
        EXPECT_EQ(FileBytes(file.path() + "-wal"), QByteArray(8192, 'w'));
    }
    // The lock was released at the end of the block above, so this restore may proceed.
    const ArchiveResult r = RestoreBackupArchive(folder, archive, {"TROVEN"});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(file.path() + "-wal"));
    // Files the archive does not contain are kept.
    EXPECT_EQ(FileBytes(folder.File("data/neu.txt")), "neu");
    auto db = store::Database::Open(file.path());
    EXPECT_EQ(db->Scalar("SELECT group_concat(n) FROM probe").toString(), "1");
    // No ".quorvin-*" working entries may remain in the folder root after the restore.
    EXPECT_TRUE(
        QDir(folder.Root()).entryList({".quorvin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(BackupCommands, FailedBackupLeavesNoArchiveAndKeepsTheDueDate) {
    CompanyFile file;
    const Settings& settings = file.settings();
    settings.WriteSetting("User", "Backup", "2024.01.01");
    QTemporaryDir out;
    // A company file that cannot be read fails the backup half-way.
    WriteFile(file.home().Path("data/data3.qvd"),
              QByteArray("SQLite format 3\0", 16) + QByteArray(4096, '\x55'));
    struct Case {
        QString target;
        const char* message;
    };
    // Three failure points: an unreadable company file half-way, a target that cannot be created
    // under /proc, and a target folder that does not exist.
    for (const Case& c : {Case{out.filePath("halb.zip"), "data3.qvd"},
                          Case{"/proc/quorvin-sicherung.zip", "konnte nicht erstellt werden"},
                          Case{out.filePath("fehlt/x.zip"), "besteht nicht"}}) {
        SCOPED_TRACE(c.target.toStdString());
        test::FakeUi ui;
        ui.AnswerFile(c.target);
        bool released = false;
        // The last argument must be called on failure as well, which released records.
        const auto result = CreateBackup(file.home().folder(), settings, ui, QDate(2024, 2, 28),
                                         [&] { released = true; });
        ASSERT_TRUE(result);
        EXPECT_TRUE(released);
        EXPECT_FALSE(result->ok);
        EXPECT_TRUE(result->error.contains(c.message)) << result->error.toStdString();
        // A failed backup leaves no partial archive behind.
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(settings.ReadSetting("User", "Backup"), "2024.01.01");
    }
    // Without the unreadable file the same backup succeeds.
    QFile::remove(file.home().Path("data/data3.qvd"));
    test::FakeUi ui;
    ui.AnswerFile(out.filePath("gut"));
    const auto result = CreateBackup(file.home().folder(), settings, ui, QDate(2024, 2, 28), {});
    ASSERT_TRUE(result && result->ok) << result->error.toStdString();
    // ".zip" is appended to a chosen name that lacks it.
    EXPECT_EQ(result->path, out.filePath("gut.zip"));
    // Only a successful backup moves the due date, to seven days after the date passed in.
    EXPECT_EQ(settings.ReadSetting("User", "Backup"), "2024.03.06");
}

TEST(BackupCommands, ExistingNamesAreNeverOverwritten) {
    CompanyFile file;
    QTemporaryDir out;
    const QString save = out.filePath("save.zip");
    WriteFile(save, "alt");
    test::FakeUi ui;
    ui.AnswerFile(save);
    const auto first =
        CreateBackup(file.home().folder(), file.settings(), ui, QDate(2024, 3, 5), {});
    ASSERT_TRUE(first && first->ok);
    // An existing name gets "#NEU#" before the extension; if that is taken as well,
    // FreeArchiveName adds a count, starting at 2.
    EXPECT_EQ(first->path, out.filePath("save#NEU#.zip"));
    EXPECT_TRUE(ui.Showed("um \"#NEU#\" erweitert"));
    EXPECT_EQ(FileBytes(save), "alt");
    EXPECT_EQ(FreeArchiveName(save), out.filePath("save#NEU#2.zip"));
    // A name that is free is returned unchanged.
    EXPECT_EQ(FreeArchiveName(out.filePath("frei.zip")), out.filePath("frei.zip"));
    EXPECT_EQ(ProposedBackupName(QDate(2024, 3, 5)), "Quorvin_Version8_backup_05-03-2024.zip");

    // The unattended backup refuses the name instead.
    test::FakeUi shutdownUi;
    shutdownUi.AnswerFile(save);
    RunShutdownBackup(file.home().folder(), file.settings(), shutdownUi, QDate(2024, 3, 5));
    EXPECT_TRUE(shutdownUi.Showed("bitte wählen Sie eine andere Datei"));
    EXPECT_EQ(FileBytes(save), "alt");
    EXPECT_TRUE(shutdownUi.waiting.isEmpty());

    test::FakeUi again;
    again.AnswerFile(out.filePath("abend.zip"));
    RunShutdownBackup(file.home().folder(), file.settings(), again, QDate(2024, 3, 5));
    // A successful shutdown backup shows exactly one wait dialog and closes it once.
    EXPECT_EQ(again.waiting, QStringList{"Bitte warten"});
    EXPECT_EQ(again.waitingClosed, 1);
    EXPECT_TRUE(Tool("unzip", {"-z", out.filePath("abend.zip")})
                    .out.contains("Version 524312 - Erstelldatum: 05.03.2024"));
    // The shutdown backup moves the due date like CreateBackup.
    EXPECT_EQ(file.settings().ReadSetting("User", "Backup"), "2024.03.12");
}

}  // namespace
}  // namespace quorvin::backup

namespace quorvin::backup {
namespace {

// Four cases: No; Yes with the file dialog cancelled; Yes with a writable target; Yes with a
// missing folder. Only a written archive moves the due date, and a failure shows its notice.
TEST(ShutdownBackup, OnlyAfterYesAndReportsAFailureWithoutStopping) {
    struct Case {
        bool yes;
        QString file;  // empty: the dialog is cancelled
        bool written;
        const char* notice;
    };
    QTemporaryDir out;
    for (const Case& c : {Case{false, {}, false, nullptr}, Case{true, {}, false, nullptr},
                          Case{true, out.filePath("ende.zip"), true, nullptr},
                          Case{true, out.filePath("fehlt/ende.zip"), false, "besteht nicht"}}) {
        SCOPED_TRACE(c.file.toStdString());
        // A fresh company folder for each case, so every case starts from the same due date.
        test::CompanyFile file;
        file.settings().WriteSetting("User", "Backup", "2024.03.01");
        test::FakeUi ui;
        c.yes ? ui.AnswerYes() : ui.AnswerNo();
        // The file dialog is answered only after Yes, since only then is it expected.
        if (c.yes) c.file.isEmpty() ? ui.AnswerFileCancel() : ui.AnswerFile(c.file);
        AskForShutdownBackup(file.home().folder(), file.settings(), ui, QDate(2024, 3, 5));
        EXPECT_TRUE(ui.Showed("Möchten Sie jetzt ein Backup machen? (empfohlen)"));
        // An empty path never exists, so the first two cases expect no file.
        EXPECT_EQ(QFile::exists(c.file), c.written);
        EXPECT_EQ(file.settings().ReadSetting("User", "Backup"),
                  c.written ? "2024.03.12" : "2024.03.01");
        if (c.notice) EXPECT_TRUE(ui.Showed(c.notice));
        // Every wait dialog opened has been closed again.
        EXPECT_EQ(ui.waitingClosed, static_cast<int>(ui.waiting.size()));
        // No queued answer is left, so no expected dialog was skipped.
        ui.ExpectAllAnswersUsed();
    }
}

TEST(BackupArchive, ServerCompanyGoesInAsItsCompanyFileAndComesBackAsOne) {
    // Runs only when a test server is configured.
    if (test::TestServerAddress().isEmpty()) GTEST_SKIP() << "no test server";
    test::TestProgramFolder home;
    const store::Location server = store::Location::FromAddress(test::NewServerDatabase());
    {
        auto db = store::Database::Open(server);
        test::FakeUi quiet;
        store::PrepareServerCompany(*db, quiet, nullptr, home.Path("data/PLZ.dat"));
        db->Execute("INSERT INTO kunden (k1, k4) VALUES ('20001', 'Kunde auf dem Server')");
    }
    // Slot "1" now points at the server database.
    store::WriteCompanyLocation(home.settings(), "1", server);
    // A stale file of the slot is not what the archive holds for it.
    WriteFile(home.folder().CompanyFile("1"), "veraltet");

    QTemporaryDir out;
    const QString archive = out.filePath("server.zip");
    const ArchiveResult written = WriteBackupArchive(home.folder().Root(), archive, "geheim", "c");
    ASSERT_TRUE(written.ok) << written.error.toStdString();

    QTemporaryDir restoredRoot;
    const ProgramFolder restored(restoredRoot.path());
    const ArchiveResult back = RestoreBackupArchive(restored, archive, {"geheim"});
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    auto copy = store::Database::Open(restored.CompanyFile("1"));
    EXPECT_EQ(copy->Scalar("SELECT k4 FROM kunden WHERE k1 = '20001'").toString(),
              "Kunde auf dem Server");
    // The restored file holds as many PLZ rows as the server database.
    EXPECT_EQ(copy->Scalar("SELECT count(*) FROM PLZ").toInt(),
              store::Database::Open(server)->Scalar("SELECT count(*) FROM PLZ").toInt());
    // The restored company is its file again; a move takes it back to the server.
    EXPECT_EQ(store::CompanyLocation(restored, Settings(restored.ConfigIni()), "1").engine,
              store::Engine::Sqlite);
}

}  // namespace
}  // namespace quorvin::backup
