/*
 * Checks the statistics calculations and exports against direct SQL sums over rows written by
 * AddBooked. The chart tests cover monthly and yearly figures, year comparison labels and shares,
 * and the article pie with its merging of small slices. Other tests cover how sales-journal rows
 * are chosen by booking year, and the CSV exports read back through ReadCsv and GermanNumber.
 * Chart tests use a bare CompanyFile. The export fixture adds a FakeUi whose save dialog is
 * answered in advance with a path or a cancel. The last test books an invoice through an
 * InvoiceTest session before exporting it.
 */
#include "receivables/statistics.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <cmath>
#include <set>

#include "common/money.h"
#include "common/text_utils.h"
#include "fake_ui.h"
#include "invoice_fixture.h"
#include "statistics_fixture.h"
#include "test_folder.h"

namespace quorvin::test {
namespace {

using namespace receivables;
// Turns UTF-8 literals into QString so that umlauts, quotes and the euro sign compare correctly.
QString S(const char* text) { return QString::fromUtf8(text); }

// The single value of a SQL query as a double. The tests compare months without any rows as 0.
double SqlSum(CompanyFile& file, const QString& sql) { return file.Value(sql).toDouble(); }

// With no invoices, the passed current year is still the only year, and its total is 0. ShareText
// of 0 in 0 gives "0,00 %", not a division by zero.
TEST(StatisticsCharts, FileWithoutInvoicesShowsOnlyTheCurrentYearWithZero) {
    CompanyFile file;
    EXPECT_EQ(InvoiceYears(file.db(), 2026), QList<int>{2026});
    const auto totals = YearComparison(file.db(), 2026);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].year, 2026);
    EXPECT_EQ(totals[0].total, 0);
    EXPECT_EQ(YearLabel(totals[0], S("€")), S("2026 = 0 €"));
    EXPECT_EQ(ShareText(0, 0), S("0,00 %"));
    const MonthFigures m = MonthlyFigures(file.db(), 2026, 2);
    EXPECT_EQ(m.all + m.cancelled + m.paid, 0);
}

