/*
 * Tests the restart code by running a probe program and the real program as child processes, with
 * QUORVIN_HOME pointing at a test folder. The first test reads the probe's log to check that the
 * new instance starts only after the old one has ended its shutdown. The second checks that a
 * failed start leaves no lock file under restart. The third holds an owner mark, passes its id in
 * QUORVIN_RESTART_AFTER and probes the instance lock to see when the real program takes over.
 */
#include "app/restart.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "store/instance_lock.h"
#include "test_folder.h"

namespace quorvin::app {
namespace {

QStringList LogLines(const QString& path) {
    // Empty parts are skipped, so the newline after each log entry adds no element.
    return QString::fromUtf8(test::FileBytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(RestartProgram, NewInstanceStartsOnlyAfterTheOldOneEndedItsShutdown) {
    test::TestProgramFolder home;
    const QString log = home.Path(QStringLiteral("probe.log"));
    QProcess old;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROBE_LOG"), log);
    env.insert(QStringLiteral("QUORVIN_HOME"), home.folder().Root());
    old.setProcessEnvironment(env);
    old.setProcessChannelMode(QProcess::ForwardedChannels);
    old.start(QStringLiteral(RESTART_PROBE), {});
    // The old instance's whole run, including its 1.5 s shutdown, must end within 30 s with code
    // 0.
    ASSERT_TRUE(old.waitForFinished(30000));
    EXPECT_EQ(old.exitCode(), 0);

    // The new instance runs on its own (detached) once the old one is gone.
    QElapsedTimer waited;
    waited.start();
    while (LogLines(log).size() < 3 && waited.elapsed() < 30000) QThread::msleep(50);
    EXPECT_EQ(LogLines(log), QStringList({QStringLiteral("old instance restarted"),
                                          QStringLiteral("old instance ended its shutdown"),
                                          QStringLiteral("new instance starts")}));
}

TEST(RestartProgram, AProgramThatCannotBeStartedLeavesNoMarkBehind) {
    test::TestProgramFolder home;
    // A program path inside a missing folder cannot be started, so StartAfterThisProcess must
    // return false and leave no .lock file under restart.
    EXPECT_FALSE(StartAfterThisProcess(home.Path(QStringLiteral("fehlt/quorvin")), home.folder()));
    EXPECT_TRUE(QDir(home.folder().DataFolder() + QStringLiteral("/restart"))
                    .entryList({QStringLiteral("*.lock")}, QDir::Files)
                    .isEmpty());
}

// The real program started as a restart: it keeps its hands off the program folder while the
// program that restarted it is still there, and starts normally once that has ended.
TEST(RestartProgram, TheRealProgramWaitsForTheOneThatRestartedIt) {
    test::CompanyFile file;
    file.db().Execute(
        QStringLiteral("UPDATE adresse SET a1='Neustart GmbH', a5='10115 Berlin' "
                       "WHERE id=1"));
    file.Close();
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Backup"),
                                 QStringLiteral("2099.12.31"));
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Update"),
                                 QStringLiteral("2099.12.31"));
    const QString data = file.home().folder().DataFolder();
    // An owner mark that stands for the restarting program; its id goes into
    // QUORVIN_RESTART_AFTER, so the started program must wait while the mark exists.
    auto previous = std::make_unique<store::OwnerMark>(data + QStringLiteral("/restart"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVIN_HOME"), file.home().folder().Root());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVIN_RESTART_AFTER"), previous->Id());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUORVIN_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString lockFile = store::InstanceLockFile(data);
    // True when a zero-wait exclusive take of the instance lock returns nullptr, which the test
    // reads as the program holding the lock.
    auto heldByProgram = [&] {
        return store::FileLock::Take(lockFile, store::FileLock::Mode::Exclusive,
                                     std::chrono::milliseconds(0)) == nullptr;
    };
    EXPECT_FALSE(program.waitForFinished(3000));
    // After 3 s the program must hold no instance lock and must not have opened the company file
    // into a -wal state.
    EXPECT_FALSE(heldByProgram()) << "started while the previous program was still there";
    EXPECT_FALSE(QFile::exists(file.path() + QStringLiteral("-wal")));

    // Dropping the mark stands for the previous program ending; the lock is then polled every 100
    // ms, for at most 60 s, while the program runs.
    previous.reset();  // the previous program has ended
    QElapsedTimer waited;
    waited.start();
    bool started = false;
    while (!started && waited.elapsed() < 60000 && program.state() == QProcess::Running) {
        started = heldByProgram();
        if (!started) QThread::msleep(100);
    }
    EXPECT_TRUE(started);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace quorvin::app
