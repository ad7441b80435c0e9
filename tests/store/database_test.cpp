/*
 * Tests the Database layer against the engines it runs on. It checks that opening a missing or
 * non-database file throws without creating or changing it, and that Transaction rolls back unless
 * committed, with inner transactions undone on their own. Dialect helpers are checked for
 * case-insensitive search with literal wildcards, for one sort order and one comparison rule on
 * both engines, and for Limit on a second connection. The last test fills row 1 of adresse and
 * bank and reads it back through LoadSenderData and TemplateSuffix.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "store/database.h"
#include "store/sender_data.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::store;

TEST(Database, RefusesMissingAndForeignFilesWithoutTouchingThem) {
    QTemporaryDir dir;
    EXPECT_THROW(Database::Open(dir.filePath(QStringLiteral("fehlt.qvd"))), DbError);
    // The failed open must not leave a new empty file at the path.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("fehlt.qvd"))));

    const QString text = dir.filePath(QStringLiteral("text.qvd"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are read back after the failed open to prove the file was not written.
    const QByteArray content(4096, 'x');
    f.write(content);
    f.close();
    try {
        Database::Open(text);
        FAIL() << "a text file opened as a database";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
}

TEST(Database, TransactionRollsBackUnlessCommittedAndNestsWithSavepoints) {
    test::CompanyFile file;
    Database& db = file.db();
    try {
        Transaction tx(db);
        file.AddCustomer({{QStringLiteral("k1"), QStringLiteral("1")}});
        // The exception leaves the scope before Commit, so the destructor of tx undoes the insert
        // and the count stays 0.
        throw std::runtime_error("mitten in der Buchung");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(file.Count(QStringLiteral("kunden")), 0);
    {
        Transaction outer(db);
        file.AddCustomer({{QStringLiteral("k1"), QStringLiteral("1")}});
        {
            Transaction inner(db);
            file.AddCustomer({{QStringLiteral("k1"), QStringLiteral("2")}});
        }  // inner rolled back
        outer.Commit();
    }
    EXPECT_EQ(file.Count(QStringLiteral("kunden")), 1);
    EXPECT_FALSE(db.InTransaction());
}

TEST(Database, CaseInsensitiveSearchTakesUmlautsAndTreatsWildcardsAsText) {
    test::CompanyFile file;
    for (const char* name : {"Müller GmbH", "MÜLLER & Söhne", "O'Brien", "100% Bio", "Mueller"})
        file.AddCustomer({{QStringLiteral("k3"), QString::fromUtf8(name)}});
    auto count = [&](const QString& typed) {
        return file.db()
            .Scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE ") +
                        file.db().dialect().ContainsNoCase(QStringLiteral("k3"), QStringLiteral(":s")),
                    {{QStringLiteral(":s"), typed}})
            .toInt();
    };
    // "müller" matches "Müller GmbH" and "MÜLLER & Söhne" but not "Mueller": case folding covers
    // umlauts, without any transliteration.
    EXPECT_EQ(count(QStringLiteral("müller")), 2);
    EXPECT_EQ(count(QStringLiteral("o'brien")), 1);
    EXPECT_EQ(count(QStringLiteral("0% b")), 1);
    // The typed % and _ match only themselves: "%" finds "100% Bio", while "_" finds nothing
    // because no name holds an underscore.
    EXPECT_EQ(count(QStringLiteral("%")), 1);
    EXPECT_EQ(count(QStringLiteral("_")), 0);
}

// The user sees the same lists on both engines: text sorts by code point as in the company file
// (capitals first, umlauts after z), and without regard to case through the dialect; a number
// and a text that reads as that number find each other in either kind of column.
TEST(Database, BothEnginesSortAndCompareAlike) {
    test::CompanyFile file;
    for (const char* name : {"Zander", "adam", "Öztürk", "Müller", "Mueller", "ßler"})
        file.AddCustomer({{QStringLiteral("k4"), QString::fromUtf8(name)}});
    const auto names = [&](const QString& order) {
        return test::JoinedColumn(file.db(),
                                  QStringLiteral("SELECT k4 FROM kunden ORDER BY ") + order);
    };
    // Code point order puts "Mueller" before "Müller" because u (U+0075) is below ü (U+00FC); Ö
    // and ß come after every ASCII letter.
    EXPECT_EQ(names(QStringLiteral("k4")), QString::fromUtf8("Mueller,Müller,Zander,adam,Öztürk,ßler"));
    // id breaks ties between names that NoCase makes equal, so the list is the same on both
    // engines.
    EXPECT_EQ(names(file.db().dialect().NoCase(QStringLiteral("k4")) + QStringLiteral(", id")),
              QString::fromUtf8("adam,Mueller,Müller,ßler,Zander,Öztürk"));
    file.Insert(QStringLiteral("Statistik_Kunden"),
                {{QStringLiteral("RG_NR"), QStringLiteral("1001")}, {QStringLiteral("kunde"), 7}});
    const auto count = [&](const QString& where, const QVariant& value) {
        return file.db()
            .Scalar(QStringLiteral("SELECT count(*) FROM Statistik_Kunden WHERE ") + where,
                    {{QStringLiteral(":v"), value}})
            .toInt();
    };
    // The text column RG_NR holds "1001" and must match the number 1001, while the number column
    // kunde holds 7 and must match the text "7".
    EXPECT_EQ(count(QStringLiteral("RG_NR = :v"), 1001), 1);                  // text column
    EXPECT_EQ(count(QStringLiteral("kunde = :v"), QStringLiteral("7")), 1);   // number column
}

TEST(Database, TwoConnectionsSeeEachOthersCommitsAndLimitTakesTheHighestKeys) {
    test::CompanyFile file;
    for (int i = 0; i < 600; ++i) file.AddCustomer({{QStringLiteral("k1"), QString::number(i)}});
    // A second connection to the same file must see the 600 rows the first one committed.
    auto other = Database::Open(file.path());
    QSqlQuery q = other->Query(QStringLiteral("SELECT id FROM kunden ORDER BY id DESC") +
                               other->dialect().Limit(500));
    int rows = 0;
    qint64 lowest = 1 << 30;
    while (q.next()) {
        ++rows;
        lowest = std::min(lowest, q.value(0).toLongLong());
    }
    EXPECT_EQ(rows, 500);
    // The ids run from 1 to 600, so the top 500 in descending order end at 600 - 500 + 1 = 101.
    EXPECT_EQ(lowest, 101);
    if (other->engine() == store::Engine::Sqlite)
        EXPECT_EQ(other->Scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

TEST(SenderData, RowOneOfAddressAndBank) {
    test::CompanyFile file;
    file.db().Execute(QStringLiteral(
        "UPDATE adresse SET a1 = 'Muster & Co', a2 = 'Erika', a3 = 'Muster', a4 = 'Weg 1', "
        "a5 = '12345 Ort', a10 = '12/345/67890', ust = 'DE123456789', a8 = 'info@muster.de' "
        "WHERE id = 1"));
    file.db().Execute(QStringLiteral(
        "UPDATE bank SET b1 = '123', b3 = 'Sparkasse', b4 = 'DE02120300000000202051', b6 = '9' "
        "WHERE id = 1"));
    // Only row id 1 of adresse and of bank was filled, and LoadSenderData reads its fields from
    // there.
    const SenderData s = LoadSenderData(file.db());
    EXPECT_EQ(s.companyName, QStringLiteral("Muster & Co"));
    EXPECT_EQ(s.postcodeTown, QStringLiteral("12345 Ort"));
    EXPECT_EQ(s.taxNumber, QStringLiteral("12/345/67890"));
    EXPECT_EQ(s.vatId, QStringLiteral("DE123456789"));
    EXPECT_EQ(s.iban1, QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(s.bankName1, QStringLiteral("Sparkasse"));
    // With b6 set but b7 empty the suffix is empty; once b7 is filled it becomes "_1".
    EXPECT_EQ(TemplateSuffix(file.db()), QString());  // b6 without b7
    file.db().Execute(QStringLiteral("UPDATE bank SET b7 = '10020030' WHERE id = 1"));
    EXPECT_EQ(TemplateSuffix(file.db()), QStringLiteral("_1"));
}
