/*
 * Tests EuCountries, which reads the country list from the data folder of a temporary program
 * folder and picks the names by the "Sprache" setting in section "User". An empty setting behaves
 * like "de" and "fr" yields nothing. A removed eu_countries.txt also yields an empty list rather
 * than an error.
 */
#include "masterdata/countries.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

TEST(Countries, LanguageChoosesTheNamesAndTheEmptyDefaultCountsAsGerman) {
    test::TestProgramFolder home;
    const QString data = home.folder().DataFolder();
    struct Case {
        QString language;
        QString present;
        QString absent;
    };
    // Each case names one country that must appear and its counterpart in the other language that
    // must not, so a list mixing both languages fails.
    for (const Case& c :
         {Case{"en", "Germany", "Deutschland"}, Case{"de", "Deutschland", "Germany"},
          Case{"", "Deutschland", "Germany"}}) {
        home.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"), c.language);
        const QStringList names = EuCountries(home.settings(), data);
        // At least 27 names are expected for every supported language.
        EXPECT_GE(names.size(), 27) << c.language.toStdString();
        EXPECT_TRUE(names.contains(c.present)) << c.language.toStdString();
        EXPECT_FALSE(names.contains(c.absent)) << c.language.toStdString();
        EXPECT_FALSE(names.contains(QString())) << "no empty entry from a clean list";
    }
    // The setting was left empty by the last case, so German names with umlauts must come through
    // intact.
    EXPECT_TRUE(EuCountries(home.settings(), data).contains(QStringLiteral("Österreich")));
}

TEST(Countries, OtherLanguageOrMissingListGivesNothing) {
    test::TestProgramFolder home;
    home.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"),
                                 QStringLiteral("fr"));
    EXPECT_TRUE(EuCountries(home.settings(), home.folder().DataFolder()).isEmpty());

    home.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"),
                                 QStringLiteral("de"));
    // The assertion proves the file existed, so the empty result that follows comes from its
    // absence and not from a wrong path.
    ASSERT_TRUE(QFile::remove(home.folder().DataFolder() + QStringLiteral("/eu_countries.txt")));
    EXPECT_TRUE(EuCountries(home.settings(), home.folder().DataFolder()).isEmpty());
}

}  // namespace
}  // namespace quorvin::masterdata
