// `quorvin move-company`, the real program moving a company to the server and back.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "fake_ui.h"
#include "app/company_move_command.h"
#include "store/company_move_request.h"
#include "store/instance_lock.h"
#include "store/location.h"
#include "test_folder.h"

namespace quorvin {
namespace {

// Decodes as UTF-8 so that the umlauts in the expected German messages compare equal.
QString S(const char* text) { return QString::fromUtf8(text); }

// Holds one run of the command: its exit code and both output streams, decoded in the local 8-bit
// encoding.
struct Outcome {
    int code;
    QString out, err;
};

// Runs the built program as a separate process with "move-company" followed by args. QUORVIN_HOME
// points it at the test's program folder, so it reads the same settings and company file as the
// test. A run past 120 s fails the expectation, but the outcome read so far is still returned.
Outcome MoveCompany(const test::CompanyFile& file, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(S("QUORVIN_HOME"), file.home().folder().Root());
    p.setProcessEnvironment(env);
    p.start(S(QUORVIN_BINARY), QStringList{S("move-company")} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(MoveCompanyCommand, MovesToTheServerAndBackAndRefusesWhileAProgramRuns) {
    QUORVIN_SQLITE_ONLY();  // starts from a company file
    if (test::TestServerAddress().isEmpty()) GTEST_SKIP() << "no test server";
    test::CompanyFile file;
    file.AddCustomer({{"k4", S("Erika Musterfrau")}});
    // The customer must be on disk before another process opens the file.
    file.Close();
    const store::Location server = store::Location::FromAddress(test::NewServerDatabase());
    // Slot 1 gets both locations, the file last. The later "server" move takes the server address
    // from these settings, as the query on `server` below confirms.
    store::WriteCompanyLocation(file.settings(), S("1"), server);
    store::WriteCompanyLocation(file.settings(), S("1"), store::Location::File(file.path()));

    // Both argument mistakes end with exit code 2, and the file is still there for the moves that
    // follow.
    EXPECT_EQ(MoveCompany(file, {S("anderswo")}).code, 2);
    EXPECT_EQ(MoveCompany(file, {S("server"), S("9")}).code, 2);
    {
        // A running program holds the folder: nothing moves.
        const auto running =
            store::FileLock::Take(store::InstanceLockFile(file.home().folder().DataFolder()),
                                  store::FileLock::Mode::Shared, std::chrono::milliseconds(0));
        // A shared instance lock stands in for a running program. The command then exits with 3,
        // explains why, and leaves the file in place.
        const Outcome busy = MoveCompany(file, {S("server")});
        EXPECT_EQ(busy.code, 3);
        EXPECT_TRUE(busy.err.contains(S("Quorvin läuft noch"))) << busy.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file.path()));
    }
    // The lock was released at the end of the block above, so this move goes ahead.
    const Outcome there = MoveCompany(file, {S("server")});
    ASSERT_EQ(there.code, 0) << there.err.toStdString();
    EXPECT_TRUE(there.out.contains(S("auf den Server verschoben"))) << there.out.toStdString();
    // After the move the company lives only on the server, and its file is gone.
    EXPECT_FALSE(QFileInfo::exists(file.path()));
    EXPECT_EQ(store::Database::Open(server)
                  ->Scalar(S("SELECT k4 FROM kunden WHERE k4 LIKE 'Erika%'"))
                  .toString(),
              S("Erika Musterfrau"));
    // Moving again to where it is: refused, and said why.
    const Outcome again = MoveCompany(file, {S("server"), S("1")});
    // The company is already on the server, so the command exits with 1 and explains why.
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(S("bereits auf dem Server"))) << again.err.toStdString();

    // Moving back recreates the file, and the customer reads the same there.
    const Outcome back = MoveCompany(file, {S("file")});
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
    EXPECT_EQ(store::Database::Open(file.path())
                  ->Scalar(S("SELECT k4 FROM kunden WHERE k4 LIKE 'Erika%'"))
                  .toString(),
              S("Erika Musterfrau"));
}

// The settings dialog's request runs at the next start, once; its outcome is told.
TEST(MoveCompanyCommand, ARequestedMoveRunsOnceAtTheStartAndTellsTheOutcome) {
    QUORVIN_SQLITE_ONLY();
    if (test::TestServerAddress().isEmpty()) GTEST_SKIP() << "no test server";
    test::CompanyFile file;
    file.Close();
    store::Location unreachable = store::Location::FromAddress(test::TestServerAddress());
    unreachable.server.database = S("gibt_es_nicht");
    store::WriteCompanyLocation(file.settings(), S("1"), unreachable);
    store::WriteCompanyLocation(file.settings(), S("1"), store::Location::File(file.path()));
    store::RequestCompanyMove(file.settings(), S("1"), store::MoveDirection::ToServer);

    test::FakeUi ui;
    app::RunRequestedCompanyMove(file.home().folder(), file.settings(), ui, nullptr);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages.first().contains(S("nicht verschoben"))) << ui.messages.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file.path()));
    EXPECT_FALSE(store::RequestedCompanyMove(file.settings(), S("1")).has_value());
    app::RunRequestedCompanyMove(file.home().folder(), file.settings(), ui, nullptr);
    EXPECT_EQ(ui.messages.size(), 1);  // used up

    const store::Location server = store::Location::FromAddress(test::NewServerDatabase());
    store::WriteCompanyLocation(file.settings(), S("1"), server);
    store::WriteCompanyLocation(file.settings(), S("1"), store::Location::File(file.path()));
    store::RequestCompanyMove(file.settings(), S("1"), store::MoveDirection::ToServer);
    app::RunRequestedCompanyMove(file.home().folder(), file.settings(), ui, nullptr);
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(ui.messages.last().contains(S("auf den Server verschoben")))
        << ui.messages.last().toStdString();
    EXPECT_EQ(store::ActiveCompanyLocation(file.home().folder(), file.settings()).engine,
              store::Engine::Postgres);
}

}  // namespace
}  // namespace quorvin
