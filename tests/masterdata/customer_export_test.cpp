/*
 * Tests the customer CSV and HTML exports. ExportCustomersCsv writes UTF-8 with a byte-order mark,
 * CR LF line ends, the header line and one ";"-separated record per customer, calling the progress
 * callback once per row. A spreadsheet-style reader parses the file back so the values can be
 * compared field by field. Smaller tests pin the quoting in CsvField, the joining in CsvLine,
 * WithExtension, the exception on an unwritable target, escaping in ExportHtmlTable and the header
 * line of ExportCsvTable.
 */
#include "masterdata/customer_export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

using test::CompanyFile;

// Builds test strings from UTF-8 literals, so umlauts keep their meaning.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Reads ";"-separated records the way spreadsheet programs do: a field in double quotes may
// hold separators, doubled quotes and line breaks; records end at CR LF outside quotes.
std::vector<QStringList> ParseSpreadsheetCsv(const QString& text) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    // quoted holds between an opening quote and its closing quote. fieldStarted records whether
    // the current field has content, because a quote opens a quoted field only at the start of a
    // field.
    bool quoted = false;
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote and the index skips the
                // second one, so "5"" Zoll" reads as 5" Zoll.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        // A quote that follows other characters of the field falls through to the last branch and
        // is kept literally.
        if (ch == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (ch == QLatin1Char(';')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (ch == QLatin1Char('\r') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\n')) {
            record << field;
            records.push_back(record);
            record.clear();
            field.clear();
            fieldStarted = false;
            ++i;
        } else {
            field += ch;
            fieldStarted = true;
        }
    }
    // An unbalanced quote leaves the reader in quoted mode at the end, which is reported as a test
    // failure.
    EXPECT_FALSE(quoted) << "file ends inside a quoted field";
    // Text after the last CR LF still forms a record. Input that ends in CR LF leaves nothing
    // pending, so no empty trailing record is added.
    if (fieldStarted || !record.isEmpty()) {
        record << field;
        records.push_back(record);
    }
    return records;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A failed open only marks the test as failed. The read still runs and the later checks fail
    // on the content.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(CustomerCsv, AwkwardValuesReadBackFieldForField) {
    CompanyFile file;
    // The values hold separators, quotes, line breaks, umlauts, a decimal number and integer
    // lookup ids, the cases a spreadsheet reader is most likely to split wrongly.
    file.AddCustomer({{"k1", S("1001")},
                      {"k2", S("Sehr geehrte Frau")},
                      {"k3", S("\"Groß & Söhne\"; Handel")},
                      {"k4", S("Zoë O'Neill")},
                      {"k5", S("Straße 1\nHinterhaus")},
                      {"PLZ", S("01067")},
                      {"k6", S("Dresden")},
                      {"k7", S("")},
                      {"k8", 2.5},
                      {"k9", S("zoe@example.org")},
                      {"bemerkung", S("Zeile 1\r\nZeile \"2\"; ok")},
                      {"liefer", S("Lager\nTor 3")},
                      {"web", S("https://example.org/?a=1;b=2")},
                      {"fon", S("+49 30 1")},
                      {"fax", S("")},
                      {"ust", S("")},
                      {"frei", S("c/o Ärztehaus")},
                      {"zahlung_id", 3},
                      {"text_vor_id", 1},
                      {"text_nach_id", 2},
                      {"preisgruppe", S("2")}});
    // Only k1 is set, so the second record shows how null columns are written.
    file.Insert(S("kunden"), {{"k1", S("1002")}});  // a row of empty values

    QTemporaryDir dir;
    const QString path = dir.filePath(S("kunden.csv"));
    std::vector<std::pair<int, int>> steps;
    // The return value is the number of exported customers, and the callback receives (current,
    // total) for each row in turn.
    EXPECT_EQ(ExportCustomersCsv(file.db(), path, [&](int p, int m) { steps.emplace_back(p, m); }),
              2);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));

    const QByteArray bytes = ReadFile(path);
    // These three bytes are the UTF-8 byte-order mark; the text is decoded after them.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.startsWith(kCustomerCsvHeader + S("\r\n")));
    EXPECT_TRUE(text.endsWith(S("\r\n")));

    const auto records = ParseSpreadsheetCsv(text);
    // Header plus two customers. Line breaks inside quoted fields must not create extra records.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 21);
    EXPECT_EQ(records[0].join(QLatin1Char(';')), kCustomerCsvHeader);
    // Conversions expected: 2.5 is written with a decimal comma as "2,5". In bemerkung CR becomes
    // » and LF becomes «, so "\r\n" turns into "»«". In liefer "\n" becomes «. k5 keeps its raw
    // newline inside quotes.
    const QStringList expected{S("1001"),
                               S("Sehr geehrte Frau"),
                               S("\"Groß & Söhne\"; Handel"),
                               S("Zoë O'Neill"),
                               S("Straße 1\nHinterhaus"),
                               S("01067"),
                               S("Dresden"),
                               S(""),
                               S("2,5"),
                               S("zoe@example.org"),
                               S("Zeile 1»«Zeile \"2\"; ok"),
                               S("Lager«Tor 3"),
                               S("https://example.org/?a=1;b=2"),
                               S("+49 30 1"),
                               S(""),
                               S(""),
                               S("c/o Ärztehaus"),
                               S("3"),
                               S("1"),
                               S("2"),
                               S("2")};
    EXPECT_EQ(records[1], expected);
    ASSERT_EQ(records[2].size(), 21);
    EXPECT_EQ(records[2][0], S("1002"));
    // Column 8 is k8. The row without values must give an empty field there, not "0".
    EXPECT_EQ(records[2][8], S(""));
}

