/*
 * Tests the import of semicolon-separated article and customer lists into the company database.
 * Text is decoded as UTF-8 or Windows-1252, split into fields with line numbers, converted from
 * German number forms and missing fields are filled with defaults. A file goes in whole or not at
 * all, and a failure names its line. The fixture holds a temporary folder for the input files and
 * a CompanyFile as the target. Row and RowWithKinds read results back, and the last test exports
 * with the program's own writers and imports those files again.
 */
#include "masterdata/data_import.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "masterdata/article_export.h"
#include "masterdata/customer_export.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

using test::CompanyFile;

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

class DataImport : public ::testing::Test {
  protected:
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("daten.csv")) {
        const QString path = dir_.filePath(name);
        // Writes the bytes unchanged, so tests control the encoding exactly.
        test::WriteFile(path, bytes);
        return path;
    }
    QVariantList Row(const QString& sql) {
        // Only the first result row is read; an empty result gives an empty list.
        QSqlQuery q = file_.db().Query(sql);
        QVariantList values;
        if (q.next()) {
            for (int i = 0; i < q.record().count(); ++i) values << q.value(i);
        }
        return values;
    }
    // The row with the storage kind of the given columns appended ("real", "integer", "text"),
    // as either engine hands the values out.
    QVariantList RowWithKinds(const QString& sql, std::initializer_list<int> columns) {
        // The checks run in order: Double gives "real", Int, LongLong or ULongLong give "integer",
        // null gives "null", and anything else, such as the text "19", gives "text". The kinds are
        // appended after all values.
        QVariantList values = Row(sql);
        for (const int c : columns) {
            const int type = values.value(c).typeId();
            values << (type == QMetaType::Double                                  ? S("real")
                       : type == QMetaType::LongLong || type == QMetaType::ULongLong ||
                                 type == QMetaType::Int
                             ? S("integer")
                       : values.value(c).isNull()                                ? S("null")
                                                                                  : S("text"));
        }
        return values;
    }

    QTemporaryDir dir_;
    CompanyFile file_;
};

TEST(ImportText, DecodesUtf8WhenValidElseWindows1252) {
    // Bytes as a German spreadsheet program saves them: € 0x80, „ 0x84, “ 0x93, ß 0xDF, » 0xBB.
    EXPECT_EQ(DecodeImportText(QByteArray("Stra\xDF"
                                          "e \x80 \x84"
                                          "a\x93 \xBB")),
              S("Straße € „a“ »"));
    // A leading BOM is dropped, and the rest is read as UTF-8.
    EXPECT_EQ(DecodeImportText(QByteArray("\xEF\xBB\xBF"
                                          "Stra\xC3\x9F"
                                          "e \xE2\x82\xAC")),
              S("Straße €"));
    // One stray Windows byte makes the whole file Windows-1252, not a mixture.
    EXPECT_EQ(DecodeImportText(QByteArray("\xC3\x9F \xDF")), S("ÃŸ ß"));
}

TEST(ImportText, CutsFieldsSkipsEmptyLinesAndKeepsLineNumbers) {
    const auto plain = SplitImportText(S("a;\"b;c\";d\r\n\r\n\n;\r\nx"), false);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].line, 1);
    // Without quoting a quoted ";" still separates and the quotes stay in the values.
    EXPECT_EQ(plain[0].fields, (QStringList{"a", "\"b", "c\"", "d"}));
    EXPECT_EQ(plain[1].line, 4);
    EXPECT_EQ(plain[1].fields, (QStringList{"", ""}));
    EXPECT_EQ(plain[2].line, 5);

    const auto quoted = SplitImportText(S("\"a;\"\"b\"\"\";\"x\r\ny\"\r\nz"), true);
    ASSERT_EQ(quoted.size(), 2u);
    EXPECT_EQ(quoted[0].fields, (QStringList{"a;\"b\"", "x\r\ny"}));
    EXPECT_EQ(quoted[1].line, 3);
}

