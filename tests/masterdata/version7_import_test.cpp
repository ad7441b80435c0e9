/*
 * Tests the import of articles, customers and goods groups from a version-7 database into a
 * company file, with rows fed through BuiltSource rather than a real Jet file. Each test fills
 * old_.tables, scripts answers on the FakeUi, and calls ImportVersion7Data or RunVersion7Import.
 * It then reads the result back with Row, Count or Snapshot. Snapshot, the questions and the
 * notices carry the all-or-nothing checks: a declined question, a thrown DbError or an unusable
 * old file must leave the three replaced tables exactly as they were. Google Test builds a fresh
 * fixture for each test, so no test sees another's rows or answers.
 */
#include "masterdata/version7_import.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QSqlQuery>
#include <QSqlRecord>

#include "fake_ui.h"
#include "store/schema.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

using platform::JetRow;
using test::CompanyFile;
using test::FakeUi;

// Turns UTF-8 literals, such as the German texts with umlauts and typographic quotes, into QString
// explicitly.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Rows as a version-7 file would hand them out.
class BuiltSource : public platform::JetSource {
  public:
    QStringList TableNames() override { return tables.keys(); }
    // Looks the table up without regard to case, as JetDatabase does, so "artikel", "kunden" and
    // "Warengruppen" all resolve whatever spelling the import asks for.
    std::vector<JetRow> Rows(const QString& table) override {
        for (auto it = tables.begin(); it != tables.end(); ++it)
            if (it.key().compare(table, Qt::CaseInsensitive) == 0) return it.value();
        // An unknown name throws JetError, the same error type a real old file raises for a
        // missing table.
        throw platform::JetError(S("Die Tabelle „%1“ fehlt.").arg(table));
    }
    // All three tables start present and empty, so a test sets only the ones it needs and an
    // untouched table imports zero rows. The spelling "Warengruppen" is what the progress callback
    // reports.
    QMap<QString, std::vector<JetRow>> tables{
        {"artikel", {}}, {"kunden", {}}, {"Warengruppen", {}}};
};

class Version7Import : public ::testing::Test {
  protected:
    // The tables the import replaces, one text per row, to compare before and after.
    QStringList Snapshot() {
        QStringList out;
        for (const char* sql :
             {"SELECT * FROM artikel ORDER BY ID", "SELECT * FROM kunden ORDER BY id",
              "SELECT * FROM warengruppen ORDER BY id"}) {
            // ORDER BY id makes the text independent of read order but still sensitive to a
            // changed key.
            QSqlQuery q = file_.db().Query(QString::fromLatin1(sql));
            while (q.next()) {
                QStringList values;
                // Joins every column, the key included, with '|', so any changed value alters the
                // line and the before/after comparison fails.
                for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
                out << values.join(u'|');
            }
        }
        return out;
    }
    // Returns the first row of the query as variants, or an empty list when nothing matches, so
    // comparing with an expected list also fails on a missing row.
    QVariantList Row(const QString& sql) {
        QSqlQuery q = file_.db().Query(sql);
        QVariantList values;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i) values << q.value(i);
        return values;
    }

    CompanyFile file_;
    FakeUi ui_;
    // The source the import reads; each test fills its tables before the call.
    BuiltSource old_;
};

