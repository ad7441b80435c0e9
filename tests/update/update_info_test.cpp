/*
 * Tests the update helpers that run without a network, each with fixed inputs and expected
 * results. The helpers cover reading items out of a tagged page, comparing dotted versions,
 * working out the next reminder date and choosing a package file name.
 */
#include "update/update_info.h"

#include <gtest/gtest.h>

using namespace quorvin::update;

TEST(UpdateInfo, ReadsEachItemBetweenItsTags) {
    // The item tags match without regard to case, since MXVERSION is found. Values are trimmed and
    // have &amp; decoded, and each item is cut out of the page together with its tags.
    const UpdateInfo info = ParseUpdateInfo(
        "<html><body><h1>Neu in 8.25</h1>\n<mxProduct> Quorvin Rechnungen </mxProduct>\n"
        "<MXVERSION>8.25.0.1</MXVERSION><mxEmail>support@quorvin.de</mxEmail>"
        "<mxAuthor>Quorvin &amp; Partner</mxAuthor>"
        "<mxDownload>https://update.quorvin.de/q.deb?a=1&amp;b=2</mxDownload>"
        "<mxClientSideName>quorvin_8.25.deb</mxClientSideName>"
        "<mxRunParameters>/S</mxRunParameters></body></html>");
    EXPECT_EQ(info.product, QStringLiteral("Quorvin Rechnungen"));
    EXPECT_EQ(info.version, QStringLiteral("8.25.0.1"));
    EXPECT_EQ(info.email, QStringLiteral("support@quorvin.de"));
    EXPECT_EQ(info.author, QStringLiteral("Quorvin & Partner"));
    EXPECT_EQ(info.download, QStringLiteral("https://update.quorvin.de/q.deb?a=1&b=2"));
    EXPECT_EQ(info.clientSideName, QStringLiteral("quorvin_8.25.deb"));
    EXPECT_EQ(info.runParameters, QStringLiteral("/S"));
    EXPECT_TRUE(info.redirection.isEmpty());
    // Only the two newlines that sat around the product item are left where the items were.
    EXPECT_EQ(info.page, QStringLiteral("<html><body><h1>Neu in 8.25</h1>\n\n</body></html>"));
    // A page without item tags gives empty fields rather than failing.
    EXPECT_TRUE(ParseUpdateInfo("<p>Wartung</p>").version.isEmpty());
}

TEST(UpdateInfo, ComparesVersionsNumberByNumber) {
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    };
    // The order is -1, 0 or 1, and nullopt means a side is not numbers joined by dots: a letter,
    // an empty string or an empty part such as "8..1". Parts compare as numbers, so 10 beats 9 and
    // 3 is below 24. Missing parts count as zero and a trailing space is ignored.
    for (const Case& c :
         {Case{"8.24.3.0", "8.24.3.0", 0}, Case{"8.24.3", "8.24.3.0", 0},
          Case{"8.24.10.0", "8.24.9.0", 1}, Case{"8.3", "8.24", -1}, Case{"9", "8.99.99.99", 1},
          Case{"8.24.3.0 ", "8.24.3.0", 0}, Case{"8.24.x", "8.24.3.0", std::nullopt},
          Case{"", "1.0", std::nullopt}, Case{"8..1", "8.0.1", std::nullopt}}) {
        EXPECT_EQ(CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order)
            << c.a << " vs " << c.b;
    }
}

TEST(UpdateInfo, ReminderIsThirtyDaysAhead) {
    // The date moves 30 days ahead and is written as yyyy.MM.dd. From 31 January 2027 that gives 2
    // March, because February has 28 days; in 2028 it has 29, which gives 1 March.
    EXPECT_EQ(NextReminderDate(QDate(2027, 1, 31)), QStringLiteral("2027.03.02"));
    EXPECT_EQ(NextReminderDate(QDate(2028, 1, 31)), QStringLiteral("2028.03.01"));
    EXPECT_EQ(NextReminderDate(QDate(2026, 12, 14)), QStringLiteral("2027.01.13"));
}

// The name from the page never leads out of the private download folder.
TEST(UpdateInfo, PackageFileNameIsOnlyTheLastPart) {
    const QString url = QStringLiteral("https://update.quorvin.de/files/quorvin_8.25.deb");
    struct Case {
        const char *given, *expected;
    };
    // Only the last part after either kind of slash is kept, and a name without .deb gets .deb
    // appended. An empty name, "..", or one ending in a separator falls back to the last part of
    // the URL.
    for (const Case& c :
         {Case{"quorvin_8.25.deb", "quorvin_8.25.deb"},
          Case{"../../home/user/.bashrc", ".bashrc.deb"},
          Case{"C:\\Temp\\setup.exe", "setup.exe.deb"}, Case{"", "quorvin_8.25.deb"},
          Case{"..", "quorvin_8.25.deb"}, Case{"/tmp/", "quorvin_8.25.deb"}}) {
        EXPECT_EQ(PackageFileName(QString::fromUtf8(c.given), url), QString::fromUtf8(c.expected))
            << c.given;
    }
}