// Month and year edges: the last day of a month in either storage form (date alone or with the
// time of day), February of leap and common years, the first day of the next period.
TEST(StatisticsCharts, MonthAndYearEdgesMatchTheSqlSumsPerCalendarMonth) {
    // The gross values double from row to row, so any wrong sum shows which rows it took in or
    // missed.
    CompanyFile file;
    struct Row {
        const char* date;
        int state;
        double gross;
    };
    const Row rows[] = {
        {"2023-02-28", 0, 10},   {"2023-03-01", 2, 20},
        {"2024-02-29", 2, 40},   {"2024-02-29 00:00:00", 1, 80},
        {"2024-02-01", 0, 160},  {"2024-03-01", 0, 320},
        {"2024-12-31", 2, 640},  {"2024-12-31 00:00:00", 0, 1280},
        {"2025-01-01", 0, 2560}, {"2024-01-31 23:59:59", 1, 5120},
        {"2022-07-15", 0, 0.05},
    };
    for (const Row& r : rows) {
        AddBooked(file, {.date = S(r.date), .state = r.state, .gross = r.gross});
    }
    // Compares the first seven characters of r1 ("YYYY-MM"), so dates stored alone and dates
    // stored with a time of day fall into the same month.
    auto sqlMonth = [&](const QString& ym, const QString& extra) {
        return SqlSum(file, S("SELECT SUM(r5) FROM rechnungen WHERE substr(r1, 1, 7) = '") +
                                ym + S("'") + extra);
    };
    // Every month of the four years is checked for all four figures, including months with no
    // invoices.
    for (int year : {2022, 2023, 2024, 2025}) {
        const auto months = YearlyStatistics(file.db(), year);
        for (int m = 1; m <= 12; ++m) {
            const QString ym = S("%1-%2").arg(year).arg(m, 2, 10, QLatin1Char('0'));
            const MonthFigures f = MonthlyFigures(file.db(), year, m);
            EXPECT_DOUBLE_EQ(f.all, sqlMonth(ym, {})) << ym.toStdString();
            EXPECT_DOUBLE_EQ(f.cancelled, sqlMonth(ym, S(" AND r4 = 1"))) << ym.toStdString();
            EXPECT_DOUBLE_EQ(f.paid, sqlMonth(ym, S(" AND r4 = 2"))) << ym.toStdString();
            // The yearly figures leave out cancelled invoices (r4 = 1) but keep open and paid
            // ones.
            EXPECT_DOUBLE_EQ(months[size_t(m - 1)], sqlMonth(ym, S(" AND NOT r4 = 1")))
                << ym.toStdString();
        }
    }
    // The same figures written out, so that an oracle sharing a fault cannot hide it.
    EXPECT_DOUBLE_EQ(MonthlyFigures(file.db(), 2024, 2).all, 280);
    // February 2024 holds 40 + 80 + 160 = 280, and the 80 stored with a time of day is the
    // cancelled part.
    EXPECT_DOUBLE_EQ(MonthlyFigures(file.db(), 2024, 2).cancelled, 80);
    EXPECT_DOUBLE_EQ(MonthlyFigures(file.db(), 2023, 2).all, 10);
    // December 2024 gives 640 + 1280 = 1920, one value from each storage form. January 2024 holds
    // only the cancelled 5120, so its figure is 0.
    EXPECT_DOUBLE_EQ(YearlyStatistics(file.db(), 2024)[11], 1920);
    EXPECT_DOUBLE_EQ(YearlyStatistics(file.db(), 2024)[0], 0);

    // Years come in ascending order, and the passed year 2026 is added even though it has no
    // invoices.
    EXPECT_EQ(InvoiceYears(file.db(), 2026), (QList<int>{2022, 2023, 2024, 2025, 2026}));
    std::vector<std::pair<int, double>> totals;
    // Year totals also leave out cancelled invoices. For example, 2024 gives 40 + 160 + 320 + 640
    // + 1280 = 2440.
    for (const YearTotal& t : YearComparison(file.db(), 2026)) totals.push_back({t.year, t.total});
    EXPECT_EQ(totals, (std::vector<std::pair<int, double>>{
                          {2022, 0.05}, {2023, 30}, {2024, 2440}, {2025, 2560}, {2026, 0}}));
    EXPECT_EQ(YearLabel({2022, 0.05}, S("€")), S("2022 = 0,05 €"));
    // 2440 out of 0.05 + 30 + 2440 + 2560 = 5030.05 is 48.508 %, which rounds to "48,51 %".
    EXPECT_EQ(ShareText(2440, 5030.05), S("48,51 %"));
}

// The cancelled invoice has no statistics rows, so it counts in the month figures but not in the
// article pie.
TEST(StatisticsCharts, InvoiceCancelledAfterBookingIsInTheMonthButNotInThePie) {
    CompanyFile file;
    AddBooked(file, {.date = S("2025-05-10"),
                     .state = 2,
                     .gross = 119,
                     .positions = {{S("Schraube"), 10, 50}, {S("Mutter"), 5, 50}}});
    AddBooked(file, {.date = S("2025-05-20"),
                     .state = 1,
                     .gross = 238,
                     .positions = {{S("Bohrer"), 2, 200}},
                     .cancelledAfterBooking = true});
    const MonthFigures f = MonthlyFigures(file.db(), 2025, 5);
    // The month counts all invoices (119 + 238 = 357) and puts the cancelled 238 apart, while the
    // yearly figure keeps only the 119.
    EXPECT_DOUBLE_EQ(f.all, 357);
    EXPECT_DOUBLE_EQ(f.cancelled, 238);
    EXPECT_DOUBLE_EQ(f.paid, 119);
    EXPECT_DOUBLE_EQ(YearlyStatistics(file.db(), 2025)[4], 119);
    // Both measures list only the paid invoice's positions, because AddBooked wrote no article
    // rows for the cancelled one.
    for (ArticleMeasure m : {ArticleMeasure::Quantity, ArticleMeasure::Price}) {
        QStringList names;
        for (const Slice& s : ArticleSlices(file.db(), m)) names << s.name;
        names.sort();
        EXPECT_EQ(names, (QStringList{S("Mutter"), S("Schraube")}));
    }
}

