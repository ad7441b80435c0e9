#include "masterdata/article_export.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlQuery>
#include <stdexcept>

#include "common/money.h"
#include "masterdata/article_list.h"

namespace quorvin::masterdata {

namespace {

QString CsvValue(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'))) {
        return value;
    }
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Text(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return FormatGeneral(v.toDouble());
    return v.toString();
}

void Save(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    }
}

QString WithSuffix(const QString& path, const QString& suffix) {
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

}  // namespace

void WriteArticleCsv(store::Database& db, const QString& path) {
    QString out = QStringLiteral(
        "Artikelnummer;Artikelbezeichnung;Artikelbeschreibung;Steuersatz (ohne %);Einzelpreis PG1 "
        "(ohne Währung);Einzelpreis PG2 (ohne Währung);Einzelpreis EK (ohne Währung);"
        "Lagerbestand;Warengruppe;Mindestwarenbestand;Lieferant (nur ID - siehe Hilfe!)\r\n");
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT artikelnummer, artikelname, beschreibung, ve, preis, preis2, ekpreis, da, "
        "warengruppe, mindest, lieferant FROM artikel"));
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < 11; ++c) {
            QString v = Text(q.value(c));
            if (c == 2) {
                v.replace(QLatin1Char('\r'), QStringLiteral("»"));
                v.replace(QLatin1Char('\n'), QStringLiteral("«"));
            }
            values << CsvValue(v);
        }
        out += values.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    Save(path, QByteArray("\xEF\xBB\xBF") + out.toUtf8());
}

void WriteHtmlTable(const QString& path, const QString& title, const QStringList& headers,
                    const std::vector<QStringList>& rows) {
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>%1</title>\n<style>table{border-collapse:collapse}"
                       "th,td{border:1px solid #999;padding:2px 6px;vertical-align:top}"
                       "th{background:#e8e8e8}</style>\n</head>\n<body>\n<table>\n<tr>")
                       .arg(title.toHtmlEscaped());
    for (const QString& h : headers)
        html += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const QStringList& row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString& v : row) {
            QString cell = v.toHtmlEscaped();
            cell.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
            cell.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    Save(path, html.toUtf8());
}

QString ExportArticleCsv(store::Database& db, Ui& ui, const QString& folder) {
    const auto chosen =
        ui.ChooseSaveFile(QStringLiteral("Bitte Speicherort für die Datei angeben!"),
                          QStringLiteral("Tabellen (*.csv)"),
                          QDir(folder).filePath(QStringLiteral("Quorvin_Artikelliste.csv")));
    if (!chosen) return {};
    const QString path = WithSuffix(*chosen, QStringLiteral(".csv"));
    WriteArticleCsv(db, path);
    return path;
}

QString ExportArticleHtml(Ui& ui, const ArticleList& list, const QString& currency,
                          const QString& folder) {
    const auto chosen = ui.ChooseSaveFile(
        QStringLiteral("Artikelliste exportieren (HTML)"), QStringLiteral("HTML-Dateien (*.html)"),
        QDir(folder).filePath(QStringLiteral("Artikelliste.html")));
    if (!chosen) return {};
    const QString path = WithSuffix(*chosen, QStringLiteral(".html"));
    QStringList headers;
    for (const auto& c : ArticleList::Columns()) headers << c.caption;
    std::vector<QStringList> rows;
    rows.reserve(list.Count());
    for (int r = 0; r < list.Count(); ++r) {
        QStringList row;
        for (int c = 0; c < headers.size(); ++c) {
            row << ArticleList::CellText(list.At(r), c, currency);
        }
        rows.push_back(row);
    }
    WriteHtmlTable(path, QStringLiteral("Artikelliste"), headers, rows);
    return path;
}

}  // namespace quorvin::masterdata