TEST_F(DataImport, Windows1252ArticlesWithEuroSignsMemoMarkersAndEmptyLines) {
    const int groupsBefore = file_.Count("warengruppen");
    // The default group "Allgemein" may already exist; the count at the end allows for both cases.
    const bool hadDefault = file_.Count("warengruppen", "gruppe_beschreibung = 'Allgemein'") > 0;
    const QByteArray bytes =
        "A-1;Fu\xDF"
        "ball;Leder\xBBgen\xE4ht\xAB;19;12,50\x80;;3;Sport;1;7\r\n"
        "\r\n"
        "A-2;Kleber;;7;1.234,50 \x80;999,9;2,5;;;\r\n"
        "A-3;Ohne Rest;x;19;1\r\n";
    int lastDone = 0, lastTotal = 0;
    // Progress is reported once per stored row, with done rising by one each time; the empty line
    // is not counted, so both done and total end at 3.
    const ImportResult r =
        ImportFile(file_.db(), ImportKind::Articles, Write(bytes), [&](int done, int total) {
            EXPECT_EQ(done, lastDone + 1);
            lastDone = done;
            lastTotal = total;
        });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(lastDone, 3);
    EXPECT_EQ(lastTotal, 3);
    EXPECT_EQ(file_.Count("artikel"), 3);

    const QString cols = QStringLiteral(
        "SELECT artikelname, beschreibung, ve, preis, preis2, ekpreis, da, warengruppe, mindest, "
        "lieferant FROM artikel WHERE artikelnummer = ");
    // Columns 3 and 9 get their storage kinds appended. In the description, » becomes CR and «
    // becomes LF. The euro sign is dropped from the price, and the empty second price takes the
    // price, 12.5.
    EXPECT_EQ(RowWithKinds(cols + "'A-1'", {3, 9}),
              (QVariantList{S("Fußball"), S("Leder\rgenäht\n"), "19", 12.5, 12.5, 0.0, "3", "Sport",
                            "1", 7, "real", "integer"}));
    // For A-2, "1.234,50 €" becomes 1234.5, stock "2,5" stays text, and the empty group falls back
    // to "Allgemein".
    EXPECT_EQ(RowWithKinds(cols + "'A-2'", {3, 9}), (QVariantList{"Kleber", "", "7", 1234.5, 999.9, 0.0, "2,5",
                                                 "Allgemein", "0", 0, "real", "integer"}));
    // Missing trailing fields are empty and take their defaults.
    EXPECT_EQ(RowWithKinds(cols + "'A-3'", {3, 9}), (QVariantList{"Ohne Rest", "x", "19", 1.0, 1.0, 0.0, "0",
                                                 "Allgemein", "0", 0, "real", "integer"}));
    // Only this one row exists for the group "Sport".
    EXPECT_EQ(file_.Count("warengruppen", "gruppe_beschreibung = 'Sport'"), 1);
    // A second file naming the same group does not create it again.
    ASSERT_TRUE(ImportText(file_.db(), ImportKind::Articles, S("B;b;;19;1;;;Sport")).ok);
    // ImportText takes text instead of a file, and this line has only eight fields. The group
    // count grows by "Sport", plus "Allgemein" only if it did not exist before.
    EXPECT_EQ(file_.Count("warengruppen", "gruppe_beschreibung = 'Sport'"), 1);
    EXPECT_EQ(file_.Count("warengruppen"), groupsBefore + 1 + (hadDefault ? 0 : 1));
}