// Tisch appears on two invoices, so its two rows must be summed into one slice. A position with an
// empty name must be left out of every slice and of the total.
TEST(StatisticsCharts, ArticlePieSumsPerNameAndMergesSlicesBelowPointEightPercent) {
    CompanyFile file;
    AddBooked(file, {.date = S("2025-01-10"),
                     .positions = {{S("Tisch"), 2, 600}, {S("Stuhl"), 8, 320}, {S(""), 1, 5}}});
    AddBooked(file, {.date = S("2025-02-10"),
                     .positions = {{S("Tisch"), 1, 300}, {S("Schraube"), 500, 4}}});
    for (ArticleMeasure m : {ArticleMeasure::Quantity, ArticleMeasure::Price}) {
        const QString column = m == ArticleMeasure::Quantity ? S("art2") : S("art3");
        double total = 0;
        for (const Slice& s : ArticleSlices(file.db(), m)) {
            total += s.value;
            // The merged slice has no single name to query, so it is only counted toward the
            // total. The total check then shows that merging loses no value.
            if (s.name == S("Andere")) continue;
            EXPECT_DOUBLE_EQ(s.value, SqlSum(file, S("SELECT SUM(%1) FROM Statistik_Artikel "
                                                     "WHERE art1 = '%2'")
                                                       .arg(column, s.name)));
        }
        // The total is compared with the sum over non-empty names, so the empty-named position
        // must not appear in any slice.
        EXPECT_DOUBLE_EQ(total, SqlSum(file, S("SELECT SUM(%1) FROM Statistik_Artikel WHERE "
                                               "art1 <> ''")
                                                 .arg(column)));
    }
    // By price the screws are 4 of 1224: 0,33 %, merged. By quantity they lead.
    const auto byPrice = ArticleSlices(file.db(), ArticleMeasure::Price);
    // By price the total is 900 + 320 + 4 = 1224, and the screws' 4 is 0.33 %, below the
    // threshold. So the pie is Tisch, Stuhl and a merged slice worth 4.
    ASSERT_EQ(byPrice.size(), 3u);
    EXPECT_EQ(byPrice[0].name, S("Tisch"));
    EXPECT_EQ(byPrice[2].name, S("Andere"));
    EXPECT_DOUBLE_EQ(byPrice[2].value, 4);
    EXPECT_EQ(ArticleSlices(file.db(), ArticleMeasure::Quantity)[0].name, S("Schraube"));

    struct Case {
        std::vector<Slice> in;
        QStringList names;
    };
    // The threshold is 0.8 % of the total. 8 of 1000 lies exactly on it and stays, while 7.9 falls
    // below it. Two slices of 0.5 % each are merged into one slice even though together they reach
    // 1 %. A single small slice is still renamed. One slice alone stays, and an empty list gives
    // an empty list.
    const Case cases[] = {
        {{{S("A"), 992}, {S("B"), 8}}, {S("A"), S("B")}},  // exactly 0,8 % stays
        {{{S("A"), 992.1}, {S("B"), 7.9}}, {S("A"), S("Andere")}},
        {{{S("A"), 990}, {S("B"), 5}, {S("C"), 5}}, {S("A"), S("Andere")}},
        {{{S("A"), 1}}, {S("A")}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QStringList names;
        for (const Slice& s : MergeSmallSlices(c.in)) names << s.name;
        EXPECT_EQ(names, c.names);
    }
}

// The year comes from the first dd.mm.yyyy or ISO date in the text, wherever it stands. A later
// year in the text does not count, and a bare year without day and month gives no year.
TEST(SalesJournal, BookingYearIsTheFirstDateOfTheBookingText) {
    struct Case {
        const char* text;
        std::optional<int> year;
    };
    const Case cases[] = {
        {"05.01.2013", 2013},
        {"TZ - 03.03.2013 [Überweisung]", 2013},
        {"TZ - 30.12.2012 [Kasse 2013]", 2012},
        {"04.04.2013 [Storniert]", 2013},
        {"Gutschriftstorno - 02.02.2014", 2014},
        {"2013-06-01", 2013},
        {"", std::nullopt},
        {"bar bezahlt 2013", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BookingYear(S(c.text)), c.year) << c.text;
}

// Rows are chosen by booking year, not invoice date. The December 2012 invoice paid in January
// 2013 belongs to 2013. A partial payment ("TZ") and a cancellation with a date both count in the
// year of their booking text. The open invoice without a booking text falls in no year.
TEST(SalesJournal, SelectsInvoicesByTheYearTheyWereBookedIn) {
    CompanyFile file;
    const qint64 late = AddBooked(
        file, {.date = S("2012-12-20"), .state = 2, .gross = 100, .booking = S("05.01.2013")});
    const qint64 methodName = AddBooked(file, {.date = S("2012-06-01"),
                                               .state = 0,
                                               .gross = 50,
                                               .booking = S("TZ - 30.12.2012 [Kasse 2013]")});
    AddBooked(file, {.date = S("2013-02-01"), .state = 0, .gross = 70});  // open, no payment
    const qint64 cancelled = AddBooked(
        file,
        {.date = S("2013-03-01"), .state = 1, .gross = 30, .booking = S("04.04.2013 [Storniert]")});
    const qint64 part = AddBooked(
        file,
        {.date = S("2013-03-02"), .state = 0, .gross = 30, .booking = S("TZ - 04.05.2013 [Bar]")});
    const qint64 paid2014 = AddBooked(
        file, {.date = S("2013-12-02"), .state = 2, .gross = 30, .booking = S("07.01.2014")});
    auto keys = [&](int year) {
        std::set<qint64> k;
        for (const JournalRow& r : SalesJournal(file.db(), year)) k.insert(r.invoiceKey);
        return k;
    };
    EXPECT_EQ(keys(2013), (std::set<qint64>{late, cancelled, part}));
    EXPECT_EQ(keys(2012), (std::set<qint64>{methodName}));
    EXPECT_EQ(keys(2014), (std::set<qint64>{paid2014}));
    EXPECT_TRUE(keys(2011).empty());
}

// Each test gets its own company file with an export folder under its home folder. ui records the
// questions and notices and supplies the prepared dialog answers.
class StatisticsExports : public ::testing::Test {
  protected:
    QString Folder() { return file.home().Path(S("export")); }
    void SetUp() override { QDir().mkpath(Folder()); }
    CompanyFile file;
    FakeUi ui;
};

// The fields contain semicolons, quotes and line breaks, so the exported CSV must quote them and
// the parser must restore them exactly.
TEST_F(StatisticsExports, CustomerAndArticleStatisticsReadBackFieldForField) {
    AddBooked(file,
              {.date = S("2025-03-04"),
               .recipient = S("Müller; \"Sohn\" KG\nWeg 2"),
               .positions = {{S("Tisch \"Eiche\""), 2, 600.5}, {S("Stuhl; gepolstert"), 8, 320}}});
    AddBooked(file, {.date = S("2024-12-31"), .positions = {{S("Lampe"), 1.5, 19.99}}});
    // This puts a CR LF inside the customer name of invoice 1001, which the export must flatten to
    // " - ".
    file.db().Execute(S("UPDATE Statistik_Kunden SET kunde1 = :t WHERE RG_NR = '1001'"),
                      {{S(":t"), S("Zeile 1\r\nZeile 2")}});
    const QString customers = Folder() + S("/kunden.csv");
    ui.AnswerFile(customers);
    ASSERT_EQ(ExportCustomerStatistics(file.db(), ui, Folder()), customers);
    const auto rows = ReadCsv(customers);
    QSqlQuery q = file.db().Query(S("SELECT kunde1, kunde2, kunde3 FROM Statistik_Kunden"));
    size_t i = 0;
    // The exported lines are compared one by one with the database rows in query order. Their
    // counts must match too.
    for (; q.next(); ++i) {
        ASSERT_LT(i, rows.size());
        QString recipient = q.value(0).toString();
        recipient.replace(S("\r\n"), S(" - "));
        EXPECT_EQ(rows[i],
                  (QStringList{recipient, q.value(1).toString(), GermanDate(q.value(2).toDate())}));
    }
    EXPECT_EQ(i, rows.size());
    // Only the first line of the recipient reaches kunde1, and its semicolon and quotes survive
    // the CSV round trip.
    EXPECT_EQ(rows[0][0], S("Müller; \"Sohn\" KG"));
    EXPECT_EQ(rows.back(),
              (QStringList{S("Zeile 1 - Zeile 2"), S("1.5 x Lampe"), S("31.12.2024")}));

    // The answer has no suffix, and the export is expected to append ".csv".
    const QString articles = Folder() + S("/artikel");
    ui.AnswerFile(articles);
    ASSERT_EQ(ExportArticleStatistics(file.db(), ui, Folder()), articles + S(".csv"));
    const auto arows = ReadCsv(articles + S(".csv"));
    ASSERT_EQ(arows.size(), 3u);
    // The quantity 2 prints without decimals and the total 600.5 prints with a German decimal
    // comma.
    EXPECT_EQ(arows[0], (QStringList{S("Tisch \"Eiche\""), S("2"), S("600,5")}));
    EXPECT_EQ(arows[1], (QStringList{S("Stuhl; gepolstert"), S("8"), S("320")}));
    double quantity = 0, total = 0;
    for (const QStringList& r : arows) {
        quantity += GermanNumber(r[1]);
        total += GermanNumber(r[2]);
    }
    EXPECT_DOUBLE_EQ(quantity, SqlSum(file, S("SELECT SUM(art2) FROM Statistik_Artikel")));
    EXPECT_DOUBLE_EQ(total, SqlSum(file, S("SELECT SUM(art3) FROM Statistik_Artikel")));
    // Each of the two exports asks the save question once, and neither raises a notice.
    EXPECT_EQ(ui.questions, QStringList(2, QString::fromUtf16(kSaveTitle)));
    EXPECT_TRUE(ui.notices.isEmpty());
}

// Covers recipients split by CR LF and by LF, a recipient with seven lines, a paid middle invoice
// and one invoice of the next year that must be left out.
TEST_F(StatisticsExports, YearlyInvoiceFileHasItsOwnHeaderAndEveryInvoiceOfTheYear) {
    AddBooked(file, {.date = S("2024-01-01"),
                     .state = 0,
                     .gross = 10.5,
                     .recipient = S("A GmbH - Abt. B\r\nStraße 1\r\n12345 Ort")});
    AddBooked(file, {.date = S("2024-12-31 00:00:00"),
                     .state = 1,
                     .gross = 20,
                     .recipient = S("1\n2\n3\n4\n5\n6\n7")});
    AddBooked(file, {.date = S("2024-06-30"), .state = 2, .gross = 1234.56});
    AddBooked(file, {.date = S("2025-01-01"), .state = 2, .gross = 99});
    const QString path = Folder() + S("/jahr.csv");
    ui.AnswerFile(path);
    ASSERT_EQ(ExportYearlyInvoices(file.db(), ui, Folder(), 2024, S("€")), path);
    const auto rows = ReadCsv(path);
    // The header row plus the three invoices of 2024.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              (QStringList{S("RGDatum"), S("RGNR"), S("Kunde"), S("Brutto"), S("Status")}));
    // Recipient lines are joined with " - ", and the gross carries the passed currency sign.
    EXPECT_EQ(rows[1],
              (QStringList{S("01.01.2024"), S("1000"), S("A GmbH - Abt. B - Straße 1 - 12345 Ort"),
                           S("10,5 €"), S("Rechnung offen")}));
    EXPECT_EQ(rows[2][4], S("Rechnung bezahlt"));
    // The invoice stored with a time of day comes last, after the June one, and its seven
    // recipient lines are cut to five.
    EXPECT_EQ(rows[3], (QStringList{S("31.12.2024"), S("1001"), S("1 - 2 - 3 - 4 - 5"), S("20 €"),
                                    S("Rechnung storniert")}));
    double sum = 0;
    for (size_t i = 1; i < rows.size(); ++i) sum += GermanNumber(rows[i][3]);
    EXPECT_NEAR(sum,
                SqlSum(file, S("SELECT SUM(r5) FROM rechnungen WHERE substr(r1, 1, 4) = "
                               "'2024'")),
                1e-9);
}

TEST_F(StatisticsExports, SalesJournalFilesCarryTheRowsFiguresAndRealRates) {
    // One rate (7 %), two rates (7 and 19 %), three rates (0, 7, 19 %: the journal holds the
    // second and third), and a cancelled one.
    AddBooked(file, {.date = S("2012-12-20"),
                     .state = 2,
                     .gross = 107,
                     .booking = S("05.01.2013"),
                     .recipient = S("Bäckerei Korn\nMarkt 3\n\n"),
                     .customerNumber = S("K-7"),
                     .net = 100,
                     .vat1 = 7,
                     .rates = {7}});
    AddBooked(file, {.date = S("2013-02-01"),
                     .state = 2,
                     .gross = 226,
                     .booking = S("03.03.2013"),
                     .recipient = S("Zwei; \"Raten\"\r\nGasse 2"),
                     .net = 200,
                     .vat1 = 7,
                     .vat2 = 19,
                     .rates = {7, 19}});
    AddBooked(file, {.date = S("2013-02-05"),
                     .state = 0,
                     .gross = 326,
                     .booking = S("TZ - 06.03.2013 [Bar]"),
                     .net = 300,
                     .vat1 = 7,
                     .vat2 = 19,
                     .fees = 5,
                     .rates = {0, 7, 19}});
    AddBooked(file, {.date = S("2013-04-01"),
                     .state = 1,
                     .gross = 119,
                     .booking = S("04.04.2013 [Storniert]"),
                     .net = 100,
                     .vat1 = 19,
                     .rates = {19}});
    // This invoice has no booking text, so neither journal export may include it.
    AddBooked(file, {.date = S("2013-05-01"), .state = 0, .gross = 119, .net = 100, .vat1 = 19});

    const QString sheet = Folder() + S("/rab.csv");
    ui.AnswerFile(sheet);
    ASSERT_EQ(ExportSalesJournalSheet(file.db(), ui, Folder(), 2013, S("€")), sheet);
    const auto s = ReadCsv(sheet);
    // The header row plus the four invoices whose booking text falls in 2013.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].join(';'), S("RGNR;RGDatum;Kundennr;Kunde;Brutto;Summe Satz1;Summe Satz2;"
                                "Netto;Mahngeb.;Status"));
    EXPECT_EQ(s[1], (QStringList{S("1000"), S("20.12.2012"), S("K-7"), S("Bäckerei Korn - Markt 3"),
                                 S("107 €"), S("7 €"), S("0 €"), S("100 €"), S("0 €"),
                                 S("Rechnung bezahlt")}));
    EXPECT_EQ(s[2][3], S("Zwei; \"Raten\" - Gasse 2"));
    EXPECT_EQ(s[3][8], S("5 €"));
    EXPECT_EQ(s[4][9], S("Rechnung storniert"));

    const QString accounting = Folder() + S("/buchhaltung.csv");
    ui.AnswerFile(accounting);
    ASSERT_EQ(ExportSalesJournalAccounting(file.db(), ui, Folder(), 2013), accounting);
    EXPECT_EQ(ui.notices.last(), S("Die Exportdatei wurde gespeichert! Diese können Sie jetzt in "
                                   "andere Programme (z.B. EasyCash&Tax) einlesen!"));
    const auto a = ReadCsv(accounting);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].join(';'), S("Rechnungsnummer;Datum;Kundennummer;Kunde;Bruttobetrag;Summe StS1;"
                                "StS 1;Summe StS 2;StS 2;Nettobetrag;Mahngebühren;StatusText"));
    // The accounting file writes amounts without a currency sign. Each rate sum is followed by a
    // blank ("7 "), and each rate is preceded by one (" 7").
    EXPECT_EQ(a[1], (QStringList{S("1000"), S("20.12.2012"), S("K-7"), S("Bäckerei Korn - Markt 3"),
                                 S("107"), S("7 "), S(" 7"), S("0 "), S(" 0"), S("100 "), S("0 "),
                                 S("Rechnung bezahlt")}));
    // The rate columns show the real rates. The two-rate invoice gives 7 and 19, the three-rate
    // one also gives 7 and 19, and a single rate is followed by 0.
    EXPECT_EQ(a[2].mid(5, 4), (QStringList{S("7 "), S(" 7"), S("19 "), S(" 19")}));
    EXPECT_EQ(a[3].mid(5, 4), (QStringList{S("7 "), S(" 7"), S("19 "), S(" 19")}));
    EXPECT_EQ(a[4].mid(5, 4), (QStringList{S("19 "), S(" 19"), S("0 "), S(" 0")}));

    // Column sums against the journal rows of the invoices booked in 2013.
    const QString selected =
        S("SELECT SUM(%1) FROM steuer WHERE rg_id IN (SELECT id FROM rechnungen WHERE "
          "zahlungseingang LIKE '%2013%')");
    // The accounting file has a rate column after each rate sum. So the second rate sum sits at
    // field 7 there against 6 in the sheet, and later fields move by two.
    const struct {
        const char* column;
        int sheetField, accountingField;
    } sums[] = {{"betrag", 4, 4},
                {"satz1", 5, 5},
                {"satz2", 6, 7},
                {"nettobetrag", 7, 9},
                {"mahngeb", 8, 10}};
    for (const auto& c : sums) {
        double inSheet = 0, inAccounting = 0;
        for (size_t i = 1; i < s.size(); ++i) inSheet += GermanNumber(s[i][c.sheetField]);
        for (size_t i = 1; i < a.size(); ++i) inAccounting += GermanNumber(a[i][c.accountingField]);
        const double sql = SqlSum(file, selected.arg(S(c.column)));
        EXPECT_DOUBLE_EQ(inSheet, sql) << c.column;
        EXPECT_DOUBLE_EQ(inAccounting, sql) << c.column;
    }
}

