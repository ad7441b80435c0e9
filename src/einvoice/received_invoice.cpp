/*
 * Reads a received e-invoice into a ReceivedInvoice, checks its totals and renders it as German
 * text. The input is CII or UBL XML, or a PDF carrying such XML as an attachment. ReadEInvoiceFile
 * checks for a PDF header, pulls XML attachments out with qpdf and tries them until one parses.
 * ReadEInvoiceXml picks the CII or UBL reader by root element, then runs CheckSums, which records
 * problems instead of failing. The path helpers match local names only, so absent elements read as
 * empty text, zero or invalid dates.
 */
#include "einvoice/received_invoice.h"

#include <QDomDocument>
#include <QFile>
#include <cmath>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::einvoice {

namespace {

// Short form of QStringLiteral for every element path and message below.
#define T(x) QStringLiteral(x)

// The first descendant along a path of local names ("A/B/C"), namespaces ignored.
QDomElement Path(const QDomElement& from, const QString& path) {
    QDomElement e = from;
    for (const QString& step : path.split(QLatin1Char('/'))) {
        QDomElement found;
        // Only direct children are searched at each step and the first match wins, so for "A/B"
        // with two A elements only the first A's children are tried.
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (c.localName() == step) {
                found = c;
                break;
            }
        // A missing step yields a null element, whose text and attributes read as empty, so
        // callers need no checks.
        if (found.isNull()) return {};
        e = found;
    }
    return e;
}

QString Text(const QDomElement& from, const QString& path) {
    return Path(from, path).text().trimmed();
}

double Number(const QDomElement& from, const QString& path) { return Text(from, path).toDouble(); }

// Unlike Path, collects every direct child with that local name, in document order.
std::vector<QDomElement> Children(const QDomElement& from, const QString& name) {
    std::vector<QDomElement> out;
    for (QDomElement c = from.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.localName() == name) out.push_back(c);
    return out;
}

QDate CiiDate(const QDomElement& from, const QString& path) {
    // CII dates are eight digits in yyyyMMdd order; any other text gives an invalid QDate.
    return QDate::fromString(Text(from, path), T("yyyyMMdd"));
}

QDate IsoDate(const QDomElement& from, const QString& path) {
    // UBL dates are ISO, as yyyy-MM-dd.
    return QDate::fromString(Text(from, path), Qt::ISODate);
}

ReceivedParty CiiParty(const QDomElement& p) {
    ReceivedParty r;
    r.name = Text(p, T("Name"));
    r.street = Text(p, T("PostalTradeAddress/LineOne"));
    r.postcode = Text(p, T("PostalTradeAddress/PostcodeCode"));
    r.town = Text(p, T("PostalTradeAddress/CityName"));
    r.country = Text(p, T("PostalTradeAddress/CountryID"));
    r.email = Text(p, T("URIUniversalCommunication/URIID"));
    // Each registration is sorted by its ID's schemeID: "VA" goes to vatId, any other scheme to
    // taxNumber; with several of one kind the last one wins.
    for (const QDomElement& reg : Children(p, T("SpecifiedTaxRegistration"))) {
        const QDomElement id = Path(reg, T("ID"));
        (id.attribute(T("schemeID")) == QLatin1String("VA") ? r.vatId : r.taxNumber) =
            id.text().trimmed();
    }
    return r;
}

// Fills inv from a CrossIndustryInvoice root; elements the file lacks leave their fields empty,
// zero or invalid.
void ReadCii(const QDomElement& root, ReceivedInvoice& inv) {
    inv.syntax = T("CII");
    inv.guideline =
        Text(root, T("ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID"));
    const QDomElement doc = Path(root, T("ExchangedDocument"));
    inv.number = Text(doc, T("ID"));
    inv.typeCode = Text(doc, T("TypeCode"));
    inv.issueDate = CiiDate(doc, T("IssueDateTime/DateTimeString"));
    const QDomElement tx = Path(root, T("SupplyChainTradeTransaction"));
    for (const QDomElement& item : Children(tx, T("IncludedSupplyChainTradeLineItem"))) {
        ReceivedLine l;
        l.id = Text(item, T("AssociatedDocumentLineDocument/LineID"));
        l.name = Text(item, T("SpecifiedTradeProduct/Name"));
        l.netPrice =
            Number(item, T("SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount"));
        const QDomElement q = Path(item, T("SpecifiedLineTradeDelivery/BilledQuantity"));
        // Quantity and its unitCode attribute come from the same element, so it is looked up once.
        l.quantity = q.text().toDouble();
        l.unit = q.attribute(T("unitCode"));
        l.category = Text(item, T("SpecifiedLineTradeSettlement/ApplicableTradeTax/CategoryCode"));
        l.rate = Number(item,
                        T("SpecifiedLineTradeSettlement/ApplicableTradeTax/RateApplicablePercent"));
        l.netAmount =
            Number(item, T("SpecifiedLineTradeSettlement/"
                           "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount"));
        inv.lines.push_back(l);
    }
    const QDomElement agreement = Path(tx, T("ApplicableHeaderTradeAgreement"));
    inv.buyerReference = Text(agreement, T("BuyerReference"));
    inv.seller = CiiParty(Path(agreement, T("SellerTradeParty")));
    inv.buyer = CiiParty(Path(agreement, T("BuyerTradeParty")));
    inv.deliveryDate = CiiDate(tx, T("ApplicableHeaderTradeDelivery/ActualDeliverySupplyChainEvent/"
                                     "OccurrenceDateTime/DateTimeString"));
    const QDomElement s = Path(tx, T("ApplicableHeaderTradeSettlement"));
    inv.currency = Text(s, T("InvoiceCurrencyCode"));
    inv.iban = Text(
        s, T("SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID"));
    inv.bic = Text(
        s,
        T("SpecifiedTradeSettlementPaymentMeans/PayeeSpecifiedCreditorFinancialInstitution/BICID"));
    // One ReceivedTax per header tax breakdown, in the order category, rate, basis, VAT, exemption
    // reason.
    for (const QDomElement& t : Children(s, T("ApplicableTradeTax")))
        inv.taxes.push_back({Text(t, T("CategoryCode")), Number(t, T("RateApplicablePercent")),
                             Number(t, T("BasisAmount")), Number(t, T("CalculatedAmount")),
                             Text(t, T("ExemptionReason"))});
    inv.paymentTerms = Text(s, T("SpecifiedTradePaymentTerms/Description"));
    inv.dueDate = CiiDate(s, T("SpecifiedTradePaymentTerms/DueDateDateTime/DateTimeString"));
    inv.precedingNumber = Text(s, T("InvoiceReferencedDocument/IssuerAssignedID"));
    const QDomElement m = Path(s, T("SpecifiedTradeSettlementHeaderMonetarySummation"));
    inv.lineTotal = Number(m, T("LineTotalAmount"));
    inv.chargeTotal = Number(m, T("ChargeTotalAmount"));
    inv.allowanceTotal = Number(m, T("AllowanceTotalAmount"));
    inv.taxBasis = Number(m, T("TaxBasisTotalAmount"));
    // Of several TaxTotalAmount elements only those without currencyID or in the invoice currency
    // count, and the last such one wins.
    for (const QDomElement& t : Children(m, T("TaxTotalAmount")))
        if (t.attribute(T("currencyID")).isEmpty() || t.attribute(T("currencyID")) == inv.currency)
            inv.taxTotal = t.text().toDouble();
    inv.grandTotal = Number(m, T("GrandTotalAmount"));
    inv.prepaid = Number(m, T("TotalPrepaidAmount"));
    inv.rounding = Number(m, T("RoundingAmount"));
    inv.duePayable = Number(m, T("DuePayableAmount"));
}

ReceivedParty UblParty(const QDomElement& p) {
    ReceivedParty r;
    // The legal registration name is preferred; the trading name fills in when it is absent or
    // empty.
    r.name = Text(p, T("PartyLegalEntity/RegistrationName"));
    if (r.name.isEmpty()) r.name = Text(p, T("PartyName/Name"));
    r.street = Text(p, T("PostalAddress/StreetName"));
    r.postcode = Text(p, T("PostalAddress/PostalZone"));
    r.town = Text(p, T("PostalAddress/CityName"));
    r.country = Text(p, T("PostalAddress/Country/IdentificationCode"));
    // EndpointID fills the email field whatever scheme it carries.
    r.email = Text(p, T("EndpointID"));
    for (const QDomElement& scheme : Children(p, T("PartyTaxScheme"))) {
        const QString id = Text(scheme, T("CompanyID"));
        (Text(scheme, T("TaxScheme/ID")) == QLatin1String("VAT") ? r.vatId : r.taxNumber) = id;
    }
    return r;
}

void ReadUbl(const QDomElement& root, ReceivedInvoice& inv) {
    inv.syntax = T("UBL");
    // The root name decides the element names read for type code, lines and quantity.
    const bool credit = root.localName() == QLatin1String("CreditNote");
    inv.guideline = Text(root, T("CustomizationID"));
    inv.number = Text(root, T("ID"));
    inv.typeCode = Text(root, credit ? T("CreditNoteTypeCode") : T("InvoiceTypeCode"));
    inv.issueDate = IsoDate(root, T("IssueDate"));
    inv.dueDate = IsoDate(root, T("DueDate"));
    inv.currency = Text(root, T("DocumentCurrencyCode"));
    inv.buyerReference = Text(root, T("BuyerReference"));
    inv.precedingNumber = Text(root, T("BillingReference/InvoiceDocumentReference/ID"));
    inv.seller = UblParty(Path(root, T("AccountingSupplierParty/Party")));
    inv.buyer = UblParty(Path(root, T("AccountingCustomerParty/Party")));
    inv.deliveryDate = IsoDate(root, T("Delivery/ActualDeliveryDate"));
    inv.iban = Text(root, T("PaymentMeans/PayeeFinancialAccount/ID"));
    inv.bic = Text(root, T("PaymentMeans/PayeeFinancialAccount/FinancialInstitutionBranch/ID"));
    inv.paymentTerms = Text(root, T("PaymentTerms/Note"));
    for (const QDomElement& total : Children(root, T("TaxTotal"))) {
        const QDomElement amount = Path(total, T("TaxAmount"));
        // As long as no TaxSubtotal has been collected, any TaxTotal sets taxTotal whatever its
        // currency; after that only one in the document currency does, so a lone TaxTotal without
        // currencyID is still read.
        if (amount.attribute(T("currencyID")) == inv.currency || inv.taxes.empty())
            inv.taxTotal = amount.text().toDouble();
        for (const QDomElement& sub : Children(total, T("TaxSubtotal")))
            inv.taxes.push_back({Text(sub, T("TaxCategory/ID")),
                                 Number(sub, T("TaxCategory/Percent")),
                                 Number(sub, T("TaxableAmount")), Number(sub, T("TaxAmount")),
                                 Text(sub, T("TaxCategory/TaxExemptionReason"))});
    }
    const QDomElement m = Path(root, T("LegalMonetaryTotal"));
    inv.lineTotal = Number(m, T("LineExtensionAmount"));
    inv.allowanceTotal = Number(m, T("AllowanceTotalAmount"));
    inv.chargeTotal = Number(m, T("ChargeTotalAmount"));
    // UBL's tax-exclusive and tax-inclusive amounts are stored as tax basis and grand total, so
    // CheckSums treats both syntaxes alike.
    inv.taxBasis = Number(m, T("TaxExclusiveAmount"));
    inv.grandTotal = Number(m, T("TaxInclusiveAmount"));
    inv.prepaid = Number(m, T("PrepaidAmount"));
    inv.rounding = Number(m, T("PayableRoundingAmount"));
    inv.duePayable = Number(m, T("PayableAmount"));
    const QString lineName = credit ? T("CreditNoteLine") : T("InvoiceLine");
    const QString quantityName = credit ? T("CreditedQuantity") : T("InvoicedQuantity");
    for (const QDomElement& item : Children(root, lineName)) {
        ReceivedLine l;
        l.id = Text(item, T("ID"));
        l.name = Text(item, T("Item/Name"));
        const QDomElement q = Path(item, quantityName);
        l.quantity = q.text().toDouble();
        l.unit = q.attribute(T("unitCode"));
        l.netAmount = Number(item, T("LineExtensionAmount"));
        l.netPrice = Number(item, T("Price/PriceAmount"));
        l.category = Text(item, T("Item/ClassifiedTaxCategory/ID"));
        l.rate = Number(item, T("Item/ClassifiedTaxCategory/Percent"));
        inv.lines.push_back(l);
    }
}

// Amounts agree within half a cent: 100.004 and 100.00 agree, 100.006 and 100.00 do not.
bool Differ(double a, double b) { return std::fabs(a - b) > 0.005; }

// The sums an invoice must meet (EN 16931 BR-CO-10, -13, -15, -16 and the VAT per category).
void CheckSums(ReceivedInvoice& inv) {
    // Each failing rule appends one German message to sumProblems and checking goes on; an invoice
    // without lines or taxes compares zeros against the stated totals.
    auto money = [](double v) { return FormatMoney(v); };
    double lines = 0;
    for (const ReceivedLine& l : inv.lines) lines += l.netAmount;
    if (Differ(AmountValue(lines), inv.lineTotal))
        inv.sumProblems << T("Die Summe der Positionen (%1) ist nicht die angegebene Summe der "
                             "Positionen (%2).")
                               .arg(money(lines), money(inv.lineTotal));
    const double basis = inv.lineTotal - inv.allowanceTotal + inv.chargeTotal;
    if (Differ(AmountValue(basis), inv.taxBasis))
        inv.sumProblems << T("Der Nettobetrag (%1) ist nicht Positionen − Nachlässe + Zuschläge "
                             "(%2).")
                               .arg(money(inv.taxBasis), money(basis));
    if (Differ(AmountValue(inv.taxBasis + inv.taxTotal), inv.grandTotal))
        inv.sumProblems << T("Der Bruttobetrag (%1) ist nicht Nettobetrag + Umsatzsteuer (%2).")
                               .arg(money(inv.grandTotal), money(inv.taxBasis + inv.taxTotal));
    // Grand total 119, prepaid 19 and rounding 0 must give a due amount of 100.
    if (Differ(AmountValue(inv.grandTotal - inv.prepaid + inv.rounding), inv.duePayable))
        inv.sumProblems << T("Der Zahlbetrag (%1) ist nicht Bruttobetrag − Anzahlungen (%2).")
                               .arg(money(inv.duePayable),
                                    money(inv.grandTotal - inv.prepaid + inv.rounding));
    double vat = 0;
    for (const ReceivedTax& t : inv.taxes) {
        vat += t.vat;
        // The tolerance here is 0.011, slightly wider than Differ's half cent, so a VAT one cent
        // off basis × rate / 100 still passes and two cents off does not.
        if (std::fabs(t.vat - AmountValue(t.basis * t.rate / 100.0)) > 0.011)
            inv.sumProblems << T("Die Umsatzsteuer zu %1 % (%2) passt nicht zur Bemessung %3.")
                                   .arg(FormatGeneral(t.rate), money(t.vat), money(t.basis));
    }
    // The total is also checked against the sum over all categories, catching a total that matches
    // no breakdown.
    if (Differ(AmountValue(vat), inv.taxTotal))
        inv.sumProblems << T("Die Umsatzsteuer gesamt (%1) ist nicht die Summe je Steuersatz (%2).")
                               .arg(money(inv.taxTotal), money(vat));
}

// The XML files of a PDF's attachments, the e-invoice names first.
QList<QByteArray> EmbeddedXml(const QString& path, QString* error) {
    QList<QByteArray> found;
    try {
        QPDF pdf;
        // Warnings about a damaged but readable PDF are suppressed; hard errors still throw, and
        // the catch below puts the message into *error and returns whatever was found so far.
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.toLocal8Bit().constData());
        QPDFEmbeddedFileDocumentHelper files(pdf);
        for (const auto& [name, attachment] : files.getEmbeddedFiles()) {
            // Only attachments whose name ends in .xml, case ignored, are read.
            if (!QString::fromStdString(name).endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                continue;
            const std::shared_ptr<Buffer> data =
                attachment->getEmbeddedFileStream().getStreamData(qpdf_dl_all);
            const QByteArray bytes(reinterpret_cast<const char*>(data->getBuffer()),
                                   qsizetype(data->getSize()));
            const QString n = QString::fromStdString(name).toLower();
            // The well-known Factur-X, ZUGFeRD and XRechnung attachment names go to the front so
            // they are tried first; other XML attachments follow in their own order.
            if (n == QLatin1String("factur-x.xml") || n == QLatin1String("zugferd-invoice.xml") ||
                n == QLatin1String("xrechnung.xml"))
                found.prepend(bytes);
            else
                found.append(bytes);
        }
    } catch (const std::exception& e) {
        *error = T("Das PDF „%1“ kann nicht gelesen werden: %2")
                     .arg(path, QString::fromLocal8Bit(e.what()));
    }
    return found;
}

}  // namespace

