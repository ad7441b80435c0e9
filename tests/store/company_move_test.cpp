// Moving a company from its file to a PostgreSQL server and back.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include "fake_ui.h"
#include "store/company.h"
#include "store/company_move.h"
#include "store/location.h"
#include "test_folder.h"

namespace quorvin {
namespace {

// Converts UTF-8 literals, so umlauts and ß in the test data keep their characters.
QString S(const char* text) { return QString::fromUtf8(text); }

// Every table's rows, each value with the type the file stores it as, in key order.
std::map<QString, QStringList> Contents(const QString& file) {
    auto db = store::Database::Open(file);
    std::map<QString, QStringList> out;
    QStringList tables;
    // ESCAPE '^' makes the underscore literal, so only SQLite's own sqlite_ tables are skipped.
    QSqlQuery t = db->Query(S("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                              "LIKE 'sqlite^_%' ESCAPE '^'"));
    while (t.next()) tables << t.value(0).toString();
    for (const QString& table : tables) {
        // Ordering by the first two columns gives a row order that does not depend on insertion
        // order, so the same data read from two files compares equal.
        QSqlQuery q = db->Query(S("SELECT * FROM \"%1\" ORDER BY 1, 2").arg(table));
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Each cell becomes name=type:value, with blobs in hex. A value that changes type
                // in transit, such as the number 2.5 turning into the text "2.5", therefore shows
                // up as a difference.
                row << q.record().fieldName(i).toLower() + S("=") +
                           (v.isNull() ? S("NULL")
                                       : QString::fromLatin1(v.typeName()) + S(":") +
                                             (v.typeId() == QMetaType::QByteArray
                                                  ? QString::fromLatin1(v.toByteArray().toHex())
                                                  : v.toString()));
            }
            // Cells are sorted within a row, so a different column order after the round trip does
            // not count as a difference.
            row.sort();
            rows << row.join(S("|"));
        }
        // Table names are lowercased, so a table whose name comes back in another case still
        // matches.
        out[table.toLower()] = rows;
    }
    return out;
}

// Each test starts from a company file and a fresh server database whose connection is already
// stored in the settings for company "1".
class CompanyMoveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QUORVIN_SQLITE_ONLY();  // starts from a company file
        // Without a configured test server address, every test of this fixture is skipped.
        if (test::TestServerAddress().isEmpty()) GTEST_SKIP() << "no test server";
        server = store::Location::FromAddress(test::NewServerDatabase());
        // The connection is written; the company still lives in its file.
        store::WriteCompanyLocation(file.settings(), S("1"), server);
        store::WriteCompanyLocation(file.settings(), S("1"), store::Location::File(file.path()));
    }

    // Reads back where the settings say company "1" lives, which is what MoveCompany changes.
    store::Location Engine() {
        return store::CompanyLocation(file.home().folder(), file.settings(), S("1"));
    }

    test::CompanyFile file;
    store::Location server;
};

TEST_F(CompanyMoveTest, FileToServerAndBackKeepsEveryTableAndTheNextKeys) {
    file.AddCustomer({{"k4", S("Jürgen Müßig")}, {"k8", 2.5}, {"bemerkung", S("Zeile 1\r\nZeile 2")}});
    // The deleted second customer leaves a gap in the ids, and the round trip must keep the ids of
    // the remaining rows as they are.
    const qint64 gone = file.AddCustomer({{"k1", S("10002")}});
    file.AddCustomer({{"k1", S("10003")}, {"konto", -12.34}});
    file.db().Execute(S("DELETE FROM kunden WHERE id = :id"), {{S(":id"), gone}});
    file.AddArticle({{"da", S("2,5")}, {"preis", 0.125}, {"artikelname", S("Schraube \"M8\"")}});
    file.Insert(S("rechnungen"), {{"rn", 1001}, {"kunde", 1}, {"r1", S("2026-03-01")}, {"r5", 119.0}});
    // The logo holds 0xff and a zero byte, so a blob that is cut at a zero byte or re-encoded as
    // text would change its hex in Contents.
    file.db().Execute(S("UPDATE adresse SET logo = :l WHERE id = 1"),
                      {{S(":l"), QByteArray("\xff\xd8\x00\x01jpeg", 8)}});
    // Taken before closing; below it bounds the next key on the server and, after the way back, in
    // the file.
    const qint64 highestCustomer = file.Value(S("SELECT MAX(id) FROM kunden")).toLongLong();
    file.Close();
    const auto before = Contents(file.path());

    const QString toServer = store::MoveCompany(file.home().folder(), file.settings(), S("1"),
                                                store::MoveDirection::ToServer, nullptr);
    EXPECT_TRUE(toServer.contains(S("Zeilenzahlen und Summen geprüft"))) << toServer.toStdString();
    // After the move the company file is gone from its path, and a copy named data_vor_Umzug.qvd
    // stays in the data folder.
    EXPECT_FALSE(QFileInfo::exists(file.path()));
    EXPECT_TRUE(QFileInfo::exists(file.home().Path(S("data/data_vor_Umzug.qvd"))));
    EXPECT_EQ(Engine().engine, store::Engine::Postgres);
    {
        auto db = store::Database::Open(server);
        EXPECT_EQ(db->Scalar(S("SELECT k4 FROM kunden WHERE k4 LIKE '%müß%'")).toString(),
                  S("Jürgen Müßig"));
        // The server's next key continues after the file's, also after a deleted last row.
        const qint64 next = db->Insert(S("INSERT INTO kunden (k1) VALUES ('neu')"));
        // Deleting this row right away leaves the server sequence advanced: with highestCustomer 3
        // the server hands out at least 4.
        EXPECT_GT(next, highestCustomer);
        db->Execute(S("DELETE FROM kunden WHERE id = :id"), {{S(":id"), next}});
        // The invoice number stays unique on the server.
        EXPECT_THROW(db->Execute(S("INSERT INTO rechnungen (rn) VALUES (1001)")), store::DbError);
    }

    const QString back = store::MoveCompany(file.home().folder(), file.settings(), S("1"),
                                            store::MoveDirection::ToFile, nullptr);
    EXPECT_TRUE(back.contains(S("Zeilenzahlen und Summen geprüft"))) << back.toStdString();
    EXPECT_EQ(Engine().engine, store::Engine::Sqlite);
    const auto after = Contents(file.path());
    // The sizes are compared first and the count is checked before at(), so a table missing after
    // the way back fails with its name instead of throwing.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [table, rows] : before) {
        EXPECT_EQ(after.count(table), 1u) << table.toStdString();
        if (after.count(table)) EXPECT_EQ(after.at(table), rows) << table.toStdString();
    }
    auto db = store::Database::Open(file.path());
    // The key the server used must carry back: with highestCustomer 3 and the server having used
    // 4, the file must hand out more than 4.
    EXPECT_GT(db->Insert(S("INSERT INTO kunden (k1) VALUES ('neu')")), highestCustomer + 1);
}

