/*
 * Computes the figures behind the statistics charts and writes the CSV exports from the invoice
 * tables. Sums and groupings run as SQL over the date ranges built by Range. SalesJournal reads
 * journal rows joined to their invoices and keeps those whose booking text carries a date of the
 * asked year. It also attaches the VAT rates from the invoice's lowest-id amounts row. The yearly
 * and journal exports first check for data; then each export asks for a path through AskPath,
 * builds the whole text in memory with CsvLine and CR LF line ends, and writes it in one
 * WriteCsvFile call.
 */
#include "receivables/statistics.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

#include "common/money.h"
#include "common/table_export.h"
#include "common/text_utils.h"

namespace quorvin::receivables {

namespace {

// Decodes the literal as UTF-8, so the umlauts in the German texts come out right.
QString S(const char* text) { return QString::fromUtf8(text); }
// Line end of every exported row, header rows included.
const QString kCrLf = QStringLiteral("\r\n");

// Half-open date ranges: a date stored with a time of day ("2024-12-31 00:00:00") still belongs
// to its day, which an inclusive comparison with the last day's text would miss.
store::Params Range(const QDate& from, const QDate& before) {
    // Example: for March 2024 the bounds are 2024-03-01 and 2024-04-01, so 2024-03-31 with any
    // time of day matches and 2024-04-01 does not.
    return {{S(":von"), from}, {S(":bis"), before}};
}

// `condition` is appended verbatim after the range clause, so it must begin with " AND " and may
// only use the :von and :bis parameters given in `params`.
double Sum(store::Database& db, const QString& condition, const store::Params& params) {
    return db
        .Scalar(S("SELECT SUM(r5) FROM rechnungen WHERE (r1 >= :von) AND (r1 < :bis)") + condition,
                params)
        .toDouble();  // SUM over no rows is NULL: 0
}

QString Number(const QVariant& v) { return FormatGeneral(v.toDouble()); }

// Only the first ten characters are read as an ISO date, so "2024-03-05 10:00:00" prints as the
// German date; text that is no ISO date is passed through unchanged.
QString DateText(const QVariant& v) {
    const QString text = v.toString();
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d.isValid() ? GermanDate(d) : text;
}

// Returns nullopt when the dialog is cancelled; otherwise the chosen name goes through
// WithExtension with ".csv" whatever the filter was, and the dialog starts in `folder` with `name`
// proposed.
std::optional<QString> AskPath(Ui& ui, const QString& folder, const QString& name,
                               const QString& filter = S("Tabellen (*.csv)")) {
    const auto chosen =
        ui.ChooseSaveFile(QString::fromUtf16(kSaveTitle), filter, QDir(folder).filePath(name));
    if (!chosen) return std::nullopt;
    return WithExtension(*chosen, S(".csv"));
}

}  // namespace

// Three separate sums over the same range: every state, r4 = 1 and r4 = 2. For December 2024 the
// end bound first.addMonths(1) is 2025-01-01, so the year change needs no special case.
MonthFigures MonthlyFigures(store::Database& db, int year, int month) {
    const QDate first(year, month, 1);
    const store::Params range = Range(first, first.addMonths(1));
    MonthFigures f;
    f.all = Sum(db, {}, range);
    f.cancelled = Sum(db, S(" AND (r4 = 1)"), range);
    f.paid = Sum(db, S(" AND (r4 = 2)"), range);
    return f;
}

std::array<double, 12> YearlyStatistics(store::Database& db, int year) {
    std::array<double, 12> months{};
    // One pass over the year instead of twelve statements.
    QSqlQuery q = db.Query(S("SELECT CAST(substr(r1, 6, 2) AS INTEGER) AS m, SUM(r5) FROM "
                             "rechnungen WHERE (r1 >= :von) AND (r1 < :bis) AND NOT (r4 = 1) "
                             "GROUP BY m"),
                           Range(QDate(year, 1, 1), QDate(year + 1, 1, 1)));
    // substr(r1, 6, 2) takes the month digits of an ISO date, "2024-03-15" giving 3; a month
    // outside 1..12 from a malformed date is dropped, and months without rows stay 0 from the
    // zero-initialised array.
    while (q.next()) {
        const int m = q.value(0).toInt();
        if (m >= 1 && m <= 12) months[size_t(m - 1)] = q.value(1).toDouble();
    }
    return months;
}

QList<int> InvoiceYears(store::Database& db, int currentYear) {
    // MIN over text compares lexically, which orders ISO dates by time; NULL and empty dates are
    // excluded so they cannot become the minimum.
    const QString earliest =
        db.Scalar(S("SELECT MIN(r1) FROM rechnungen WHERE r1 IS NOT NULL AND r1 <> ''")).toString();
    bool ok = false;
    int first = earliest.left(4).toInt(&ok);
    // Example: earliest "2019-05-02" with currentYear 2024 gives 2019 to 2024; an unreadable year,
    // one before 1900 or one after currentYear falls back to currentYear, so the list always holds
    // at least one year.
    if (!ok || first > currentYear || first < 1900) first = currentYear;
    QList<int> years;
    for (int y = first; y <= currentYear; ++y) years << y;
    return years;
}

std::vector<YearTotal> YearComparison(store::Database& db, int currentYear) {
    std::vector<YearTotal> totals;
    // One Sum query per year, so the number of statements grows with the years since the earliest
    // invoice.
    for (int y : InvoiceYears(db, currentYear)) {
        totals.push_back(
            {y, Sum(db, S(" AND NOT (r4 = 1)"), Range(QDate(y, 1, 1), QDate(y + 1, 1, 1)))});
    }
    return totals;
}

QString YearLabel(const YearTotal& t, const QString& currency) {
    return QString::number(t.year) + S(" = ") + FormatGeneral(t.total) + QLatin1Char(' ') +
           currency;
}

QString ShareText(double part, double total) {
    // A zero total yields 0 instead of dividing by zero; part 250 of total 1000 gives "25,00 %"
    // with the German decimal comma.
    const double share = total == 0 ? 0 : part / total * 100;
    return QLocale(QLocale::German, QLocale::Germany).toString(share, 'f', 2) + S(" %");
}

std::vector<Slice> MergeSmallSlices(std::vector<Slice> slices) {
    double total = 0;
    for (const Slice& s : slices) total += s.value;
    // Descending by value with ties broken by name, so equal values always come out in the same
    // order.
    std::sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) {
        return a.value != b.value ? a.value > b.value : a.name < b.name;
    });
    std::vector<Slice> kept;
    Slice others{S("Andere"), 0};
    bool merged = false;
    for (const Slice& s : slices) {
        // Example: with a total of 1000 a slice of 7 is 0.7 % and goes into "Andere", while one of
        // 8 is exactly 0.8 % and is kept; with a zero total nothing is merged.
        if (total > 0 && s.value / total * 100 < 0.8) {
            others.value += s.value;
            merged = true;
        } else {
            kept.push_back(s);
        }
    }
    // "Andere" is added only when something was merged and always goes last, even when its sum is
    // larger than kept slices.
    if (merged) kept.push_back(others);
    return kept;
}

