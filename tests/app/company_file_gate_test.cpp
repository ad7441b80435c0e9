// What the start does with the company file before it writes anything to it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "app/lifecycle.h"
#include "common/settings.h"
#include "fake_ui.h"
#include "store/company.h"
#include "store/database.h"
#include "store/upgrade.h"
#include "test_folder.h"

using namespace quorvin;

namespace {

// A company file of `actual` with enough customers for several pages, its customer table's root
// page overwritten.
void DamagedCompanyFile(test::CompanyFile& file, const QString& target) {
    {
        // The 3000 customers are inserted in one transaction, so the table spans several pages and
        // setup stays quick.
        store::Transaction tx(file.db());
        for (int i = 0; i < 3000; ++i)
            file.AddCustomer({{QStringLiteral("k4"), QStringLiteral("Kundin %1").arg(i)}});
        tx.Commit();
    }
    // rootpage is the 1-based page number of the table's b-tree root in the SQLite file, so its
    // byte offset is (root - 1) * pageSize; for root 3 and 4096-byte pages that is bytes 8192 to
    // 12287.
    const int root = file.Value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE "
                                               "name='kunden'"))
                         .toInt();
    const int pageSize = file.Value(QStringLiteral("PRAGMA page_size")).toInt();
    // The file is closed first so the bytes read from disk contain everything written.
    file.Close();
    QByteArray bytes = test::FileBytes(file.path());
    // Overwriting only the root page with 'Z' bytes keeps the file size and the header page as
    // they were, while the table can no longer be read.
    bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, 'Z'));
    // When the target is another company's path, the original file is removed so only the damaged
    // copy remains.
    if (target != file.path()) QFile::remove(file.path());
    test::WriteFile(target, bytes);
}

}  // namespace

// Runs for companies 1 and 3, each with and without a shadow copy file. The one message must quote
// SQLite's error, name the shadow copy both by full native path and by relative name, and say
// whether it exists; the file must stay byte-identical with no -wal file created.
TEST(CompanyFileGate, DamagedFileStopsTheStartAndNamesTheWayBack) {
    QUORVIN_SQLITE_ONLY();  // about company files
    for (const QString& actual : {QStringLiteral("1"), QStringLiteral("3")}) {
        for (bool withShadowCopy : {true, false}) {
            SCOPED_TRACE(actual.toStdString() + (withShadowCopy ? " mit" : " ohne"));
            test::CompanyFile file;
            file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("actual"), actual);
            const ProgramFolder& folder = file.home().folder();
            // The damaged file is written to the path looked up for the active company.
            const QString path = folder.CompanyFile(actual);
            DamagedCompanyFile(file, path);
            const QString shadow = folder.ShadowCopyFile(actual);
            if (withShadowCopy) test::WriteFile(shadow, "Schattenkopie");
            const QByteArray before = test::FileBytes(path);

            test::FakeUi ui;
            const app::CompanyFileGate gate = app::RunCompanyFileGate(folder, file.settings(), ui);
            // kExitCompanyFileUnusable is the stop code these tests expect for every file the gate
            // refuses.
            EXPECT_EQ(gate.stop, app::kExitCompanyFileUnusable);
            ASSERT_EQ(ui.messages.size(), 1);
            const QString& text = ui.messages[0];
            EXPECT_TRUE(text.contains(QStringLiteral("ist beschädigt")));
            EXPECT_TRUE(text.contains(QStringLiteral("database disk image is malformed")));
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(shadow))) << text.toStdString();
            EXPECT_TRUE(text.contains(actual == QLatin1String("1")
                                          ? QStringLiteral("data/data_sv.qvd")
                                          : QStringLiteral("data/data3_sv.qvd")));
            EXPECT_TRUE(text.contains(QStringLiteral("Datensicherung (Backup)")));
            EXPECT_EQ(text.contains(QStringLiteral("ist nicht vorhanden")), !withShadowCopy);
            EXPECT_TRUE(text.contains(QStringLiteral("Die Datei wurde nicht verändert.")));
            EXPECT_EQ(test::FileBytes(path), before);
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        }
    }
}

// Two files that are not company files, a SQLite database with an unrelated table and a text file.
// Each is refused with its own wording and left unchanged.
TEST(CompanyFileGate, ForeignFilesAreRefusedByteIdentical) {
    struct Case {
        const char* name;
        QString expected;
    };
    for (const Case& c : {Case{"database of another program", "Datenbank eines anderen Programms"},
                          Case{"text file", "keine Datenbank"}}) {
        SCOPED_TRACE(c.name);
        test::TestProgramFolder home;
        const QString path = home.folder().CompanyFile(QString());
        if (QLatin1String(c.name) == QLatin1String("text file")) {
            test::WriteFile(path, "Kundennummer;Name\n10001;Meier\n");
        } else {
            auto other = store::Database::Open(path, true);
            other->Execute(QStringLiteral("CREATE TABLE notizen (id INTEGER, text TEXT)"));
            // DELETE journal mode leaves no -wal or -shm file, so any such file found later would
            // come from the gate.
            other->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        const QByteArray before = test::FileBytes(path);
        test::FakeUi ui;
        const app::CompanyFileGate gate =
            app::RunCompanyFileGate(home.folder(), home.settings(), ui);
        EXPECT_EQ(gate.stop, app::kExitCompanyFileUnusable);
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].contains(c.expected)) << ui.messages[0].toStdString();
        // Neither refusal may be reported as a locked file.
        EXPECT_FALSE(ui.messages[0].contains(QStringLiteral("gesperrt")));
        EXPECT_EQ(test::FileBytes(path), before);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
    }
}

