/*
 * Tests JetDatabase against two sample Jet 4 files. It reads table names and typed values, opens a
 * password-protected file only with its exact password, and refuses missing files, files that are
 * not Jet databases, and unknown tables. OpenError turns a failed Open into its message text and
 * returns an empty string when the open succeeds, so each refusal case compares one German
 * message.
 */
#include "platform/jet_database.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using namespace quorvin::platform;

namespace {

// Paths into the sample folder whose location the build passes in as a macro.
const QString kSample = QStringLiteral(QUORVIN_JET_SAMPLES "/jet4-sample.mdb");
const QString kProtected = QStringLiteral(QUORVIN_JET_SAMPLES "/jet4-with-password.mdb");

// Discards a successfully opened database at once; only a JetError's message is returned.
QString OpenError(const QString& path, const QString& password) {
    try {
        JetDatabase::Open(path, password);
    } catch (const JetError& e) {
        return e.Message();
    }
    return {};
}

}  // namespace

TEST(JetDatabase, ReadsTablesAndTypedValuesOfAFileWithoutPassword) {
    // A file without a database password opens whatever password the settings hold.
    auto db = JetDatabase::Open(kSample, QStringLiteral("qelt"));
    // Table names keep the file's own capitalisation even though lookups ignore case.
    EXPECT_EQ(db->TableNames(), QStringList({"Table1", "Table2", "Table3", "Table4"}));

    const auto rows = db->Rows(QStringLiteral("table1"));  // names match without regard to case
    ASSERT_EQ(rows.size(), 2u);
    const JetRow& first = rows[0];
    EXPECT_EQ(first.value("A"), QVariant(QStringLiteral("abcdefg")));
    EXPECT_EQ(first.value("B"), QVariant(QStringLiteral("hijklmnop")));
    EXPECT_EQ(first.value("C").toLongLong(), 2);
    EXPECT_EQ(first.value("E").toLongLong(), 333333333);
    // Numbers keep their kinds: integer columns read as integers, and F must arrive as a double,
    // not as text.
    EXPECT_EQ(first.value("F").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(first.value("F").toDouble(), 444.555);
    EXPECT_DOUBLE_EQ(first.value("H").toDouble(), 3.5);
    // Date columns arrive as QDateTime; only the date part is compared.
    EXPECT_EQ(first.value("G").toDateTime().date(), QDate(1974, 9, 21));
    EXPECT_EQ(first.value("I"), QVariant(true));
    EXPECT_EQ(rows[1].value("A"), QVariant(QStringLiteral("a")));
    EXPECT_EQ(rows[1].value("G").toDateTime().date(), QDate(1981, 12, 12));
    EXPECT_EQ(rows[1].value("I"), QVariant(false));
    // A table that exists but has no rows gives an empty vector, not an error.
    EXPECT_TRUE(db->Rows(QStringLiteral("Table2")).empty());
}

TEST(JetDatabase, OpensAProtectedFileOnlyWithItsPassword) {
    auto db = JetDatabase::Open(kProtected, QStringLiteral("password"));
    EXPECT_EQ(db->TableNames(), QStringList({"Table1"}));
    const auto rows = db->Rows(QStringLiteral("Table1"));
    ASSERT_EQ(rows.size(), 3u);
    QStringList data;
    for (const JetRow& row : rows)
        data << QString::number(row.value("ID").toLongLong()) + row.value("Data").toString();
    EXPECT_EQ(data, QStringList({"1One", "2Two", "3Three"}));

    // Jet passwords are case-sensitive; an empty one is no password either.
    for (const QString& wrong : {QStringLiteral("Password"), QStringLiteral("qelt"), QString()})
        EXPECT_EQ(
            OpenError(kProtected, wrong),
            QStringLiteral("Das Datenbankpasswort der Datei „jet4-with-password.mdb“ ist falsch."))
            << qPrintable(wrong);
}

TEST(JetDatabase, RefusesMissingAndForeignFilesAndUnknownTables) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("alt.qvd"));
    // A path that does not exist has its own message, which names only the file name.
    EXPECT_EQ(OpenError(missing, {}),
              QStringLiteral("Die Datenbank „alt.qvd“ ist nicht vorhanden."));

    const QString notJet = QStringLiteral(
        "Die Datei „alt.qvd“ ist keine Datenbank der Version 7 (keine Jet-Datenbank).");
    // An SQLite company file of this version, random bytes, an empty file and a cut-off Jet header.
    QFile sample(kSample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    // Each content is written to the same path in turn. The last one is the first 64 bytes of the
    // real sample, so a correct header start alone is not accepted.
    for (const QByteArray& bytes :
         {QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'),
          QByteArray("\x13\x37\x42\x00\xff", 5), QByteArray(), sample.read(64)}) {
        QFile file(missing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_EQ(OpenError(missing, {}), notJet);
    }

    auto db = JetDatabase::Open(kSample, {});
    try {
        // The sample has no artikel table, so reading it must throw with the table and file named.
        db->Rows(QStringLiteral("artikel"));
        ADD_FAILURE() << "a missing table was read";
    } catch (const JetError& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Die Tabelle „artikel“ fehlt in der Datenbank „jet4-sample.mdb“."));
    }
}
