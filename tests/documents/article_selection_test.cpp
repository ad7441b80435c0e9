/*
 * Tests ArticleSelection, the article picker model over the company database. Show lists the 100
 * newest articles and empties the pick list, while searches, FilterGroup, SortByColumn and
 * ShowAllArticles re-query the articles. Pick, DeletePick and ReadPicks maintain the pick rows in
 * the database. CompanyFile gives each test a fresh company file, and FakeUi records messages
 * instead of showing them.
 */
#include "documents/article_selection.h"

#include <gtest/gtest.h>

#include "fake_ui.h"
#include "store/database.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::documents;
using quorvin::test::CompanyFile;
using quorvin::test::FakeUi;

namespace {

// Article names in displayed row order.
QStringList Names(const ArticleSelection& s) {
    QStringList names;
    for (int r = 0; r < s.Count(); ++r) names << s.At(r).artikelname;
    return names;
}

// Returns -1 when no row carries that name.
int RowOf(const ArticleSelection& s, const QString& name) {
    for (int r = 0; r < s.Count(); ++r) {
        if (s.At(r).artikelname == name) return r;
    }
    return -1;
}

}  // namespace

TEST(ArticleSelection, ShowsThe100NewestAndSearchesAll) {
    CompanyFile file;
    {
        // One transaction for all 121 inserts, committed before ArticleSelection reads anything.
        store::Transaction tx(file.db());
        file.AddArticle({{"artikelnummer", "ALT-1"},
                         {"artikelname", "Alte Mutter"},
                         {"beschreibung", "Edelstahl ÜBERLANG M8"}});
        for (int i = 0; i < 120; ++i) {
            file.AddArticle({{"artikelnummer", QString("N-%1").arg(i)},
                             {"artikelname", QString("Teil %1").arg(i)}});
        }
        tx.Commit();
    }
    ArticleSelection s(file.db());
    s.Show();
    // Of 121 articles only 100 show, newest first, so "Teil 119", inserted last, is on top.
    ASSERT_EQ(s.Count(), 100);
    EXPECT_EQ(s.At(0).artikelname, "Teil 119");

    s.SearchNameOrDescription("überlang m8");
    // Searches name and description without regard to case, including umlauts, and reaches past
    // the 100 rows shown.
    EXPECT_EQ(Names(s), QStringList{"Alte Mutter"}) << "description, any case, beyond the 100";
    s.SearchNameOrDescription("");
    // An empty search lists all 121 articles, without the 100-row limit.
    EXPECT_EQ(s.Count(), 121);
    s.SearchNumber("alt-");
    EXPECT_EQ(Names(s), QStringList{"Alte Mutter"});
    // Number search is a case-insensitive prefix match: "n-11" finds N-11 and N-110 to N-119,
    // which is 11 rows, newest first.
    s.SearchNumber("n-11");
    EXPECT_EQ(Names(s).mid(0, 2), (QStringList{"Teil 119", "Teil 118"}));
    EXPECT_EQ(s.Count(), 11);

    // "Alle Artikel" brings the 100-row limit back.
    s.ShowAllArticles();
    EXPECT_EQ(s.Count(), 100);
}

