/*
 * Writes booked invoices into a test company file and reads exported files back, so tests can
 * compare reports and exports with direct SQL sums. AddBooked spreads one invoice over the invoice
 * table, its rate summary, its journal row and, unless it was cancelled after booking, one article
 * row and one customer row per position. The key it returns links the summary and journal rows,
 * and the counted-up number text links the statistics rows. ReadCsv parses a semicolon-separated
 * export strictly, reporting format faults through gtest expectations. GermanNumber turns exported
 * money and quantity texts back into doubles for summing.
 */
#include "statistics_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QVariantMap>

namespace quorvin::test {

qint64 AddBooked(CompanyFile& file, const BookedInvoice& inv) {
    // MAX over an empty table is NULL, so COALESCE gives 999 and the first invoice gets 1000, the
    // next 1001, and so on in call order. The tests use this to find invoice numbers in reports
    // and exports.
    const int rn =
        file.Value(QStringLiteral("SELECT COALESCE(MAX(rn), 999) + 1 FROM rechnungen")).toInt();
    const QString number = QString::number(rn);
    // teil is always written as 0, so an open amount computed as r5 - teil + mahn comes to the
    // gross plus the fees.
    const qint64 key = file.Insert(QStringLiteral("rechnungen"),
                                   {{QStringLiteral("rn"), rn},
                                    {QStringLiteral("r1"), inv.date},
                                    {QStringLiteral("r3"), inv.recipient},
                                    {QStringLiteral("r4"), inv.state},
                                    {QStringLiteral("r5"), inv.gross},
                                    {QStringLiteral("teil"), 0},
                                    {QStringLiteral("mahn"), inv.fees},
                                    {QStringLiteral("zahlungseingang"), inv.booking}});
    // Rates are stored as Satz1, Satz2, ... in list order. For example, rates {0, 7, 19} give
    // Satz1 = 0, Satz2 = 7 and Satz3 = 19, while the default {19} fills only Satz1.
    QVariantMap summary{{QStringLiteral("RGID"), key}, {QStringLiteral("RGNR"), number}};
    for (int i = 0; i < inv.rates.size(); ++i) {
        summary.insert(QStringLiteral("Satz%1").arg(i + 1), inv.rates[i]);
    }
    file.Insert(QStringLiteral("rechnungen_betraege"), summary);
    // The journal date keeps only the first ten characters, so a date stored with a time of day
    // becomes the date alone. A negative journalState, including the default -1, makes the journal
    // status follow the invoice state.
    file.Insert(QStringLiteral("steuer"),
                {{QStringLiteral("rg_id"), key},
                 {QStringLiteral("datum"), inv.date.left(10)},
                 {QStringLiteral("betrag"), inv.gross},
                 {QStringLiteral("status"), inv.journalState >= 0 ? inv.journalState : inv.state},
                 {QStringLiteral("kunde"), inv.recipient},
                 {QStringLiteral("kdnr"), inv.customerNumber},
                 {QStringLiteral("satz1"), inv.vat1},
                 {QStringLiteral("satz2"), inv.vat2},
                 {QStringLiteral("nettobetrag"), inv.net},
                 {QStringLiteral("mahngeb"), inv.fees},
                 {QStringLiteral("renr"), number}});
    // Without these rows the article and customer statistics never see the invoice, while its
    // invoice, summary and journal rows stay in place.
    if (!inv.cancelledAfterBooking) {
        for (const Position& p : inv.positions) {
            // Each position gives one article row and one customer row, both keyed by the invoice
            // number as text rather than by the key.
            file.Insert(QStringLiteral("Statistik_Artikel"), {{QStringLiteral("RG_NR"), number},
                                                              {QStringLiteral("art1"), p.name},
                                                              {QStringLiteral("art2"), p.quantity},
                                                              {QStringLiteral("art3"), p.total}});
            // kunde1 takes only the first LF-separated line of the recipient. kunde2 formats the
            // quantity with QString::number, so quantity 1.5 of Lampe becomes "1.5 x Lampe".
            file.Insert(QStringLiteral("Statistik_Kunden"),
                        {{QStringLiteral("RG_NR"), number},
                         {QStringLiteral("kunde0"), inv.customerNumber},
                         {QStringLiteral("kunde1"), inv.recipient.section(QLatin1Char('\n'), 0, 0)},
                         {QStringLiteral("kunde2"),
                          QString::number(p.quantity) + QStringLiteral(" x ") + p.name},
                         {QStringLiteral("kunde3"), inv.date.left(10)},
                         {QStringLiteral("kunde4"), p.total}});
        }
    }
    return key;
}

// Works character by character with a single flag, quoted. While it is set, semicolons, CRs and
// LFs are kept as field content instead of ending the field or record.
std::vector<QStringList> ReadCsv(const QString& path) {
    const QByteArray bytes = FileBytes(path);
    // After the mark is checked, its three bytes are cut off before the rest is decoded as UTF-8.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark: " << path.toStdString();
    const QString text = QString::fromUtf8(bytes.mid(3));
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes gives one literal quote and skips the second one.
                // For example, "Tisch ""Eiche""" reads as Tisch "Eiche".
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r')) {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                << "a CR without LF in " << path.toStdString();
        } else if (c == QLatin1Char('\n')) {
            EXPECT_TRUE(i > 0 && text[i - 1] == QLatin1Char('\r'))
                << "a line without CR LF in " << path.toStdString();
            record << field;
            field.clear();
            records.push_back(record);
            record.clear();
        } else {
            field += c;
        }
    }
    // Text after the last line end is not returned as a record. It only makes this expectation
    // fail.
    EXPECT_TRUE(field.isEmpty() && record.isEmpty()) << "the last line has no line end";
    return records;
}

double GermanNumber(QString text) {
    text.remove(QStringLiteral("€"));
    text = text.trimmed();
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    EXPECT_TRUE(ok) << "no number: " << text.toStdString();
    return v;
}

}  // namespace quorvin::test