TEST_F(DataImport, Utf8CustomersWith17And18FieldsAndGermanDiscounts) {
    const QString text =
        S("K1;Sehr geehrter Herr;Müller & Söhne;Jörg Weiß;Hauptstraße 1;12345;Köln;Deutschland;3%;"
          "j@example.de;Bitte \"nur\" vormittags»liefern«;Hof»Tor 2;www.example.de;0221 1;0221 2;"
          "DE123;frei;2\r\n"
          "\r\n"
          "K2;Frau;;Anna;;;;;2,5;;;;;;;;Zeile 17\r\n"
          "K3;Damen und Herren;;;;;;;;;;;;;;;;x\r\n");
    const ImportResult r =
        ImportFile(file_.db(), ImportKind::Customers, Write(text.toUtf8(), "kunden.csv"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.imported, 3);

    const QString cols = QStringLiteral(
        "SELECT k2, k3, k4, k5, PLZ, k6, k8, bemerkung, liefer, frei, zahlung_id, "
        "text_vor_id, text_nach_id, preisgruppe FROM kunden WHERE k1 = ");
    // The 18 fields of K1 fill the columns below: "3%" gives 3.0, quotes in the note become
    // spaces, and the » and « markers become CR and LF.
    EXPECT_EQ(
        RowWithKinds(cols + "'K1'", {6}),
        (QVariantList{"Sehr geehrter Herr", S("Müller & Söhne"), S("Jörg Weiß"), S("Hauptstraße 1"),
                      "12345", S("Köln"), 3.0, S("Bitte  nur  vormittags\rliefern\n"),
                      "Hof\rTor 2", "frei", 1, 1, 1, "2", "real"}));
    // K2 has 17 fields: the 17th goes to frei, and the price group takes "1"; both K1 and K2 get
    // payment and text ids of 1.
    EXPECT_EQ(RowWithKinds(cols + "'K2'", {6}), (QVariantList{"Frau", "", "Anna", "", "", "", 2.5,
                                                              "", "", "Zeile 17", 1, 1, 1, "1",
                                                              "real"}));
    // K3 has an empty discount, giving 0.0, and its 18th field "x" is stored as price group "1".
    EXPECT_EQ(Row(cols + "'K3'").value(6), 0.0);
    EXPECT_EQ(Row(cols + "'K3'").value(13), "1");
}

TEST_F(DataImport, NumberFormsAsGermanUsersWriteThem) {
    struct Case {
        const char* price;
        double stored;
        const char* stock;
        const char* storedStock;
    };
    // The cases cover a dot as thousands separator, a comma as decimal mark, spaces around the
    // value and leading zeros: "007" becomes stock "7", while "2,50" stays text as "2,5".
    const Case cases[] = {
        {"12", 12.0, "12", "12"},
        {"12,5", 12.5, "007", "7"},
        {"-3", -3.0, "2,50", "2,5"},
        {" 7,25 ", 7.25, " 4 ", "4"},
        {"1.234,5", 1234.5, "1.000", "1000"},
        {"0,125", 0.125, "0", "0"},
    };
    QString text;
    for (const Case& c : cases) {
        text += QStringLiteral("N;n;;19;%1;;%2;;;\r\n").arg(S(c.price), S(c.stock));
    }
    const ImportResult r = ImportText(file_.db(), ImportKind::Articles, text);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    QSqlQuery q = file_.db().Query("SELECT preis, da FROM artikel ORDER BY ID");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), c.stored);
        EXPECT_EQ(q.value(1).toString(), S(c.storedStock));
    }
    for (const char* bad : {"1,2,3", "12-", "--1", "12 Stück", "1.2.3,4,5"}) {
        SCOPED_TRACE(bad);
        const ImportResult failed = ImportText(file_.db(), ImportKind::Articles,
                                               QStringLiteral("N;n;;19;%1;;;;;").arg(S(bad)));
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.failedLine, 1);
    }
}

struct BadLine {
    ImportKind kind;
    const char* line;
    const char* named;  // the value the message must quote
};