// A 0-byte file lets the start go on without any dialog, and the gate returns a notice naming the
// path. OpenCompany then builds a new file at the current stand with one zahl_bedingungen row.
TEST(CompanyFileGate, EmptyFileIsReplacedByANewCompanyFileWithANotice) {
    test::TestProgramFolder home;
    const QString path = home.folder().CompanyFile(QString());
    test::WriteFile(path, {});
    test::FakeUi ui;
    const app::CompanyFileGate gate = app::RunCompanyFileGate(home.folder(), home.settings(), ui);
    EXPECT_EQ(gate.stop, std::nullopt);
    EXPECT_EQ(ui.shown, QStringList());
    EXPECT_TRUE(gate.notice.contains(QStringLiteral("war leer (0 Byte)")));
    EXPECT_TRUE(gate.notice.contains(QDir::toNativeSeparators(path)));
    auto db = store::OpenCompany(home.folder(), home.settings(), ui, nullptr);
    EXPECT_EQ(store::CurrentStand(*db), store::kCurrentStand);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM zahl_bedingungen")).toInt(), 1);
}

// A closed valid file and an absent file both pass without any message shown.
TEST(CompanyFileGate, CompanyFileAndMissingFileGoOn) {
    test::CompanyFile file;
    file.Close();
    test::FakeUi ui;
    EXPECT_EQ(app::RunCompanyFileGate(file.home().folder(), file.settings(), ui).stop,
              std::nullopt);
    QFile::remove(file.path());
    EXPECT_EQ(app::RunCompanyFileGate(file.home().folder(), file.settings(), ui).stop,
              std::nullopt);
    EXPECT_EQ(ui.shown, QStringList());
}

// Root writes anywhere but on a read-only mount. The check therefore runs in a second run of this
// test program, inside a mount namespace of its own where the program folder is read-only; the
// child's test below does the checking and this one reads its verdict.
TEST(CompanyFileGate, ReadOnlyProgramFolderNamesTheMissingWritePermission) {
    QUORVIN_SQLITE_ONLY();  // about company files
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is needed";
    for (bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "company file there" : "first start");
        test::CompanyFile file;
        file.Close();
        if (!withFile) QFile::remove(file.path());
        const QByteArray before = test::FileBytes(file.path());
        const QString root = file.home().folder().Root();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child reads the program folder from QUORVIN_READONLY_HOME; a run without that
        // variable skips the checking test.
        env.insert(QStringLiteral("QUORVIN_READONLY_HOME"), root);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // sh -c gets "sh" as $0, the root as $1 and this test program as $2. The script
        // bind-mounts the root onto itself, remounts it read-only and runs only the
        // CompanyFileGateReadOnly tests. If either mount fails, it exits 77.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("--propagation"),
                     QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" "
                                    "|| exit 77; exec \"$2\" "
                                    "--gtest_filter=CompanyFileGateReadOnly.*"),
                     QStringLiteral("sh"), root, QCoreApplication::applicationFilePath()});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        // Exit code 77, or unshare's own error text, means no private read-only mount is possible
        // here, so the test is skipped rather than failed.
        if (child.exitCode() == 77 || output.contains(QStringLiteral("unshare failed")))
            GTEST_SKIP() << "no read-only mount possible here: " << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The child's output must report its one test as passed, because a skip inside the child
        // would also end with exit code 0.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        // The folder was read-only only for the child; here the file's presence and bytes show
        // that the refused start wrote nothing.
        EXPECT_EQ(QFileInfo::exists(file.path()), withFile);
        EXPECT_EQ(test::FileBytes(file.path()), before);
    }
}

// Runs only inside the child, with settings read from the read-only folder's config.ini. The gate
// must name the missing write permission and the data folder, not a lock or damage.
TEST(CompanyFileGateReadOnly, RefusesWithTheMissingPermission) {
    QUORVIN_SQLITE_ONLY();  // about company files
    const QString root = qEnvironmentVariable("QUORVIN_READONLY_HOME");
    if (root.isEmpty()) GTEST_SKIP() << "runs inside the read-only mount of the test above";
    const ProgramFolder folder(root);
    const Settings settings(folder.ConfigIni());
    test::FakeUi ui;
    const app::CompanyFileGate gate = app::RunCompanyFileGate(folder, settings, ui);
    EXPECT_EQ(gate.stop, app::kExitCompanyFileUnusable);
    ASSERT_EQ(ui.messages.size(), 1);
    const QString& text = ui.messages[0];
    EXPECT_TRUE(text.contains(QStringLiteral("fehlt die Schreibberechtigung")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder.DataFolder()))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("gesperrt")));
    EXPECT_FALSE(text.contains(QStringLiteral("beschädigt")));
}
