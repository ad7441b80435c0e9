/*
 * Tests the two upgrade ladders. RunDatabaseLadder raises a company database step by step,
 * recording each step in the updates table. An optional last argument is the stand to stop at, so
 * a test can build an older file, fill it and then finish the climb. RunTemplateLadder rewrites
 * the report templates in a folder from the level stored under User/Vorlagen, and then records
 * level 8. Notices and progress are observed through FakeUi and CountingProgress.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "fake_ui.h"
#include "store/schema.h"
#include "store/upgrade.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::store;

namespace {

// Records each ProgressShow maximum in order and counts advances and hides.
class CountingProgress : public ProgressReporter {
public:
    void ProgressShow(int maximum) override { maxima << maximum; }
    void ProgressAdvance() override { ++advanced; }
    void ProgressHide() override { ++hidden; }
    QList<int> maxima;
    int advanced = 0;
    int hidden = 0;
};

// The postcode file shipped with the program.
QString PlzFile() { return ShippedFolder() + QStringLiteral("/data/PLZ.dat"); }

}  // namespace

TEST(DatabaseLadder, FileAtStandTwoRunsEveryLaterStepAndEndsWithThePostcodesOnce) {
    QTemporaryDir dir;
    auto db = test::NewBaseCompany(dir);
    test::FakeUi quiet;
    // Stopping at stand 2 leaves a file without the kunden.PLZ column, so customers can be entered
    // in the old form.
    RunDatabaseLadder(*db, quiet, nullptr, PlzFile(), 2);
    ASSERT_EQ(CurrentStand(*db), 2);
    EXPECT_FALSE(db->ColumnExists(QStringLiteral("kunden"), QStringLiteral("PLZ")));
    // Three old addresses cover three cases: a five-digit postcode before the city, a city alone,
    // and a four-digit postcode.
    db->Execute(QStringLiteral("INSERT INTO kunden (k1, k6) VALUES ('1', '12345 Musterstadt')"));
    db->Execute(QStringLiteral("INSERT INTO kunden (k1, k6) VALUES ('2', 'Nur Ort')"));
    db->Execute(QStringLiteral("INSERT INTO kunden (k1, k6) VALUES ('3', '1234 Kurz')"));

    test::FakeUi ui;
    CountingProgress progress;
    // No stop value is given, so the ladder climbs to kCurrentStand.
    RunDatabaseLadder(*db, ui, &progress, PlzFile());

    EXPECT_EQ(CurrentStand(*db), kCurrentStand);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM updates")).toInt(), kCurrentStand);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM PLZ")).toInt(), 16477);
    // The postcodes are imported three times on the way up, and each import shows its own notice.
    EXPECT_EQ(ui.notices.count(QStringLiteral("Es wurden 16477 Postleitzahlen importiert!")), 3);
    // Worked through: three postcode loads of 16477 each, plus one pass over the 3 customers. The
    // advances are therefore 3 * 16477 + 3, with one hide per show.
    EXPECT_EQ(progress.maxima, (QList<int>{16477, 3, 16477, 16477}));
    EXPECT_EQ(progress.advanced, 3 * 16477 + 3);
    EXPECT_EQ(progress.hidden, 4);

    QSqlQuery q = db->Query(QStringLiteral("SELECT PLZ, k6, preisgruppe FROM kunden ORDER BY k1"));
    ASSERT_TRUE(q.next());
    // Only the five-digit entry is split, into PLZ 12345 and city Musterstadt, and that customer
    // also gets price group 1.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("12345"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Musterstadt"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("1"));
    ASSERT_TRUE(q.next());
    // A city without a postcode keeps its text and gets a null PLZ.
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Nur Ort"));
    ASSERT_TRUE(q.next());
    // A four-digit prefix is left untouched, so the notice below counts 1 of 3 customers adjusted.
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("1234 Kurz"));
    EXPECT_TRUE(ui.Showed(QStringLiteral(
        "Es wurden 1 von insgesamt 3 Kundenadressen angepasst! Bitte prüfen Sie die restlichen "
        "manuell!")));
}

TEST(DatabaseLadder, FileAtTheCurrentStandRunsNothing) {
    test::CompanyFile file;
    // Keeps only the first ten postcodes. A later reload of the postcode table would restore the
    // full count.
    file.db().Execute(QStringLiteral("DELETE FROM PLZ WHERE id NOT IN (SELECT id FROM PLZ ORDER BY id LIMIT 10)"));
    test::FakeUi ui;
    RunDatabaseLadder(file.db(), ui, nullptr, PlzFile());
    // Nothing is shown and the ten postcodes stay, so no step ran.
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_EQ(file.Count(QStringLiteral("PLZ")), 10);
    EXPECT_EQ(file.Count(QStringLiteral("updates")), kCurrentStand);
    EXPECT_EQ(file.Count(QStringLiteral("zahl_methoden")), 7);
}

TEST(DatabaseLadder, FileWithoutUpdatesTableGetsItAndEveryStep) {
    QTemporaryDir dir;
    auto db = test::NewBaseCompany(dir);
    EXPECT_FALSE(db->TableExists(QStringLiteral("updates")));
    test::FakeUi ui;
    RunDatabaseLadder(*db, ui, nullptr, PlzFile());
    // The updates table is created, and each step is recorded under a distinct stand.
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(DISTINCT stand) FROM updates")).toInt(),
              kCurrentStand);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM zahl_methoden WHERE ISTSTANDARD <> 0")).toInt(), 1);
}

// Invoices booked before the tax mode was kept have none; the reprint treats them as before.
TEST(DatabaseLadder, StepElevenAddsTheTaxModeOfInvoicesEmptyForOldOnes) {
    QTemporaryDir dir;
    auto db = test::NewBaseCompany(dir);
    test::FakeUi ui;
    // Stopping at stand 10 creates an invoice before the tax mode column exists.
    RunDatabaseLadder(*db, ui, nullptr, PlzFile(), 10);
    EXPECT_FALSE(db->ColumnExists(QStringLiteral("rechnungen"), QStringLiteral("steuermodus")));
    db->Execute(QStringLiteral("INSERT INTO rechnungen (rn, kunde, r5) VALUES (1, 1, 11.9)"));
    RunDatabaseLadder(*db, ui, nullptr, PlzFile());
    EXPECT_EQ(CurrentStand(*db), kCurrentStand);
    EXPECT_TRUE(db->ColumnExists(QStringLiteral("rechnungen"), QStringLiteral("steuermodus")));
    // The column added for the existing invoice stays null.
    EXPECT_TRUE(db->Scalar(QStringLiteral("SELECT steuermodus FROM rechnungen")).isNull());
}

// Customers of an older file get no e-invoice form and no Leitweg-ID until the user sets them.
TEST(DatabaseLadder, StepTwelveAddsTheEInvoiceColumnsOfCustomersEmpty) {
    QTemporaryDir dir;
    auto db = test::NewBaseCompany(dir);
    test::FakeUi ui;
    // Stopping at stand 11 creates a customer before the e-invoice columns exist.
    RunDatabaseLadder(*db, ui, nullptr, PlzFile(), 11);
    EXPECT_FALSE(db->ColumnExists(QStringLiteral("kunden"), QStringLiteral("leitweg_id")));
    db->Execute(QStringLiteral("INSERT INTO kunden (k1, k3) VALUES ('1', 'Stadt Musterstadt')"));
    RunDatabaseLadder(*db, ui, nullptr, PlzFile());
    EXPECT_EQ(CurrentStand(*db), 12);
    QSqlQuery q = db->Query(QStringLiteral("SELECT erechnung, leitweg_id, k3 FROM kunden"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).isNull());
    EXPECT_TRUE(q.value(1).isNull());
    // The new columns are null and the existing customer data is kept.
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Stadt Musterstadt"));
}

TEST(DatabaseLadder, MissingPostcodeFileIsToldAndKeepsThePostcodes) {
    test::CompanyFile file;
    // Removing the records from stand 9 onwards makes those steps run again on a file that already
    // holds all its postcodes.
    file.db().Execute(QStringLiteral("DELETE FROM updates WHERE stand >= 9"));
    test::FakeUi ui;
    // The postcode file path points to a file that does not exist.
    RunDatabaseLadder(file.db(), ui, nullptr, QStringLiteral("/nirgends/PLZ.dat"));
    EXPECT_EQ(CurrentStand(file.db()), kCurrentStand);
    // The missing file leaves the existing 16477 postcodes in place, the climb still reaches the
    // current stand, and the path appears in a notice.
    EXPECT_EQ(file.Count(QStringLiteral("PLZ")), 16477);
    EXPECT_TRUE(ui.Showed(QStringLiteral("/nirgends/PLZ.dat")));
}

namespace {

// A failed open makes ASSERT_TRUE return from this helper only, with the failure recorded, and
// nothing is written.
void WriteText(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Returns a null string when the file cannot be opened.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(TemplateLadder, LevelSixAppliesOnlySevenAndEight) {
    test::TestProgramFolder home;
    const QString dir = home.folder().TemplatesFolder();
    // CRLF line endings. The second condition is in lower case with R4 in capitals, so both
    // spellings are exercised.
    const QString body = QStringLiteral(
        "OriginalSize=True\r\nLCondition=LastPage() AND  r4=0\r\nlcondition=lastpage() and  R4=2\r\n"
        "Text=@Summe01\r\n");
    WriteText(dir + QStringLiteral("/0.lst"), body);
    WriteText(dir + QStringLiteral("/2.lst"), body);
    // At level 6, only the steps for 7 and 8 remain to run.
    home.settings().WriteSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen"), 6);

    RunTemplateLadder(dir, home.settings());

    // In 0.lst the first condition loses its r4 clause. The lower-case one is rewritten with
    // standard casing and r4=6, and @Summe01 becomes @Summe01/2.
    EXPECT_EQ(ReadText(dir + QStringLiteral("/0.lst")),
              QStringLiteral("OriginalSize=True\r\nLCondition=LastPage()\r\n"
                             "LCondition=LastPage() AND  r4=6\r\nText=@Summe01/2\r\n"));
    // 2.lst gets the same rewrite, except that its first condition becomes "LCondition=()".
    EXPECT_EQ(ReadText(dir + QStringLiteral("/2.lst")),
              QStringLiteral("OriginalSize=True\r\nLCondition=()\r\n"
                             "LCondition=LastPage() AND  r4=6\r\nText=@Summe01/2\r\n"));
    EXPECT_EQ(home.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen")), 8);

    // The recorded level keeps level 8 from halving the expression a second time.
    RunTemplateLadder(dir, home.settings());
    EXPECT_TRUE(ReadText(dir + QStringLiteral("/0.lst")).contains(QStringLiteral("Text=@Summe01/2\r\n")));
    // The recorded level stops the halving from being applied twice.
    EXPECT_FALSE(ReadText(dir + QStringLiteral("/0.lst")).contains(QStringLiteral("/2/2")));
}

TEST(TemplateLadder, LevelOneRebuildsTheTotalLineOnceAndSkipsMissingFiles) {
    test::TestProgramFolder home;
    const QString dir = home.folder().TemplatesFolder();
    WriteText(dir + QStringLiteral("/1.lst"),
              QStringLiteral("Sum4=@Summe_Positionen;F;Art_Position\n"
                             "Formula=ART_GESAMT - @Rechnungsbetra_Netto\n"
                             "LCondition=(Page()==1)\n"
                             "Filter=Art_Menge > 0 AND Art_Einzelpreis > 0\n"));
    // Only two of the templates exist. The ladder still finishes, so absent templates are passed
    // over.
    WriteText(dir + QStringLiteral("/Angebot.lst"), QStringLiteral("X=ll.fcountdata\n"));
    // Level 0 makes every template step run.
    home.settings().WriteSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen"), 0);

    RunTemplateLadder(dir, home.settings());

    // The Sum4 line moves after the Formula line, with blank lines added. ART_GESAMT is written as
    // Art_Gesamt, the page condition gains a printed-data test, and the unit price clause leaves
    // the filter.
    EXPECT_EQ(ReadText(dir + QStringLiteral("/1.lst")),
              QStringLiteral("\n"
                             "Formula=Art_Gesamt - @Rechnungsbetra_Netto\n"
                             "Sum4=@Summe_Positionen;F;Art_Position\n\n"
                             "LCondition=(LL.FCountPrintedData < Count(Art_Position)) or (Page()==1)\n"
                             "Filter=Art_Menge > 0 \n"));
    // The lower-case ll.fcountdata becomes LL.FCountPrintedData in the offer template as well.
    EXPECT_EQ(ReadText(dir + QStringLiteral("/Angebot.lst")), QStringLiteral("X=LL.FCountPrintedData\n"));
    EXPECT_EQ(home.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen")), 8);
}
