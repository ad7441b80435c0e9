/*
 * Exports the articles as CSV and the article window's list as HTML. The CSV reads every artikel
 * row straight from the database in the header's column order. The HTML copies only the rows
 * visible in an ArticleList, through CellText, so filtering and sorting carry over only there.
 * Both exports first ask for a file and return an empty text when the user cancels.
 */
#include "masterdata/article_export.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlQuery>
#include <stdexcept>

#include "common/money.h"
#include "common/table_export.h"
#include "masterdata/article_list.h"

namespace quorvin::masterdata {

// Its eleven names must match, in order, the eleven columns selected in WriteArticleCsv.
const QString kArticleCsvHeader = QStringLiteral(
    "Artikelnummer;Artikelbezeichnung;Artikelbeschreibung;Steuersatz (ohne %);Einzelpreis PG1 "
    "(ohne Währung);Einzelpreis PG2 (ohne Währung);Einzelpreis EK (ohne Währung);"
    "Lagerbestand;Warengruppe;Mindestwarenbestand;Lieferant (nur ID - siehe Hilfe!)");

namespace {

QString Text(const QVariant& v) {
    if (v.isNull()) return {};
    // Doubles are formatted with FormatGeneral, other types with toString, and NULL becomes an
    // empty field.
    if (v.typeId() == QMetaType::Double) return FormatGeneral(v.toDouble());
    return v.toString();
}

}  // namespace

void WriteArticleCsv(store::Database& db, const QString& path) {
    QString out = kArticleCsvHeader + QStringLiteral("\r\n");
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT artikelnummer, artikelname, beschreibung, ve, preis, preis2, ekpreis, da, "
        "warengruppe, mindest, lieferant FROM artikel"));
    while (q.next()) {
        QStringList values;
        // The 11 matches the number of columns in the SELECT above.
        for (int c = 0; c < 11; ++c) {
            QString v = Text(q.value(c));
            // Only the description column goes through CsvMemo before the usual field quoting.
            if (c == 2) v = CsvMemo(v);
            values << CsvField(v);
        }
        out += values.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    WriteCsvFile(path, out);
}

QString ExportArticleCsv(store::Database& db, Ui& ui, const QString& folder) {
    const auto chosen =
        ui.ChooseSaveFile(QStringLiteral("Bitte Speicherort für die Datei angeben!"),
                          QStringLiteral("Tabellen (*.csv)"),
                          QDir(folder).filePath(QStringLiteral("Quorvin_Artikelliste.csv")));
    if (!chosen) return {};
    // The extension is applied through WithExtension, so a name typed without ".csv" is still
    // written as CSV.
    const QString path = WithExtension(*chosen, QStringLiteral(".csv"));
    WriteArticleCsv(db, path);
    return path;
}

QString ExportArticleHtml(Ui& ui, const ArticleList& list, const QString& currency,
                          const QString& folder) {
    const auto chosen = ui.ChooseSaveFile(
        QStringLiteral("Artikelliste exportieren (HTML)"), QStringLiteral("HTML-Dateien (*.html)"),
        QDir(folder).filePath(QStringLiteral("Artikelliste.html")));
    if (!chosen) return {};
    const QString path = WithExtension(*chosen, QStringLiteral(".html"));
    QStringList headers;
    for (const auto& c : ArticleList::Columns()) headers << c.caption;
    std::vector<QStringList> rows;
    // Count is the number of visible rows, so filtered-out articles are not exported.
    rows.reserve(list.Count());
    for (int r = 0; r < list.Count(); ++r) {
        QStringList row;
        for (int c = 0; c < headers.size(); ++c) {
            row << ArticleList::CellText(list.At(r), c, currency);
        }
        rows.push_back(row);
    }
    ExportHtmlTable(path, QStringLiteral("Artikelliste"), headers, rows);
    return path;
}

}  // namespace quorvin::masterdata