// A cancelled save dialog returns an empty path, writes no file and raises no notice.
TEST_F(StatisticsExports, CancelledDialogWritesNothingAndAnEmptyYearSaysSo) {
    AddBooked(file, {.date = S("2013-02-01"),
                     .state = 2,
                     .gross = 10,
                     .booking = S("01.03.2013"),
                     .positions = {{S("A"), 1, 10}}});
    ui.AnswerFileCancel();
    EXPECT_TRUE(ExportCustomerStatistics(file.db(), ui, Folder()).isEmpty());
    ui.AnswerFileCancel();
    EXPECT_TRUE(ExportSalesJournalAccounting(file.db(), ui, Folder(), 2013).isEmpty());
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(ui.notices.isEmpty()) << "no saved-notice after a cancelled dialog";

    // Nothing was booked or dated in 2012, so all three exports stop with kNoDataYear before any
    // dialog. That is why no answers were queued for them.
    EXPECT_TRUE(ExportSalesJournalSheet(file.db(), ui, Folder(), 2012, S("€")).isEmpty());
    EXPECT_TRUE(ExportSalesJournalAccounting(file.db(), ui, Folder(), 2012).isEmpty());
    EXPECT_TRUE(ExportYearlyInvoices(file.db(), ui, Folder(), 2012, S("€")).isEmpty());
    EXPECT_EQ(ui.notices, QStringList(3, QString::fromUtf16(kNoDataYear)));
    // Fails if a prepared dialog answer was never used.
    ui.ExpectAllAnswersUsed();
}

