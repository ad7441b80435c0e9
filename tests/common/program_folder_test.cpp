/*
 * Tests ProgramFolder's path rules, its lookup from the QUORVIN_HOME environment variable and the
 * seeding of shipped data files. Also covers the EU country lists read from the seeded data
 * folder. The folder is either the fixed path /opt/q, which is only used to build names, or a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/program_folder.h"
#include "platform/eu_countries.h"

using namespace quorvin;

TEST(ProgramFolder, CompanyNumberRule) {
    const ProgramFolder folder(QStringLiteral("/opt/q"));
    struct Case {
        const char* actual;
        const char* file;
    };
    // 3, 8 and the trimmed " 2 " get their own file, while empty, 1, 9 and a path fall back to
    // data.qvd, so "../x" cannot lead outside the data folder.
    for (const Case& c : {Case{"", "/opt/q/data/data.qvd"}, Case{"1", "/opt/q/data/data.qvd"},
                          Case{"3", "/opt/q/data/data3.qvd"}, Case{"8", "/opt/q/data/data8.qvd"},
                          Case{"9", "/opt/q/data/data.qvd"}, Case{"../x", "/opt/q/data/data.qvd"},
                          Case{" 2 ", "/opt/q/data/data2.qvd"}}) {
        EXPECT_EQ(folder.CompanyFile(QString::fromUtf8(c.actual)), QString::fromUtf8(c.file))
            << c.actual;
    }
    // The shadow copy adds _sv to the same name.
    EXPECT_EQ(folder.ShadowCopyFile(QString()), QStringLiteral("/opt/q/data/data_sv.qvd"));
    EXPECT_EQ(folder.ShadowCopyFile(QStringLiteral("5")), QStringLiteral("/opt/q/data/data5_sv.qvd"));
}

TEST(ProgramFolder, ResolvesFromEnvironmentAndSeedsWithoutOverwriting) {
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("QUORVIN_HOME");
    qputenv("QUORVIN_HOME", dir.path().toUtf8());
    const ProgramFolder folder = ProgramFolder::Resolve();
    // The previous value is put back before any check, so a failing assertion cannot leave the
    // variable changed for later tests.
    qputenv("QUORVIN_HOME", previous);
    EXPECT_EQ(folder.Root(), QDir(dir.path()).absolutePath());

    // An own eu.dat written before seeding must survive it, while the missing PLZ.dat is copied
    // in.
    QDir().mkpath(folder.DataFolder());
    QFile own(folder.File(QStringLiteral("data/eu.dat")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("XX\n");
    own.close();
    folder.SeedFromShipped();
    QFile check(folder.File(QStringLiteral("data/eu.dat")));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("XX\n"));
    EXPECT_TRUE(QFile::exists(folder.File(QStringLiteral("data/PLZ.dat"))));
}

TEST(EuCountries, GermanOrEnglishJoinedByHash) {
    QTemporaryDir dir;
    ProgramFolder folder(dir.path());
    folder.SeedFromShipped();
    const QString data = folder.DataFolder();
    const QStringList de = platform::EuCountryNames(QString(), data);
    // The list has 28 names, and an empty language gives the German list, the same as "de".
    EXPECT_EQ(de.size(), 28);
    EXPECT_TRUE(de.contains(QStringLiteral("Österreich")));
    EXPECT_EQ(platform::EuCountryNames(QStringLiteral("de"), data), de);
    const QStringList en = platform::EuCountryNames(QStringLiteral("en"), data);
    EXPECT_TRUE(en.contains(QStringLiteral("Austria")));
    EXPECT_FALSE(en.contains(QStringLiteral("Österreich")));
    // EuCountryList holds the same names joined by #.
    EXPECT_EQ(platform::EuCountryList(QString(), data).split(QLatin1Char('#')), de);
    const QStringList prefixes = platform::EuVatPrefixes(data);
    EXPECT_TRUE(prefixes.contains(QStringLiteral("EL")));  // Greece
    // Countries outside the list have no VAT prefix.
    EXPECT_FALSE(prefixes.contains(QStringLiteral("CH")));
}