TEST(CustomerCsv, OnlyValuesThatNeedItAreQuoted) {
    // A value is quoted only when it holds a separator, a double quote or a CR, and inner quotes
    // are doubled. Empty values in CsvLine stay unquoted.
    EXPECT_EQ(CsvField(S("Müller")), S("Müller"));
    EXPECT_EQ(CsvField(S("a;b")), S("\"a;b\""));
    EXPECT_EQ(CsvField(S("5\" Zoll")), S("\"5\"\" Zoll\""));
    EXPECT_EQ(CsvField(S("a\rb")), S("\"a\rb\""));
    EXPECT_EQ(CsvLine({S("1"), S(""), S("x;y")}), S("1;;\"x;y\""));
    // The extension is appended only to a name without one. An existing ".txt" is kept, not
    // replaced.
    EXPECT_EQ(WithExtension(S("/tmp/liste"), S(".csv")), S("/tmp/liste.csv"));
    EXPECT_EQ(WithExtension(S("/tmp/liste.txt"), S(".csv")), S("/tmp/liste.txt"));
}

TEST(CustomerCsv, UnwritableTargetIsAnErrorNotASuccess) {
    CompanyFile file;
    file.AddCustomer();
    // A failed write surfaces as std::runtime_error, not as a return count.
    EXPECT_THROW(ExportCustomersCsv(file.db(), S("/nonexistent-folder/kunden.csv")),
                 std::runtime_error);
}

TEST(CustomerHtml, EveryValueIsEscapedUnderTheTitle) {
    QTemporaryDir dir;
    const QString path = dir.filePath(S("liste.html"));
    // The cells hold markup, an ampersand and double quotes, which must come out as entities, and
    // an empty value that must still give an empty td.
    ExportHtmlTable(path, S("Kundenliste"), {S("Firmenname"), S("Name")},
                    {{S("<script>alert(1)</script>"), S("Tom & \"Jerry\"")}, {S("Ärzte"), S("")}});
    const QString html = QString::fromUtf8(ReadFile(path));
    EXPECT_TRUE(html.contains(S("<title>Kundenliste</title>")));
    EXPECT_TRUE(html.contains(S("<th>Firmenname</th><th>Name</th>")));
    // No raw script tag may survive anywhere in the page.
    EXPECT_FALSE(html.contains(S("<script>")));
    EXPECT_TRUE(html.contains(S("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>")));
    EXPECT_TRUE(html.contains(S("<td>Tom &amp; &quot;Jerry&quot;</td>")));
    EXPECT_TRUE(html.contains(S("<td>Ärzte</td><td></td>")));
}

TEST(CustomerStatisticsExport, TableWithHeaderLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(S("stat.csv"));
    // The Artikel value contains a separator to check that this table export quotes it the same
    // way.
    ExportCsvTable(path, {S("Datum"), S("RG"), S("Artikel"), S("Betrag")},
                   {{S("01.02.2026"), S("7"), S("2 x Schraube; lang"), S("1,50 €")}});
    // mid(3) skips the byte-order mark, as for the customer export.
    const auto records = ParseSpreadsheetCsv(QString::fromUtf8(ReadFile(path).mid(3)));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (QStringList{S("Datum"), S("RG"), S("Artikel"), S("Betrag")}));
    EXPECT_EQ(records[1][2], S("2 x Schraube; lang"));
}

}  // namespace
}  // namespace quorvin::masterdata