TEST_F(Version7Import, MapsArticlesInBothForms) {
    // Three shapes of row. A-1 is complete. A-2 has its key column in capitals, null values and an
    // empty group. A-3 has its price as decimal-comma text and most columns absent.
    old_.tables["artikel"] = {
        {{"artikelnummer", "A-1"},
         {"artikelname", "Zoll"},
         {"beschreibung", S("3\" Rohr \"lang\"")},
         {"ve", "19"},
         {"preis", 12.5},
         {"da", "7"},
         {"warengruppe", "Rohre"},
         {"mindest", "2"}},
        {{"ARTIKELNUMMER", "A-2"},
         {"artikelname", "Ohne"},
         {"beschreibung", QVariant()},
         {"ve", "7"},
         {"preis", QVariant()},
         {"warengruppe", ""}},
        {{"artikelnummer", "A-3"},
         {"artikelname", "Text"},
         {"preis", S("4,75")},
         {"warengruppe", QVariant()}},
    };
    struct Case {
        bool wizard;
        QString price2, purchase2;  // of the article without a price, "NULL" when unset
    };
    // Without the purchase-price option, the article without a price keeps NULL prices. With it,
    // that article gets 0 in preis, preis2 and ekpreis.
    for (const Case& c : {Case{false, "NULL", "NULL"}, Case{true, "0", "0"}}) {
        SCOPED_TRACE(c.wizard);
        // The second round finds the rows of the first, so a default yes is needed for the replace
        // question.
        ui_.DefaultYesNo(true);
        const auto result =
            ImportVersion7Data(file_.db(), old_, ui_, {.withPurchasePrice = c.wizard});
        EXPECT_TRUE(result.done);
        EXPECT_EQ(result.articles, 3);
        // Double quotes in the description come back as backticks, preis2 copies preis, and
        // lieferant defaults to 0.
        EXPECT_EQ(Row("SELECT artikelnummer, artikelname, beschreibung, ve, preis, preis2, da, "
                      "warengruppe, "
                      "mindest, lieferant FROM artikel WHERE artikelnummer = 'A-1'"),
                  (QVariantList{"A-1", "Zoll", S("3` Rohr `lang`"), "19", 12.5, 12.5, "7", "Rohre",
                                "2", 0}));
        // An empty value reads as "NULL".
        const auto shown = [](QVariantList row) {
            for (QVariant& v : row)
                if (v.isNull()) v = QVariant("NULL");
            return row;
        };
        // The purchase price of A-1 is set only with the option, and it then equals the sales
        // price 12.5.
        EXPECT_EQ(shown(Row("SELECT ekpreis FROM artikel WHERE artikelnummer = 'A-1'")).value(0),
                  c.wizard ? QVariant(12.5) : QVariant("NULL"));
        // Both the empty and the null group end up as the seeded group Allgemein.
        EXPECT_EQ(shown(Row("SELECT preis, preis2, ekpreis, warengruppe FROM artikel WHERE "
                            "artikelnummer = 'A-2'")),
                  (QVariantList{c.price2, c.price2, c.purchase2, "Allgemein"}));
        // The text 4,75 with a decimal comma is stored as the number 4.75.
        EXPECT_EQ(Row("SELECT preis, warengruppe FROM artikel WHERE artikelnummer = 'A-3'"),
                  (QVariantList{4.75, "Allgemein"}));
        // Still three rows after the second round: the import replaced the table rather than
        // adding to it.
        EXPECT_EQ(file_.Count("artikel"), 3);
    }
}

TEST_F(Version7Import, MapsCustomersWithPostcodeSplitDiscountAndQuotes) {
    struct Case {
        QVariant k6, k7, k8;
        QString town, postcode;
        double discount;
    };
    // Each case gives the old town, country and discount, then the expected town, postcode and
    // discount. A leading five-digit code is split off into PLZ with a trailing blank. The row
    // with a four-digit code and a foreign country keeps its town text whole.
    const std::vector<Case> cases{
        {S("12345 Musterstadt"), "", "", "Musterstadt", "12345 ", 0},
        {S("12345 Bad Essen"), QVariant(), "5", "Bad Essen", "12345 ", 5},
        {S("Musterstadt"), "", 2.5, "Musterstadt", "", 2.5},
        {S("1010 Wien"), S("Österreich"), S("3,5"), "1010 Wien", "", 3.5},
        {QVariant(), "", QVariant(), "", "", 0},
    };
    std::vector<JetRow> rows;
    // Customer numbers 100, 101 and so on identify each case's row. The other fields are the same
    // in every row, quotes included.
    for (size_t i = 0; i < cases.size(); ++i)
        rows.push_back({{"k1", QString::number(100 + i)},
                        {"k4", "Kunde"},
                        {"k6", cases[i].k6},
                        {"k7", cases[i].k7},
                        {"k8", cases[i].k8},
                        {"bemerkung", S("sagt \"ja\"")},
                        {"liefer", S("Tor \"B\"")},
                        {"fon", "0301"},
                        {"ust", "DE1"}});
    old_.tables["kunden"] = rows;
    // Group names get the same quote-to-backtick change and land in gruppe_beschreibung.
    old_.tables["Warengruppen"] = {{{"gruppe", S("\"Neu\"")}}, {{"gruppe", "Rohre"}}};

    ui_.DefaultYesNo(true);
    ASSERT_TRUE(ImportVersion7Data(file_.db(), old_, ui_).done);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantList row =
            Row(S("SELECT k6, PLZ, k7, k8 FROM kunden WHERE k1 = '%1'").arg(100 + i));
        ASSERT_EQ(row.size(), 4);
        EXPECT_EQ(row[0].toString(), cases[i].town);
        EXPECT_EQ(row[1].toString(), cases[i].postcode);
        EXPECT_EQ(row[2].toString(), cases[i].k7.toString());
        // The discount must be a double whatever form it had: empty text, null, a number or text
        // with a comma.
        EXPECT_EQ(row[3].typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(row[3].toDouble(), cases[i].discount);
    }
    // Fields the old data lacks get defaults: 1 for the payment and both text ids, and the text
    // "1" for the price group.
    EXPECT_EQ(Row("SELECT bemerkung, liefer, fon, ust, zahlung_id, text_vor_id, text_nach_id, "
                  "preisgruppe "
                  "FROM kunden WHERE k1 = '100'"),
              (QVariantList{S("sagt `ja`"), S("Tor `B`"), "0301", "DE1", 1, 1, 1, "1"}));
    EXPECT_EQ(test::JoinedColumn(file_.db(), "SELECT gruppe_beschreibung FROM warengruppen ORDER BY id"),
              S("`Neu`,Rohre"));
    // Only the tables with rows report; the empty article table was still emptied.
    EXPECT_EQ(ui_.notices, (QStringList{"5 Kunden importiert!", "2 Warengruppen importiert!"}));
    EXPECT_EQ(file_.Count("artikel"), 0);
}