TEST(ArticleSelection, GroupFilterAndColumnSortingStartingDescending) {
    CompanyFile file;
    file.Insert("warengruppen", {{"gruppe_beschreibung", "Werkzeug"}});
    file.Insert("warengruppen", {{"gruppe_beschreibung", "Allgemein"}});
    file.AddArticle({{"artikelname", "Bohrer"}, {"warengruppe", "Werkzeug"}, {"preis", 30.0}});
    file.AddArticle({{"artikelname", "Dübel"}, {"warengruppe", "Allgemein"}, {"preis", 0.1}});
    file.AddArticle({{"artikelname", "Akku"}, {"warengruppe", "Werkzeug"}, {"preis", 99.0}});
    ArticleSelection s(file.db());
    s.Show();
    // The groups come back sorted alphabetically, not in insertion order.
    EXPECT_EQ(s.ProductGroups(), (QStringList{"Allgemein", "Werkzeug"}));
    s.FilterGroup("Werkzeug");
    EXPECT_EQ(Names(s), (QStringList{"Akku", "Bohrer"}));
    s.SortByColumn(4);  // "Preis 1": first click descending, filter kept
    EXPECT_EQ(Names(s), (QStringList{"Akku", "Bohrer"}));
    s.SortByColumn(1);  // next click, another column: ascending
    EXPECT_EQ(Names(s), (QStringList{"Akku", "Bohrer"}));
    s.SortByColumn(4);
    EXPECT_EQ(Names(s), (QStringList{"Akku", "Bohrer"}));
    // A second click on the same column turns to ascending, so Bohrer at 30 now comes before Akku
    // at 99.
    s.SortByColumn(4);
    EXPECT_EQ(Names(s), (QStringList{"Bohrer", "Akku"}));
    s.ShowAllArticles();
    // The group filter and the column sort are both dropped: Akku, Dübel, Bohrer is newest first.
    EXPECT_EQ(Names(s), (QStringList{"Akku", "Dübel", "Bohrer"}));
}

TEST(ArticleSelection, PicksKeepOrderAndTheSameArticleTwice) {
    CompanyFile file;
    const qint64 screw = file.AddArticle({{"artikelname", "Schraube"}, {"beschreibung", ""}});
    const qint64 nut = file.AddArticle({{"artikelname", "Mutter"}});
    ArticleSelection s(file.db());
    s.Show();
    // Pick takes a row and a column. Column 2 holds Schraube's empty description, which is why the
    // fourth pick fails.
    EXPECT_TRUE(s.Pick(RowOf(s, "Schraube"), 1));
    EXPECT_TRUE(s.Pick(RowOf(s, "Mutter"), 0));
    EXPECT_TRUE(s.Pick(RowOf(s, "Schraube"), 1));
    EXPECT_FALSE(s.Pick(RowOf(s, "Schraube"), 2)) << "an empty cell picks nothing";
    // Picks keep their order, and each pick of the same article is a row of its own.
    auto picks = s.Picks();
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[0].artId, screw);
    EXPECT_EQ(picks[1].artId, nut);
    EXPECT_EQ(picks[2].artId, screw);
    EXPECT_EQ(picks[2].artName, "Schraube");

    // Deletes by pick id, not by position in the list.
    s.DeletePick(picks[1].id);
    picks = ReadPicks(file.db());
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].artId, screw);
    EXPECT_EQ(picks[1].artId, screw);

    s.ShowAllArticles();
    EXPECT_EQ(ReadPicks(file.db()).size(), 2u) << "\"Alle Artikel\" keeps the picks";
    s.Show();
    // Show clears the pick list left by the previous showing.
    EXPECT_TRUE(ReadPicks(file.db()).empty()) << "each showing starts an empty pick list";
}

TEST(ArticleSelection, TakeAllNeedsAPick) {
    CompanyFile file;
    file.AddArticle({{"artikelname", "Schraube"}});
    ArticleSelection s(file.db());
    s.Show();
    FakeUi ui;
    // Without picks, TakeAll refuses and shows exactly one message; with a pick it succeeds
    // without adding another.
    EXPECT_FALSE(s.TakeAll(ui));
    EXPECT_EQ(ui.messages,
              QStringList{"Sie haben noch keinen Posten / Artikel in Ihrer Auswahlliste! \r\n\r\n"
                          "Bitte wählen Sie erst einen aus und übernehmen diesen mittels "
                          "Doppelklick in Ihre Auswahlliste!"});
    s.Pick(0, 1);
    EXPECT_TRUE(s.TakeAll(ui));
    EXPECT_EQ(ui.messages.size(), 1);
}
