/*
 * Books every tax case through the e-invoice fixture, loads the e-invoice document for it, and
 * checks the VAT breakdown, grand total, amount due and line total against what the booking
 * stored. Each document is then written in both CII forms, which must report no missing items,
 * carry the booked total and the right type code, and pass the external validation. A second test
 * corrupts the grand total of a valid invoice to show that the validation does reject a wrong sum.
 */
#include "einvoice/cii_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "einvoice_fixture.h"
#include "validation.h"

namespace quorvin::test {
namespace {

using einvoice::Form;

// A tax case: how it is booked, for whom, and the VAT breakdown the e-invoice must state.
struct TaxCase {
    const char* name;
    Booking booking;
    // When set, AddBuyer creates this buyer and the invoice is booked for it instead.
    QVariantMap buyer;  // empty: the public-sector customer of the fixture
    // Above zero it is stored in the buyer's konto column before booking.
    double customerCredit = 0;
    // When true, booking and buyer are unused: the test books its own three paid lines and credits
    // two of them.
    bool creditNote = false;
    QString breakdown;  // "category rate basis vat" per subtotal
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const TaxCase& c, std::ostream* os) { *os << c.name; }

const QVariantMap kFrenchBuyer{{QStringLiteral("k3"), QStringLiteral("Société Exemple SA")},
                               {QStringLiteral("k5"), QStringLiteral("12 rue de la Paix")},
                               {QStringLiteral("PLZ"), QStringLiteral("75002")},
                               {QStringLiteral("k6"), QStringLiteral("Paris")},
                               {QStringLiteral("k7"), QStringLiteral("Frankreich")},
                               {QStringLiteral("ust"), QStringLiteral("FR40303265045")}};

// Reading each line as quantity, unit price and rate: Standard19 gives 2 × 50 + 19.99 = 119.99 net
// at 19 %, VAT 22.7981, shown as 22.80; Mixed7And19 gives 3 × 12.5 + 0.99 = 38.49 at 7 % with VAT
// 2.69.
const TaxCase kCases[] = {
    {"Standard19", {{{2, 50, 19}, {1, 19.99, 19}}}, {}, 0, false, "S 19 119.99 22.80"},
    {"Mixed7And19",
     {{{3, 12.5, 7}, {1, 100, 19}, {1, 0.99, 7}}},
     {},
     0,
     false,
     "S 7 38.49 2.69|S 19 100.00 19.00"},
    {"InvoiceDiscount",
     {{{4, 2.5, 19}, {1.5, 10, 7}, {3, 33.33, 19}}, 0, QStringLiteral("2,5")},
     {},
     0,
     false,
     "S 7 14.63 1.02|S 19 107.24 20.38"},
    {"GrossPrices",
     {{{3, 11.9, 19}, {1, 10.7, 7}, {2, 0.99, 19}}, 1, QStringLiteral("3")},
     {},
     0,
     false,
     "S 7 9.70 0.68|S 19 30.71 5.84"},
    {"SmallBusiness",
     {{{2, 45, 0}, {1, 12.34, 0}}, 0, QStringLiteral("0"), true},
     {},
     0,
     false,
     "E 0 102.34 0.00"},
    {"ReverseCharge",
     {{{10, 55, 0}}, 0, QStringLiteral("0"), false, true},
     {{QStringLiteral("ust"), QStringLiteral("DE987654321")}},
     0,
     false,
     "AE 0 550.00 0.00"},
    {"IntraEuDelivery", {{{5, 80, 0}}}, kFrenchBuyer, 0, false, "K 0 400.00 0.00"},
    {"CustomerCredit", {{{1, 100, 19}}}, {}, 50, false, "S 19 100.00 19.00"},
    {"CreditNote",
     {{{1, 100, 19}, {1, 40, 7}, {1, 60, 19}}},
     {},
     0,
     true,
     "S 7 40.00 2.80|S 19 100.00 19.00"},
};

// Gives one "category rate basis vat" part per subtotal in the document's order, joined by "|";
// the rate uses default formatting, so 19 prints as "19" while the amounts get two decimals.
QString Breakdown(const einvoice::Document& d) {
    QStringList parts;
    for (const einvoice::TaxSubtotal& t : d.taxes)
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(t.category, QString::number(t.rate), QString::number(t.basis, 'f', 2),
                          QString::number(t.vat, 'f', 2));
    return parts.join(QLatin1Char('|'));
}

class TaxCaseTest : public EInvoiceTest, public ::testing::WithParamInterface<TaxCase> {};

// Both forms of every tax case pass the official schema and rules, and their totals are the
// amounts the booking wrote: the e-invoice asks for exactly what the printed invoice asks for.
TEST_P(TaxCaseTest, BothFormsPassTheOfficialRulesWithTheBookedAmounts) {
    const TaxCase& c = GetParam();
    qint64 buyer = customer;
    if (!c.buyer.isEmpty()) buyer = AddBuyer(c.buyer);
    // The credit is put into the buyer's account with plain number formatting.
    if (c.customerCredit > 0)
        file.db().Execute(QStringLiteral("UPDATE kunden SET konto = %1 WHERE id = %2")
                              .arg(c.customerCredit)
                              .arg(buyer));
    einvoice::Loaded loaded;
    double booked = 0, due = 0;
    if (c.creditNote) {
        std::initializer_list<Line> lines{{QStringLiteral("Tisch"), 100, 19},
                                          {QStringLiteral("Lieferung"), 40, 7},
                                          {QStringLiteral("Stuhl"), 60, 19}};
        const qint64 invoice = BookPaid(lines);
        // The credit note covers Tisch and Lieferung only: 100 at 19 % and 40 at 7 %, which is the
        // expected "S 7 40.00 2.80|S 19 100.00 19.00".
        auto s = Prepare(invoice, {QStringLiteral("Tisch"), QStringLiteral("Lieferung")});
        ASSERT_TRUE(s->Save());
        loaded = CreditNote(s->Number());
        // For a credit note the booked total is also the amount due, both from its gross in
        // gutschriften.
        booked = due = Num(QStringLiteral("SELECT brutto FROM gutschriften WHERE gutschr_nr = %1")
                               .arg(s->Number()));
        const QString invoiceNumber =
            Txt(QStringLiteral("SELECT rn FROM rechnungen WHERE id = %1").arg(invoice));
        // Both numbers and the preceding invoice date are checked with the year prefix the
        // fixture's documents carry.
        EXPECT_EQ(loaded.document.precedingNumber, QStringLiteral("2026-") + invoiceNumber);
        EXPECT_EQ(loaded.document.number, QStringLiteral("2026-%1").arg(s->Number()));
        EXPECT_EQ(loaded.document.precedingDate, QDate(2026, 3, 2));
    } else {
        const qint64 number = Book(buyer, c.booking);
        loaded = Invoice(number);
        // The booked total comes from the tax row of the invoice, the amount due separately from
        // r5.
        booked = Num(QStringLiteral("SELECT s.betrag FROM steuer s JOIN rechnungen r ON "
                                    "r.id = s.rg_id WHERE r.rn = %1")
                         .arg(number));
        due = Num(QStringLiteral("SELECT r5 FROM rechnungen WHERE rn = %1").arg(number));
    }
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    const einvoice::Document& d = loaded.document;
    EXPECT_EQ(Breakdown(d), c.breakdown);
    // A tolerance of 0.001 allows for floating-point sums while still catching a one-cent
    // difference.
    EXPECT_NEAR(d.grandTotal, booked, 0.001);
    EXPECT_NEAR(d.duePayable, due, 0.001);
    double lines = 0;
    for (const einvoice::Line& l : d.lines) lines += l.netAmount;
    // The line net amounts must add up to the document's line total.
    EXPECT_NEAR(lines, d.lineTotal, 0.001);

    QTemporaryDir dir;
    for (const Form form : {Form::XRechnung, Form::FacturX}) {
        const bool xr = form == Form::XRechnung;
        EXPECT_EQ(einvoice::MissingItems(d, form), QStringList{});
        const QByteArray xml = einvoice::WriteCii(d, form);
        // 381 for a credit note, 380 otherwise.
        EXPECT_EQ(Element(xml, QStringLiteral("TypeCode")), c.creditNote ? "381" : "380");
        EXPECT_EQ(Element(xml, QStringLiteral("GrandTotalAmount")),
                  QString::number(booked, 'f', 2));
        // Each form gets its own file so the failure report points to the right one.
        const QString path = dir.filePath(xr ? QStringLiteral("x.xml") : QStringLiteral("f.xml"));
        WriteFile(path, xml);
        const Validation v =
            ValidateEInvoice(path, xr ? QStringLiteral("xrechnung") : QStringLiteral("facturx"));
        EXPECT_TRUE(v.passed) << (xr ? "XRechnung" : "Factur-X") << "\n"
                              << v.report.toStdString() << "\n"
                              << xml.toStdString();
    }
}

// The test names come from the case names.
INSTANTIATE_TEST_SUITE_P(EInvoice, TaxCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvin::test

namespace quorvin::test {
namespace {

// The check itself catches a wrong sum in either form: a validation that passes everything would
// make the tax-case tests above worthless.
TEST_F(EInvoiceTest, ValidationCatchesTotalsThatDoNotAddUp) {
    // 2 × 50 at 19 % gives a grand total of 119.00, which the replace below relies on.
    const einvoice::Loaded loaded = Invoice(Book(customer, {{{2, 50, 19}}}));
    ASSERT_TRUE(loaded.error.isEmpty());
    QTemporaryDir dir;
    for (const Form form : {Form::XRechnung, Form::FacturX}) {
        QByteArray xml = einvoice::WriteCii(loaded.document, form);
        // Only the exact element text is replaced; were it absent, the file would stay valid and
        // the EXPECT_FALSE would fail.
        xml.replace("<ram:GrandTotalAmount>119.00<", "<ram:GrandTotalAmount>119.01<");
        const QString path = dir.filePath(QStringLiteral("broken.xml"));
        WriteFile(path, xml);
        const Validation v =
            ValidateEInvoice(path, form == Form::XRechnung ? QStringLiteral("xrechnung")
                                                           : QStringLiteral("facturx"));
        EXPECT_FALSE(v.passed);
        // The report must name rule BR-CO-15 for both forms.
        EXPECT_TRUE(v.report.contains(QLatin1String("BR-CO-15"))) << v.report.toStdString();
    }
}

}  // namespace
}  // namespace quorvin::test
