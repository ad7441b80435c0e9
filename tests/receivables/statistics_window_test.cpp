/*
 * Drives the statistics window over a small invoice file and checks its tabs, menus, charts,
 * legends, year prompts, exports and a printed comparison page. Each test first adds bookings with
 * AddBooked and only then calls Open, because the window reads the data when it is built. Most
 * expected chart values come from SQL run on the same file through Sql, so the charts are checked
 * against the database's own sums rather than hand-worked numbers.
 */
#include "receivables/statistics_window.h"

#include <gtest/gtest.h>

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include "statistics_fixture.h"
#include "test_context.h"

namespace quorvin::test {
namespace {

using namespace receivables;
// Reads a literal as UTF-8, so texts with umlauts such as "März" compare correctly with the
// window's QStrings.
QString S(const char* text) { return QString::fromUtf8(text); }

// Flattens every bar set of every bar series into one list, series by series, set by set, then
// value by value, and skips series of other kinds. One series with three sets of one value each
// gives three entries, in the order the sets were added.
std::vector<double> BarValues(QChart* chart) {
    std::vector<double> values;
    for (QAbstractSeries* s : chart->series()) {
        auto* bars = qobject_cast<QAbstractBarSeries*>(s);
        if (!bars) continue;
        for (QBarSet* set : bars->barSets()) {
            for (int i = 0; i < set->count(); ++i) values.push_back(set->at(i));
        }
    }
    return values;
}

class StatisticsWindow : public ::testing::Test {
  protected:
    // Must run after the test's bookings are added. Today is fixed so the year box ends at the
    // same year in every run, and the opener lambda records each path an export would open instead
    // of launching a program.
    void Open() {
        window = std::make_unique<Tauswertung>(t.ctx);
        window->SetToday(QDate(2026, 6, 1));
        window->SetFileOpener([this](const QString& path) { opened << path; });
        window->show();
    }
    // Runs a scalar query on the test file and reads the first value as a double; a NULL sum reads
    // as 0.
    double Sql(const QString& sql) { return t.file.Value(sql).toDouble(); }

    TestContext t;
    std::unique_ptr<Tauswertung> window;
    QStringList opened;
};

TEST_F(StatisticsWindow, ShowsTabsHintsMenusAndTheYearsOfTheInvoices) {
    AddBooked(t.file, {.date = S("2023-04-01"), .state = 0, .gross = 10});
    Open();
    EXPECT_EQ(window->windowTitle(), S("Statistikbereich - Firmenfinanzen"));
    QStringList tabs;
    for (int i = 0; i < window->Tabs()->count(); ++i) tabs << window->Tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{S("Monatsauswertungen"), S("Jahresauswertungen"),
                                 S("Jahresvergleiche"), S("Artikelauswertungen")}));
    QStringList years;
    for (int i = 0; i < window->YearBox()->count(); ++i) years << window->YearBox()->itemText(i);
    // The list runs without gaps from the year of the earliest booking to the fixed today's year,
    // and that last year is preselected.
    EXPECT_EQ(years, (QStringList{S("2023"), S("2024"), S("2025"), S("2026")}));
    EXPECT_EQ(window->YearBox()->currentText(), S("2026"));
    EXPECT_EQ(window->MonthBox()->itemText(2), S("März"));
    EXPECT_EQ(window->ReportYear(), 2026);
    ASSERT_NE(window->Action(S("Spezialexporte")), nullptr);
    EXPECT_FALSE(window->Action(S("Spezialexporte"))->isEnabled());
    for (const char* item :
         {"Beenden", "Offene Postenliste drucken",
          "Jahresbericht indivduell exportieren (Ausdruck)",
          "Jahresbericht individuell exportieren (Excel)", "individueller Jahresbericht (Ausdruck)",
          "individueller Jahresbericht (Excel)",
          "individueller Jahresbericht (CSV-Export -> andere Programme)", "customerExport",
          "articleExport"}) {
        ASSERT_NE(window->Action(S(item)), nullptr) << item;
        EXPECT_TRUE(window->Action(S(item))->isEnabled()) << item;
    }
}

