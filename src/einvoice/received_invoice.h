#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvin::einvoice {

// A received e-invoice as read from its XML: UN/CEFACT CII (XRechnung, ZUGFeRD / Factur-X) or
// OASIS UBL 2.1 (the other XRechnung syntax).
struct ReceivedParty {
    QString name, street, postcode, town, country, vatId, taxNumber, email;
};

struct ReceivedLine {
    QString id, name, unit;
    double quantity = 0, netPrice = 0, netAmount = 0, rate = 0;
    QString category;
};

struct ReceivedTax {
    QString category;
    double rate = 0, basis = 0, vat = 0;
    QString exemptionReason;
};

struct ReceivedInvoice {
    QString syntax;  // "CII" or "UBL"
    QString guideline;
    QString number, typeCode, currency;
    QDate issueDate, dueDate, deliveryDate;
    QString buyerReference, paymentTerms, iban, bic, precedingNumber;
    ReceivedParty seller, buyer;
    std::vector<ReceivedLine> lines;
    std::vector<ReceivedTax> taxes;
    double lineTotal = 0, allowanceTotal = 0, chargeTotal = 0, taxBasis = 0, taxTotal = 0;
    double grandTotal = 0, prepaid = 0, rounding = 0, duePayable = 0;
    // German sentences naming every sum that does not add up; empty when all do.
    QStringList sumProblems;
};

struct ReadResult {
    bool ok = false;
    QString error;  // German, when the file is no e-invoice this program can read
    ReceivedInvoice invoice;
};

// Reads an XML file or a PDF with an embedded e-invoice (factur-x.xml, zugferd-invoice.xml,
// xrechnung.xml or any embedded XML holding an invoice).
ReadResult ReadEInvoiceFile(const QString& path);
ReadResult ReadEInvoiceXml(const QByteArray& xml);

// The invoice as readable German text: parties, dates, lines, VAT, totals, payment, checks.
QString DescribeReceivedInvoice(const ReceivedInvoice& invoice);

}  // namespace quorvin::einvoice
