/*
 * Turns tables of text into files on disk. CsvField and CsvLine build ";"-separated lines,
 * ExportCsvTable joins them with CR LF, and WriteCsvFile adds a byte-order mark. ExportHtmlTable
 * builds one escaped HTML page instead. Both paths end in WriteWholeFile, which saves through
 * QSaveFile and throws on failure.
 */
#include "common/table_export.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace quorvin {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

// For example, a;b becomes "a;b", and say "x" becomes "say ""x""". A value without any of the four
// characters is passed through as it is.
QString CsvField(const QString& value) {
    const bool needsQuotes = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
                             value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'));
    if (!needsQuotes) return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvLine(const QStringList& values) {
    QStringList fields;
    fields.reserve(values.size());
    for (const QString& v : values) fields << CsvField(v);
    return fields.join(QLatin1Char(';'));
}

// CR and LF are mapped one by one, so a CR LF pair becomes the two characters "»«".
QString CsvMemo(QString text) {
    text.replace(QLatin1Char('\r'), QChar(0x00BB));
    text.replace(QLatin1Char('\n'), QChar(0x00AB));
    return text;
}

// "out" gives "out.csv", while "out.txt" stays as it is.
QString WithExtension(const QString& path, const QString& extension) {
    if (QFileInfo(path).suffix().isEmpty()) return path + extension;
    return path;
}

void WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // A short write counts as a failure. Until commit succeeds, QSaveFile keeps any older file at
    // the path in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    }
}

void WriteCsvFile(const QString& path, const QString& text) {
    WriteWholeFile(path, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

void ExportCsvTable(const QString& path, const QStringList& headers,
                    const std::vector<QStringList>& rows) {
    QString text = CsvLine(headers) + kCrLf;
    for (const QStringList& row : rows) text += CsvLine(row) + kCrLf;
    WriteCsvFile(path, text);
}

void ExportHtmlTable(const QString& path, const QString& title, const QStringList& headers,
                     const std::vector<QStringList>& rows) {
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>%1</title>\n<style>table{border-collapse:collapse}"
                       "th,td{border:1px solid #999;padding:2px 6px;text-align:left;"
                       "vertical-align:top}th{background:#e8e8e8}</style>\n</head>\n<body>\n"
                       "<table>\n<tr>")
                       .arg(title.toHtmlEscaped());
    for (const QString& h : headers)
        html += QStringLiteral("<th>") + h.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (const QStringList& row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString& v : row) {
            // Escapes first, so the "<br>" tags added next are not escaped themselves.
            QString cell = v.toHtmlEscaped();
            // CR LF is replaced before the lone LF and CR, so that one Windows line break becomes
            // one "<br>" and not two.
            cell.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
            cell.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            cell.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
            html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    WriteWholeFile(path, html.toUtf8());
}

}  // namespace quorvin