TEST_F(StatisticsWindow, ChartSeriesHoldTheSqlSums) {
    AddBooked(
        t.file,
        {.date = S("2024-02-29"), .state = 2, .gross = 119, .positions = {{S("Tisch"), 2, 100}}});
    AddBooked(t.file, {.date = S("2024-02-10"), .state = 1, .gross = 50});
    AddBooked(t.file, {.date = S("2024-02-11"),
                       .state = 0,
                       .gross = 20.5,
                       .positions = {{S("Stuhl"), 6, 17.23}}});
    AddBooked(t.file, {.date = S("2025-12-31 00:00:00"), .state = 0, .gross = 300});
    Open();

    // Index 1 is the month before "März" at index 2, which matches the feb filter below.
    window->MonthBox()->setCurrentIndex(1);
    window->YearBox()->setCurrentText(S("2024"));
    window->StartMonthly();
    const QString feb = S("substr(r1, 1, 7) = '2024-02'");
    // Three bars are expected in this order: all bookings of the month, then those with r4 = 1,
    // then those with r4 = 2.
    EXPECT_EQ(
        BarValues(window->MonthlyChart()),
        (std::vector<double>{Sql(S("SELECT SUM(r5) FROM rechnungen WHERE ") + feb),
                             Sql(S("SELECT SUM(r5) FROM rechnungen WHERE r4 = 1 AND ") + feb),
                             Sql(S("SELECT SUM(r5) FROM rechnungen WHERE r4 = 2 AND ") + feb)}));
    EXPECT_EQ(window->MonthlyChart()->title(), S("Monatsauswertung"));

    // The answer is queued before StartYearly asks for the year.
    t.ui.Answer(S("2025"));
    window->StartYearly();
    EXPECT_EQ(t.ui.questions.last(), S("Bitte das Jahr für die Statistik angeben!"));
    EXPECT_EQ(window->YearlyChart()->title(), S("Jahres-Statistik 2025"));
    const auto months = BarValues(window->YearlyChart());
    // Twelve bars, one per month; the last is compared with the December sum that leaves out r4 =
    // 1.
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months[11], Sql(S("SELECT SUM(r5) FROM rechnungen WHERE substr(r1, 1, 7) = "
                                "'2025-12' AND r4 <> 1")));
    EXPECT_EQ(window->ReportYear(), 2025) << "the answer becomes the remembered year";

    window->StartComparison();
    const auto years = BarValues(window->ComparisonChart());
    ASSERT_EQ(years.size(), 3u);  // 2024, 2025, 2026
    for (int i = 0; i < 3; ++i) {
        // COALESCE turns a year with no bookings into 0, as the window shows for the last year.
        EXPECT_EQ(years[size_t(i)],
                  Sql(S("SELECT COALESCE(SUM(r5), 0) FROM rechnungen WHERE substr(r1, 1, 4) = "
                        "'%1' AND r4 <> 1")
                          .arg(2024 + i)));
    }
    const QString legend = window->ComparisonLegend()->text();
    EXPECT_TRUE(legend.startsWith(S("Legende\n\nProzent = Anteil am \nGesamtumsatz")));
    // Worked example: the year's sum without r4 = 1 is 119 + 20,5 = 139,5 out of 139,5 + 300 + 0 =
    // 439,5 over all years, and 139,5 / 439,5 gives 31,74 %, written with a decimal comma.
    EXPECT_TRUE(legend.contains(S("2024 = 139,5 €: 31,74 %"))) << legend.toStdString();
    EXPECT_TRUE(legend.contains(S("2026 = 0 €: 0,00 %")));

    // With the price measure the first slice is the 100 booked for the first article, not quantity
    // times price; the second is compared with SQL because its price is not round.
    window->StartArticles(ArticleMeasure::Price);
    auto* pie = qobject_cast<QPieSeries*>(window->ArticleChart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    ASSERT_EQ(pie->count(), 2);
    EXPECT_EQ(pie->slices()[0]->value(), 100);
    EXPECT_EQ(pie->slices()[1]->value(), Sql(S("SELECT SUM(art3) FROM Statistik_Artikel WHERE "
                                               "art1 = 'Stuhl'")));
    window->Tabs()->setCurrentIndex(2);
    QDir().mkpath(S(QUORVIN_SOURCE_DIR "/build/screenshots"));
    window->grab().save(S(QUORVIN_SOURCE_DIR "/build/screenshots/statistik-vergleich.png"));
}

TEST_F(StatisticsWindow, PieLegendShowsAtMostTwentyFiveRows) {
    std::vector<Position> positions;
    // 30 articles with distinct names give 30 slices, five more than the legend may show.
    for (int i = 0; i < 30; ++i) positions.push_back({S("Artikel %1").arg(i), 1, 100.0 + i});
    AddBooked(t.file, {.date = S("2025-01-01"), .positions = positions});
    Open();
    window->Tabs()->setCurrentIndex(3);
    window->StartArticles(ArticleMeasure::Quantity);
    auto* pie = qobject_cast<QPieSeries*>(window->ArticleChart()->series().value(0));
    ASSERT_NE(pie, nullptr);
    EXPECT_EQ(pie->count(), 30);
    EXPECT_EQ(window->ArticleChart()->legend()->markers(pie).size(), 30);
    QCoreApplication::processEvents();  // the legend lays its markers out
    int visible = 0;
    for (QLegendMarker* m : window->ArticleChart()->legend()->markers(pie))
        visible += m->isVisible();
    // Markers exist for all 30 slices, but only 25 of them stay visible.
    EXPECT_EQ(visible, 25);
    window->grab().save(S(QUORVIN_SOURCE_DIR "/build/screenshots/statistik-artikel.png"));
}