// A 19 %-only invoice booked by the real booking reaches the accounting file with the rate 19.
class BookedJournal : public InvoiceTest {};

// The invoice goes through the real booking path, unlike the others, which are written by
// AddBooked.
TEST_F(BookedJournal, NineteenPercentInvoiceIsExportedWithRateNineteen) {
    OpenFor(file.AddCustomer({{S("k1"), S("4711")}, {S("k2"), S("Firma Nord")}}));
    AddFree(2, 50, 19, S("Beratung"));
    ASSERT_TRUE(session->Book());
    const QString today = GermanDate(QDate::currentDate());
    // Marks the invoice as paid today, so the current year's journal selects it by its booking
    // text.
    file.db().Execute(S("UPDATE rechnungen SET r4 = 2, zahlungseingang = :d"), {{S(":d"), today}});
    file.db().Execute(S("UPDATE steuer SET status = 2"));
    const QString folder = file.home().Path(S("export"));
    QDir().mkpath(folder);
    ui.AnswerFile(folder + S("/rab.csv"));
    ASSERT_FALSE(
        ExportSalesJournalAccounting(file.db(), ui, folder, QDate::currentDate().year()).isEmpty());
    const auto rows = ReadCsv(folder + S("/rab.csv"));
    // The header row plus the one booked invoice.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], S("4711"));
    // The free position booked at 19 % comes to 119 gross, and the single rate is followed by 0 in
    // the second rate pair.
    EXPECT_DOUBLE_EQ(GermanNumber(rows[1][4]), 119);
    EXPECT_EQ(rows[1].mid(5, 4), (QStringList{S("19 "), S(" 19"), S("0 "), S(" 0")}));
    EXPECT_EQ(rows[1][11], S("Rechnung bezahlt"));
}

}  // namespace
}  // namespace quorvin::test