std::vector<Slice> ArticleSlices(store::Database& db, ArticleMeasure measure) {
    // Quantity sums art2; Price sums art3.
    const QString column = measure == ArticleMeasure::Quantity ? S("art2") : S("art3");
    QSqlQuery q = db.Query(S("SELECT art1, SUM(%1) FROM Statistik_Artikel WHERE art1 IS NOT "
                             "NULL AND trim(art1) <> '' GROUP BY art1")
                               .arg(column));
    std::vector<Slice> slices;
    while (q.next()) {
        const double v = q.value(1).toDouble();
        // A pie has no room for a name that sums to nothing or less (credited positions).
        if (v > 0) slices.push_back({q.value(0).toString(), v});
    }
    return MergeSmallSlices(std::move(slices));
}

std::optional<int> ParseYear(const QString& typed) {
    bool ok = false;
    const int year = typed.trimmed().toInt(&ok);
    // Trimming accepts " 2024 "; text with inner letters or spaces, and years outside 1900..9999
    // such as "24", give nullopt.
    if (!ok || year < 1900 || year > 9999) return std::nullopt;
    return year;
}

std::optional<int> BookingYear(const QString& bookingText) {
    static const QRegularExpression date(
        S("(?:\\b\\d{1,2}\\.\\d{1,2}\\.(\\d{4})\\b)|(?:\\b(\\d{4})-\\d{2}-\\d{2}\\b)"));
    const auto m = date.match(bookingText);
    if (!m.hasMatch()) return std::nullopt;
    const QString year = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    return year.toInt();
}

