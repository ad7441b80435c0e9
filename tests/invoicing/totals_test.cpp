/*
 * Books one invoice per parameter case and reads back everything booking wrote. That covers the
 * VAT summary in rechnungen_betraege, the journal row in steuer, the invoice row in rechnungen,
 * and the customer's konto with its history. Each Case sets the gross-price and small-business
 * settings, a discount, the customer's credit and the paid box, then lists its lines and the
 * expected figures. The test writes the settings, opens a draft for a new customer, adds the lines
 * and calls Book.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "invoice_fixture.h"
#include "invoicing/booking.h"

using namespace quorvin;
using namespace quorvin::test;

namespace {

// One free position: quantity times price at a VAT rate in percent.
struct Line {
    double quantity, price, rate;
};

// Fields are filled positionally by the brace lists below, so their order here must match those
// lists exactly.
struct Case {
    const char* name;
    std::vector<Line> lines;
    // Written to the User setting Bruttopreise. With 1 the line prices include VAT, as in
    // Gross_119_at19, where 119 books as 100 net plus 19.
    int bruttopreise = 0;
    bool smallBusiness = false;
    // A percentage as text, taken off the net sum: 100 net at 10% gives 90 net, 17.1 VAT and a
    // 107.1 total.
    QString discount = QStringLiteral("0");
    // The customer's konto before booking.
    double credit = 0;
    // The paid box. With credit present it is ignored (Credit50_Invoice80_PaidBoxIgnored keeps
    // state 0); without credit it gives state 2.
    bool paid = false;
    // Expected
    std::vector<std::pair<double, double>> summary;  // rate, amount
    double betrag, satz1, satz2, netto;
    int state;
    // Invoice r5 and konto, then the customer's konto after booking. In Credit50_Invoice30 the
    // credit of 50 covers the 30 invoice, so r5 is 0, the invoice konto 30 and the customer keeps
    // 20.
    double r5, invoiceKonto, customerKonto;
    // When set, exactly one status-2 history row with this amount is expected; otherwise the
    // history table must stay empty.
    std::optional<double> history;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BookingTotalsTest : public InvoiceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BookingTotalsTest, WritesSummaryJournalInvoiceAndCredit) {
    const Case& c = GetParam();
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Bruttopreise"),
                                 QString::number(c.bruttopreise));
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Kleinunternehmer"),
                                 c.smallBusiness ? QStringLiteral("1") : QStringLiteral("0"));
    const qint64 customer = file.AddCustomer({{QStringLiteral("konto"), c.credit}});
    OpenFor(customer);
    auto& d = session->Draft();
    d.discount = c.discount;
    d.alreadyPaid = c.paid;
    d.SetInvoiceDate(QDate(2026, 3, 2));
    for (const Line& l : c.lines) AddFree(l.quantity, l.price, l.rate);
    const qint64 key = d.key;
    const qint64 number = d.number;
    // On refusal, the failure message lists everything the fake UI displayed.
    ASSERT_TRUE(session->Book()) << ui.shown.join(QStringLiteral(" | ")).toStdString();

    QSqlQuery s = file.db().Query(
        QStringLiteral("SELECT Satz1, Satz1_Betrag, Satz2, Satz2_Betrag, Satz3, Satz3_Betrag "
                       "FROM rechnungen_betraege WHERE RGID = %1")
            .arg(key));
    ASSERT_TRUE(s.next());
    // The three rate slots sit in column pairs 2i and 2i+1, and slots beyond the expected list
    // must keep a null rate. Expected rates ascend, so lines at 19 then 7 put 7 in slot 1.
    for (size_t i = 0; i < 3; ++i) {
        if (i < c.summary.size()) {
            EXPECT_DOUBLE_EQ(s.value(2 * i).toDouble(), c.summary[i].first) << "rate " << i + 1;
            EXPECT_DOUBLE_EQ(s.value(2 * i + 1).toDouble(), c.summary[i].second)
                << "amount " << i + 1;
        } else {
            EXPECT_TRUE(s.value(2 * i).isNull()) << "rate " << i + 1 << " should stay empty";
        }
    }

    QSqlQuery j = file.db().Query(
        QStringLiteral(
            "SELECT betrag, satz1, satz2, nettobetrag, status, renr, kdnr, mahngeb, datum "
            "FROM steuer WHERE rg_id = %1")
            .arg(key));
    ASSERT_TRUE(j.next());
    EXPECT_DOUBLE_EQ(j.value(0).toDouble(), c.betrag);
    EXPECT_DOUBLE_EQ(j.value(1).toDouble(), c.satz1);
    EXPECT_DOUBLE_EQ(j.value(2).toDouble(), c.satz2);
    EXPECT_DOUBLE_EQ(j.value(3).toDouble(), c.netto);
    EXPECT_EQ(j.value(4).toInt(), c.state) << "the journal mirrors the final state";
    EXPECT_EQ(j.value(5).toString(), QString::number(number));
    EXPECT_EQ(j.value(6).toString(), QStringLiteral("10001"));
    EXPECT_EQ(j.value(7).toDouble(), 0.0);
    // The journal date is the invoice date set on the draft.
    EXPECT_EQ(j.value(8).toString(), QStringLiteral("2026-03-02"));

    QSqlQuery r = file.db().Query(
        QStringLiteral("SELECT r4, r5, konto, skonto, gutschrift FROM rechnungen WHERE id = %1")
            .arg(key));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toInt(), c.state);
    EXPECT_DOUBLE_EQ(r.value(1).toDouble(), c.r5);
    EXPECT_DOUBLE_EQ(r.value(2).toDouble(), c.invoiceKonto);
    // Skonto and gutschrift are stored as the text 0.
    EXPECT_EQ(r.value(3).toString(), QStringLiteral("0"));
    EXPECT_EQ(r.value(4).toString(), QStringLiteral("0"));

    EXPECT_DOUBLE_EQ(Double(QStringLiteral("SELECT konto FROM kunden WHERE id = %1").arg(customer)),
                     c.customerKonto);
    if (c.history) {
        EXPECT_EQ(file.Count(QStringLiteral("kunden_konto_history"),
                             QStringLiteral("kdid = %1 AND status = '2'").arg(customer)),
                  1);
        EXPECT_DOUBLE_EQ(Double(QStringLiteral("SELECT betrag FROM kunden_konto_history")),
                         *c.history);
    } else {
        EXPECT_EQ(file.Count(QStringLiteral("kunden_konto_history")), 0);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BookingTotalsTest, ::testing::Values(
    Case{"Net_10x1_at19", {{10, 1.0, 19}}, 0, false, QStringLiteral("0"), 0, false,
         {{19, 1.9}}, 11.9, 1.9, 0, 10, 0, 11.9, 0, 0, std::nullopt},
    Case{"Gross_119_at19", {{1, 119.0, 19}}, 1, false, QStringLiteral("0"), 0, false,
         {{19, 19}}, 119, 19, 0, 100, 0, 119, 0, 0, std::nullopt},
    Case{"Gross_TwoRates", {{1, 119.0, 19}, {1, 107.0, 7}}, 1, false, QStringLiteral("0"), 0,
         false, {{7, 7}, {19, 19}}, 226, 7, 19, 200, 0, 226, 0, 0, std::nullopt},
    Case{"Discount10_Net100_at19", {{1, 100.0, 19}}, 0, false, QStringLiteral("10"), 0, false,
         {{19, 17.1}}, 107.1, 17.1, 0, 90, 0, 107.1, 0, 0, std::nullopt},
    Case{"Discount10_Gross119_at19", {{1, 119.0, 19}}, 1, false, QStringLiteral("10"), 0, false,
         {{19, 17.1}}, 107.1, 17.1, 0, 90, 0, 107.1, 0, 0, std::nullopt},
    Case{"Rates_0_7_19", {{1, 100.0, 19}, {1, 100.0, 0}, {1, 100.0, 7}}, 0, false,
         QStringLiteral("0"), 0, false, {{0, 0}, {7, 7}, {19, 19}}, 326, 7, 19, 300, 0, 326, 0,
         0, std::nullopt},
    Case{"Rates_7_19", {{2, 50.0, 19}, {1, 100.0, 7}}, 0, false, QStringLiteral("0"), 0, false,
         {{7, 7}, {19, 19}}, 226, 7, 19, 200, 0, 226, 0, 0, std::nullopt},
    Case{"Credit50_Invoice30", {{1, 30.0, 0}}, 0, false, QStringLiteral("0"), 50, false,
         {{0, 0}}, 30, 0, 0, 30, 2, 0, 30, 20, 30.0},
    Case{"Credit50_Invoice80_PaidBoxIgnored", {{1, 80.0, 0}}, 0, false, QStringLiteral("0"), 50,
         true, {{0, 0}}, 80, 0, 0, 80, 0, 30, 50, 0, 50.0},
    Case{"PaidBoxWithoutCredit", {{1, 10.0, 19}}, 0, false, QStringLiteral("0"), 0, true,
         {{19, 1.9}}, 11.9, 1.9, 0, 10, 2, 11.9, 0, 0, std::nullopt},
    Case{"NegativeInvoiceLeavesCredit", {{-1, 10.0, 0}}, 0, false, QStringLiteral("0"), 5, false,
         {{0, 0}}, -10, 0, 0, -10, 0, -10, -10, 5, std::nullopt},
    Case{"SmallBusiness", {{10, 1.0, 0}}, 0, true, QStringLiteral("0"), 0, false,
         {{0, 10}}, 10, 0, 0, 10, 0, 10, 0, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
