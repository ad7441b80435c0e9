/*
 * Writes every customer row, ordered by id, as semicolon-separated CSV text with the fixed header
 * and CRLF line ends. The whole text is built in memory and written once through WriteCsvFile.
 * Returns the number of rows written and reports progress after each one.
 */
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

QString TextForm(const QVariant& v, bool isFloat) {
    if (v.isNull()) return {};
    if (isFloat) return FormatGeneral(v.toDouble());
    return v.toString();
}

}  // namespace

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
            // Value 8 (k8, under the discount header) is formatted as a number through
            // FormatGeneral; NULL gives an empty field in every column.
            QString v = TextForm(q.value(i), i == 8);
            // Values 10 and 11, bemerkung and liefer, go through CsvMemo before CsvLine joins the
            // line.
            if (i == 10 || i == 11) v = CsvMemo(v);
            values << v;
        }
        text += CsvLine(values) + kCrLf;
        ++n;
        if (progress) progress(n, total);
    }
    WriteCsvFile(path, text);
    return n;
}


}  // namespace quorvin::masterdata