std::vector<JournalRow> SalesJournal(store::Database& db, int year) {
    // The LIKE narrows the rows cheaply; the booking date decides.
    QSqlQuery q = db.Query(
        S("SELECT steuer.datum, rechnungen.zahlungseingang, rechnungen.id, steuer.id, steuer.renr, "
          "steuer.kdnr, steuer.kunde, steuer.betrag, steuer.mahngeb, steuer.nettobetrag, "
          "steuer.status, steuer.satz1, steuer.satz2, b.Satz1, b.Satz2, "
          "b.Satz3 FROM steuer INNER JOIN rechnungen ON steuer.rg_id = rechnungen.id "
          "LEFT JOIN rechnungen_betraege b ON b.id = (SELECT MIN(id) FROM rechnungen_betraege "
          "WHERE RGID = rechnungen.id) "
          "WHERE rechnungen.zahlungseingang LIKE :jahr ORDER BY steuer.datum, steuer.id"),
        {{S(":jahr"), S("%%1%").arg(year)}});
    std::vector<JournalRow> rows;
    while (q.next()) {
        // A booking text without a date gives nullopt, which never equals `year`, so such rows are
        // dropped; a LIKE hit whose year digits stand somewhere other than in the first date is
        // dropped here as well.
        if (BookingYear(q.value(1).toString()) != year) continue;
        JournalRow r;
        // Only the first ten characters are read; an unreadable journal date leaves an invalid
        // QDate, which the exports write as an empty column.
        r.date = QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
        r.bookingText = q.value(1).toString();
        r.invoiceKey = q.value(2).toLongLong();
        r.journalKey = q.value(3).toLongLong();
        r.number = q.value(4).toString();
        r.customerNumber = q.value(5).toString();
        r.customer = q.value(6).toString();
        r.gross = q.value(7).toDouble();
        r.fees = q.value(8).toDouble();
        r.net = q.value(9).toDouble();
        r.state = q.value(10).toInt();
        r.vat1 = q.value(11).toDouble();
        r.vat2 = q.value(12).toDouble();
        // The booking puts the amounts of the first two rates into satz1/satz2, of the second
        // and third when there are three.
        QList<double> rates;
        // Columns 13 to 15 are b.Satz1 to b.Satz3; NULL or empty ones are skipped, so `rates`
        // holds only the filled values, in column order.
        for (int c = 13; c <= 15; ++c) {
            if (!q.value(c).isNull() && !q.value(c).toString().isEmpty())
                rates << q.value(c).toDouble();
        }
        // A row without VAT amounts whose gross equals net within half a cent keeps both rates at
        // 0.
        const bool untaxed = r.vat1 == 0 && r.vat2 == 0 && std::abs(r.gross - r.net) < 0.005;
        if (!untaxed) {
            // Example: filled rates 5, 10 and 20 give rate1 10 and rate2 20; two filled rates 10
            // and 20 give 10 and 20; a single one sets rate1 only.
            if (rates.size() == 3) {
                r.rate1 = rates[1];
                r.rate2 = rates[2];
            } else {
                if (rates.size() >= 1) r.rate1 = rates[0];
                if (rates.size() == 2) r.rate2 = rates[1];
            }
        }
        rows.push_back(r);
    }
    return rows;
}

