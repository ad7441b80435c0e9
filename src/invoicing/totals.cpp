#include "invoicing/totals.h"

#include <algorithm>

#include "common/money.h"

namespace quorvin::invoicing {

namespace {

double LessDiscount(double amount, double discountPercent) {
    return amount - amount / 100.0 * discountPercent;
}

// The journal keeps the net amount in general number format, without rounding to cents.
double GeneralFormatValue(double value) { return QString::number(value, 'g', 15).toDouble(); }

}  // namespace

BookingTotals ComputeBookingTotals(const std::vector<PricedLine>& lines, double discountPercent,
                                   TaxKind tax) {
    BookingTotals t;
    std::vector<double> rates;
    for (const PricedLine& line : lines) {
        if (std::find(rates.begin(), rates.end(), line.vatRate) == rates.end()) {
            rates.push_back(line.vatRate);
        }
    }
    std::sort(rates.begin(), rates.end());
    t.distinctRates = static_cast<int>(rates.size());
    if (rates.size() > 3) rates.resize(3);
    t.rates = rates;

    std::vector<double> vat;
    for (const double rate : rates) {
        double net = 0;
        for (const PricedLine& line : lines) {
            if (line.vatRate == rate) net += line.total;
        }
        net = LessDiscount(net, discountPercent);
        t.rateNet.push_back(net);
        double v = 0;
        switch (tax) {
            case TaxKind::Net:
                v = rate * (net / 100.0);
                break;
            case TaxKind::Gross:
                v = rate * (net / (100.0 + rate));
                break;
            case TaxKind::None:
                break;
        }
        vat.push_back(v);
        t.vatSum += v;
        t.summary.push_back(AmountValue(tax == TaxKind::None ? net : v));
    }

    double sum = 0;
    for (const PricedLine& line : lines) sum += line.total;
    t.total = LessDiscount(sum, discountPercent);

    const auto vatAt = [&](size_t i) { return i < vat.size() ? vat[i] : 0.0; };
    if (tax != TaxKind::None) {
        if (vat.size() == 3) {
            t.journalVat1 = AmountValue(vatAt(1));
            t.journalVat2 = AmountValue(vatAt(2));
        } else {
            t.journalVat1 = AmountValue(vatAt(0));
            t.journalVat2 = AmountValue(vatAt(1));
        }
    }
    switch (tax) {
        case TaxKind::Net:
            t.journalGross = AmountValue(t.total + t.vatSum);
            t.journalNet = AmountValue(t.total);
            t.amountToPay = AmountValue(t.total + t.vatSum);
            break;
        case TaxKind::Gross: {
            double net = RoundTo(2, t.total);
            for (const double v : vat) net -= RoundTo(2, v);
            t.journalGross = AmountValue(t.total);
            t.journalNet = GeneralFormatValue(net);
            t.amountToPay = AmountValue(t.total);
            break;
        }
        case TaxKind::None:
            t.journalGross = AmountValue(t.total);
            t.journalNet = AmountValue(t.total);
            t.amountToPay = AmountValue(t.total);
            break;
    }
    return t;
}

CreditSettlement SettleCredit(double amountToPay, double credit, bool alreadyPaid) {
    CreditSettlement s;
    const double t = amountToPay;
    const double c = credit;
    s.customerCredit = c;
    const int bookedState = alreadyPaid && !(c > 0) ? 2 : 0;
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