TEST_F(Version7Import, AsksBeforeReplacingExistingRowsOnly) {
    old_.tables["artikel"] = {{{"artikelnummer", "ALT"}, {"artikelname", "alt"}}};
    // A new company file holds only the seeded group "Allgemein": no question.
    ASSERT_TRUE(ImportVersion7Data(file_.db(), old_, ui_).done);
    EXPECT_TRUE(ui_.questions.isEmpty());
    EXPECT_EQ(ui_.notices, QStringList{"1 Artikel importiert!"});

    // Now a customer exists, so the next import must ask. Answering no must return done false and
    // leave all three tables unchanged.
    file_.AddCustomer();
    const QStringList before = Snapshot();
    ui_.AnswerNo();
    EXPECT_FALSE(ImportVersion7Data(file_.db(), old_, ui_).done);
    EXPECT_EQ(ui_.questions, QStringList{Version7ReplaceQuestion()});
    EXPECT_EQ(Snapshot(), before);
    // Fails if a scripted answer was left over, so together with the questions check the single no
    // was consumed by the one question.
    ui_.ExpectAllAnswersUsed();
}

// Existing rows in all three tables must survive two kinds of failure. The first is a non-numeric
// discount while writing kunden. The second is a refused insert in warengruppen after artikel and
// kunden were already written.
TEST_F(Version7Import, AFailureAnywhereLeavesEveryTableAsItWas) {
    file_.AddArticle({{"artikelnummer", "BLEIBT"}});
    file_.AddCustomer({{"k1", "9"}});
    file_.db().Execute("INSERT INTO warengruppen (gruppe_beschreibung) VALUES ('Eigene')");
    old_.tables["artikel"] = {{{"artikelnummer", "NEU"}}};
    old_.tables["kunden"] = {{{"k1", "1"}, {"k8", "3"}}, {{"k1", "2"}, {"k8", "viel"}}};
    old_.tables["Warengruppen"] = {{{"gruppe", "Rohre"}}, {{"gruppe", "Kaputt"}}};
    const QStringList before = Snapshot();

    // A discount that is no number, in the second table; then the engine refusing a row of the
    // last table after the first two were written.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            // Repairs the discount so that the second round gets past kunden and fails only in the
            // last table.
            old_.tables["kunden"][1]["k8"] = "4";
            // Installs a trigger that refuses inserting the group Kaputt, the second row of that
            // table.
            test::RefuseWrites(file_.db(), "refuse", "INSERT", "warengruppen", "abgelehnt",
                               "NEW.gruppe_beschreibung = 'Kaputt'");
        }
        // Existing rows are present, so each round must answer the replace question with yes to
        // reach the writing.
        ui_.AnswerYes();
        // The error comes out as DbError, the transaction must be closed, and no success notice
        // may have been shown.
        EXPECT_THROW(ImportVersion7Data(file_.db(), old_, ui_), store::DbError);
        EXPECT_FALSE(file_.db().InTransaction());
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(ui_.notices.isEmpty());
    }
    ui_.ExpectAllAnswersUsed();
}

