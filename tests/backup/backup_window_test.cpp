/*
 * Tests the backup window, the "backup" command-line mode and the separate restore process. Window
 * tests build Tbackupform on a TestContext whose FakeUi answers dialogs, find buttons by their
 * text, and count restarts through RestartCounter set as the window registry. The command-line and
 * restore tests start the built binary with QUORVIN_HOME pointing at a test folder, then check
 * exit codes, output and the files on disk.
 */
#include "backup/backup_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include "backup/backup_archive.h"
#include "backup/backup_commands.h"
#include "screenshot.h"
#include "store/instance_lock.h"
#include "test_context.h"
#include "test_folder.h"

namespace quorvin::backup {
namespace {

QPushButton* Button(QWidget& window, const QString& text);

// A window registry that finds and opens nothing and only counts RestartProgram calls.
struct RestartCounter : WindowRegistry {
    QWidget* Find(const QString&) override { return nullptr; }
    int OpenWork(const QString&) override { return 0; }
    int OpenModal(const QString&) override { return 0; }
    void RestartProgram() override { ++restarts; }
    int restarts = 0;
};

// Returns the first button whose text matches exactly, or nullptr.
QPushButton* Button(QWidget& window, const QString& text) {
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

TEST(BackupWindow, WritesTheArchiveMovesTheDueDateAndRestarts) {
    test::TestContext t;
    RestartCounter registry;
    // The registry is set before the window is built, so its restart goes to the counter.
    t.ctx.windows = &registry;
    Tbackupform window(t.ctx);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Datenbankpflege");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(Button(window, "Sicherung erstellen") && Button(window, "Sicherung einlesen") &&
                Button(window, "Beenden"));
    // The default password is in use: the window says so.
    bool noteShown = false;
    for (QLabel* l : window.findChildren<QLabel*>())
        noteShown |= l->isVisible() && l->text().contains("voreingestellten Kennwort");
    EXPECT_TRUE(noteShown);
    test::SaveScreenshot(&window, "datenbankpflege");

    // Cancelled dialog: nothing happens, the buttons work again.
    t.ui.AnswerFileCancel();
    Button(window, "Sicherung erstellen")->click();
    EXPECT_TRUE(Button(window, "Sicherung erstellen")->isEnabled());
    EXPECT_EQ(registry.restarts, 0);

    QTemporaryDir out;
    t.ui.AnswerFile(out.filePath("woche.zip"));
    Button(window, "Sicherung erstellen")->click();
    EXPECT_TRUE(QFile::exists(out.filePath("woche.zip")));
    EXPECT_TRUE(t.ui.Showed("Backup erfolgreich erstellt!\nQuorvin startet jetzt neu!"));
    EXPECT_EQ(registry.restarts, 1);
    // The due date moves seven days past today.
    EXPECT_EQ(t.file.settings().ReadSetting("User", "Backup"),
              QDate::currentDate().addDays(7).toString("yyyy.MM.dd"));
}

struct CommandRun {
    int code;
    QString out, err;
};

// Runs "backup" plus args with stdout and stderr kept apart. A run over 60 seconds is killed and
// reported with code -1 and "hängt" on stderr.
CommandRun RunBackupCommand(const QString& home, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVIN_HOME", home);
    // No display at all: a timer job has none.
    env.remove("DISPLAY");
    // Wayland and a forced platform plugin are removed too, so the run has no display by any
    // route.
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(QUORVIN_BINARY, QStringList{"backup"} + args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, "hängt"};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(BackupCommandLine, WritesOneArchivePerRunAndExplainsFailures) {
    test::CompanyFile file;
    const QString home = file.home().folder().Root();
    QTemporaryDir out;
    const CommandRun first = RunBackupCommand(home, {out.filePath("nacht.zip")});
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith("Sicherung erstellt: " + out.filePath("nacht.zip")))
        << first.out.toStdString();
    EXPECT_TRUE(QFile::exists(out.filePath("nacht.zip")));
    // A second run to the same name succeeds with the "#NEU#" variant instead of overwriting.
    const CommandRun second = RunBackupCommand(home, {out.filePath("nacht.zip")});
    EXPECT_EQ(second.code, 0);
    EXPECT_TRUE(QFile::exists(out.filePath("nacht#NEU#.zip")));

    struct Case {
        QString home;
        QStringList args;
        const char* message;
    };
    QTemporaryDir empty;
    // Failures: a missing target folder, no target given, and a home without a company file.
    for (const Case& c : {Case{home, {out.filePath("fehlt/x.zip")}, "besteht nicht"},
                          Case{home, {}, "Aufruf: quorvin backup ZIEL.zip"},
                          Case{empty.path(), {out.filePath("leer.zip")}, "keine Firmendatei"}}) {
        const CommandRun r = RunBackupCommand(c.home, c.args);
        EXPECT_NE(r.code, 0) << c.message;
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Each failure is explained in exactly one line on stderr.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    // Only the two archives of the successful runs exist.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"nacht#NEU#.zip", "nacht.zip"}));
}

}  // namespace
}  // namespace quorvin::backup

namespace quorvin::backup {
namespace {

TEST(BackupPassword, StoredProtectedAndOnlyWhenTypedTwiceAlike) {
    struct Case {
        std::vector<std::optional<QString>> typed;
        QString expected;
    };
    // The password changes only when typed twice alike; differing, empty or cancelled input keeps
    // the built-in one.
    for (const Case& c :
         {Case{{"Sommer 2024!", "Sommer 2024!"}, "Sommer 2024!"}, Case{{"eins", "zwei"}, "TROVEN"},
          Case{{""}, "TROVEN"}, Case{{std::nullopt}, "TROVEN"}}) {
        test::TestContext t;
        Tbackupform window(t.ctx);
        window.show();
        // The answers are queued before the click, since the dialogs open inside it.
        for (const auto& answer : c.typed) {
            if (answer)
                t.ui.Answer(*answer);
            else
                t.ui.AnswerCancel();
        }
        Button(window, "Sicherungskennwort ändern")->click();
        EXPECT_EQ(BackupPassword(t.file.settings()), c.expected);
        // A changed password must not appear in plain text in the settings file.
        if (c.expected != "TROVEN")
            EXPECT_FALSE(test::FileBytes(t.file.settings().Path()).contains("Sommer"));
        t.ui.ExpectAllAnswersUsed();
    }
}

}  // namespace
}  // namespace quorvin::backup

namespace quorvin::backup {
namespace {

// "Sicherung einlesen" hands the archive to a process of its own, which waits until the program
// that started it has given up the folder, then restores.
TEST(RestoreProcess, WaitsForTheRunningProgramThenRestores) {
    test::CompanyFile file;
    const ProgramFolder& folder = file.home().folder();
    test::WriteFile(folder.File("Vorlagen/eigen.lst"), "gesichert");
    QTemporaryDir out;
    ASSERT_TRUE(WriteBackupArchive(folder.Root(), out.filePath("s.zip"), "TROVEN", "c").ok);
    test::WriteFile(folder.File("Vorlagen/eigen.lst"), "später geändert");

    // A shared lock on the instance lock file stands for the program that started the restore.
    auto running =
        store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                              store::FileLock::Mode::Shared, std::chrono::milliseconds(0));
    ASSERT_TRUE(running);
    QProcess restore;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVIN_HOME", folder.Root());
    // The offscreen platform lets the final message box be created without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    restore.setProcessEnvironment(env);
    restore.start(QUORVIN_BINARY, {"restore", out.filePath("s.zip")});
    ASSERT_TRUE(restore.waitForStarted());
    // For 1.5 seconds the restore must wait and leave the file unchanged.
    QThread::msleep(1500);
    EXPECT_EQ(test::FileBytes(folder.File("Vorlagen/eigen.lst")), "später geändert");
    // Releasing the lock lets the waiting process go ahead.
    running.reset();
    // It then tells the result in a message box, which nobody closes here.
    bool restored = false;
    // Polls every 100 ms, for up to 10 seconds, until the archived content is back.
    for (int i = 0; i < 100 && !restored; ++i) {
        QThread::msleep(100);
        restored = test::FileBytes(folder.File("Vorlagen/eigen.lst")) == "gesichert";
    }
    // The process is killed because its message box is never closed.
    restore.kill();
    restore.waitForFinished();
    EXPECT_TRUE(restored);
}

}  // namespace
}  // namespace quorvin::backup
