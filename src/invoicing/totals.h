#pragma once

#include <vector>

#include "invoicing/invoice_draft.h"

namespace quorvin::invoicing {

// One priced position as the totals see it.
struct PricedLine {
    double vatRate = 0;
    double total = 0;
};

// Everything a booking writes about money, computed before anything is written.
struct BookingTotals {
    std::vector<double> rates;  // distinct VAT rates, lowest first, at most three
    // Pk: positions of the rate less the invoice discount, in cents; together exactly the
    // rounded total S (net prices: the net amount, gross prices: the gross amount).
    std::vector<double> rateNet;
    std::vector<double> summary;  // the VAT summary amounts (rounded to cents)
    double vatSum = 0;            // V1 + V2 + V3, each rounded to cents
    double total = 0;             // S: all positions less the invoice discount
    double amountToPay = 0;       // T, rounded to cents
    // The journal row.
    double journalGross = 0;  // betrag
    double journalVat1 = 0;   // satz1
    double journalVat2 = 0;   // satz2
    double journalNet = 0;    // nettobetrag
    int distinctRates = 0;    // before the cut at three
};

BookingTotals ComputeBookingTotals(const std::vector<PricedLine>& lines, double discountPercent,
                                   TaxKind tax);

// How the customer's credit settles the amount to pay.
struct CreditSettlement {
    int state = 0;               // r4: 0 open, 2 paid
    double openAmount = 0;       // r5
    double takenFromCredit = 0;  // rechnungen.konto
    double customerCredit = 0;   // the customer's konto afterwards
    bool creditChanged = false;
    std::optional<double> historyAmount;  // a kunden_konto_history row with status 2
};

CreditSettlement SettleCredit(double amountToPay, double credit, bool alreadyPaid);

}  // namespace quorvin::invoicing
