/*
 * Checks ResetProgram, which empties every table in kResetTables after a yes and a numeric reply,
 * keeps master data and places the next invoice number. FillCompany puts a row into each table the
 * reset touches. Counts records the row counts of those tables and of the master tables, so states
 * before and after can be compared. A no, a cancel or a non-numeric reply deletes nothing, and a
 * failure partway through leaves every table as it was.
 */
#include "admin/program_reset.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <map>

#include "fake_ui.h"
#include "invoicing/numbering.h"
#include "test_folder.h"

namespace quorvin::admin {
namespace {

using test::CompanyFile;
using test::FakeUi;

// One row in every table the reset empties, and master data it must keep.
void FillCompany(CompanyFile& f) {
    // The customer's account balance of 12.5 must survive the reset.
    const qint64 customer = f.AddCustomer({{"k1", "Kunde"}, {"konto", 12.5}});
    f.AddArticle({{"artikelname", "Schraube"}});
    f.Insert("rechnungen", {{"rn", 17}, {"kunde", customer}, {"r1", "2024-02-01"}, {"r5", 100}});
    f.Insert("rechnungen", {{"rn", 18}});
    f.Insert("FREIE_RN", {{"RN", 18}});
    f.Insert("rechnungen_artikel", {{"RGID", 1}, {"RGNR", 17}});
    f.Insert("rechnungen_betraege", {{"RGID", 1}});
    f.Insert("steuer", {{"rg_id", 1}});
    f.Insert("Statistik_Artikel", {{"RG_NR", "17"}});
    f.Insert("Statistik_Kunden", {{"RG_NR", "17"}, {"kunde", customer}});
    f.Insert("angebot", {{"ANGKEY", 1}});
    f.Insert("angebot_artikel", {{"ANGKEY", 1}});
    f.Insert("gutschriften", {{"gutschr_nr", 1}});
    f.Insert("gutschriften_artikel", {{"RGID", 1}});
    f.Insert("gutschriften_betraege", {{"RGID", 1}});
    f.Insert("inkasso", {{"r1", "x"}});
    f.Insert("kunden_konto", {{"kdid", customer}});
    f.Insert("kunden_konto_history", {{"kdid", customer}});
    f.Insert("wieder", {{"kd_id", customer}});
}

std::map<QString, int> Counts(CompanyFile& f) {
    std::map<QString, int> counts;
    for (const char* table : kResetTables) counts[table] = f.Count(table);
    for (const char* table : {"kunden", "artikel", "warengruppen", "zahl_bedingungen", "adresse"})
        counts[table] = f.Count(table);
    return counts;
}

TEST(ProgramReset, EmptiesBookingsKeepsMasterDataAndPlacesTheNextNumber) {
    struct Case {
        const char* reply;
        qint64 next;
    };
    // A reply that starts with the year passed in and a separator keeps only the digits after it,
    // so 0815 gives 815. A plain number is used whole, and an empty reply starts at 1.
    for (const Case& c :
         {Case{"2024-1000", 1000}, Case{"120245", 120245}, Case{"", 1}, Case{"2024/0815", 815}}) {
        CompanyFile f;
        FillCompany(f);
        FakeUi ui;
        // Answers are queued in order: yes to the confirmation, then the number reply.
        ui.AnswerYes();
        ui.Answer(QString::fromUtf8(c.reply));
        EXPECT_EQ(ResetProgram(f.db(), ui, 2024), ResetOutcome::Done) << c.reply;
        for (const char* table : kResetTables) {
            // After the reset, rechnungen and FREIE_RN each hold one row and every other reset
            // table is empty.
            const int expected = QLatin1String(table) == QLatin1String("rechnungen") ||
                                         QLatin1String(table) == QLatin1String("FREIE_RN")
                                     ? 1
                                     : 0;
            EXPECT_EQ(f.Count(table), expected) << table << " after " << c.reply;
        }
        EXPECT_EQ(f.Count("kunden"), 1);
        EXPECT_EQ(f.Count("artikel"), 1);
        EXPECT_DOUBLE_EQ(f.Value("SELECT konto FROM kunden").toDouble(), 12.5);
        EXPECT_TRUE(ui.Showed("Das zurücksetzen der Datenbank war erfolgreich!"));
        // Two reservations in a row give the placed number and then the one after it.
        EXPECT_EQ(invoicing::ReserveInvoiceNumber(f.db()).number, c.next) << c.reply;
        EXPECT_EQ(invoicing::ReserveInvoiceNumber(f.db()).number, c.next + 1) << c.reply;
        ui.ExpectAllAnswersUsed();
    }
}

TEST(ProgramReset, NoOrCancelOrANonNumericReplyDeletesNothing) {
    CompanyFile f;
    FillCompany(f);
    const auto before = Counts(f);
    {
        FakeUi ui;
        // Each refusal gets its own fake UI with its own queued answers; the counts are compared
        // once at the end.
        ui.AnswerNo();
        EXPECT_EQ(ResetProgram(f.db(), ui, 2024), ResetOutcome::Cancelled);
    }
    {
        FakeUi ui;
        ui.AnswerYes();
        ui.AnswerCancel();
        EXPECT_EQ(ResetProgram(f.db(), ui, 2024), ResetOutcome::Cancelled);
    }
    {
        FakeUi ui;
        ui.AnswerYes();
        ui.Answer("RE-1000");
        // A letter prefix makes the reply non-numeric.
        EXPECT_EQ(ResetProgram(f.db(), ui, 2024), ResetOutcome::NotNumeric);
        EXPECT_TRUE(ui.Showed("Die Rechnungsnummer war nicht numerisch!"));
    }
    EXPECT_EQ(Counts(f), before);
}

TEST(ProgramReset, AFailureHalfwayLeavesEveryTableAsItWas) {
    CompanyFile f;
    FillCompany(f);
    // The tenth of the sixteen tables refuses to be emptied; the nine before it already were.
    test::RefuseWrites(f.db(), "refuse_reset", "DELETE", "rechnungen", "Testfehler beim Leeren");
    // Counted after the refusal is installed, so the comparison covers only the filled data.
    const auto before = Counts(f);
    FakeUi ui;
    ui.AnswerYes();
    ui.Answer("1000");
    // The error leaves ResetProgram as a DbError; reaching the next line means the reset did not
    // fail.
    try {
        ResetProgram(f.db(), ui, 2024);
        ADD_FAILURE() << "the reset went through";
    } catch (const store::DbError& e) {
        EXPECT_TRUE(e.Message().contains("Testfehler")) << e.Message().toStdString();
    }
    // The failed reset restores the tables it had already emptied, leaves no transaction open and
    // shows no success message.
    EXPECT_FALSE(f.db().InTransaction());
    EXPECT_EQ(Counts(f), before);
    EXPECT_FALSE(ui.Showed("erfolgreich"));
}

}  // namespace
}  // namespace quorvin::admin
