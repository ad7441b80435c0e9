/*
 * Tests StartRemoteSupport and RemoteSupportCommand against the Fernwartung/Programm setting of a
 * temporary program folder, with shell commands standing in for the support program. They check
 * that a start blocks until the program ends while the event loop keeps running, and that a
 * concurrent second start is refused. They also check the messages for a missing program and for
 * one that cannot start, and how the setting is split into a command line.
 */
#include "update/remote_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "fake_ui.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::update;

// The stand-in support program runs two seconds and leaves a mark when it ends: the start waits
// for it, the program answers meanwhile, and a second start is refused while it runs.
TEST(RemoteSupport, WaitsForTheProgramWhileStayingResponsiveAndRefusesASecondStart) {
    test::TestProgramFolder home;
    QTemporaryDir temp;
    const QString mark = temp.filePath(QStringLiteral("ended"));
    // The shell sleeps 2 s and then creates the mark, so the mark exists only if the start waited
    // for the program to end.
    home.settings().WriteSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm"),
                                 QStringLiteral("/bin/sh -c \"sleep 2; touch '%1'\"").arg(mark));
    test::FakeUi ui;
    QList<bool> states;
    int ticks = 0;
    // The 100 ms ticker counts event-loop turns while the first start blocks. At least 5 ticks
    // over about 2 s shows that events kept being processed.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    std::optional<RemoteSupportResult> second;
    // At 500 ms the first start is still running, so this nested start must come back
    // AlreadyRunning without adding to states.
    QTimer::singleShot(500, [&] {
        second = StartRemoteSupport(home.settings(), ui, [&](bool r) { states << r; });
    });

    const RemoteSupportResult first =
        StartRemoteSupport(home.settings(), ui, [&](bool r) { states << r; });

    EXPECT_EQ(first, RemoteSupportResult::Finished);
    EXPECT_TRUE(QFile::exists(mark));  // returned only after the program had ended
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(second, RemoteSupportResult::AlreadyRunning);
    // Only the first start reports states: true when it begins and false when it ends.
    EXPECT_EQ(states, QList<bool>({true, false}));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("läuft bereits")));
    // Afterwards it can be started again.
    home.settings().WriteSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm"),
                                 QStringLiteral("true"));
    // "true" exits at once, which shows the running state was cleared after the first program
    // ended.
    EXPECT_EQ(StartRemoteSupport(home.settings(), ui), RemoteSupportResult::Finished);
}

TEST(RemoteSupport, SaysWhatToInstallWhenNoProgramIsThere) {
    test::TestProgramFolder home;
    // One setting names no program on the search path; the other is an absolute path that does not
    // exist. Both must give NotInstalled with an install hint.
    for (const char* setting : {"quorvin-kein-solches-programm --an", "/nirgends/krfb"}) {
        home.settings().WriteSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm"),
                                     QString::fromUtf8(setting));
        test::FakeUi ui;
        EXPECT_EQ(StartRemoteSupport(home.settings(), ui), RemoteSupportResult::NotInstalled)
            << setting;
        ASSERT_EQ(ui.messages.size(), 1) << setting;
        EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("sudo apt install krfb")));
    }
}

TEST(RemoteSupport, AProgramThatCannotStartIsReported) {
    test::TestProgramFolder home;
    QTemporaryDir temp;
    // The file has the execute bit but holds plain text with no interpreter line, so it exists yet
    // cannot be started. Nothing ran, so states stays empty.
    const QString broken = temp.filePath(QStringLiteral("kaputt"));
    test::WriteFile(broken, "kein Programm\n");
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    home.settings().WriteSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm"), broken);
    test::FakeUi ui;
    QList<bool> states;
    EXPECT_EQ(StartRemoteSupport(home.settings(), ui, [&](bool r) { states << r; }),
              RemoteSupportResult::StartFailed);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(
        QStringLiteral("Das Fernwartungsprogramm konnte nicht gestartet werden:\n")));
    EXPECT_TRUE(states.isEmpty());
}

TEST(RemoteSupport, EmptySettingMeansTheDesktopSharingOfTheDistribution) {
    test::TestProgramFolder home;
    // An empty setting gives a one-word default. A set one is split as a shell would split it:
    // quotes are removed and spaces separate the words.
    EXPECT_EQ(RemoteSupportCommand(home.settings()), QStringList{QStringLiteral("krfb")});
    home.settings().WriteSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm"),
                                 QStringLiteral("x11vnc -once \"-passwdfile\" /a b"));
    EXPECT_EQ(
        RemoteSupportCommand(home.settings()),
        QStringList({QStringLiteral("x11vnc"), QStringLiteral("-once"),
                     QStringLiteral("-passwdfile"), QStringLiteral("/a"), QStringLiteral("b")}));
}