// A state other than 0, 1, 2 and 4 returns an empty text, which the exports write as an empty
// column.
QString JournalStateText(int state) {
    switch (state) {
        case 0:
            return S("Rechnung offen");
        case 1:
            return S("Rechnung storniert");
        case 2:
            return S("Rechnung bezahlt");
        case 4:
            return S("Im Inkasso");
    }
    return {};
}

QString JoinedLines(const QString& text, int maxLines) {
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    QStringList lines = plain.split(QLatin1Char('\n'));
    // The limit is applied before trailing empty lines are removed: with maxLines 3, "a\nb\n\nc"
    // keeps "a", "b" and "", and then joins to "a - b".
    if (maxLines > 0 && lines.size() > maxLines) lines = lines.mid(0, maxLines);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    return lines.join(S(" - "));
}

// No header row; each row of Statistik_Kunden becomes two joined text columns and one date column.
QString ExportCustomerStatistics(store::Database& db, Ui& ui, const QString& folder) {
    const auto path = AskPath(ui, folder, S("Kunden-Statistik_Quorvin_Rechnungen.csv"));
    if (!path) return {};
    QSqlQuery q = db.Query(S("SELECT kunde1, kunde2, kunde3 FROM Statistik_Kunden"));
    QString out;
    while (q.next()) {
        out += CsvLine({JoinedLines(q.value(0).toString()), JoinedLines(q.value(1).toString()),
                        DateText(q.value(2))}) +
               kCrLf;
    }
    WriteCsvFile(*path, out);
    return *path;
}

// No header row; art2 and art3 are written as formatted numbers.
QString ExportArticleStatistics(store::Database& db, Ui& ui, const QString& folder) {
    const auto path = AskPath(ui, folder, S("Artikel-Statistik_Quorvin_Rechnungen.csv"));
    if (!path) return {};
    QSqlQuery q = db.Query(S("SELECT art1, art2, art3 FROM Statistik_Artikel"));
    QString out;
    while (q.next()) {
        out +=
            CsvLine({JoinedLines(q.value(0).toString()), Number(q.value(1)), Number(q.value(2))}) +
            kCrLf;
    }
    WriteCsvFile(*path, out);
    return *path;
}

QString ExportYearlyInvoices(store::Database& db, Ui& ui, const QString& folder, int year,
                             const QString& currency) {
    const store::Params range = Range(QDate(year, 1, 1), QDate(year + 1, 1, 1));
    // Counting first lets an empty year show its notice before any save dialog opens.
    if (db.Scalar(S("SELECT COUNT(*) FROM rechnungen WHERE (r1 >= :von) AND (r1 < :bis)"), range)
            .toInt() == 0) {
        ui.ShowNotice(QString::fromUtf16(kNoDataYear));
        return {};
    }
    const auto path = AskPath(ui, folder, S("Quorvin_Rechnungsstatistik.csv"));
    if (!path) return {};
    QSqlQuery q = db.Query(S("SELECT r1, rn, r3, r5, r4 FROM rechnungen WHERE (r1 >= :von) AND "
                             "(r1 < :bis) ORDER BY r1, rn"),
                           range);
    QString out = CsvLine({S("RGDatum"), S("RGNR"), S("Kunde"), S("Brutto"), S("Status")}) + kCrLf;
    while (q.next()) {
        QString recipient = q.value(2).toString();
        // Recipient parts already joined by " - " are split back into lines, so the limit of five
        // counts those parts too before they are joined again.
        recipient.replace(S(" - "), S("\n"));
        out += CsvLine({DateText(q.value(0)), q.value(1).toString(), JoinedLines(recipient, 5),
                        Number(q.value(3)) + QLatin1Char(' ') + currency,
                        JournalStateText(q.value(4).toInt())}) +
               kCrLf;
    }
    WriteCsvFile(*path, out);
    return *path;
}

