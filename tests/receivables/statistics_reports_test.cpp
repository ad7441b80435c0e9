/*
 * Prints the open-items list, the yearly invoice report and the sales journal from a test company
 * file, then checks the text read back from each written PDF. The fixture creates the report
 * object with a PDF export folder set, so each print writes a file that WrittenFile names. Pages
 * checks the page numbering, and Squeezed collapses blank runs so that matches do not depend on
 * layout spacing. Keep copies each PDF into the build screenshots folder. A separate test turns on
 * template editing and uses a timer to close modal windows while it records their titles.
 */
#include "receivables/statistics_reports.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "common/money.h"
#include "fake_ui.h"
#include "receivables/statistics.h"
#include "statistics_fixture.h"
#include "test_context.h"

namespace quorvin::test {
namespace {

using namespace receivables;
// Turns UTF-8 literals into QString so that umlauts and the euro sign compare correctly.
QString S(const char* text) { return QString::fromUtf8(text); }

class StatisticsReportsTest : public ::testing::Test {
  protected:
    // t is declared before reports and is therefore built first, which matters because the reports
    // object takes t.ctx. folder is declared after reports, so it is assigned here in the body
    // rather than in the initializer list.
    StatisticsReportsTest() : reports(t.ctx, nullptr) {
        folder = t.file.home().Path(S("pdf"));
        QDir().mkpath(folder);
        // Directs printing into the home folder of the test's company file, which lets the empty
        // case check that no file was written.
        reports.ExportPdfTo(folder);
    }
    // The page count from "Seite 1 von N"; every page from 1 to N must be numbered.
    static int Pages(const QString& text) {
        // N comes from the first page footer. A text without any footer gives 0, which the
        // page-count expectations then reject.
        const auto m = QRegularExpression(S("Seite 1 von (\\d+)")).match(text);
        if (!m.hasMatch()) return 0;
        const int n = m.captured(1).toInt();
        // For N = 3, "Seite 1 von 3", "Seite 2 von 3" and "Seite 3 von 3" must all appear.
        for (int p = 1; p <= n; ++p) {
            EXPECT_TRUE(text.contains(S("Seite %1 von %2").arg(p).arg(n))) << "page " << p;
        }
        return n;
    }
    // The text with runs of blanks made one (pdftotext's layout spacing varies).
    // Keeps the PDF beside the screenshots for a look at it.
    static void Keep(const QString& pdf, const char* name) {
        // The path is joined from a build macro at compile time. The old copy is removed first
        // because QFile::copy does not overwrite an existing file.
        const QString dir = S(QUORVIN_SOURCE_DIR "/build/screenshots");
        QDir().mkpath(dir);
        QFile::remove(dir + S("/") + S(name));
        QFile::copy(pdf, dir + S("/") + S(name));
    }
    static QString Squeezed(QString text) {
        // Only spaces and tabs are merged, so line breaks survive for the checks that look for a
        // line end after a sum.
        return text.replace(QRegularExpression(S("[ \\t]+")), S(" "));
    }

