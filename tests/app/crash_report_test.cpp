/*
 * Checks the crash handler by letting a death-test child die, either from a raised signal or from
 * an exception escaping a noexcept function. The test then reads the report that child left in a
 * temporary folder. Each report must carry the sender set beforehand, together with the signal
 * name or the exception text, and the user must be told where the report lies.
 */
#include "app/crash_report.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <stdexcept>

using namespace quorvin;

namespace {

// Returns an empty string when no report was written, so the contains-checks that follow fail and
// print nothing.
QString Report(const QTemporaryDir& dir) {
    QFile f(dir.filePath(QStringLiteral("quorvin_fehlerbericht.txt")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

void Book(bool fail) {
    if (fail) throw std::runtime_error("Testfehler beim Buchen");
}

// Nothing above catches: the exception reaches std::terminate.
void ThrowThroughNoexcept() noexcept { Book(true); }

}  // namespace

TEST(CrashReport, FatalSignalWritesTheReportWithTheCompanySender) {
    // Each signal gets its own temporary folder, so a report left by the first run cannot satisfy
    // the second.
    for (int sig : {SIGSEGV, SIGABRT}) {
        QTemporaryDir dir;
        // The child must end by the very signal it raised, and its stderr must name the report
        // file.
        EXPECT_EXIT(
            {
                app::InstallCrashHandler(dir.path());
                app::SetCrashSender(QStringLiteral("chef@example.org"));
                std::raise(sig);
            },
            testing::KilledBySignal(sig), "Der Fehlerbericht liegt in .*quorvin_fehlerbericht.txt");
        const QString report = Report(dir);
        EXPECT_TRUE(report.contains(QStringLiteral("Absender: chef@example.org")))
            << report.toStdString();
        EXPECT_TRUE(report.contains(sig == SIGSEGV ? QStringLiteral("SIGSEGV")
                                                   : QStringLiteral("SIGABRT")));
        EXPECT_TRUE(report.contains(QStringLiteral("Aufrufstapel")));
    }
}

// The exception escapes a noexcept function, so std::terminate runs and the child ends with
// SIGABRT. The notifier prints the path to stderr so that the death-test regex can see it.
TEST(CrashReport, UncaughtExceptionWritesTheReportAndTellsWhereItIs) {
    QTemporaryDir dir;
    EXPECT_EXIT(
        {
            app::InstallCrashHandler(dir.path());
            app::SetCrashSender(QStringLiteral("buero@example.org"));
            app::SetCrashNotifier([](const QString& path) {
                std::fprintf(stderr, "Hinweis an den Benutzer: %s\n", qPrintable(path));
            });
            ThrowThroughNoexcept();
        },
        testing::KilledBySignal(SIGABRT), "Hinweis an den Benutzer: .*quorvin_fehlerbericht.txt");
    const QString report = Report(dir);
    EXPECT_TRUE(report.contains(QStringLiteral("Absender: buero@example.org")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Unbehandelte Ausnahme: Testfehler beim Buchen")));
}
