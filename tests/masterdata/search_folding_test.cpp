/*
 * Checks that a "contains" search treats "ß", "ẞ" and "ss" as equal and ignores case in every
 * place a search runs. For each case a fresh company file holds one customer and one article whose
 * text is the stored value. The typed text is then tried four ways: the SQL condition the database
 * dialect builds, the customer list's filter proxy, the row-level `MatchesContains` check, and the
 * article list's search. All four must agree with the expected result.
 */
#include <gtest/gtest.h>

#include "masterdata/article_list.h"
#include "masterdata/customer_list.h"
#include "store/database.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using quorvin::test::CompanyFile;

// A search finds the same rows whether it runs over loaded rows or in SQL: "ß" and "ss" are one
// letter pair to it, so "GRÖSSE" finds "Größe" and the other way round.
TEST(SearchFolding, SharpSMatchesDoubleSInMemoryAndInSql) {
    // One row of the table: the text kept in the file, the text the user types, and whether the
    // search must find it.
    struct Case {
        QString stored, typed;
        bool found;
    };
    // "Maß" / "s" is found because ß counts as "ss", which contains "s". "grose" is not found
    // because ß stands for two letters, not one. "mueller" is not found because ü is only matched
    // by ü or Ü, never by "ue".
    const std::vector<Case> cases{
        {"Größe 42", "GRÖSSE", true}, {"Größe 42", "größe", true},     {"GRÖSSE 42", "größe", true},
        {"STRAẞE 1", "straße", true}, {"Strasse 1", "STRAẞE", true},   {"Fußmatte", "FUSS", true},
        {"Größe 42", "grose", false}, {"Größe 42", "größe 43", false}, {"Müller", "MÜLLER", true},
        {"Müller", "mueller", false}, {"Grüße", "ÜSS", true},          {"Maß", "s", true}};
    for (const Case& c : cases) {
        const std::string label = (c.stored + " / " + c.typed).toStdString();
        // A new file for each case means the database holds exactly one matching row or none.
        CompanyFile file;
        const qint64 id = file.AddCustomer({{"k3", c.stored}});
        file.AddArticle({{"artikelname", c.stored}});

        // The dialect builds the case-folding "contains" condition on column k3 with the typed
        // text bound as ":s", so a count of exactly 1 means the SQL side found the row.
        const bool inSql = file.db()
                               .Scalar("SELECT count(*) FROM kunden WHERE " +
                                           file.db().dialect().ContainsNoCase("k3", ":s"),
                                       {{":s", c.typed}})
                               .toInt() == 1;
        EXPECT_EQ(inSql, c.found) << label;

        CustomerListModel model({{CustomerField::K3, "Firma"}});
        // All customers are loaded, sorted ascending by id, so the single customer is row 0
        // whether or not the filter later hides it.
        model.Reset(LoadCustomerList(file.db(), {std::nullopt, CustomerField::Id, true}));
        CustomerFilterProxy proxy;
        proxy.setSourceModel(&model);
        proxy.SetContainsFilter(CustomerField::K3, c.typed);
        EXPECT_EQ(proxy.rowCount() == 1, c.found) << label;
        // The same predicate the proxy relies on, checked directly on the loaded row.
        EXPECT_EQ(MatchesContains(model.Row(0), CustomerField::K3, c.typed), c.found) << label;
        // Confirms that row 0 is the customer added above, so the checks before it ran against the
        // right row.
        ASSERT_EQ(model.Row(0).id, id);

        ArticleList articles;
        // Article search runs its own query against the article name column.
        articles.Search(file.db(), c.typed);
        EXPECT_EQ(articles.Count() == 1, c.found) << label;
    }
}