    TestContext t;
    StatisticsReports reports;
    QString folder;
};

// Creates 45 open invoices, enough to force a page break, plus one paid invoice that must not be
// listed. Gross values step by 10.25 and fees cycle through 0, 1, 2, so the open total is checked
// with cents and fees included.
TEST_F(StatisticsReportsTest, OpenItemsOverSeveralPagesWithCarriedAndFinalSums) {
    double open = 0;
    for (int i = 0; i < 45; ++i) {
        const double gross = 100 + i * 10.25;
        // The day is 1 + i % 28, padded to two digits, so i = 30 gives day 03. Every date stays
        // valid within March.
        AddBooked(t.file, {.date = S("2025-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                           .state = 0,
                           .gross = gross,
                           .recipient = S("Kunde %1\nStraße").arg(i),
                           .fees = i % 3});
        // Open amounts include fees because teil is always 0 in AddBooked.
        open += gross + i % 3;
    }
    // Added last, this invoice gets number 1045 and leaves 1000 to 1044 to the open ones.
    AddBooked(t.file,
              {.date = S("2025-03-01"), .state = 2, .gross = 999999, .recipient = S("Bezahlt AG")});
    ASSERT_TRUE(reports.PrintOpenItems()) << t.ui.notices.join(' ').toStdString();
    Keep(reports.WrittenFile(), "offene-posten.pdf");
    const QString text = Squeezed(PdfText(reports.WrittenFile()));
    EXPECT_GE(Pages(text), 2);
    for (int i = 0; i < 45; ++i) {
        EXPECT_TRUE(text.contains(S("Kunde %1, Straße").arg(i))) << i;
        // Open invoice i has number 1000 + i because the invoices were added in loop order.
        EXPECT_TRUE(text.contains(S("%1 ").arg(1000 + i))) << i;
    }
    EXPECT_FALSE(text.contains(S("Bezahlt AG")));
    // These carried-sum lines only appear because the list runs past page 1.
    EXPECT_TRUE(text.contains(S("Übertrag von Seite 1:")));
    EXPECT_TRUE(text.contains(S("Zwischensumme (Übertrag):")));
    EXPECT_TRUE(text.contains(S("45 offene Rechnungen")));
    // This SQL recomputes the open total independently, and it must match the sum built in the
    // loop.
    const double sql =
        t.file.Value(S("SELECT SUM(r5 - teil + mahn) FROM rechnungen WHERE r4 = 0")).toDouble();
    EXPECT_DOUBLE_EQ(open, sql);
    // The "Summe:" line shows the gross without fees. The last 600 characters are printed on
    // failure because that is where the totals sit.
    EXPECT_TRUE(text.contains(S("Summe: ") +
                              FormatMoney(t.file
                                              .Value(S("SELECT SUM(r5) FROM rechnungen WHERE "
                                                       "r4 = 0"))
                                              .toDouble()) +
                              S(" €")))
        << text.right(600).toStdString();
    EXPECT_TRUE(text.contains(FormatMoney(sql) + S(" €\n")) ||
                text.contains(FormatMoney(sql) + S(" €")));
}

// Covers the year edges: an invoice on the first day of the year, one on the last day stored with
// a time of day, and one on the first day of the next year, which must be left out.
TEST_F(StatisticsReportsTest, YearlyReportListsEveryInvoiceOfTheYearWithStateSums) {
    AddBooked(t.file,
              {.date = S("2024-01-01"), .state = 2, .gross = 1000, .recipient = S("Erster")});
    // This is the second invoice added, so it gets number 1001 and shows the date-time form
    // printed as a plain German date.
    AddBooked(t.file, {.date = S("2024-12-31 00:00:00"),
                       .state = 1,
                       .gross = 500,
                       .recipient = S("Storno GmbH")});
    AddBooked(t.file,
              {.date = S("2024-07-01"), .state = 0, .gross = 234.5, .recipient = S("Offen KG")});
    AddBooked(t.file,
              {.date = S("2025-01-01"), .state = 0, .gross = 77, .recipient = S("Neujahr")});
    ASSERT_TRUE(reports.PrintYearlyInvoices(2024));
    Keep(reports.WrittenFile(), "jahresbericht.pdf");
    const QString text = Squeezed(PdfText(reports.WrittenFile()));
    EXPECT_EQ(Pages(text), 1);
    EXPECT_TRUE(text.contains(S("Jahresbericht 2024")));
    // The sums count a cancelled invoice apart from revenue: 1000 paid + 234.50 open = 1.234,50
    // without cancellations. The cancelled 500 is listed separately but still counts among the 3
    // invoices.
    for (const char* part :
         {"01.01.2024 1000 Erster", "31.12.2024 1001 Storno GmbH", "01.07.2024 1002 Offen KG",
          "Rechnung storniert", "Rechnung offen", "3 Rechnungen im Jahr 2024",
          "Umsatz ohne Stornos: 1.234,50 €", "davon bezahlt: 1.000,00 €", "davon offen: 234,50 €",
          "storniert: 500,00 €"}) {
        EXPECT_TRUE(text.contains(S(part))) << part << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(S("Neujahr")));

    // A year without invoices prints nothing, returns false and leaves kNoDataYear as the last
    // notice.
    EXPECT_FALSE(reports.PrintYearlyInvoices(2019));
    EXPECT_EQ(t.ui.notices.last(), QString::fromUtf16(kNoDataYear));
}

// Creates 40 invoices dated in December 2012 but paid in January 2013, so they belong to the 2013
// journal by their booking text. Invoice i has net 100 + i and 19 % VAT.
TEST_F(StatisticsReportsTest, SalesJournalPrintsTheBookedRowsWithSumsOnEveryPage) {
    double gross = 0, vat = 0, net = 0;
    for (int i = 0; i < 40; ++i) {
        const double n = 100 + i;
        AddBooked(t.file, {.date = S("2012-12-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                           .state = 2,
                           .gross = n * 1.19,
                           .booking = S("05.01.2013"),
                           .recipient = S("Journal %1").arg(i),
                           .net = n,
                           .vat1 = n * 0.19});
        gross += n * 1.19;
        vat += n * 0.19;
        net += n;
    }
    // The cancelled invoice has a booking text in 2013 and is listed, but it is not part of the
    // expected totals below. The open invoice without a booking text must not appear at all.
    AddBooked(t.file, {.date = S("2013-01-10"),
                       .state = 1,
                       .gross = 50,
                       .booking = S("11.01.2013 [Storniert]"),
                       .recipient = S("Storniert KG"),
                       .net = 50});
    AddBooked(t.file,
              {.date = S("2013-01-10"), .state = 0, .gross = 60, .recipient = S("Ohne Zahlung")});
    ASSERT_TRUE(reports.PrintSalesJournal(2013));
    Keep(reports.WrittenFile(), "rab.pdf");
    const QString text = Squeezed(PdfText(reports.WrittenFile()));
    EXPECT_GE(Pages(text), 2);
    EXPECT_TRUE(text.contains(S("Rechnungsausgangsbuch 2013")));
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(text.contains(S("Journal %1 ").arg(i))) << i;
    EXPECT_TRUE(text.contains(S("Storniert KG")));
    EXPECT_FALSE(text.contains(S("Ohne Zahlung")));
    EXPECT_TRUE(text.contains(S("Übertrag von Seite 1:")));
    // 40 paid plus 1 cancelled give 41 entries, while the invoice without a booking text is not
    // counted.
    EXPECT_TRUE(text.contains(S("41 Buchungen")));
    // The expected totals cover only the 40 paid rows. The zero columns match the second rate and
    // the fees, which every row leaves at 0.
    const QString totals =
        S("Summe: %1 %2 0,00 %3 0,00").arg(FormatMoney(gross), FormatMoney(vat), FormatMoney(net));
    EXPECT_TRUE(text.contains(totals)) << totals.toStdString() << "\n"
                                       << text.right(800).toStdString();

    // No invoice has a booking text in 2011, so nothing is printed and the no-data notice for the
    // year is shown.
    EXPECT_FALSE(reports.PrintSalesJournal(2011));
    EXPECT_EQ(t.ui.notices.last(),
              S("Keine Daten zum Anzeigen vorhanden! Wählen Sie bitte ein anderes Jahr!"));
}

// With only a paid invoice, printing fails with exactly one notice and leaves the PDF folder
// empty.
TEST_F(StatisticsReportsTest, NothingOpenSaysAllInvoicesArePaid) {
    AddBooked(t.file, {.date = S("2025-01-01"), .state = 2, .gross = 10});
    EXPECT_FALSE(reports.PrintOpenItems());
    EXPECT_EQ(t.ui.notices,
              QStringList{S("Keine Daten zum anzeigen vorhanden! Alle Rechnungen sind bezahlt!")});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// With template editing on, the designer comes first, then the preview; nothing else is asked.
TEST(StatisticsReportsDesigner, OpensTheDesignerBeforeThePreview) {
    // designerMode is set before the report object is built, and an open invoice is added so that
    // there is something to show.
    TestContext t;
    t.ctx.designerMode = true;
    AddBooked(t.file, {.date = S("2025-01-01"), .state = 0, .gross = 10});
    StatisticsReports reports(t.ctx, nullptr);
    QStringList windows;
    QTimer closer;
    // A modal window runs its own event loop, so this timer still fires while the window is open.
    // Each tick records the title of the active modal window and closes it, which lets
    // PrintOpenItems return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            windows << w->windowTitle();
            w->close();
        }
    });
    closer.start(50);
    EXPECT_TRUE(reports.PrintOpenItems());
    closer.stop();
    // Exactly two windows must come up, the template designer first. No notice may have been
    // raised along the way.
    ASSERT_EQ(windows.size(), 2) << windows.join(S(" | ")).toStdString();
    EXPECT_EQ(windows[0], S("Bearbeitung Vorlage"));
    EXPECT_TRUE(t.ui.notices.isEmpty()) << t.ui.notices.join(' ').toStdString();
}

}  // namespace
}  // namespace quorvin::test