TEST_F(DataImport, BadLineRollsTheWholeFileBackAndNamesItsLine) {
    // Each case holds one bad value in a price, stock, supplier, tax or discount field, and the
    // message must quote that value.
    const BadLine cases[] = {
        {ImportKind::Articles, "A-3;c;;19;zwölf;;;;;", "zwölf"},
        {ImportKind::Articles, "A-3;c;;19;1;;viel;;;", "viel"},
        {ImportKind::Articles, "A-3;c;;19;1;;;;;1,5", "1,5"},
        {ImportKind::Articles, "A-3;c;;neunzehn;1;;;;;", "neunzehn"},
        {ImportKind::Customers, "K3;Herr;;;;;;;zwei Prozent;", "zwei Prozent"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.line);
        const bool articles = c.kind == ImportKind::Articles;
        // good1 names a new group "Neu", which must not remain after the rollback.
        const QString good1 = articles ? "A-1;a;;19;1;;;Neu;;" : "K1;Herr;;;;;;;;";
        const QString good2 = articles ? "A-2;b;;19;1;;;;;" : "K2;Frau;;;;;;;;";
        const QString table = articles ? "artikel" : "kunden";
        const int groups = file_.Count("warengruppen");
        const QString path = Write((good1 + "\r\n" + good2 + "\r\n" + S(c.line) + "\r\n").toUtf8());

        const ImportResult r = ImportFile(file_.db(), c.kind, path);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failedLine, 3);
        EXPECT_EQ(r.imported, 0);
        EXPECT_TRUE(r.message.contains(S("Zeile 3"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(S(c.named))) << r.message.toStdString();
        EXPECT_EQ(file_.Count(table), 0);
        EXPECT_EQ(file_.Count("warengruppen"), groups);

        // The corrected file then goes in once, whole.
        const QString fixed = Write((good1 + "\r\n" + good2 + "\r\n").toUtf8());
        // Once the bad line is removed, the same two rows import in full.
        EXPECT_EQ(ImportFile(file_.db(), c.kind, fixed).imported, 2);
        EXPECT_EQ(file_.Count(table), 2);
        // The table is emptied so that the next case starts from nothing.
        file_.db().Execute("DELETE FROM " + table);
    }
}

// Rows are stored many to a statement; a row the database itself refuses must still be named
// by its own line, whether it sits in a full batch or in the last, shorter one.
TEST_F(DataImport, RowRefusedByTheDatabaseIsNamedByItsLine) {
    struct Case {
        ImportKind kind;
        int lines;
        int refused;
    };
    for (const Case c : {Case{ImportKind::Articles, 200, 100}, Case{ImportKind::Articles, 150, 149},
                         Case{ImportKind::Customers, 300, 70}}) {
        const bool articles = c.kind == ImportKind::Articles;
        SCOPED_TRACE(c.refused);
        const QString table = articles ? "artikel" : "kunden";
        const QString key = articles ? "artikelnummer" : "k1";
        // Line 2 is empty: line numbers still count it.
        QByteArray text = "X-1;a;;19;1;;;;;\r\n\r\n";
        if (!articles) text = "X-1;Herr;;;;;;;;\r\n\r\n";
        for (int line = 3; line <= c.lines; ++line) {
            text += "X-" + QByteArray::number(line) +
                    (articles ? ";a;;19;1;;;;;\r\n" : ";Herr;;;;;;;;\r\n");
        }
        // The database refuses the insert only for the row whose key is X-<refused>, with the
        // message "abgelehnt".
        test::RefuseWrites(file_.db(), QStringLiteral("refuse"), QStringLiteral("INSERT"), table,
                           QStringLiteral("abgelehnt"),
                           QStringLiteral("NEW.%1 = 'X-%2'").arg(key).arg(c.refused));
        const ImportResult r = ImportFile(file_.db(), c.kind, Write(text));
        // The refusal is dropped right away, so the repeat import below and later cases run
        // without it.
        test::DropRefusal(file_.db(), QStringLiteral("refuse"), table);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failedLine, c.refused);
        EXPECT_TRUE(r.message.contains(QStringLiteral("Zeile %1").arg(c.refused)))
            << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(S("abgelehnt"))) << r.message.toStdString();
        // The refused row rolls back every other row of the file as well.
        EXPECT_EQ(file_.Count(table), 0);

        const ImportResult again = ImportFile(file_.db(), c.kind, Write(text));
        // Without the refusal the same text brings in all 199, 149 or 299 rows.
        EXPECT_EQ(again.imported, c.lines - 1);
        EXPECT_EQ(file_.Count(table), c.lines - 1);
        file_.db().Execute("DELETE FROM " + table);
    }
}

