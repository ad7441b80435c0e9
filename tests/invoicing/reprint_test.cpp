/*
 * Checks that booked invoice totals add up to the cent and that a reprint shows the figures as
 * booked. ComputeBookingTotals is checked on its own over many amount pairs, and then through the
 * ReprintTest fixture, which books two positions and reads them back through DocumentPrinter into
 * report variables. The reprint tests change the settings, or the stored cash-discount figures,
 * after booking and expect the reprint to follow the stored rows. Two tests run the external
 * pdftotext tool, and the last one drives a preview window through a timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include "common/money.h"
#include "common/text_utils.h"
#include "invoice_fixture.h"
#include "invoicing/document_printing.h"
#include "invoicing/totals.h"
#include "reportengine/preview_window.h"

using namespace quorvin;
using namespace quorvin::test;
using invoicing::TaxKind;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Allows 1e-6 of a cent for floating-point error, so 12.13 counts as whole cents while 12.125 does
// not.
bool WholeCents(double v) { return std::fabs(v * 100 - std::round(v * 100)) < 1e-6; }
// Gives whole cents, so totals are compared as integers and not as doubles that differ slightly.
double Cents(double v) { return std::round(v * 100); }

// Two rates and an invoice discount: the printed net per rate, VAT per rate, net total and gross
// total must add up to the cent, whatever the amounts.
TEST(BookingTotals, PerRateFiguresAddUpToTheTotalsAfterAnInvoiceDiscount) {
    // Runs 3 modes × 4 discounts × 30 values of a × 19 values of b = 6840 cases, which the final
    // check keeps above 1000.
    int checked = 0;
    for (const TaxKind tax : {TaxKind::Net, TaxKind::Gross, TaxKind::None}) {
        for (const double discount : {3.0, 2.5, 10.0, 0.0}) {
            for (int a = 1; a < 4000; a += 137) {
                for (int b = 1; b < 4000; b += 211) {
                    const std::vector<invoicing::PricedLine> lines{{7, a / 100.0}, {19, b / 100.0}};
                    const auto t = invoicing::ComputeBookingTotals(lines, discount, tax);
                    SCOPED_TRACE(testing::Message() << a << " @7 + " << b << " @19, " << discount
                                                    << "% off, mode " << int(tax));
                    ASSERT_EQ(t.rateNet.size(), 2u);
                    double perRate = 0, vat = 0;
                    for (size_t i = 0; i < 2; ++i) {
                        ASSERT_TRUE(WholeCents(t.rateNet[i])) << t.rateNet[i];
                        ASSERT_TRUE(WholeCents(t.summary[i])) << t.summary[i];
                        perRate += t.rateNet[i];
                        // In TaxKind::None the summary holds no VAT, so it is left out of the VAT
                        // sum.
                        if (tax != TaxKind::None) vat += t.summary[i];
                    }
                    ASSERT_EQ(Cents(t.journalNet + vat), Cents(t.journalGross));
                    ASSERT_EQ(Cents(t.amountToPay), Cents(t.journalGross));
                    // The per-rate amounts add up to the net total in Net mode and to the gross
                    // total in the other modes.
                    ASSERT_EQ(Cents(perRate),
                              Cents(tax == TaxKind::Net ? t.journalNet : t.journalGross));
                    ASSERT_EQ(Cents(t.journalVat1 + t.journalVat2), Cents(vat));
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(BookingTotals, TwelveFiftyAtBothRatesWithThreePercentDiscount) {
    // 25.00 less 3 % is 24.25, split into 12.13 and 12.12 so the parts add up exactly. VAT is
    // 12.13 × 7 % = 0.849 → 0.85 and 12.12 × 19 % = 2.303 → 2.30, giving gross 24.25 + 3.15 =
    // 27.40.
    const auto t = invoicing::ComputeBookingTotals({{7, 12.5}, {19, 12.5}}, 3, TaxKind::Net);
    EXPECT_EQ(t.rateNet, (std::vector<double>{12.13, 12.12}));
    EXPECT_EQ(t.summary, (std::vector<double>{0.85, 2.3}));
    EXPECT_DOUBLE_EQ(t.journalNet, 24.25);
    EXPECT_DOUBLE_EQ(t.journalGross, 27.4);
    EXPECT_DOUBLE_EQ(t.amountToPay, 27.4);
}

class ReprintTest : public InvoiceTest {
  protected:
    // file is a member of the base class, so it is built before ctx takes its database, settings
    // and folder.
    ReprintTest() : ctx{file.db(), file.settings(), file.home().folder(), ui, nullptr} {}

    void Set(const char* key, const char* value) {
        file.settings().WriteSetting(S("User"), S(key), S(value));
    }

    // Books 12,50 at 7 % and 12,50 at 19 % with the given invoice discount.
    qint64 BookTwoRates(const QString& discount) {
        OpenFor(file.AddCustomer());
        // The discount is a text such as "3", set on the draft before positions are added; the
        // fixed date makes the booked date the same on every run.
        session->Draft().discount = discount;
        session->Draft().SetInvoiceDate(QDate(2026, 3, 2));
        AddFree(1, 12.5, 7, S("Buch"));
        AddFree(1, 12.5, 19, S("Kalender"));
        // The key is read before Book so the booked invoice can be read back by that key.
        const qint64 key = session->Draft().key;
        EXPECT_TRUE(session->Book()) << ui.shown.join(S(" | ")).toStdString();
        return key;
    }

    // Looks up a report variable by name and formats it as the report shows it; a missing name
    // fails the test and gives an empty string.
    QString Var(const QString& name) {
        for (const auto& v : data.variables)
            if (v.name == name) return report::Value::FromVariant(v.value).ToText();
        ADD_FAILURE() << "no variable " << name.toStdString();
        return {};
    }
    double Amount(const QString& name) {
        // A text that cannot be parsed becomes NaN, so any sum using it fails the cents
        // comparisons below.
        return ParseStoredNumber(Var(name)).value_or(std::nan(""));
    }
    void Read(qint64 key) {
        invoicing::DocumentPrinter printer(ctx);
        // The second argument of ReadInvoice is false in every read of this fixture.
        data = printer.ReadInvoice(key, false);
    }

    AppContext ctx;
    invoicing::DocumentData data;
};

TEST_F(ReprintTest, PrintedRateLinesAddUpToTheTotal) {
    Read(BookTwoRates(S("3")));
    // Same figures as the ComputeBookingTotals check above: VAT 0,85 + 2,30 = 3,15.
    EXPECT_EQ(Var(S("Summe_Positionen")), S("25,00"));
    EXPECT_EQ(Var(S("Rabatt_Betrag")), S("0,75"));
    EXPECT_EQ(Var(S("Summe_Netto")), S("24,25"));
    EXPECT_EQ(Var(S("Satz1_Netto")), S("12,13"));
    EXPECT_EQ(Var(S("Satz2_Netto")), S("12,12"));
    EXPECT_EQ(Var(S("Summe_MwSt")), S("3,15"));
    EXPECT_EQ(Var(S("Summe_Brutto")), S("27,40"));
    EXPECT_EQ(Var(S("Bruttopreise")), S("False"));
    EXPECT_EQ(Cents(Amount(S("Satz1_Netto")) + Amount(S("Satz2_Netto"))),
              Cents(Amount(S("Summe_Netto"))));
    EXPECT_EQ(Cents(Amount(S("Satz1_Netto")) + Amount(S("Satz2_Netto")) +
                    Amount(S("Satz1_Betrag")) + Amount(S("Satz2_Betrag"))),
              Cents(Amount(S("Summe_Brutto"))));
}

// The tax mode is stored with the booking: a reprint after the settings changed prints the
// invoice as it was booked.
TEST_F(ReprintTest, ReprintKeepsTheTaxModeOfTheBooking) {
    struct Case {
        const char *name, *bruttopreise, *smallBusiness, *sub;
        int stored;
        const char *gross, *kleinunternehmer, *subVar, *summeBrutto, *summeMwst;
    };
    // Gross mode treats the prices as gross: VAT is 12,13 × 7/107 = 0,79 plus 12,12 × 19/119 =
    // 1,94, giving 2,73, with 24,25 as the total. Small business and subcontractor modes print no
    // VAT.
    for (const Case& c :
         {Case{"net", "0", "0", "0", 0, "False", "False", "False", "27,40", "3,15"},
          Case{"gross", "1", "0", "0", 1, "True", "False", "False", "24,25", "2,73"},
          Case{"small business", "0", "1", "0", 2, "False", "True", "False", "24,25", "0,00"},
          Case{"subcontractor", "0", "0", "1", 3, "False", "False", "True", "24,25", "0,00"}}) {
        SCOPED_TRACE(c.name);
        Set("Bruttopreise", c.bruttopreise);
        Set("Kleinunternehmer", c.smallBusiness);
        Set("Sub", c.sub);
        const qint64 key = BookTwoRates(S("3"));
        // steuermodus stores 0 to 3 for the four modes in the order of the cases.
        EXPECT_EQ(file.Value(S("SELECT steuermodus FROM rechnungen WHERE id = %1").arg(key)),
                  c.stored);
        // Everything the other way round since.
        Set("Bruttopreise", c.bruttopreise[0] == '1' ? "0" : "1");
        Set("Kleinunternehmer", c.smallBusiness[0] == '1' ? "0" : "1");
        Set("Sub", c.sub[0] == '1' ? "0" : "1");
        Read(key);
        EXPECT_EQ(Var(S("Bruttopreise")), S(c.gross));
        EXPECT_EQ(Var(S("Kleinunternehmer")), S(c.kleinunternehmer));
        EXPECT_EQ(Var(S("Sub")), S(c.subVar));
        EXPECT_EQ(Var(S("Summe_Brutto")), S(c.summeBrutto));
        EXPECT_EQ(Var(S("Summe_MwSt")), S(c.summeMwst));
        // All three settings go back to 0 so each case starts from the same state.
        Set("Bruttopreise", "0");
        Set("Kleinunternehmer", "0");
        Set("Sub", "0");
    }
}

// The EU note of the print names the buyer's VAT id.
TEST_F(ReprintTest, TaxFreeEuDeliveryHandsTheCustomersVatIdToThePrint) {
    OpenFor(file.AddCustomer(
        {{"k3", S("Holzbau GmbH")}, {"k7", S("Österreich")}, {"ust", S("ATU12345678")}}));
    // A rate of 0 matches the tax-free delivery for this customer in another EU country with a VAT
    // id.
    AddFree(1, 100, 0);
    const qint64 key = session->Draft().key;
    ASSERT_TRUE(session->Book());
    Read(key);
    EXPECT_EQ(Var(S("USTID_Kunde")), S("ATU12345678"));
    bool eu = false;
    // EU_Lieferung is a row field and not a report variable, so it is looked up in rowFields.
    for (const auto& f : data.rowFields)
        if (f.name == S("EU_Lieferung")) eu = f.value.toInt() == 1;
    EXPECT_TRUE(eu);
}

// A cash-discount payment corrects the invoice row, the VAT summary and the journal; the reprint
// shows those booked figures, the rate lines still adding up.
TEST_F(ReprintTest, ReprintAfterCashDiscountPrintsTheBookedTotals) {
    const qint64 key = BookTwoRates(S("3"));
    // 2 % cash discount on 27,40: B = 26,85; the 19 % rate absorbs the change:
    // x = 26,85 - 0,85 = 26,00, VAT 26,00 × 19 / 119 = 4,15, net 26,00 - 4,15 = 21,85.
    file.db().Execute(S("UPDATE rechnungen SET skonto = 1, r4 = 2, r5 = 26.85, "
                        "zahlungseingang = '10.03.2026', zahlungseingang_art = 'Überweisung' "
                        "WHERE id = :id"),
                      {{S(":id"), key}});
    file.db().Execute(S("UPDATE rechnungen_betraege SET Satz2_Betrag = 4.15 WHERE RGID = :id"),
                      {{S(":id"), key}});
    file.db().Execute(S("UPDATE steuer SET betrag = 26.85, satz2 = 4.15, nettobetrag = 21.85, "
                        "status = 2 WHERE rg_id = :id"),
                      {{S(":id"), key}});
    Read(key);
    EXPECT_EQ(Var(S("Bruttopreise")), S("False"));
    EXPECT_EQ(Var(S("Summe_Brutto")), S("26,85"));
    // The VAT sum combines the unchanged 0,85 with the corrected 4,15; Zahlbetrag is 0,00 once the
    // payment is recorded.
    EXPECT_EQ(Var(S("Summe_MwSt")), S("5,00"));
    EXPECT_EQ(Var(S("Summe_Netto")), S("21,85"));
    EXPECT_EQ(Var(S("Satz1_Betrag")), S("0,85"));
    EXPECT_EQ(Var(S("Satz2_Betrag")), S("4,15"));
    EXPECT_EQ(Var(S("Zahlbetrag")), S("0,00"));
    EXPECT_EQ(Cents(Amount(S("Satz1_Netto")) + Amount(S("Satz2_Netto"))), Cents(21.85));
}

// The document as the customer gets it: the PDF's text shows the rate lines and the total.
TEST_F(ReprintTest, ExportedPdfShowsRateLinesThatAddUp) {
    const qint64 key = BookTwoRates(S("3"));
    invoicing::DocumentPrinter printer(ctx);
    ASSERT_TRUE(printer.PrintInvoice(key, invoicing::PrintMode::Export))
        << ui.shown.join(S(" | ")).toStdString();
    QProcess pdftotext;
    // pdftotext must be on the PATH; -layout with "-" writes the page text to stdout.
    pdftotext.start(S("pdftotext"), {S("-layout"), printer.ExportedPath(), S("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    // simplified() collapses the column spacing of the layout, so single-spaced phrases can be
    // matched.
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    // The exported file is removed before the checks so a failing check leaves no file behind.
    QFile::remove(printer.ExportedPath());
    EXPECT_TRUE(text.contains(S("Nettobetrag 24,25 €"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("auf 12,13 € 0,85 €"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("auf 12,12 € 2,30 €"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Gesamtbetrag 27,40 €"))) << text.toStdString();
}

}  // namespace

namespace {

// Waits for the preview window of an interactive print, saves its PDF and closes it.
bool WithPreview(const std::function<bool()>& print, const QString& pdfPath, bool* shown) {
    // The timer fires only while print() runs an event loop, as the modal preview does. It polls
    // every 20 ms for a visible preview, saves it and accepts it so that print() can return.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<report::PreviewWindow*>(w);
            if (!preview || !preview->isVisible()) continue;
            // Stopped before saving so a later tick cannot save or close a second time.
            timer.stop();
            *shown = true;
            preview->SaveAs(pdfPath);
            preview->accept();
            return;
        }
    });
    timer.start();
    return print();
}

// The reprint from the customer window after a cash-discount payment shows the booked figures.
TEST_F(ReprintTest, CustomerWindowReprintShowsTheBookedTotalsInThePreview) {
    // With Zusatz set to "Year", the job title carries the current year before the invoice number.
    file.settings().WriteSetting(S("Design"), S("Zusatz"), S("Year"));
    const qint64 key = BookTwoRates(S("3"));
    const QString rn = file.Value(S("SELECT rn FROM rechnungen WHERE id = %1").arg(key)).toString();
    // The same cash-discount correction as in the export test, without the payment date and type.
    file.db().Execute(S("UPDATE rechnungen SET skonto = 1, r4 = 2, r5 = 26.85 WHERE id = :id"),
                      {{S(":id"), key}});
    file.db().Execute(S("UPDATE rechnungen_betraege SET Satz2_Betrag = 4.15 WHERE RGID = :id"),
                      {{S(":id"), key}});
    file.db().Execute(S("UPDATE steuer SET betrag = 26.85, satz2 = 4.15, nettobetrag = 21.85, "
                        "status = 2 WHERE rg_id = :id"),
                      {{S(":id"), key}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(S("nachdruck.pdf"));
    invoicing::DocumentPrinter printer(ctx);
    bool shown = false;
    ASSERT_TRUE(WithPreview([&] { return printer.ReprintInvoice(key); }, pdf, &shown))
        << ui.shown.join(S(" | ")).toStdString();
    EXPECT_TRUE(shown);
    EXPECT_EQ(printer.LastJobTitle(), S("Rechnung%1%2").arg(QDate::currentDate().year()).arg(rn));
    EXPECT_EQ(printer.LastPdfTitle(), S("Rechnung"));
    // The sender line for the window envelope is expected without " * " separators.
    EXPECT_FALSE(printer.LastVariable(S("Absender_Brieffenster"))->contains(S(" * ")));
    QProcess pdftotext;
    pdftotext.start(S("pdftotext"), {S("-layout"), pdf, S("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(S("Nettobetrag 21,85 €"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Gesamtbetrag 26,85 €"))) << text.toStdString();
    // The booked 19 % VAT of 2,30 must not appear once it is corrected to 4,15.
    EXPECT_TRUE(text.contains(S("2,30 €")) == false) << "the corrected VAT replaces the booked one";
}

}  // namespace
