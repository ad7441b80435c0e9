/*
 * Checks ArticleList, starting with the newest-500 view and case-insensitive search across all
 * articles. It also covers exact group filters, column sorting that survives ShowAll, and the
 * title-click direction toggle. The last test checks that rows handed over in pieces, through the
 * Start… commands and AddRows, give the same list as the direct commands.
 */
#include "masterdata/article_list.h"

#include <gtest/gtest.h>

#include "fake_ui.h"
#include "masterdata/article_loader.h"
#include "store/database.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using quorvin::test::CompanyFile;

namespace {

QStringList Names(const ArticleList& list) {
    QStringList names;
    for (int r = 0; r < list.Count(); ++r) names << list.At(r).artikelname;
    return names;
}

}  // namespace

TEST(ArticleList, ShowsTheNewest500AndSearchesAllWithoutRegardToCase) {
    CompanyFile file;
    {
        store::Transaction tx(file.db());
        file.AddArticle({{"artikelname", "Über-Mutter alt"}});
        // 511 articles are added in one transaction; the first one added is the oldest.
        for (int i = 0; i < 510; ++i) file.AddArticle({{"artikelname", QString("Teil %1").arg(i)}});
        tx.Commit();
    }
    ArticleList list;
    list.ShowNewest(file.db());
    // Only 500 are shown, newest first: Teil 509 down to Teil 10, so Teil 0–9 and the Über entry
    // are left out.
    ASSERT_EQ(list.Count(), 500);
    EXPECT_EQ(list.At(0).artikelname, "Teil 509");
    EXPECT_EQ(list.At(499).artikelname, "Teil 10");

    // The search reaches the unshown oldest article and ignores case, Ü against ü included.
    list.Search(file.db(), "über-MUTTER");
    EXPECT_EQ(Names(list), QStringList{"Über-Mutter alt"}) << "the search reaches every article";
    // Teil 50 and Teil 500–509 match, 11 rows, newest first.
    list.Search(file.db(), "teil 50");
    EXPECT_EQ(Names(list).mid(0, 3), (QStringList{"Teil 509", "Teil 508", "Teil 507"}));
    EXPECT_EQ(list.Count(), 11);
    // A lone quote is searched as plain text and finds nothing.
    list.Search(file.db(), "'");
    EXPECT_EQ(list.Count(), 0);
    list.Search(file.db(), "");
    EXPECT_EQ(list.Count(), 511) << "an empty search removes the filter";
}

TEST(ArticleList, GroupFilterShowAllAndSortingKeepTheFilter) {
    CompanyFile file;
    file.AddArticle({{"artikelname", "Bohrer"}, {"warengruppe", "Werkzeug"}, {"preis", 30.0}});
    file.AddArticle({{"artikelname", "Dübel"}, {"warengruppe", "Allgemein"}, {"preis", 0.1}});
    file.AddArticle(
        {{"artikelname", "Akkuschrauber"}, {"warengruppe", "Werkzeug"}, {"preis", 99.0}});
    file.AddArticle({{"artikelname", "Anker"}, {"warengruppe", "Werkzeugkiste"}, {"preis", 5.0}});
    ArticleList list;
    list.ShowNewest(file.db());
    // The group match is exact, so Werkzeugkiste stays out.
    list.FilterGroup("Werkzeug");
    EXPECT_EQ(Names(list), (QStringList{"Akkuschrauber", "Bohrer"}));

    list.SortBy(file.db(), 4, true);  // "Preis ( KG 1)"
    EXPECT_EQ(Names(list), (QStringList{"Bohrer", "Akkuschrauber"}));
    list.SortBy(file.db(), 4, false);
    EXPECT_EQ(Names(list), (QStringList{"Akkuschrauber", "Bohrer"}));

    list.ShowAll(file.db());
    EXPECT_EQ(Names(list), (QStringList{"Akkuschrauber", "Bohrer", "Anker", "Dübel"}))
        << "the price order stays, the filter goes";

    list.SortBy(file.db(), 1, true);
    // Dübel sorts after Bohrer, and RowOf finds an id's row in the current order.
    EXPECT_EQ(Names(list), (QStringList{"Akkuschrauber", "Anker", "Bohrer", "Dübel"}));
    EXPECT_EQ(list.RowOf(list.At(2).id), 2);
    EXPECT_EQ(ArticleList::CellText(list.At(0), 4, "€"), "99,00 €");
}

TEST(ArticleList, TitleClicksAlternateStartingAscending) {
    // Built with true, the first turn gives true (ascending) and every later turn flips it.
    TitleClickDirection shared(true);
    EXPECT_TRUE(shared.Turn());
    EXPECT_FALSE(shared.Turn());
    EXPECT_TRUE(shared.Turn());
}

// The window hands the rows over in pieces as they are read; whatever the commands, the list ends
// up as the one that read them at once.
TEST(ArticleList, RowsHandedOverInPiecesGiveTheSameList) {
    CompanyFile file;
    {
        store::Transaction tx(file.db());
        for (int i = 0; i < 60; ++i) {
            // Every fourth article (i = 0, 4, …, 56) is a Maßband, 15 in all. Every third (i = 0,
            // 3, …, 57) is in Allgemein, 20 in all.
            file.AddArticle({{"artikelname", QString(i % 4 ? "Mutter %1" : "Maßband %1").arg(i)},
                             {"warengruppe", i % 3 ? "Werkzeug" : "Allgemein"}});
        }
        tx.Commit();
    }
    const auto ids = [](const ArticleList& l) {
        QList<qint64> found;
        for (int r = 0; r < l.Count(); ++r) found << l.At(r).id;
        return found;
    };
    ArticleList direct, pieces;
    const auto feed = [&](bool start) {
        // A Start… call that returns false needs no rows handed over.
        if (!start) return;
        EXPECT_EQ(pieces.Count(), 0) << "the list waits for the rows";
        // The rows come from the query the list itself would run. They arrive in pieces of seven,
        // so 60 rows give eight pieces of 7 and one of 4.
        const std::vector<Article> all = ReadArticles(file.db(), pieces.Query());
        for (std::size_t at = 0; at < all.size(); at += 7) {
            pieces.AddRows({all.begin() + at, all.begin() + std::min(all.size(), at + 7)});
        }
    };
    direct.ShowNewest(file.db());
    pieces.ShowNewest(file.db());
    // MASS finds all 15 Maßband names, so ß matches ss in the search.
    direct.Search(file.db(), "MASS");
    feed(pieces.StartSearch("MASS"));
    EXPECT_EQ(ids(pieces), ids(direct));
    EXPECT_EQ(pieces.Count(), 15);
    direct.Search(file.db(), "maßband 1");
    feed(pieces.StartSearch("maßband 1"));
    EXPECT_EQ(ids(pieces), ids(direct));
    direct.SortBy(file.db(), 1, true);
    feed(pieces.StartSortBy(1, true));
    EXPECT_EQ(ids(pieces), ids(direct));
    direct.FilterGroup("Allgemein");
    pieces.FilterGroup("Allgemein");
    direct.SortBy(file.db(), 0, false);
    feed(pieces.StartSortBy(0, false));
    EXPECT_EQ(ids(pieces), ids(direct));
    EXPECT_EQ(pieces.Count(), 20);
    direct.ShowAll(file.db());
    feed(pieces.StartShowAll());
    EXPECT_EQ(ids(pieces), ids(direct));
    EXPECT_EQ(pieces.Count(), 60);
}