TEST_F(DataImport, OwnExportsReadBackRowForRow) {
    // Semicolons, quotes and CRLF in the values test the quoting of the exporters.
    file_.AddArticle({{"artikelnummer", "E-1"},
                      {"artikelname", S("Säge; \"groß\"")},
                      {"beschreibung", S("Zeile 1\r\nZeile 2")},
                      {"ve", "19"},
                      {"preis", 12.5},
                      {"preis2", 11.25},
                      {"ekpreis", 6.4},
                      {"da", "4"},
                      {"warengruppe", "Werkzeug"},
                      {"mindest", "1"},
                      {"lieferant", 3}});
    file_.AddCustomer({{"k1", "1001"},
                       {"k2", "Frau"},
                       {"k3", S("Bäckerei \"Korn\"; Filiale")},
                       {"k4", "Eva"},
                       {"k8", 2.5},
                       {"bemerkung", S("erst\r\ndann")},
                       {"zahlung_id", 3},
                       {"text_vor_id", 2},
                       {"text_nach_id", 4},
                       {"preisgruppe", "2"}});
    const QString articleCols = QStringLiteral(
        "SELECT artikelnummer, artikelname, beschreibung, ve, preis, preis2, ekpreis, da, "
        "warengruppe, mindest, lieferant FROM artikel");
    const QString customerCols = QStringLiteral(
        "SELECT k1, k2, k3, k4, k8, bemerkung, zahlung_id, text_vor_id, text_nach_id, preisgruppe "
        "FROM kunden");
    const QVariantList article = Row(articleCols);
    const QVariantList customer = Row(customerCols);
    const QString articles = dir_.filePath("artikel.csv");
    const QString customers = dir_.filePath("kunden.csv");
    WriteArticleCsv(file_.db(), articles);
    ExportCustomersCsv(file_.db(), customers);
    file_.db().Execute("DELETE FROM artikel");
    file_.db().Execute("DELETE FROM kunden");

    // Each list belongs to its own command.
    const ImportResult wrong = ImportFile(file_.db(), ImportKind::Customers, articles);
    // Importing the article export as customers is refused with a message naming "Artikelliste",
    // and nothing is stored.
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(wrong.message.contains(S("Artikelliste"))) << wrong.message.toStdString();
    EXPECT_EQ(file_.Count("kunden"), 0);

    const ImportResult a = ImportFile(file_.db(), ImportKind::Articles, articles);
    ASSERT_TRUE(a.ok) << a.message.toStdString();
    // The file is recognised as one of the program's own exports.
    EXPECT_TRUE(a.ownExport);
    EXPECT_EQ(a.imported, 1);
    const ImportResult c = ImportFile(file_.db(), ImportKind::Customers, customers);
    ASSERT_TRUE(c.ok) << c.message.toStdString();
    EXPECT_EQ(c.imported, 1);
    // Memo line breaks come back as CR and LF markers; the export keeps both.
    EXPECT_EQ(Row(articleCols), article);
    // The rows read back match the originals column for column, including the CRLF pairs kept in
    // the memo fields.
    EXPECT_EQ(Row(customerCols), customer);
}

TEST(ImportNotice, CountsTheRows) {
    // The count is inserted as a plain number, including 0.
    EXPECT_EQ(ImportCountNotice(0), S("Es wurden 0 Datensätze importiert!"));
    EXPECT_EQ(ImportCountNotice(12), S("Es wurden 12 Datensätze importiert!"));
}

}  // namespace
}  // namespace quorvin::masterdata
