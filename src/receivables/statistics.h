#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::receivables {

// Sums of the gross amounts of the invoices dated in one month.
struct MonthFigures {
    double all = 0;        // every state
    double cancelled = 0;  // r4 = 1
    double paid = 0;       // r4 = 2
};
MonthFigures MonthlyFigures(store::Database& db, int year, int month);

// The gross turnover of every month of the year (cancelled invoices left out), January first.
std::array<double, 12> YearlyStatistics(store::Database& db, int year);

// The years from the earliest invoice date up to `currentYear` (only `currentYear` without
// invoices, or when the earliest date lies after it).
QList<int> InvoiceYears(store::Database& db, int currentYear);

struct YearTotal {
    int year = 0;
    double total = 0;
};
// One total per year of InvoiceYears, cancelled invoices left out.
std::vector<YearTotal> YearComparison(store::Database& db, int currentYear);
// "2024 = 1234,5 €", the bar label of the comparison.
QString YearLabel(const YearTotal& t, const QString& currency);
// The share of `part` in `total` as "12,34 %" (0 % of a zero total).
QString ShareText(double part, double total);

enum class ArticleMeasure { Quantity, Price };
struct Slice {
    QString name;
    double value = 0;
};
// One slice per article name of the article statistics, largest first; slices below 0,8 % of the
// total are merged into one "Andere" at the end.
std::vector<Slice> ArticleSlices(store::Database& db, ArticleMeasure measure);
// The merging step alone, for slices already summed.
std::vector<Slice> MergeSmallSlices(std::vector<Slice> slices);
// The legend shows at most this many rows.
constexpr int kMaxLegendRows = 25;

// A year as typed into the year prompts; nullopt when it is not a whole number of a real year.
std::optional<int> ParseYear(const QString& typed);

// The year of the booking date of an invoice's booking text ("05.01.2013", "TZ - 05.01.2013
// [Bar]", "05.01.2013 [Storniert]", "Gutschriftstorno - 05.01.2013"): the first date in it.
std::optional<int> BookingYear(const QString& bookingText);

// A row of the sales journal with the rates its VAT columns stand for.
struct JournalRow {
    QDate date;
    QString bookingText;
    qint64 invoiceKey = 0;
    qint64 journalKey = 0;
    QString number;
    QString customerNumber;
    QString customer;
    double gross = 0;
    double fees = 0;
    double net = 0;
    int state = 0;
    double vat1 = 0;
    double vat2 = 0;
    double rate1 = 0;  // the rate of vat1, from the invoice's VAT summary
    double rate2 = 0;  // the rate of vat2
};
// The journal rows of the invoices booked (paid, part-paid, cancelled) in `year`, by the date
// their booking text starts with; in journal date order.
std::vector<JournalRow> SalesJournal(store::Database& db, int year);

// State texts of the exports.
QString JournalStateText(int state);
// The lines of a text joined by " - " (carriage returns dropped, trailing empty lines left out),
// at most `maxLines` of them (0: all).
QString JoinedLines(const QString& text, int maxLines = 0);

// The exports: each asks for the file (nothing is written when cancelled) and returns the path
// written, or an empty text. Files are ";"-separated, UTF-8 with byte-order mark, CR LF.
inline constexpr auto kSaveTitle = u"Bitte Speicherort für die Datei angeben!";
QString ExportCustomerStatistics(store::Database& db, Ui& ui, const QString& folder);
QString ExportArticleStatistics(store::Database& db, Ui& ui, const QString& folder);
QString ExportYearlyInvoices(store::Database& db, Ui& ui, const QString& folder, int year,
                             const QString& currency);
QString ExportSalesJournalSheet(store::Database& db, Ui& ui, const QString& folder, int year,
                                const QString& currency);
QString ExportSalesJournalAccounting(store::Database& db, Ui& ui, const QString& folder, int year);

inline constexpr auto kNoDataYear =
    u"Keine Daten zum anzeigen vorhanden! Wählen Sie bitte ein anderes Jahr!";

}  // namespace quorvin::receivables