TEST_F(Version7Import, BookedCustomersKeepTheirKeysByCustomerNumber) {
    // The leading blank in " 1001" must still match the old "1001 " once blanks are trimmed on
    // both sides.
    const qint64 booked = file_.AddCustomer({{"k1", " 1001"}, {"konto", 25.0}});
    const qint64 unbooked = file_.AddCustomer({{"k1", "1002"}});
    const qint64 gone = file_.AddCustomer({{"k1", "1003"}});
    // The invoice makes 1001 a booked customer. The offer only names 1003, which is absent from
    // the old data.
    file_.Insert("rechnungen", {{"rn", 1}, {"kunde", booked}, {"r1", QDate(2024, 3, 1)}});
    file_.Insert("angebot", {{"ANGEBNR", 1}, {"KDID", gone}});
    old_.tables["kunden"] = {{{"k1", "1002"}, {"k4", "Zwei"}},
                             {{"k1", "1001 "}, {"k4", "Eins neu"}},
                             {{"k1", "1001"}, {"k4", "Eins doppelt"}},
                             {{"k1", "1004"}, {"k4", "Vier"}}};
    ui_.AnswerYes();
    const auto result = ImportVersion7Data(file_.db(), old_, ui_);
    ASSERT_TRUE(result.done);
    // Only one key is kept: the first matching row, "Eins neu", takes the booked key, and the
    // duplicate 1001 gets a new one.
    EXPECT_EQ(result.keptCustomerKeys, 1);
    EXPECT_EQ(Row(S("SELECT k4, konto FROM kunden WHERE id = %1").arg(booked)),
              (QVariantList{"Eins neu", 25.0}));
    // Unbooked or unmatched customers get new keys: no new customer takes over the key that the
    // offer of the vanished customer 1003 still names, nor any other key that was in use.
    EXPECT_EQ(file_.Count("kunden"), 4);
    // Four customers in all. The ids of 1002 and 1003 hold none of them, and the three new keys
    // all lie above 1003's id.
    EXPECT_EQ(file_.Count("kunden", S("id IN (%1, %2)").arg(unbooked).arg(gone)), 0);
    EXPECT_EQ(file_.Count("kunden", S("id > %1").arg(gone)), 3);
}

TEST_F(Version7Import, ReportsProgressPerTable) {
    old_.tables["artikel"] = {{{"artikelnummer", "1"}}, {{"artikelnummer", "2"}}};
    old_.tables["Warengruppen"] = {{{"gruppe", "G"}}};
    QStringList steps;
    // Default options, plus a callback that receives the table name as the source spells it, the
    // row number counting from 1, and the table's row count.
    ImportVersion7Data(file_.db(), old_, ui_, {}, [&](const QString& table, int row, int count) {
        steps << S("%1 %2/%3").arg(table).arg(row).arg(count);
    });
    // The empty kunden table reports no step at all.
    EXPECT_EQ(steps, (QStringList{"artikel 1/2", "artikel 2/2", "Warengruppen 1/1"}));
}

TEST_F(Version7Import, CommandReportsUnusableOldFilesAndChangesNothing) {
    file_.AddArticle();
    const QStringList before = Snapshot();
    // Each expected notice below is this prefix followed by the message of the failure.
    const QString prefix = Version7ImportErrorText({});

    // The two public Jet files: one lacks the old tables, the other has a password that is not
    // the one of version-7 files.
    ui_.AnswerFile(S(QUORVIN_JET_SAMPLES "/jet4-sample.mdb"));
    EXPECT_FALSE(RunVersion7Import(file_.db(), file_.settings(), ui_).done);
    ui_.AnswerFile(S(QUORVIN_JET_SAMPLES "/jet4-with-password.mdb"));
    EXPECT_FALSE(RunVersion7Import(file_.db(), file_.settings(), ui_).done);
    // A company file of this version (on the server engine one of its own).
    QTemporaryDir ownDir;
    QString own = file_.path();
    // On the server engine, a company file is created in a temporary folder and offered instead of
    // file_.path().
    if (test::TestsOnServer()) {
        own = ownDir.filePath(S("data.qvd"));
        store::CreateCompanyFile(own);
    }
    ui_.AnswerFile(own);
    EXPECT_FALSE(RunVersion7Import(file_.db(), file_.settings(), ui_).done);
    // A cancelled file dialog also returns done false, and it adds no notice, since only three
    // notices are expected.
    ui_.AnswerFileCancel();
    EXPECT_FALSE(RunVersion7Import(file_.db(), file_.settings(), ui_).done);

    EXPECT_EQ(
        ui_.notices,
        (QStringList{
            prefix + S("Die Tabelle „artikel“ fehlt in der Datenbank „jet4-sample.mdb“."),
            prefix + S("Das Datenbankpasswort der Datei „jet4-with-password.mdb“ ist falsch."),
            prefix + S("Die Datei „data.qvd“ ist keine Datenbank der Version 7 (keine "
                       "Jet-Datenbank).")}));
    // None of the four refused attempts changed the article that was added first.
    EXPECT_EQ(Snapshot(), before);
    ui_.ExpectAllAnswersUsed();
}

}  // namespace
}  // namespace quorvin::masterdata