ReadResult ReadEInvoiceXml(const QByteArray& xml) {
    ReadResult r;
    QDomDocument doc;
    // Namespace processing is on so that localName is set, which all readers match on.
    if (!doc.setContent(xml, true)) {
        r.error = T("Die Datei ist kein lesbares XML.");
        return r;
    }
    const QDomElement root = doc.documentElement();
    if (root.localName() == QLatin1String("CrossIndustryInvoice")) {
        ReadCii(root, r.invoice);
    } else if (root.localName() == QLatin1String("Invoice") ||
               root.localName() == QLatin1String("CreditNote")) {
        ReadUbl(root, r.invoice);
    } else {
        r.error = T("Die Datei ist keine E-Rechnung (weder CII noch UBL).");
        return r;
    }
    // Sum problems do not fail the read: ok is true and the problems travel in sumProblems.
    CheckSums(r.invoice);
    r.ok = true;
    return r;
}

ReadResult ReadEInvoiceFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ReadResult r;
        r.error = T("Die Datei „%1“ kann nicht gelesen werden: %2").arg(path, f.errorString());
        return r;
    }
    const QByteArray bytes = f.readAll();
    // Anything not starting with the PDF header is treated as XML, so other binaries fail as
    // unreadable XML.
    if (!bytes.startsWith("%PDF")) return ReadEInvoiceXml(bytes);
    ReadResult r;
    const QList<QByteArray> xmls = EmbeddedXml(path, &r.error);
    for (const QByteArray& xml : xmls) {
        // The first attachment that reads as CII or UBL wins; the errors of attachments that fail
        // are not kept.
        ReadResult candidate = ReadEInvoiceXml(xml);
        if (candidate.ok) return candidate;
    }
    // A qpdf read error takes precedence over the generic no-e-invoice message.
    if (r.error.isEmpty())
        r.error =
            T("Das PDF „%1“ enthält keine E-Rechnung (keine eingebettete XML-Rechnung).").arg(path);
    return r;
}

