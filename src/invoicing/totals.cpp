/*
 * Computes a booking's money figures from priced positions and settles the amount to pay against a
 * customer's credit. ComputeBookingTotals groups positions by VAT rate and takes the invoice
 * discount off per rate. It forces the rounded per-rate amounts to add up to the rounded total,
 * derives VAT per rate for net, gross or untaxed prices, and fills the journal fields.
 * SettleCredit then decides how much credit the amount to pay consumes and what stays open.
 */
#include "invoicing/totals.h"

#include <algorithm>
#include <cmath>

#include "common/money.h"

namespace quorvin::invoicing {

namespace {

double LessDiscount(double amount, double discountPercent) {
    // Takes a percentage off, e.g. 200 with 10 gives 180; a discount of 0 leaves the amount
    // unchanged.
    return amount - amount / 100.0 * discountPercent;
}

}  // namespace

BookingTotals ComputeBookingTotals(const std::vector<PricedLine>& lines, double discountPercent,
                                   TaxKind tax) {
    BookingTotals t;
    std::vector<double> rates;
    for (const PricedLine& line : lines) {
        // Rates are compared by exact double equality.
        if (std::find(rates.begin(), rates.end(), line.vatRate) == rates.end()) {
            rates.push_back(line.vatRate);
        }
    }
    std::sort(rates.begin(), rates.end());
    t.distinctRates = static_cast<int>(rates.size());
    // Only the three lowest rates are kept; positions at a higher rate still count in t.total but
    // get no rateNet or VAT entry.
    if (rates.size() > 3) rates.resize(3);
    t.rates = rates;

    // The amount per rate is rounded to cents first and the VAT computed from that rounded
    // amount, so that every printed figure adds up. Rounding each rate on its own can miss the
    // rounded total by a cent; the rate with the largest amount takes that cent.
    double covered = 0;
    for (const double rate : rates) {
        double amount = 0;
        for (const PricedLine& line : lines) {
            if (line.vatRate == rate) amount += line.total;
        }
        covered += amount;
        t.rateNet.push_back(AmountValue(LessDiscount(amount, discountPercent)));
    }
    if (!t.rateNet.empty()) {
        double rounded = 0;
        size_t largest = 0;
        for (size_t i = 0; i < t.rateNet.size(); ++i) {
            rounded += t.rateNet[i];
            // The >= makes the last of several equally large amounts the one that takes the
            // correction.
            if (std::fabs(t.rateNet[i]) >= std::fabs(t.rateNet[largest])) largest = i;
        }
        const double target = AmountValue(LessDiscount(covered, discountPercent));
        // Example: 1.004 and 2.004 round to 1.00 and 2.00, adding to 3.00, while the total 3.008
        // rounds to 3.01, so the 2.00 becomes 2.01.
        t.rateNet[largest] = AmountValue(t.rateNet[largest] + (target - rounded));
    }

    std::vector<double> vat;
    for (size_t i = 0; i < rates.size(); ++i) {
        const double rate = rates[i];
        const double amount = t.rateNet[i];
        double v = 0;
        switch (tax) {
            case TaxKind::Net:
                // Net prices carry VAT on top: rate 19 on 100.00 gives 19.00.
                v = AmountValue(rate * (amount / 100.0));
                break;
            case TaxKind::Gross:
                // Gross prices hold the VAT inside: rate 19 on 119.00 gives 19.00.
                v = AmountValue(rate * (amount / (100.0 + rate)));
                break;
            case TaxKind::None:
                break;
        }
        vat.push_back(v);
        t.vatSum += v;
        // The summary holds the VAT per rate, or, without tax, the per-rate amount itself.
        t.summary.push_back(tax == TaxKind::None ? amount : v);
    }

    double sum = 0;
    for (const PricedLine& line : lines) sum += line.total;
    // Includes every position, even those at rates beyond the third, and stays unrounded; the
    // journal uses its rounded value.
    t.total = LessDiscount(sum, discountPercent);

    const auto vatAt = [&](size_t i) { return i < vat.size() ? vat[i] : 0.0; };
    if (tax != TaxKind::None) {
        // With three rates the two journal VAT columns take the second and third rate's VAT,
        // leaving out the lowest. With fewer rates they take the first two, and a missing one is
        // 0.
        if (vat.size() == 3) {
            t.journalVat1 = vatAt(1);
            t.journalVat2 = vatAt(2);
        } else {
            t.journalVat1 = vatAt(0);
            t.journalVat2 = vatAt(1);
        }
    }
    const double total = AmountValue(t.total);
    switch (tax) {
        case TaxKind::Net:
            t.journalNet = total;
            t.journalGross = AmountValue(total + t.vatSum);
            break;
        case TaxKind::Gross:
            t.journalGross = total;
            t.journalNet = AmountValue(total - t.vatSum);
            break;
        case TaxKind::None:
            t.journalGross = total;
            t.journalNet = total;
            break;
    }
    // The amount to pay is the gross journal figure for every tax kind.
    t.amountToPay = t.journalGross;
    return t;
}

CreditSettlement SettleCredit(double amountToPay, double credit, bool alreadyPaid) {
    CreditSettlement s;
    const double t = amountToPay;
    const double c = credit;
    s.customerCredit = c;
    // State 2 (paid) here only when the invoice is already paid and the credit is not positive.
    const int bookedState = alreadyPaid && !(c > 0) ? 2 : 0;
    // A negative amount leaves the credit untouched and records the whole amount as open and as
    // taken.
    if (t < 0) {
        s.state = bookedState;
        s.openAmount = t;
        s.takenFromCredit = t;
    } else if (t <= c) {
        s.customerCredit = AmountValue(c - t);
        s.creditChanged = true;
        s.historyAmount = t;
        s.state = 2;
        s.openAmount = 0;
        s.takenFromCredit = t;
    } else {
        // Credit falls short: 80 to pay with 50 credit uses all 50 and leaves 30 open. Without
        // positive credit no history row is written, yet creditChanged is still set.
        s.customerCredit = 0;
        s.creditChanged = true;
        if (c > 0) s.historyAmount = c;
        s.state = bookedState;
        s.openAmount = AmountValue(t - c);
        s.takenFromCredit = c;
    }
    return s;
}

}  // namespace quorvin::invoicing
