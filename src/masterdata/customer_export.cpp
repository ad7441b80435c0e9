#include "masterdata/customer_export.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "common/money.h"

namespace quorvin::masterdata {

const QString kCustomerCsvHeader = QStringLiteral(
    "Kundennummer;Anrede;Firmenname;Name;Anschrift (Strasse Nummer);PLZ;Ort;Land;Rabatt (ohne "
    "%);E-Mailadresse;Bemerkungen zum Kunden;abweichende Lieferadresse;Internetadresse;"
    "Telefonnummer;Telefaxnummer;Umsatzsteuer-ID-Nummer;Freitext (zur Adresse);ID "
    "Zahlungsbedingungen;ID Text vor Postenliste;ID Text abschliessend;Kunden-Artikelpreis-Gruppe");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void WriteAll(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
    // The byte-order mark tells spreadsheet programs that the file is UTF-8.
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    if (!file.commit()) {
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
}

QString TextForm(const QVariant& v, bool isFloat) {
    if (v.isNull()) return {};
    if (isFloat) return FormatGeneral(v.toDouble());
    return v.toString();
}

QString MemoForm(QString text) {
    text.replace(QLatin1Char('\r'), QChar(0x00BB));
    text.replace(QLatin1Char('\n'), QChar(0x00AB));
    return text;
}

}  // namespace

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

QString WithExtension(const QString& path, const QString& extension) {
    if (QFileInfo(path).suffix().isEmpty()) return path + extension;
    return path;
}

int ExportCustomersCsv(store::Database& db, const QString& path,
                       const std::function<void(int, int)>& progress) {
    const int total = db.Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt();
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT k1, k2, k3, k4, k5, PLZ, k6, k7, k8, k9, bemerkung, liefer, web, fon, fax, ust, "
        "frei, zahlung_id, text_vor_id, text_nach_id, preisgruppe FROM kunden ORDER BY id"));
    QString text = kCustomerCsvHeader + kCrLf;
    int n = 0;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < 21; ++i) {
            QString v = TextForm(q.value(i), i == 8);
            if (i == 10 || i == 11) v = MemoForm(v);
            values << v;
        }
        text += CsvLine(values) + kCrLf;
        ++n;
        if (progress) progress(n, total);
    }
    WriteAll(path, text);
    return n;
}

void ExportCsvTable(const QString& path, const QStringList& headers,
                    const std::vector<QStringList>& rows) {
    QString text = CsvLine(headers) + kCrLf;
    for (const QStringList& row : rows) text += CsvLine(row) + kCrLf;
    WriteAll(path, text);
}

void ExportHtmlTable(const QString& path, const QString& title, const QStringList& headers,
                     const std::vector<QStringList>& rows) {
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
            "<style>table{border-collapse:collapse}td,th{border:1px solid #999;"
            "padding:2px 6px;text-align:left}</style>\n</head>\n<body>\n<table>\n<tr>")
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
            cell.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
            html += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
        throw std::runtime_error(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
}

}  // namespace quorvin::masterdata