QString DescribeReceivedInvoice(const ReceivedInvoice& inv) {
    QStringList out;
    // Every amount is followed by the invoice currency code, for example the FormatMoney text plus
    // " EUR".
    auto money = [&](double v) { return FormatMoney(v) + QLatin1Char(' ') + inv.currency; };
    // Dates the file did not carry are invalid and shown as a dash.
    auto date = [](const QDate& d) { return d.isValid() ? GermanDate(d) : T("–"); };
    auto party = [](const ReceivedParty& p) {
        QStringList l{p.name, p.street, (p.postcode + QLatin1Char(' ') + p.town).trimmed(),
                      p.country};
        if (!p.vatId.isEmpty()) l << T("USt-IdNr. ") + p.vatId;
        if (!p.taxNumber.isEmpty()) l << T("Steuernummer ") + p.taxNumber;
        if (!p.email.isEmpty()) l << p.email;
        // Blank entries are dropped, so a party with only a name prints one line; postcode and
        // town are trimmed together, so missing both gives an empty entry that is dropped too.
        l.removeAll(QString());
        return l.join(QLatin1Char('\n'));
    };
    // Type code 381 is titled Gutschrift, any other code Rechnung.
    out << (inv.typeCode == QLatin1String("381") ? T("Gutschrift ") : T("Rechnung ")) + inv.number;
    out << T("Format: %1 (%2)").arg(inv.syntax, inv.guideline);
    out << T("Rechnungsdatum: %1   Leistungsdatum: %2   Fällig: %3")
               .arg(date(inv.issueDate), date(inv.deliveryDate), date(inv.dueDate));
    if (!inv.buyerReference.isEmpty()) out << T("Käuferreferenz: ") + inv.buyerReference;
    if (!inv.precedingNumber.isEmpty()) out << T("Zur Rechnung: ") + inv.precedingNumber;
    out << QString() << T("Verkäufer:") << party(inv.seller);
    out << QString() << T("Käufer:") << party(inv.buyer);
    out << QString() << T("Positionen:");
    for (const ReceivedLine& l : inv.lines)
        out << T("%1. %2: %3 %4 × %5 = %6 (USt. %7 %, %8)")
                   .arg(l.id, l.name, FormatGeneral(l.quantity), l.unit, money(l.netPrice),
                        money(l.netAmount), FormatGeneral(l.rate), l.category);
    out << QString() << T("Umsatzsteuer:");
    for (const ReceivedTax& t : inv.taxes)
        out << T("%1 % (%2) auf %3: %4%5")
                   .arg(FormatGeneral(t.rate), t.category, money(t.basis), money(t.vat),
                        t.exemptionReason.isEmpty() ? QString() : T(" – ") + t.exemptionReason);
    out << QString() << T("Summe Positionen: ") + money(inv.lineTotal);
    // Allowances, charges and prepaid amounts appear only when non-zero; the other totals are
    // always listed.
    if (inv.allowanceTotal != 0) out << T("Nachlässe: ") + money(inv.allowanceTotal);
    if (inv.chargeTotal != 0) out << T("Zuschläge: ") + money(inv.chargeTotal);
    out << T("Nettobetrag: ") + money(inv.taxBasis) << T("Umsatzsteuer: ") + money(inv.taxTotal)
        << T("Bruttobetrag: ") + money(inv.grandTotal);
    if (inv.prepaid != 0) out << T("Bereits bezahlt: ") + money(inv.prepaid);
    out << T("Zahlbetrag: ") + money(inv.duePayable);
    out << QString()
        << T("Zahlung: ") + (inv.iban.isEmpty() ? T("–") : T("IBAN ") + inv.iban) +
               (inv.bic.isEmpty() ? QString() : T(", BIC ") + inv.bic);
    if (!inv.paymentTerms.isEmpty()) out << inv.paymentTerms;
    out << QString();
    // The closing part reports CheckSums' result, one problem per line.
    if (inv.sumProblems.isEmpty())
        out << T("Die Summen der Rechnung gehen auf.");
    else
        out << T("Achtung, die Summen der Rechnung gehen nicht auf:") << inv.sumProblems;
    return out.join(QLatin1Char('\n'));
}

}  // namespace quorvin::einvoice
