/*
 * Checks the article exports. The CSV is written through a save dialog answered by the fake UI and
 * read back by an independent CSV parser. Both exports are also cancelled, and the HTML list is
 * built from what an ArticleList currently shows. The CSV test stores awkward values (separators,
 * quotes, a line break, decimals) and expects each to come back in its own field.
 */
#include "masterdata/article_export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "fake_ui.h"
#include "masterdata/article_list.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using quorvin::test::CompanyFile;
using quorvin::test::FakeUi;

namespace {

// Reads a CSV file the way spreadsheet programs do (Python's csv module), row by row.
QJsonArray ReadCsvWithPython(const QString& path) {
    // Python's csv reader, opened with utf-8-sig and newline='', splits on semicolons and skips a
    // leading byte order mark. It keeps line breaks inside quoted fields and prints the rows as
    // JSON.
    QProcess p;
    p.start("/usr/bin/python3", {"-c",
                                 "import csv,json,sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
                                 path});
    EXPECT_TRUE(p.waitForFinished(20000));
    // A failing script shows its error output; output that is not JSON yields an empty array.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

}  // namespace

TEST(ArticleExport, CsvReadsBackFieldForField) {
    CompanyFile file;
    file.AddArticle({{"artikelnummer", "N;1"},
                     {"artikelname", "Größe \"XL\""},
                     {"beschreibung", "erste Zeile\r\nzweite; Zeile"},
                     {"ve", "19"},
                     {"preis", 1234.5},
                     {"preis2", 2.25},
                     {"ekpreis", 0.0},
                     {"da", "12,5"},
                     {"mindest", "2"},
                     {"warengruppe", "Übergrößen"},
                     {"lieferant", 3}});
    file.AddArticle({{"artikelnummer", "A-2"}, {"artikelname", "Schlicht"}});
    QTemporaryDir dir;
    FakeUi ui;
    const QString chosen = dir.filePath("Artikel");
    ui.AnswerFile(chosen);
    // The dialog answer has no extension, so the export appends .csv and returns that path.
    const QString path = ExportArticleCsv(file.db(), ui, dir.path());
    EXPECT_EQ(path, chosen + ".csv");

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The file must begin with these three bytes followed by the header, and every record ends in
    // CRLF.
    EXPECT_TRUE(
        bytes.startsWith("\xEF\xBB\xBF"
                         "Artikelnummer;Artikelbezeichnung;"));
    EXPECT_TRUE(bytes.contains("Lieferant (nur ID - siehe Hilfe!)\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    const QJsonArray rows = ReadCsvWithPython(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray().size(), 11);
    // Numbers return with a decimal comma (1234.5 as 1234,5, 0.0 as 0). The description's line
    // break returns as »«, keeping the record on one line. The group column precedes the minimum
    // stock.
    const QStringList expected{"N;1",
                               "Größe \"XL\"",
                               "erste Zeile»«zweite; Zeile",
                               "19",
                               "1234,5",
                               "2,25",
                               "0",
                               "12,5",
                               "Übergrößen",
                               "2",
                               "3"};
    QStringList first;
    for (const auto& v : rows[1].toArray()) first << v.toString();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(rows[2].toArray()[0].toString(), "A-2");
    // A missing supplier exports as an empty last field.
    EXPECT_EQ(rows[2].toArray()[10].toString(), "");
}

TEST(ArticleExport, CancelledSaveDialogWritesNothing) {
    CompanyFile file;
    FakeUi ui;
    // Each dialog consumes one answer, so a cancel is queued before each export; both must return
    // an empty path.
    ui.AnswerFileCancel();
    EXPECT_TRUE(ExportArticleCsv(file.db(), ui, QDir::tempPath()).isEmpty());
    ui.AnswerFileCancel();
    ArticleList list;
    EXPECT_TRUE(ExportArticleHtml(ui, list, "€", QDir::tempPath()).isEmpty());
}

TEST(ArticleExport, HtmlCarriesTitleVisibleColumnsAndEscapedValues) {
    CompanyFile file;
    file.AddArticle({{"artikelname", "<b>Fett</b> & Co"}, {"warengruppe", "Werkzeug"}});
    file.AddArticle({{"artikelname", "Andere"}, {"warengruppe", "Allgemein"}});
    ArticleList list;
    list.ShowNewest(file.db());
    // Only Werkzeug rows are shown, so the HTML must leave out Andere.
    list.FilterGroup("Werkzeug");
    QTemporaryDir dir;
    FakeUi ui;
    ui.AnswerFile(dir.filePath("Artikelliste.html"));
    const QString path = ExportArticleHtml(ui, list, "€", dir.path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains("<title>Artikelliste</title>"));
    EXPECT_TRUE(
        html.contains("<th>Art. / Postennr.</th><th>Bezeichung</th><th>Beschreibung</th>"
                      "<th>Steuer</th><th>Preis ( KG 1)</th><th>Preis ( KG 2)</th>"
                      "<th>Einkaufspreis</th><th>Bestand IST</th><th>Bestand SOLL</th>"
                      "<th>Warengruppe</th>"));
    // Markup inside values is escaped, not passed through.
    EXPECT_TRUE(html.contains("&lt;b&gt;Fett&lt;/b&gt; &amp; Co"));
    EXPECT_FALSE(html.contains("<b>Fett"));
    EXPECT_FALSE(html.contains("Andere")) << "only the rows the list shows";
    // Prices use a decimal comma and the currency passed in.
    EXPECT_TRUE(html.contains("<td>1,00 €</td>"));
}