TEST_F(StatisticsWindow, YearPromptsExportsAndBadYears) {
    AddBooked(t.file, {.date = S("2025-03-01"),
                       .state = 2,
                       .gross = 119,
                       .booking = S("02.03.2025"),
                       .net = 100,
                       .vat1 = 19,
                       .positions = {{S("Tisch"), 1, 100}}});
    Open();
    const QString folder = t.file.home().Path(S("out"));
    QDir().mkpath(folder);

    // A year that is not a number is refused with a notice, and the remembered year stays as it
    // was.
    t.ui.Answer(S("zwanzig"));
    window->ExportSalesJournalSheet();
    EXPECT_TRUE(t.ui.notices.last().contains(S("keine gültige Jahreszahl")));
    EXPECT_EQ(window->ReportYear(), 2026);

    // The export asks for a year and then for a file, so the answers are queued in that order.
    t.ui.Answer(S("2025"));
    t.ui.AnswerFile(folder + S("/rab.csv"));
    window->ExportSalesJournalSheet();
    EXPECT_EQ(opened, QStringList{folder + S("/rab.csv")});
    EXPECT_EQ(ReadCsv(folder + S("/rab.csv")).size(), 2u);

    t.ui.Answer(S("2025"));
    t.ui.AnswerFile(folder + S("/buchhaltung.csv"));
    window->ExportSalesJournalAccounting();
    EXPECT_EQ(opened.size(), 1) << "the accounting file is not opened";

    t.ui.AnswerCancel();
    window->ExportYearlyReport();
    EXPECT_EQ(opened.size(), 1);

    // The customer export asks only for a file. ExpectAllAnswersUsed then checks that every queued
    // answer was taken, so an extra or a skipped prompt fails the test.
    t.ui.AnswerFile(folder + S("/kunden.csv"));
    window->Action(S("customerExport"))->trigger();
    EXPECT_EQ(opened.last(), folder + S("/kunden.csv"));
    t.ui.ExpectAllAnswersUsed();
}

TEST_F(StatisticsWindow, ComparisonPrintsOnALandscapePage) {
    AddBooked(t.file, {.date = S("2024-03-01"), .state = 2, .gross = 139.5});
    AddBooked(t.file, {.date = S("2025-03-01"), .state = 2, .gross = 300});
    Open();
    window->Tabs()->setCurrentIndex(2);  // printed from its own tab, where it is laid out
    window->StartComparison();
    // Lets the tab lay the chart out before it is rendered to the printer.
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(S("vergleich.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The printer is set to landscape, so the page size read back from the PDF shows whether the
    // rendering kept that orientation.
    ASSERT_TRUE(RenderChartPage(window->ComparisonArea(), printer));

    // Runs a poppler tool and returns its standard output; a tool that does not finish within 30
    // seconds fails the check but the test goes on.
    const auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // The first capture is the width and the second the height, so a width greater than the height
    // means landscape.
    const auto size = QRegularExpression(S("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                          .match(run(S("pdfinfo"), {pdf}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
    // The chart is on the page: the bars' colours cover a part of it.
    run(S("pdftoppm"), {S("-png"), S("-r"), S("30"), S("-singlefile"), pdf, dir.filePath(S("p"))});
    const QImage page(dir.filePath(S("p.png")));
    ASSERT_FALSE(page.isNull());
    QList<QColor> barColours;
    for (QAbstractSeries* s : window->ComparisonChart()->series())
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
            for (QBarSet* set : bars->barSets()) barColours << set->color();
    ASSERT_FALSE(barColours.isEmpty());
    // Two colours count as near when their summed red, green and blue differences stay under 30,
    // e.g. (200,100,50) against (210,105,60) gives 10 + 5 + 10 = 25. A pixel is counted once for
    // each bar colour it is near.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               30;
    };
    int barPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            for (const QColor& c : barColours)
                if (near(page.pixelColor(x, y), c)) ++barPixels;
    EXPECT_GT(barPixels, page.width() * page.height() / 50) << "bars cover at least 2 %";
}

}  // namespace
}  // namespace quorvin::test
