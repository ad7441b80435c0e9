/*
 * Tests the start screen's figures computed from a company file: turnover, paid and outstanding
 * amounts for one year and over all time, the number of invoices due for dunning, the German texts
 * that present the figures, and counts of articles, customers and due resubmissions. Each case
 * builds a fresh company file and inserts its rows before calling the functions under test. kToday
 * fixes the reference date so that results never depend on the clock.
 */
#include "app/key_figures.h"

#include <gtest/gtest.h>

#include "test_folder.h"

using namespace quorvin;
using app::KeyFigures;

namespace {

// Every date-dependent call in this file is given this date rather than the current one.
const QDate kToday(2026, 6, 15);

// zahlungseingang holds the payment date as text in day.month.year form, as the cases below write
// it.
struct Invoice {
    QDate r1;
    int r4;  // 0 open, 1 cancelled, 2 paid
    double r5;
    QDate r6;    // due date
    int r7 = 0;  // dunning level
    QString zahlungseingang;
};

// All invoices go to customer 1; rn restarts at 1 for each case because every case has its own
// file.
void AddInvoice(test::CompanyFile& file, int rn, const Invoice& i) {
    file.Insert(QStringLiteral("rechnungen"),
                {{QStringLiteral("rn"), rn},
                 {QStringLiteral("kunde"), 1},
                 {QStringLiteral("r1"), i.r1},
                 {QStringLiteral("r4"), i.r4},
                 {QStringLiteral("r5"), i.r5},
                 {QStringLiteral("r6"), i.r6},
                 {QStringLiteral("r7"), i.r7},
                 {QStringLiteral("zahlungseingang"), i.zahlungseingang}});
}

}  // namespace

