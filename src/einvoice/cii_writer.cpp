/*
 * Turns a Document into UN/CEFACT Cross Industry Invoice XML in a byte array. Elements follow the
 * order the schema fixes: context, header document, line items, then agreement, delivery and
 * settlement. A small Writer wraps QXmlStreamWriter so most elements go into the ram namespace,
 * and every Open must be matched by a Close at the same depth. Money is rounded to two decimals,
 * and quantities and prices to at most four. Type code 380 is written as an invoice paid by SEPA
 * transfer, and every other type code as a credit note.
 */
#include "einvoice/cii_writer.h"

#include <QXmlStreamWriter>
#include <cmath>

namespace quorvin::einvoice {

namespace {

// T is shorthand for QStringLiteral in this file's many element names.
#define T(x) QStringLiteral(x)

// These are the namespace URIs of the CII schema. They are declared once on the root element with
// their usual prefixes.
const QString kRsm = T("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
const QString kRam =
    T("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
const QString kQdt = T("urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
const QString kUdt = T("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");

QString Amount(double v) {
    // Rounds to cents, with halves going away from zero; for example, 19.999 becomes 2000 / 100,
    // which is 20.
    const double r = std::round(v * 100.0) / 100.0;
    // A result that rounds to -0.0 compares equal to 0 and is replaced, so it prints 0.00 rather
    // than -0.00.
    return QString::number(r == 0 ? 0.0 : r, 'f', 2);
}

// Up to four decimals, without trailing zeros: quantities and unit prices.
QString Decimal(double v) {
    // For example, 2.5 prints as 2.5000, then the zeros go, leaving 2.5; 3.0 becomes 3.
    QString s = QString::number(std::round(v * 10000.0) / 10000.0, 'f', 4);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    // A tiny negative value that prints as -0.0000 trims down to -0 and is mapped to 0.
    return s == QLatin1String("-0") ? T("0") : s;
}

// Gives eight digits with no separators, as the format 102 that DateTime declares expects.
QString Day(const QDate& d) { return d.toString(T("yyyyMMdd")); }

class Writer {
  public:
    // Output is written into the caller's QByteArray, and auto-formatting indents it.
    explicit Writer(QByteArray* out) : x_(out) { x_.setAutoFormatting(true); }

    void Open(const QString& ns, const QString& name) { x_.writeStartElement(ns, name); }
    void Close() { x_.writeEndElement(); }
    void Ram(const QString& name, const QString& text) { x_.writeTextElement(kRam, name, text); }
    // Optional elements are left out entirely when their text is empty, instead of being written
    // blank.
    void RamIf(const QString& name, const QString& text) {
        if (!text.isEmpty()) Ram(name, text);
    }
    void RamWith(const QString& name, const QString& attr, const QString& value,
                 const QString& text) {
        x_.writeStartElement(kRam, name);
        x_.writeAttribute(attr, value);
        x_.writeCharacters(text);
        x_.writeEndElement();
    }
    // The DateTimeString child uses udt by default. The referenced-document date passes qdt
    // instead.
    void DateTime(const QString& name, const QDate& d, const QString& ns = kUdt) {
        Open(kRam, name);
        x_.writeStartElement(ns, T("DateTimeString"));
        x_.writeAttribute(T("format"), T("102"));
        x_.writeCharacters(Day(d));
        x_.writeEndElement();
        Close();
    }
    QXmlStreamWriter& raw() { return x_; }

  private:
    QXmlStreamWriter x_;
};

// Postcode, street and town are optional, while CountryID is always written.
void WriteAddress(Writer& w, const Party& p) {
    w.Open(kRam, T("PostalTradeAddress"));
    w.RamIf(T("PostcodeCode"), p.postcode);
    w.RamIf(T("LineOne"), p.street);
    w.RamIf(T("CityName"), p.town);
    w.Ram(T("CountryID"), p.countryCode);
    w.Close();
}

void WriteParty(Writer& w, const QString& element, const Party& p, bool seller) {
    w.Open(kRam, element);
    // Only the buyer gets an ID element.
    if (!seller) w.RamIf(T("ID"), p.id);
    w.Ram(T("Name"), p.name);
    // A seller always gets a contact block, even with nothing in it. A buyer gets one only when a
    // contact name is set, and a buyer's email is never written.
    if (seller || !p.contactName.isEmpty()) {
        w.Open(kRam, T("DefinedTradeContact"));
        w.RamIf(T("PersonName"), p.contactName);
        if (!p.phone.isEmpty()) {
            w.Open(kRam, T("TelephoneUniversalCommunication"));
            w.Ram(T("CompleteNumber"), p.phone);
            w.Close();
        }
        if (seller && !p.email.isEmpty()) {
            w.Open(kRam, T("EmailURIUniversalCommunication"));
            w.Ram(T("URIID"), p.email);
            w.Close();
        }
        w.Close();
    }
    WriteAddress(w, p);
    if (!p.electronicAddress.isEmpty()) {
        w.Open(kRam, T("URIUniversalCommunication"));
        w.RamWith(T("URIID"), T("schemeID"), T("EM"), p.electronicAddress);
        w.Close();
    }
    // The tax number (scheme FC) is written only for the seller. A VAT id (scheme VA) is written
    // for either party, so a seller can carry both registrations.
    if (seller && !p.taxNumber.isEmpty()) {
        w.Open(kRam, T("SpecifiedTaxRegistration"));
        w.RamWith(T("ID"), T("schemeID"), T("FC"), p.taxNumber);
        w.Close();
    }
    if (!p.vatId.isEmpty()) {
        w.Open(kRam, T("SpecifiedTaxRegistration"));
        w.RamWith(T("ID"), T("schemeID"), T("VA"), p.vatId);
        w.Close();
    }
    w.Close();
}

void WriteLine(Writer& w, const Line& l) {
    w.Open(kRam, T("IncludedSupplyChainTradeLineItem"));
    w.Open(kRam, T("AssociatedDocumentLineDocument"));
    w.Ram(T("LineID"), l.id);
    w.Close();
    w.Open(kRam, T("SpecifiedTradeProduct"));
    w.RamIf(T("SellerAssignedID"), l.articleNumber);
    w.Ram(T("Name"), l.name);
    // The description is written only when it differs from the name and is not empty.
    if (l.description != l.name) w.RamIf(T("Description"), l.description);
    w.Close();
    w.Open(kRam, T("SpecifiedLineTradeAgreement"));
    w.Open(kRam, T("NetPriceProductTradePrice"));
    w.Ram(T("ChargeAmount"), Decimal(l.netPrice));
    w.Close();
    w.Close();
    w.Open(kRam, T("SpecifiedLineTradeDelivery"));
    // Every line is billed with unit code C62.
    w.RamWith(T("BilledQuantity"), T("unitCode"), T("C62"), Decimal(l.quantity));
    w.Close();
    w.Open(kRam, T("SpecifiedLineTradeSettlement"));
    w.Open(kRam, T("ApplicableTradeTax"));
    w.Ram(T("TypeCode"), T("VAT"));
    w.Ram(T("CategoryCode"), l.category);
    // The rate goes through Amount, so 19 prints as 19.00.
    w.Ram(T("RateApplicablePercent"), Amount(l.rate));
    w.Close();
    w.Open(kRam, T("SpecifiedTradeSettlementLineMonetarySummation"));
    w.Ram(T("LineTotalAmount"), Amount(l.netAmount));
    w.Close();
    w.Close();
    w.Close();
}

// Maps a tax category to its exemption reason code. E and any unlisted category give an empty
// string, which RamIf then leaves out.
QString ExemptionCode(const QString& category) {
    if (category == QLatin1String("E")) return {};
    if (category == QLatin1String("AE")) return T("VATEX-EU-AE");
    if (category == QLatin1String("K")) return T("VATEX-EU-IC");
    if (category == QLatin1String("G")) return T("VATEX-EU-G");
    return {};
}

}  // namespace

QByteArray WriteCii(const Document& d, Form form) {
    QByteArray out;
    Writer w(&out);
    QXmlStreamWriter& x = w.raw();
    // The namespaces are declared before the root element, so they appear on it as the rsm, qdt,
    // ram and udt prefixes.
    x.writeStartDocument();
    x.writeNamespace(kRsm, T("rsm"));
    x.writeNamespace(kQdt, T("qdt"));
    x.writeNamespace(kRam, T("ram"));
    x.writeNamespace(kUdt, T("udt"));
    w.Open(kRsm, T("CrossIndustryInvoice"));

    w.Open(kRsm, T("ExchangedDocumentContext"));
    // Only the XRechnung form carries the business process parameter.
    if (form == Form::XRechnung) {
        w.Open(kRam, T("BusinessProcessSpecifiedDocumentContextParameter"));
        w.Ram(T("ID"), T("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0"));
        w.Close();
    }
    w.Open(kRam, T("GuidelineSpecifiedDocumentContextParameter"));
    w.Ram(T("ID"),
          QLatin1String(form == Form::XRechnung ? kXRechnungGuideline : kFacturXGuideline));
    w.Close();
    w.Close();

    w.Open(kRsm, T("ExchangedDocument"));
    w.Ram(T("ID"), d.number);
    w.Ram(T("TypeCode"), QString::number(d.typeCode));
    w.DateTime(T("IssueDateTime"), d.issueDate);
    w.Close();

    w.Open(kRsm, T("SupplyChainTradeTransaction"));
    // Line items come first inside the transaction, before the header agreement, as the schema
    // orders them.
    for (const Line& l : d.lines) WriteLine(w, l);

    w.Open(kRam, T("ApplicableHeaderTradeAgreement"));
    w.RamIf(T("BuyerReference"), d.buyerReference);
    WriteParty(w, T("SellerTradeParty"), d.seller, true);
    WriteParty(w, T("BuyerTradeParty"), d.buyer, false);
    w.Close();

    w.Open(kRam, T("ApplicableHeaderTradeDelivery"));
    // The ship-to party reuses the buyer's name and address.
    if (d.deliverTo) {
        w.Open(kRam, T("ShipToTradeParty"));
        w.Ram(T("Name"), d.buyer.name);
        WriteAddress(w, d.buyer);
        w.Close();
    }
    if (d.deliveryDate.isValid()) {
        w.Open(kRam, T("ActualDeliverySupplyChainEvent"));
        w.DateTime(T("OccurrenceDateTime"), d.deliveryDate);
        w.Close();
    }
    w.Close();

    w.Open(kRam, T("ApplicableHeaderTradeSettlement"));
    if (d.typeCode == 380) w.Ram(T("PaymentReference"), d.number);
    w.Ram(T("InvoiceCurrencyCode"), T("EUR"));
    w.Open(kRam, T("SpecifiedTradeSettlementPaymentMeans"));
    // Type 380 pays by SEPA transfer (means code 58) to the IBAN, with the BIC optional. Other
    // types use means code 1, with the payment terms cut to 200 characters as the information.
    if (d.typeCode == 380) {
        w.Ram(T("TypeCode"), T("58"));
        w.Ram(T("Information"), T("SEPA-Überweisung"));
        w.Open(kRam, T("PayeePartyCreditorFinancialAccount"));
        w.Ram(T("IBANID"), d.iban);
        w.Close();
        if (!d.bic.isEmpty()) {
            w.Open(kRam, T("PayeeSpecifiedCreditorFinancialInstitution"));
            w.Ram(T("BICID"), d.bic);
            w.Close();
        }
    } else {
        // The money of a credit note goes back by the repayment term, which names the way.
        w.Ram(T("TypeCode"), T("1"));
        w.RamIf(T("Information"), d.paymentTerms.left(200));
    }
    w.Close();
    // Each tax subtotal becomes one ApplicableTradeTax element, with its basis and VAT rounded to
    // cents.
    for (const TaxSubtotal& t : d.taxes) {
        w.Open(kRam, T("ApplicableTradeTax"));
        w.Ram(T("CalculatedAmount"), Amount(t.vat));
        w.Ram(T("TypeCode"), T("VAT"));
        w.RamIf(T("ExemptionReason"), t.exemptionReason);
        w.Ram(T("BasisAmount"), Amount(t.basis));
        w.Ram(T("CategoryCode"), t.category);
        w.RamIf(T("ExemptionReasonCode"), ExemptionCode(t.category));
        w.Ram(T("RateApplicablePercent"), Amount(t.rate));
        w.Close();
    }
    for (const Allowance& a : d.allowances) {
        w.Open(kRam, T("SpecifiedTradeAllowanceCharge"));
        w.Open(kRam, T("ChargeIndicator"));
        // The sign of the amount decides the kind. A negative amount is a charge (indicator true)
        // written as a rounding adjustment. A positive one is an allowance with reason code 95 and
        // its percent, so 3 gives Rabatt 3 %. Zero gets indicator false, no reason code and the
        // rounding text.
        x.writeTextElement(kUdt, T("Indicator"), a.amount < 0 ? T("true") : T("false"));
        w.Close();
        // The amount is written without a sign; the indicator carries the direction.
        w.Ram(T("ActualAmount"), Amount(std::fabs(a.amount)));
        if (a.amount > 0) w.Ram(T("ReasonCode"), T("95"));
        w.Ram(T("Reason"),
              a.amount > 0 ? T("Rabatt %1 %").arg(Decimal(a.percent)) : T("Rundungsausgleich"));
        w.Open(kRam, T("CategoryTradeTax"));
        w.Ram(T("TypeCode"), T("VAT"));
        w.Ram(T("CategoryCode"), a.category);
        w.Ram(T("RateApplicablePercent"), Amount(a.rate));
        w.Close();
        w.Close();
    }
    QString terms = d.paymentTerms.simplified();
    while (terms.startsWith(QLatin1Char('#'))) terms.remove(0, 1);
    // The terms block appears when there is text or, for an invoice, a valid due date.
    if (!terms.isEmpty() || (d.typeCode == 380 && d.dueDate.isValid())) {
        w.Open(kRam, T("SpecifiedTradePaymentTerms"));
        w.RamIf(T("Description"), terms);
        if (d.typeCode == 380 && d.dueDate.isValid()) w.DateTime(T("DueDateDateTime"), d.dueDate);
        w.Close();
    }
    // Adds up the negative allowances as a positive total, so -0.02 and -0.01 give 0.03. The total
    // is written only when it is above zero.
    double charges = 0;
    for (const Allowance& a : d.allowances)
        if (a.amount < 0) charges -= a.amount;
    w.Open(kRam, T("SpecifiedTradeSettlementHeaderMonetarySummation"));
    w.Ram(T("LineTotalAmount"), Amount(d.lineTotal));
    if (charges > 0) w.Ram(T("ChargeTotalAmount"), Amount(charges));
    if (d.allowanceTotal > 0) w.Ram(T("AllowanceTotalAmount"), Amount(d.allowanceTotal));
    w.Ram(T("TaxBasisTotalAmount"), Amount(d.taxBasis));
    w.RamWith(T("TaxTotalAmount"), T("currencyID"), T("EUR"), Amount(d.taxTotal));
    w.Ram(T("GrandTotalAmount"), Amount(d.grandTotal));
    // The prepaid amount is written only when it is non-zero.
    if (d.prepaid != 0) w.Ram(T("TotalPrepaidAmount"), Amount(d.prepaid));
    w.Ram(T("DuePayableAmount"), Amount(d.duePayable));
    w.Close();
    // A preceding document is referenced only when its number is set, and its date only when that
    // date is valid.
    if (!d.precedingNumber.isEmpty()) {
        w.Open(kRam, T("InvoiceReferencedDocument"));
        w.Ram(T("IssuerAssignedID"), d.precedingNumber);
        if (d.precedingDate.isValid())
            w.DateTime(T("FormattedIssueDateTime"), d.precedingDate, kQdt);
        w.Close();
    }
    w.Close();  // ApplicableHeaderTradeSettlement

    w.Close();  // SupplyChainTradeTransaction
    w.Close();  // CrossIndustryInvoice
    // Closes the document, so out now holds the complete XML.
    x.writeEndDocument();
    return out;
}

}  // namespace quorvin::einvoice