QString ExportSalesJournalSheet(store::Database& db, Ui& ui, const QString& folder, int year,
                                const QString& currency) {
    // The journal is read before the path is asked for, so an empty year shows the notice without
    // a dialog.
    const std::vector<JournalRow> rows = SalesJournal(db, year);
    if (rows.empty()) {
        ui.ShowNotice(QString::fromUtf16(kNoDataYear));
        return {};
    }
    const auto path =
        AskPath(ui, folder, S("RAB_Statistik_Quorvin_Rechnungen.csv"), S("Tabellen (*.csv)"));
    if (!path) return {};
    const QString sign = QLatin1Char(' ') + currency;
    // The header is literal text, not built by CsvLine, and its column order has to match the
    // CsvLine fields below.
    QString out = S("RGNR;RGDatum;Kundennr;Kunde;Brutto;Summe Satz1;Summe Satz2;Netto;Mahngeb.;"
                    "Status") +
                  kCrLf;
    for (const JournalRow& r : rows) {
        out += CsvLine({r.number, r.date.isValid() ? GermanDate(r.date) : QString(),
                        r.customerNumber, JoinedLines(r.customer, 7), FormatGeneral(r.gross) + sign,
                        FormatGeneral(r.vat1) + sign, FormatGeneral(r.vat2) + sign,
                        FormatGeneral(r.net) + sign, FormatGeneral(r.fees) + sign,
                        JournalStateText(r.state)}) +
               kCrLf;
    }
    WriteCsvFile(*path, out);
    return *path;
}

QString ExportSalesJournalAccounting(store::Database& db, Ui& ui, const QString& folder, int year) {
    const std::vector<JournalRow> rows = SalesJournal(db, year);
    if (rows.empty()) {
        ui.ShowNotice(QString::fromUtf16(kNoDataYear));
        return {};
    }
    const auto path = AskPath(ui, folder, S("RAB_EXPORT_CSV_Quorvin_Rechnungen.csv"));
    if (!path) return {};
    // The blanks around the figures are the layout the accounting programs read.
    QString out = S("Rechnungsnummer;Datum;Kundennummer;Kunde;Bruttobetrag;Summe StS1;StS 1;"
                    "Summe StS 2;StS 2;Nettobetrag;Mahngebühren;StatusText") +
                  kCrLf;
    for (const JournalRow& r : rows) {
        // Each VAT sum is followed by its rate column, vat1 with rate1 and vat2 with rate2;
        // untaxed rows write 0 as their rates.
        out += CsvLine({r.number, r.date.isValid() ? GermanDate(r.date) : QString(),
                        r.customerNumber, JoinedLines(r.customer), FormatGeneral(r.gross),
                        FormatGeneral(r.vat1) + QLatin1Char(' '),
                        QLatin1Char(' ') + FormatGeneral(r.rate1),
                        FormatGeneral(r.vat2) + QLatin1Char(' '),
                        QLatin1Char(' ') + FormatGeneral(r.rate2),
                        FormatGeneral(r.net) + QLatin1Char(' '),
                        FormatGeneral(r.fees) + QLatin1Char(' '), JournalStateText(r.state)}) +
               kCrLf;
    }
    WriteCsvFile(*path, out);
    // This notice is the only confirmation; the statistics window does not open this file after
    // the export.
    ui.ShowNotice(
        S("Die Exportdatei wurde gespeichert! Diese können Sie jetzt in andere "
          "Programme (z.B. EasyCash&Tax) einlesen!"));
    return *path;
}

}  // namespace quorvin::receivables