TEST_F(CompanyMoveTest, RefusalsLeaveFileServerAndSettingsAsTheyWere) {
    // A number column holding a text that is no number: named, and nothing moved.
    file.db().Execute(S("UPDATE kunden SET k8 = 'viel' WHERE id = :id"),
                      {{S(":id"), file.AddCustomer()}});
    file.Close();
    // The bytes are taken after Close, so any later write by the refused move would show as a
    // difference.
    const QByteArray bytes = test::FileBytes(file.path());
    try {
        store::MoveCompany(file.home().folder(), file.settings(), S("1"),
                           store::MoveDirection::ToServer, nullptr);
        ADD_FAILURE() << "moved a company with a broken number";
    } catch (const store::DbError& e) {
        EXPECT_TRUE(e.Message().contains(S("Spalte k8"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(S("\"viel\""))) << e.Message().toStdString();
    }
    EXPECT_EQ(test::FileBytes(file.path()), bytes);
    EXPECT_EQ(Engine().engine, store::Engine::Sqlite);
    // The server schema still has no tables, so nothing was partly copied before the refusal.
    EXPECT_EQ(store::Database::Open(server)
                  ->Scalar(S("SELECT count(*) FROM information_schema.tables WHERE table_schema "
                             "= current_schema()"))
                  .toInt(),
              0);

    // A server database that is not empty takes no company.
    {
        auto db = store::Database::Open(file.path());
        // The broken number is repaired first, so the only remaining reason for refusal is the
        // notizen table on the server.
        db->Execute(S("UPDATE kunden SET k8 = 0"));
        auto target = store::Database::Open(server);
        target->Execute(S("CREATE TABLE notizen (id INTEGER, inhalt TEXT)"));
    }
    EXPECT_THROW(store::MoveCompany(file.home().folder(), file.settings(), S("1"),
                                    store::MoveDirection::ToServer, nullptr),
                 store::DbError);
    EXPECT_TRUE(QFileInfo::exists(file.path()));
    EXPECT_EQ(Engine().engine, store::Engine::Sqlite);
    // Back from a server is refused for a company that lives in its file.
    EXPECT_THROW(store::MoveCompany(file.home().folder(), file.settings(), S("1"),
                                    store::MoveDirection::ToFile, nullptr),
                 store::DbError);
}

// A new company on the server tells of an unreadable postcode file only after its creating
// transaction has ended: no question or notice holds the other workstations' write lock.
TEST(ServerCompany, NoticesOfTheCreationWaitUntilItsTransactionHasEnded) {
    if (test::TestServerAddress().isEmpty()) GTEST_SKIP() << "no test server";
    auto db = store::Database::Open(test::NewServerDatabase());
    // Records, for every notice, whether the database has a transaction open at the moment the
    // notice is shown.
    class Watching : public test::FakeUi {
      public:
        explicit Watching(store::Database& d) : db(d) {}
        void ShowNotice(const QString& text) override {
            inTransaction << db.InTransaction();
            FakeUi::ShowNotice(text);
        }
        store::Database& db;
        QList<bool> inTransaction;
    } ui(*db);
    // The postcode path does not exist, so preparation succeeds but yields one notice naming that
    // path.
    EXPECT_TRUE(store::PrepareServerCompany(*db, ui, nullptr, S("/nirgends/PLZ.dat")));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices.first().contains(S("/nirgends/PLZ.dat"))) << ui.notices.first().toStdString();
    // One entry holding false: the single notice came after the creating transaction had ended.
    EXPECT_EQ(ui.inTransaction, QList<bool>{false});
    EXPECT_TRUE(db->TableExists(S("rechnungen")));
    // The same database now holds the company tables, and a second preparation is expected to
    // return false.
    EXPECT_FALSE(store::PrepareServerCompany(*db, ui, nullptr, S("/nirgends/PLZ.dat")));
}

}  // namespace
}  // namespace quorvin
