/*
 * Tests the article rules that work directly on a company database: stock intake, price from
 * margin, VAT rate change, product groups, the reorder list, deleting, editing and settings. Each
 * test builds a fresh CompanyFile, seeds rows with AddArticle or Insert, and calls the function
 * under test with a FakeUi whose queued answers stand for the user's replies. Results are read
 * back through LoadArticle, direct queries or counts. The FakeUi's notices, questions and shown
 * texts record what the user would have been told or asked, and the tests compare them word for
 * word where the wording matters.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>

#include "common/text_utils.h"
#include "fake_ui.h"
#include "masterdata/articles.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using quorvin::test::CompanyFile;
using quorvin::test::FakeUi;

namespace {

// Reads the da text straight from the database, so each check sees what was stored rather than
// what a caller holds.
QString Da(CompanyFile& file, qint64 id) { return LoadArticle(file.db(), id)->da; }

}  // namespace

TEST(ArticleStockIntake, AddsTypedAmountAndRefusesNonNumbers) {
    // Each case gives the stored da text, the typed answer, the da text expected afterwards, and
    // whether the call reports a change.
    struct Case {
        QString stock, typed, expected;
        bool changed;
    };
    // Numbers are read German style: 12,5 + 2,5 gives 15 with no trailing ,0; 1.000,25 is 1000,25;
    // and 0,1 + 0,2 must come out as exactly 0,3. An empty stored text counts as 0. An empty
    // answer still reports a change but keeps 4. A non-number on either side leaves the text
    // untouched and returns false.
    for (const Case& c : {Case{"12,5", "2,5", "15", true}, Case{"", "3", "3", true},
                          Case{"0", "1.000,25", "1000,25", true}, Case{"4", "", "4", true},
                          Case{"0,1", "0,2", "0,3", true}, Case{"4", "drei", "4", false},
                          Case{"4", "2,5kg", "4", false}, Case{"viele", "1", "viele", false}}) {
        SCOPED_TRACE(c.stock.toStdString() + " + " + c.typed.toStdString());
        // A new file per case keeps one case's writes out of the next.
        CompanyFile file;
        const qint64 id = file.AddArticle({{"da", c.stock}});
        FakeUi ui;
        ui.Answer(c.typed);
        EXPECT_EQ(BookStockIntake(file.db(), ui, id), c.changed);
        EXPECT_EQ(Da(file, id), c.expected);
        // A notice appears exactly when the booking is refused; on failure the notices are printed
        // joined by bars.
        EXPECT_EQ(ui.notices.isEmpty(), c.changed) << ui.notices.join("|").toStdString();
        ui.ExpectAllAnswersUsed();
    }
}

TEST(ArticleStockIntake, CancelChangesNothingAndCaptionNamesTheStock) {
    CompanyFile file;
    const qint64 full = file.AddArticle({{"da", "12,5"}});
    const qint64 empty = file.AddArticle({{"da", "0"}});
    FakeUi ui;
    // One Cancel is queued for each of the two calls, and each call uses one.
    ui.AnswerCancel();
    ui.AnswerCancel();
    EXPECT_FALSE(BookStockIntake(file.db(), ui, full));
    EXPECT_FALSE(BookStockIntake(file.db(), ui, empty));
    EXPECT_EQ(Da(file, full), "12,5");
    EXPECT_EQ(Da(file, empty), "0");
    ASSERT_EQ(ui.shown.size(), 2);
    // The prompt quotes the stored text as it is. A zero is worded differently and is checked only
    // by its start.
    EXPECT_EQ(ui.shown[0],
              "Derzeit 12,5 eingelagert: Bitte die einzulagernde Menge des Artikels angeben!");
    EXPECT_TRUE(ui.shown[1].startsWith("Derzeit nichts eingelagert: "));
}

TEST(ArticlePriceCalculator, AddsMarginToPurchasePriceToTheCent) {
    struct Case {
        double ek;
        QString margin;
        double expected;
    };
    // The margin text is a German percent applied to ekpreis, and the result is rounded to the
    // cent. 1234,5 × 1,10 = 1357,95. 19,99 × 1,333 = 26,64667, which rounds to 26,65. 10000 ×
    // 1,125 = 11250. preis starts at 1, so the write can be seen.
    for (const Case& c :
         {Case{1234.5, "10", 1357.95}, Case{100, "0", 100}, Case{19.99, "33,3", 26.65},
          Case{2.5, "0,00", 2.5}, Case{10000, "12,5", 11250}}) {
        SCOPED_TRACE(c.margin.toStdString());
        CompanyFile file;
        const qint64 id = file.AddArticle({{"ekpreis", c.ek}, {"preis", 1.0}});
        FakeUi ui;
        EXPECT_TRUE(CalculateSalesPrice(file.db(), ui, id, c.margin));
        const Article a = *LoadArticle(file.db(), id);
        EXPECT_DOUBLE_EQ(a.preis, c.expected);
        EXPECT_DOUBLE_EQ(a.ekpreis, c.ek) << "the purchase price stays";
    }
}

TEST(ArticlePriceCalculator, NonNumericMarginChangesNothing) {
    CompanyFile file;
    const qint64 id = file.AddArticle({{"ekpreis", 1234.5}, {"preis", 7.0}});
    // A word, an empty text and a percent sign are each refused with exactly one notice. The check
    // after the loop shows preis kept 7 across all three tries.
    for (const QString& margin : {QString("zehn"), QString(""), QString("10%")}) {
        FakeUi ui;
        EXPECT_FALSE(CalculateSalesPrice(file.db(), ui, id, margin));
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_TRUE(ui.notices[0].contains("keine gültige Zahl"));
    }
    EXPECT_DOUBLE_EQ(LoadArticle(file.db(), id)->preis, 7.0);
}

TEST(ArticleVatAdjustment, ChangesOnlyArticlesOfTheTypedRate) {
    CompanyFile file;
    const qint64 a19 = file.AddArticle({{"ve", "19"}});
    const qint64 b19 = file.AddArticle({{"ve", "19"}});
    const qint64 a7 = file.AddArticle({{"ve", "7"}});
    const qint64 comma = file.AddArticle({{"ve", "19,0"}});
    FakeUi ui;
    // Answers in the order asked: confirm, the current rate, then the new rate.
    ui.AnswerYes();
    ui.Answer("19");
    ui.Answer("16");
    // Returns the number of changed rows. Only the exact text 19 matches, so 19,0 and 7 stay as
    // they were.
    EXPECT_EQ(AdjustVatRate(file.db(), ui), 2);
    EXPECT_EQ(LoadArticle(file.db(), a19)->ve, "16");
    EXPECT_EQ(LoadArticle(file.db(), b19)->ve, "16");
    EXPECT_EQ(LoadArticle(file.db(), a7)->ve, "7");
    EXPECT_EQ(LoadArticle(file.db(), comma)->ve, "19,0");
    EXPECT_EQ(ui.notices, QStringList{"Die Anpassung war erfolgreich!"});
    ui.ExpectAllAnswersUsed();
}

TEST(ArticleVatAdjustment, RefusesFractionsAndStopsOnNoOrCancel) {
    struct Case {
        const char* name;
        std::function<void(FakeUi&)> script;
        bool refused;
    };
    // Each script queues only the answers up to the point where AdjustVatRate stops.
    const Case cases[] = {
        {"19,5 as current rate",
         [](FakeUi& u) {
             u.AnswerYes();
             u.Answer("19,5");
         },
         true},
        {"16,5 as future rate",
         [](FakeUi& u) {
             u.AnswerYes();
             u.Answer("19");
             u.Answer("16,5");
         },
         true},
        {"empty current rate",
         [](FakeUi& u) {
             u.AnswerYes();
             u.Answer("");
         },
         true},
        {"no", [](FakeUi& u) { u.AnswerNo(); }, false},
        {"cancel first",
         [](FakeUi& u) {
             u.AnswerYes();
             u.AnswerCancel();
         },
         false},
        {"cancel second",
         [](FakeUi& u) {
             u.AnswerYes();
             u.Answer("19");
             u.AnswerCancel();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyFile file;
        const qint64 id = file.AddArticle({{"ve", "19"}});
        FakeUi ui;
        c.script(ui);
        // A refusal, a No and a Cancel all give an empty optional and leave ve at 19. Only a
        // refusal adds the whole-number notice.
        EXPECT_FALSE(AdjustVatRate(file.db(), ui).has_value());
        EXPECT_EQ(LoadArticle(file.db(), id)->ve, "19");
        EXPECT_EQ(ui.notices,
                  c.refused ? QStringList{"Bitte geben Sie eine ganze Zahl ein!"} : QStringList{});
        ui.ExpectAllAnswersUsed();
    }
}

TEST(ArticleProductGroups, AllgemeinIsProtectedOthersGoWhileArticlesKeepTheName) {
    CompanyFile file;
    file.Insert("warengruppen", {{"gruppe_beschreibung", "Allgemein"}});
    // Schrauben is inserted twice, so the delete is seen to remove every row of that name.
    file.Insert("warengruppen", {{"gruppe_beschreibung", "Schrauben"}});
    file.Insert("warengruppen", {{"gruppe_beschreibung", "Schrauben"}});
    const qint64 screw = file.AddArticle({{"warengruppe", "Schrauben"}});
    FakeUi ui;
    // Allgemein is refused by name, with a notice.
    EXPECT_FALSE(DeleteProductGroup(file.db(), ui, "Allgemein"));
    EXPECT_EQ(ui.notices, QStringList{"Diese Warengruppe kann nicht gelöscht werden!"});
    EXPECT_TRUE(DeleteProductGroup(file.db(), ui, "Schrauben"));
    const auto groups = LoadProductGroups(file.db());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "Allgemein");
    // Display joins the name and the row id as Name (ID n).
    EXPECT_EQ(groups[0].Display(), QString("Allgemein (ID %1)").arg(groups[0].id));
    // Deleting a group neither renames nor clears it on articles that use it.
    EXPECT_EQ(LoadArticle(file.db(), screw)->warengruppe, "Schrauben");
}

TEST(ArticleProductGroups, NewGroupIsAddedAlsoWhenEmptyAndListedByName) {
    CompanyFile file;
    FakeUi ui;
    // Four answers for four calls: a name with an umlaut, an empty name, a name with an
    // apostrophe, then Cancel, which adds nothing.
    ui.Answer("Zubehör");
    ui.Answer("");
    ui.Answer("Bohrer's");
    ui.AnswerCancel();
    for (int i = 0; i < 4; ++i) AddProductGroup(file.db(), ui);
    QStringList names;
    for (const auto& g : LoadProductGroups(file.db())) names << g.name;
    // Groups come back sorted by name, so the empty name is first.
    EXPECT_EQ(names, (QStringList{"", "Bohrer's", "Zubehör"}));
    // The first shown text joins the caption and the prompt with a colon and a space.
    EXPECT_EQ(
        ui.shown[0],
        "Bitte die Warengruppe angeben!: Bitte geben Sie den neuen Namen der Warengruppe an!");
}

TEST(ArticleReorderList, InsertsOneRowForTheArticlesSupplier) {
    CompanyFile file;
    const qint64 supplier =
        file.Insert("lieferanten", {{"l1", "L1"}, {"l2", "Holz GmbH"}, {"l3", "Meier"}});
    const qint64 id = file.AddArticle(
        {{"artikelnummer", "B-7"}, {"artikelname", "Brett"}, {"lieferant", supplier}});
    FakeUi ui;
    ui.Answer("5 Stück");
    EXPECT_TRUE(AddToReorderList(file.db(), ui, id));
    QSqlQuery q = file.db().Query(
        "SELECT datum, lieferant_id, lieferant, artikel, menge, bestellt FROM bestellungen");
    ASSERT_TRUE(q.next());
    // The date is today's, in the form GermanDate writes.
    EXPECT_EQ(q.value(0).toString(), GermanDate(QDate::currentDate()));
    EXPECT_EQ(q.value(1).toLongLong(), supplier);
    // The supplier text joins l2 and l3 with a space; l1 does not appear in it.
    EXPECT_EQ(q.value(2).toString(), "Holz GmbH Meier");
    // The article text is number, dash, name.
    EXPECT_EQ(q.value(3).toString(), "B-7 - Brett");
    EXPECT_EQ(q.value(4).toString(), "5 Stück");
    // A new row starts as not ordered.
    EXPECT_EQ(q.value(5).toString(), "0");
    EXPECT_FALSE(q.next());
    EXPECT_EQ(ui.notices, QStringList{"Der Artikel wurde in die Bestellliste gespeichert! "
                                      "Bestellen können Sie in der Lieferantenverwaltung!"});
    EXPECT_EQ(ui.questions, QStringList{"Bitte geben Sie die gewünschte Menge ein!"});
}

TEST(ArticleReorderList, NothingWithoutSupplierOrOnCancel) {
    CompanyFile file;
    const qint64 supplier = file.Insert("lieferanten", {{"l2", "Holz GmbH"}, {"l3", "Meier"}});
    // Three cases: lieferant 0, an id with no supplier row, and a real supplier.
    const qint64 without = file.AddArticle({{"lieferant", 0}});
    const qint64 gone = file.AddArticle({{"lieferant", supplier + 100}});
    const qint64 with = file.AddArticle({{"lieferant", supplier}});
    FakeUi ui;  // no question may come for the first two
    EXPECT_FALSE(AddToReorderList(file.db(), ui, without));
    EXPECT_FALSE(AddToReorderList(file.db(), ui, gone));
    // Only the third call gets an answer; cancelling the quantity writes nothing.
    ui.AnswerCancel();
    EXPECT_FALSE(AddToReorderList(file.db(), ui, with));
    EXPECT_EQ(file.Count("bestellungen"), 0);
    EXPECT_TRUE(ui.notices.isEmpty());
}

TEST(ArticleDelete, OneOrAllOnlyAfterYes) {
    CompanyFile file;
    const qint64 a = file.AddArticle();
    file.AddArticle();
    file.AddArticle();
    FakeUi ui;
    // A No leaves the count unchanged and a Yes deletes. The questions list shows that each of the
    // four calls asked once.
    ui.AnswerNo();
    EXPECT_FALSE(DeleteArticle(file.db(), ui, a));
    ui.AnswerYes();
    EXPECT_TRUE(DeleteArticle(file.db(), ui, a));
    EXPECT_EQ(file.Count("artikel"), 2);
    EXPECT_FALSE(LoadArticle(file.db(), a).has_value());
    ui.AnswerNo();
    EXPECT_FALSE(DeleteAllArticles(file.db(), ui));
    EXPECT_EQ(file.Count("artikel"), 2);
    ui.AnswerYes();
    EXPECT_TRUE(DeleteAllArticles(file.db(), ui));
    EXPECT_EQ(file.Count("artikel"), 0);
    EXPECT_EQ(ui.questions,
              (QStringList{"Möchten Sie jetzt den ausgewählten Datensatz löschen?",
                           "Möchten Sie jetzt den ausgewählten Datensatz löschen?",
                           "Sie können hiermit ALLE Artikel löschen. Wollen Sie diese Aktion "
                           "jetzt durchführen?",
                           "Sie können hiermit ALLE Artikel löschen. Wollen Sie diese Aktion "
                           "jetzt durchführen?"}));
}

// Editing another field writes the prices back as the edit shows them: they must carry every
// stored decimal.
TEST(ArticleEditing, WritingBackKeepsPricesWithMoreThanTwoDecimals) {
    CompanyFile file;
    const qint64 id = file.AddArticle({{"preis", 0.125}, {"preis2", 1234.5678}, {"ekpreis", 0.1}});
    // EditOf writes prices German style with at least two decimals but keeps every stored one:
    // 0,125 and 1.234,5678 stay whole, while 0,1 becomes 0,10.
    ArticleEdit e = EditOf(*LoadArticle(file.db(), id));
    EXPECT_EQ(e.preis, "0,125");
    EXPECT_EQ(e.preis2, "1.234,5678");
    EXPECT_EQ(e.ekpreis, "0,10");
    e.artikelname = "Schrauben";
    FakeUi ui;
    // Saving with only the name changed must parse these texts back to the same doubles.
    ASSERT_TRUE(SaveArticleEdit(file.db(), ui, id, e));
    const Article a = *LoadArticle(file.db(), id);
    EXPECT_DOUBLE_EQ(a.preis, 0.125);
    EXPECT_DOUBLE_EQ(a.preis2, 1234.5678);
    EXPECT_DOUBLE_EQ(a.ekpreis, 0.1);
}

TEST(ArticleEditing, SavesTypedFieldsAndRefusesAPriceThatIsNoNumber) {
    CompanyFile file;
    const qint64 supplier = file.Insert("lieferanten", {{"l2", "Holz GmbH"}});
    const qint64 id = file.AddArticle({{"preis", 2.0}, {"da", "7"}});
    ArticleEdit e = EditOf(*LoadArticle(file.db(), id));
    e.artikelname = "Brett, gehobelt";
    e.preis = "1.234,56";
    e.preis2 = "3,3333";
    // An empty price is saved as 0.
    e.ekpreis = "";
    e.ve = "7";
    e.mindest = "2,5";
    e.warengruppe = "Holz";
    e.lieferant = supplier;
    FakeUi ui;
    ASSERT_TRUE(SaveArticleEdit(file.db(), ui, id, e));
    Article a = *LoadArticle(file.db(), id);
    EXPECT_EQ(a.artikelname, "Brett, gehobelt");
    EXPECT_DOUBLE_EQ(a.preis, 1234.56);
    EXPECT_DOUBLE_EQ(a.preis2, 3.3333);
    EXPECT_DOUBLE_EQ(a.ekpreis, 0.0);
    EXPECT_EQ(a.ve, "7");
    EXPECT_EQ(a.mindest, "2,5");
    EXPECT_EQ(a.warengruppe, "Holz");
    EXPECT_EQ(a.lieferant, supplier);
    EXPECT_EQ(a.da, "7") << "stock is never edited in place";

    // A pointer-to-member loop sets one numeric field at a time to a text with a unit. Each save
    // is refused with one notice, and even the changed name is not written.
    for (auto bad : {&ArticleEdit::preis, &ArticleEdit::preis2, &ArticleEdit::ekpreis,
                     &ArticleEdit::mindest}) {
        ArticleEdit b = EditOf(a);
        b.artikelname = "geändert";
        b.*bad = "12,50 EUR";
        FakeUi refused;
        EXPECT_FALSE(SaveArticleEdit(file.db(), refused, id, b));
        EXPECT_EQ(refused.notices.size(), 1);
        EXPECT_EQ(LoadArticle(file.db(), id)->artikelname, "Brett, gehobelt");
    }
}

// Either User setting at 1 locks the rate. Setting Kleinunternehmer back to 0 does not unlock it
// while Sub is 1.
TEST(ArticleSettings, VatRateLockedForSmallBusinessesAndSubcontractors) {
    CompanyFile file;
    EXPECT_FALSE(VatRateLocked(file.settings()));
    file.settings().WriteSetting("User", "Kleinunternehmer", "1");
    EXPECT_TRUE(VatRateLocked(file.settings()));
    file.settings().WriteSetting("User", "Kleinunternehmer", "0");
    file.settings().WriteSetting("User", "Sub", "1");
    EXPECT_TRUE(VatRateLocked(file.settings()));
}

TEST(ArticlePriceHelp, ShowsTheHelpText) {
    FakeUi ui;
    ShowPriceHelp(ui);
    ASSERT_EQ(ui.notices.size(), 1);
    // Only the start and the end of the help text are checked, including its trailing space.
    EXPECT_TRUE(ui.notices[0].startsWith("Hilfe zum Artikelpreis\nAls Artikelpreis"));
    EXPECT_TRUE(ui.notices[0].endsWith("geben Sie bitte ein 0 an! "));
}