TEST(KeyFigures, FiguresAndDunningCountForEachKindOfInvoice) {
    struct Case {
        const char* name;
        std::vector<Invoice> invoices;
        // KeyFigures values are written in the order turnover, paid, outstanding, which the mixed
        // case's sums confirm.
        KeyFigures year, total;
        int dueForDunning;
    };
    const QDate lastYear(2025, 11, 3);
    // The year figures count turnover by invoice date but paid by payment date: an invoice from
    // 2025 paid on 12.01.2026 gives year {0, 119, 0}. A cancelled invoice counts nowhere. For
    // dunning, an invoice dated today is skipped even with a past due date, and level 4 is skipped
    // while levels 2 and 3 count.
    const std::vector<Case> cases = {
        {"no invoices", {}, {0, 0, 0}, {0, 0, 0}, 0},
        {"last year's invoice paid this year",
         {{lastYear, 2, 119.0, lastYear.addDays(7), 0, QStringLiteral("12.01.2026")}},
         {0, 119.0, 0},
         {119.0, 119.0, 0},
         0},
        {"last year's invoice paid last year",
         {{lastYear, 2, 50.0, lastYear.addDays(7), 0, QStringLiteral("20.11.2025")}},
         {0, 0, 0},
         {50.0, 50.0, 0},
         0},
        {"cancelled invoice counts nowhere",
         {{kToday.addDays(-30), 1, 200.0, kToday.addDays(-23)}},
         {0, 0, 0},
         {0, 0, 0},
         0},
        {"open invoice dated today with a past due date",
         {{kToday, 0, 80.0, kToday.addDays(-1)}},
         {80.0, 0, 80.0},
         {80.0, 0, 80.0},
         0},
        {"open invoice dated yesterday, due date passed",
         {{kToday.addDays(-1), 0, 80.0, kToday.addDays(-1 - 1)}},
         {80.0, 0, 80.0},
         {80.0, 0, 80.0},
         1},
        {"open invoice not yet due",
         {{kToday.addDays(-3), 0, 10.0, kToday}},
         {10, 0, 10},
         {10, 0, 10},
         0},
        {"handed to debt collection",
         {{kToday.addDays(-90), 0, 300.0, kToday.addDays(-60), 4}},
         {300.0, 0, 300.0},
         {300.0, 0, 300.0},
         0},
        {"mixed",
         {{QDate(2026, 1, 10), 2, 100.5, QDate(2026, 1, 17)},
          {QDate(2026, 3, 1), 0, 20.25, QDate(2026, 3, 8), 2},
          {QDate(2026, 4, 1), 1, 999.0, QDate(2026, 4, 8)},
          {QDate(2024, 5, 5), 0, 7.0, QDate(2024, 5, 12), 3}},
         {120.75, 100.5, 20.25},
         {127.75, 100.5, 27.25},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CompanyFile file;
        int rn = 1;
        for (const Invoice& i : c.invoices) AddInvoice(file, rn++, i);
        const KeyFigures year = app::YearFigures(file.db(), kToday.year());
        const KeyFigures total = app::TotalFigures(file.db());
        EXPECT_DOUBLE_EQ(year.turnover, c.year.turnover);
        EXPECT_DOUBLE_EQ(year.paid, c.year.paid);
        EXPECT_DOUBLE_EQ(year.outstanding, c.year.outstanding);
        EXPECT_DOUBLE_EQ(total.turnover, c.total.turnover);
        EXPECT_DOUBLE_EQ(total.paid, c.total.paid);
        EXPECT_DOUBLE_EQ(total.outstanding, c.total.outstanding);
        EXPECT_EQ(app::CountDueForDunning(file.db(), kToday), c.dueForDunning);
    }
}

TEST(KeyFigures, TextsOfFiguresAndCounts) {
    // Amounts get a comma decimal and are rounded to two places without thousands separators:
    // 12345.678 becomes 12345,68.
    EXPECT_EQ(app::FigureText(QStringLiteral("Umsatz: "), 0, QStringLiteral("€")),
              QStringLiteral("Umsatz: 0,00 €"));
    EXPECT_EQ(app::FigureText(QStringLiteral("Insgesamt Umsatz: "), 12345.678, QStringLiteral("€")),
              QStringLiteral("Insgesamt Umsatz: 12345,68 €"));
    EXPECT_EQ(app::BarLabel(QStringLiteral("Offen"), 1.5, QStringLiteral("€")),
              QStringLiteral("Offen - 1,50 €"));
    // Each count text switches to its own wording for zero.
    EXPECT_EQ(app::ArticleCountText(0), QStringLiteral("Derzeit keine Artikel im Bestand"));
    EXPECT_EQ(app::ArticleCountText(3), QStringLiteral("3 Artikel im Bestand"));
    EXPECT_EQ(app::CustomerCountText(0), QStringLiteral("Derzeit keine Kunden im Bestand"));
    EXPECT_EQ(app::CustomerCountText(1), QStringLiteral("1 Kunden im Bestand"));
    EXPECT_EQ(app::DunningCountText(0), QStringLiteral("Keine Rechnung muss angemahnt werden"));
    EXPECT_EQ(app::DunningCountText(2), QStringLiteral("2 Rechnungen müssen angemahnt werden"));
    EXPECT_EQ(app::ResubmissionCountText(0),
              QStringLiteral("Keine Rechnung aus der Wiedervorlage zu schreiben"));
    EXPECT_EQ(app::ResubmissionCountText(4),
              QStringLiteral("4 Rechnungen müssen geschrieben werden"));
}

TEST(KeyFigures, CountsOfMasterDataAndDueResubmissions) {
    test::CompanyFile file;
    EXPECT_EQ(app::CountArticles(file.db()), 0);
    EXPECT_EQ(app::CountCustomers(file.db()), 0);
    file.AddArticle();
    file.AddArticle({{QStringLiteral("artikelnummer"), QStringLiteral("A-2")}});
    file.AddCustomer();
    EXPECT_EQ(app::CountArticles(file.db()), 2);
    EXPECT_EQ(app::CountCustomers(file.db()), 1);
    auto resubmission = [&](QDate date, int status) {
        file.Insert(QStringLiteral("wieder"),
                    {{QStringLiteral("datum"), date}, {QStringLiteral("Status"), status}});
    };
    // Only rows with Status 0 and a date on or before kToday count, so two of these four are due.
    resubmission(kToday, 0);              // due today
    resubmission(kToday.addDays(-5), 0);  // overdue
    resubmission(kToday.addDays(1), 0);   // not yet
    resubmission(kToday.addDays(-5), 1);  // already written
    EXPECT_EQ(app::CountDueResubmissions(file.db(), kToday), 2);
}
