/*
 * Checks the maintenance tools: the support code kept as a hash in the settings, the splitting of
 * a script into whole statements, and the running of a script with bounded results. Each statement
 * runs in its own transaction, the first error stops the script, and statements that control
 * transactions are refused. The system information text is checked for its layout and its handling
 * of a missing version.
 */
#include "admin/maintenance_console.h"

#include <gtest/gtest.h>

#include "admin/system_info.h"
#include "test_folder.h"

namespace quorvin::admin {
namespace {

using test::CompanyFile;

TEST(SupportCode, IsKeptOnlyAsAHashAndChecked) {
    test::TestProgramFolder home;
    const Settings& s = home.settings();
    EXPECT_FALSE(HasSupportCode(s));
    EXPECT_FALSE(SupportCodeMatches(s, ""));
    SetSupportCode(s, "Wartung2026!");
    EXPECT_TRUE(HasSupportCode(s));
    // The code itself never appears in the bytes of the settings file.
    EXPECT_FALSE(test::FileBytes(s.Path()).contains("Wartung2026!"));
    EXPECT_TRUE(SupportCodeMatches(s, "Wartung2026!"));
    // Matching is case sensitive.
    EXPECT_FALSE(SupportCodeMatches(s, "wartung2026!"));
    EXPECT_FALSE(SupportCodeMatches(s, ""));
    // A code written into the file by hand is no hash and opens nothing.
    s.WriteSetting("Setting", "Wartungscode", "offen");
    EXPECT_FALSE(SupportCodeMatches(s, "offen"));
    // A four-character code gets a problem text and a ten-character one passes.
    EXPECT_FALSE(SupportCodeProblem("kurz").isEmpty());
    EXPECT_TRUE(SupportCodeProblem("lang genug").isEmpty());
}

TEST(MaintenanceConsole, SplitsScriptsIntoWholeStatements) {
    // Semicolons inside quotes do not split, each statement keeps its semicolon, and a remainder
    // holding only a comment is dropped.
    EXPECT_EQ(SplitStatements("SELECT 1; SELECT 'a;b';\n-- nur ein Kommentar\n  "),
              QStringList({"SELECT 1;", "SELECT 'a;b';"}));
    EXPECT_EQ(SplitStatements("UPDATE kunden SET k1 = 'x'"),
              QStringList({"UPDATE kunden SET k1 = 'x'"}));
    const QString trigger =
        "CREATE TRIGGER t AFTER INSERT ON kunden BEGIN UPDATE kunden SET k2 = 'y'; END;";
    // The semicolon inside BEGIN ... END does not end the trigger statement.
    EXPECT_EQ(SplitStatements(trigger + " SELECT 2;"), QStringList({trigger, "SELECT 2;"}));
    // Empty statements and comments alone give an empty list.
    EXPECT_TRUE(SplitStatements(" ;; /* leer */ ").isEmpty());
}

TEST(MaintenanceConsole, EachStatementIsItsOwnTransactionAndTheFirstErrorStops) {
    CompanyFile f;
    f.AddCustomer({{"k1", "Alt"}});
    const auto results = RunMaintenanceScript(
        f.db(),
        "UPDATE kunden SET k1 = 'Neu'; SELECT id, k1, NULL AS leer FROM kunden;"
        "UPDATE kunden SET k1 = 'Fehler'; INSERT INTO gibtsnicht VALUES (1); "
        "UPDATE kunden SET k1 = 'Nie';");
    // Four results for five statements: the statement after the failing insert never runs, so it
    // gets no result.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].changed, 1);
    ASSERT_TRUE(results[1].returnsRows);
    EXPECT_EQ(results[1].columns, QStringList({"id", "k1", "leer"}));
    ASSERT_EQ(results[1].rows.size(), 1u);
    EXPECT_EQ(results[1].rows[0][1].toString(), "Neu");
    EXPECT_TRUE(results[1].rows[0][2].isNull());
    // The third update succeeded and stays, which is why k1 reads Fehler afterwards.
    EXPECT_TRUE(results[2].ok);
    EXPECT_FALSE(results[3].ok);
    EXPECT_TRUE(results[3].error.contains("gibtsnicht")) << results[3].error.toStdString();
    // Statements before the error stay done; the one after it never ran.
    EXPECT_EQ(f.Value("SELECT k1 FROM kunden").toString(), "Fehler");
    // No transaction is left open after the error.
    EXPECT_FALSE(f.db().InTransaction());
}

TEST(MaintenanceConsole, RefusesTransactionControlAndKeepsLongResultsBounded) {
    CompanyFile f;
    // Case, leading spaces and a trailing semicolon do not hide transaction control.
    for (const char* s : {"BEGIN", "commit;", "  ROLLBACK", "savepoint x", "END TRANSACTION"}) {
        const StatementResult r = RunMaintenanceStatement(f.db(), s);
        EXPECT_FALSE(r.ok) << s;
        EXPECT_TRUE(r.error.contains("eigenen Transaktion")) << s;
    }
    // Generates five rows more than the limit; only kMaxConsoleRows rows are kept and truncated is
    // set.
    const StatementResult many = RunMaintenanceStatement(
        f.db(),
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "%1) SELECT i FROM n")
            .arg(kMaxConsoleRows + 5));
    ASSERT_TRUE(many.ok) << many.error.toStdString();
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(int(many.rows.size()), kMaxConsoleRows);
    // A statement that fails inside the engine while running changes nothing.
    f.AddCustomer({{"k1", "A"}});
    f.AddCustomer({{"k1", "B"}});
    f.db().Execute("CREATE UNIQUE INDEX ux_k1 ON kunden (k1)");
    // Setting both rows to A breaks the unique index at the second row; the whole statement is
    // undone, so B stays.
    const StatementResult clash = RunMaintenanceStatement(f.db(), "UPDATE kunden SET k1 = 'A'");
    EXPECT_FALSE(clash.ok);
    EXPECT_EQ(f.Count("kunden", "k1 = 'B'"), 1);
}

TEST(SystemInformation, NamesSystemProgramVersionAndFolder) {
    const ProgramFolder folder("/opt/quorvin");
    const QString info = SystemInformation(folder, "Quorvin Rechnungsprogramm", "1.2.3");
    const QStringList lines = info.split('\n');
    // The third line is a rule of 37 dashes, the version gets a fourth part .0, and the folder
    // comes last after an empty line.
    EXPECT_EQ(lines.value(2), QString(37, '-'));
    EXPECT_TRUE(lines.contains("Quorvin Rechnungsprogramm - Version 1.2.3.0"));
    EXPECT_EQ(lines.last(), "/opt/quorvin");
    EXPECT_EQ(lines.value(lines.size() - 2), "");
    // An empty or non-numeric version gives the no-version text.
    for (const char* version : {"", "1.x"})
        EXPECT_TRUE(
            SystemInformation(folder, "Q", version).contains("Keine Versionsangabe vorhanden!"));
}

}  // namespace
}  // namespace quorvin::admin
