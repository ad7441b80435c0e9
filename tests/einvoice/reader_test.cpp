/*
 * Exercises the reader for received e-invoices, which accepts CII or UBL XML, or a PDF carrying
 * such XML. It fills a record with parties, lines, taxes and totals, checks that the sums agree,
 * and turns the result into German text. Public sample files are read from the source tree, edited
 * copies provoke sum problems, and an invoice this program booked and wrote is read back as a
 * round trip.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "einvoice/einvoice_files.h"
#include "einvoice/received_invoice.h"
#include "einvoice_fixture.h"

namespace quorvin::test {
namespace {

// QUORVIN_SOURCE_DIR is a string literal joined to the relative path at compile time, so the
// samples are found whatever the working directory.
QString Sample(const char* name) {
    return QDir(QStringLiteral(QUORVIN_SOURCE_DIR "/../shared/einvoice/samples"))
        .absoluteFilePath(QLatin1String(name));
}

// The public XRechnung samples are read with their parties, lines and totals, and add up.
TEST(ReceivedEInvoice, ReadsTheXRechnungSamples) {
    // The second case leaves shown empty, so its text check only requires the label Bruttobetrag:
    // to appear.
    struct Case {
        const char* file;
        QString number;
        size_t lines;
        double grand;
        QString shown;
    };
    for (const Case& c :
         {Case{"xrechnung-cii-standard.xml", QStringLiteral("123456XX"), 2, 336.9,
               QStringLiteral("336,90 EUR")},
          Case{"xrechnung-cii-standard-2.xml", QStringLiteral("PRG1502112"), 4, 10555.3}}) {
        SCOPED_TRACE(c.file);
        const einvoice::ReadResult r = einvoice::ReadEInvoiceFile(Sample(c.file));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.invoice.syntax, QStringLiteral("CII"));
        EXPECT_EQ(r.invoice.number, c.number);
        EXPECT_EQ(r.invoice.lines.size(), c.lines);
        // In both samples the payable amount equals the grand total, so a single expected value
        // per case covers both fields.
        EXPECT_DOUBLE_EQ(r.invoice.grandTotal, c.grand);
        EXPECT_DOUBLE_EQ(r.invoice.duePayable, c.grand);
        EXPECT_FALSE(r.invoice.seller.name.isEmpty());
        EXPECT_FALSE(r.invoice.buyer.name.isEmpty());
        EXPECT_EQ(r.invoice.sumProblems, QStringList{});
        const QString text = einvoice::DescribeReceivedInvoice(r.invoice);
        EXPECT_TRUE(text.contains(QStringLiteral("Bruttobetrag: ") + c.shown))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("Die Summen der Rechnung gehen auf.")));
    }
}

// A file whose sums do not add up is read, shown, and flagged with the sum that is wrong.
TEST(ReceivedEInvoice, FlagsSumsThatDoNotAddUp) {
    QByteArray xml = FileBytes(Sample("xrechnung-cii-standard-2.xml"));
    // Guards the edit below: if the sample text differed, replace would change nothing and the sum
    // checks would pass for the wrong reason.
    ASSERT_TRUE(xml.contains("<ram:GrandTotalAmount>10555.3<"));
    xml.replace("<ram:GrandTotalAmount>10555.3<", "<ram:GrandTotalAmount>10565.3<");
    const einvoice::ReadResult r = einvoice::ReadEInvoiceXml(xml);
    ASSERT_TRUE(r.ok);
    // Raising only the grand total by 10 breaks two checks. The total no longer matches its parts,
    // and the payable amount, left at 10555.3, no longer matches the total. Amounts in the
    // messages use German separators, as in 10.565,30.
    ASSERT_EQ(r.invoice.sumProblems.size(), 2) << r.invoice.sumProblems.join('\n').toStdString();
    EXPECT_TRUE(r.invoice.sumProblems[0].startsWith(QLatin1String("Der Bruttobetrag (10.565,30)")))
        << r.invoice.sumProblems[0].toStdString();
    EXPECT_TRUE(r.invoice.sumProblems[1].startsWith(QLatin1String("Der Zahlbetrag")));
    EXPECT_TRUE(einvoice::DescribeReceivedInvoice(r.invoice).contains(
        QLatin1String("Achtung, die Summen der Rechnung gehen nicht auf:")));
}

// The other XRechnung syntax: an OASIS UBL 2.1 invoice. Its namespace names are written with a
// character reference for their first letter after "names:", which the XML parser resolves.
TEST(ReceivedEInvoice, ReadsUblInvoices) {
    const QByteArray ubl = R"(<?xml version="1.0" encoding="UTF-8"?>
<Invoice xmlns="urn:oasis:names:&#115;pecification:ubl:schema:xsd:Invoice-2"
  xmlns:cac="urn:oasis:names:&#115;pecification:ubl:schema:xsd:CommonAggregateComponents-2"
  xmlns:cbc="urn:oasis:names:&#115;pecification:ubl:schema:xsd:CommonBasicComponents-2">
  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>
  <cbc:ID>UBL-7</cbc:ID>
  <cbc:IssueDate>2026-03-02</cbc:IssueDate>
  <cbc:DueDate>2026-03-16</cbc:DueDate>
  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>
  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
  <cbc:BuyerReference>04011000-12345-34</cbc:BuyerReference>
  <cac:AccountingSupplierParty><cac:Party>
    <cbc:EndpointID schemeID="EM">lieferant@example.org</cbc:EndpointID>
    <cac:PostalAddress><cbc:StreetName>Werkweg 3</cbc:StreetName><cbc:CityName>Köln</cbc:CityName>
      <cbc:PostalZone>50667</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>
    <cac:PartyTaxScheme><cbc:CompanyID>DE111222333</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>
    <cac:PartyLegalEntity><cbc:RegistrationName>Lieferant KG</cbc:RegistrationName></cac:PartyLegalEntity>
  </cac:Party></cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty><cac:Party>
    <cac:PostalAddress><cbc:CityName>Berlin</cbc:CityName><cbc:PostalZone>10115</cbc:PostalZone>
      <cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>
    <cac:PartyLegalEntity><cbc:RegistrationName>Holzwerk Beispiel GmbH</cbc:RegistrationName></cac:PartyLegalEntity>
  </cac:Party></cac:AccountingCustomerParty>
  <cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>
    <cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>
  <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">22.80</cbc:TaxAmount>
    <cac:TaxSubtotal><cbc:TaxableAmount currencyID="EUR">120.00</cbc:TaxableAmount><cbc:TaxAmount currencyID="EUR">22.80</cbc:TaxAmount>
      <cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal>
  </cac:TaxTotal>
  <cac:LegalMonetaryTotal>
    <cbc:LineExtensionAmount currencyID="EUR">120.00</cbc:LineExtensionAmount>
    <cbc:TaxExclusiveAmount currencyID="EUR">120.00</cbc:TaxExclusiveAmount>
    <cbc:TaxInclusiveAmount currencyID="EUR">142.80</cbc:TaxInclusiveAmount>
    <cbc:PayableAmount currencyID="EUR">142.80</cbc:PayableAmount>
  </cac:LegalMonetaryTotal>
  <cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode="H87">3</cbc:InvoicedQuantity>
    <cbc:LineExtensionAmount currencyID="EUR">120.00</cbc:LineExtensionAmount>
    <cac:Item><cbc:Name>Schraubzwinge</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent>
      <cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item>
    <cac:Price><cbc:PriceAmount currencyID="EUR">40.00</cbc:PriceAmount></cac:Price>
  </cac:InvoiceLine>
</Invoice>)";
    // The sample is consistent: one line of 3 × 40.00 = 120.00, 19 % tax of 22.80, and a payable
    // amount of 142.80.
    einvoice::ReadResult r = einvoice::ReadEInvoiceXml(ubl);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const einvoice::ReceivedInvoice& i = r.invoice;
    EXPECT_EQ(i.syntax, QStringLiteral("UBL"));
    EXPECT_EQ(i.number, QStringLiteral("UBL-7"));
    EXPECT_EQ(i.dueDate, QDate(2026, 3, 16));
    EXPECT_EQ(i.seller.name, QStringLiteral("Lieferant KG"));
    EXPECT_EQ(i.seller.vatId, QStringLiteral("DE111222333"));
    EXPECT_EQ(i.buyer.name, QStringLiteral("Holzwerk Beispiel GmbH"));
    ASSERT_EQ(i.lines.size(), 1u);
    EXPECT_EQ(i.lines[0].name, QStringLiteral("Schraubzwinge"));
    EXPECT_DOUBLE_EQ(i.lines[0].quantity, 3);
    ASSERT_EQ(i.taxes.size(), 1u);
    EXPECT_DOUBLE_EQ(i.taxes[0].vat, 22.8);
    EXPECT_DOUBLE_EQ(i.duePayable, 142.8);
    EXPECT_EQ(i.iban, QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(i.sumProblems, QStringList{});

    // Only the line amount becomes 119.00 while the header keeps 120.00, so exactly one problem,
    // on the sum of the positions, is expected. The pattern includes the following <cac:Item> so
    // that the header's identical LineExtensionAmount is left alone.
    QByteArray wrong = ubl;
    wrong.replace(
        "<cbc:LineExtensionAmount currencyID=\"EUR\">120.00</cbc:LineExtensionAmount>\n    "
        "<cac:Item>",
        "<cbc:LineExtensionAmount currencyID=\"EUR\">119.00</cbc:LineExtensionAmount>\n    "
        "<cac:Item>");
    r = einvoice::ReadEInvoiceXml(wrong);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.invoice.sumProblems.size(), 1);
    EXPECT_TRUE(r.invoice.sumProblems[0].startsWith(QLatin1String("Die Summe der Positionen")));
}

TEST(ReceivedEInvoice, RefusesWhatIsNoEInvoice) {
    // Well-formed XML with neither root is reported differently from text that does not parse at
    // all.
    EXPECT_EQ(einvoice::ReadEInvoiceXml("<html/>").error,
              QStringLiteral("Die Datei ist keine E-Rechnung (weder CII noch UBL)."));
    EXPECT_EQ(einvoice::ReadEInvoiceXml("kein xml").error,
              QStringLiteral("Die Datei ist kein lesbares XML."));
}

// A ZUGFeRD PDF this program wrote is read back from its attachment with the booked amounts.
TEST_F(EInvoiceTest, ReadsTheZugferdPdfItWrote) {
    // The context is needed only for InvoicePdf, which gives MakeEInvoice a callable that produces
    // the plain invoice PDF to embed the XML into.
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    const qint64 number = Book(customer, {{{2, 50, 19}, {3, 12.5, 7}}});
    const einvoice::EInvoiceFile made =
        einvoice::MakeEInvoice(file.db(), file.settings(), file.home().folder().DataFolder(),
                               einvoice::DocumentKind::Invoice, number, einvoice::Form::FacturX,
                               einvoice::InvoicePdf(ctx, number));
    ASSERT_TRUE(made.ok) << made.message.toStdString();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(made.fileName);
    WriteFile(pdf, made.bytes);
    const einvoice::ReadResult r = einvoice::ReadEInvoiceFile(pdf);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The fixture prints the year before the running number and books on 2 March 2026, so the
    // number reads 2026- followed by the invoice number.
    EXPECT_EQ(r.invoice.number, QStringLiteral("2026-%1").arg(number));
    EXPECT_EQ(r.invoice.seller.name, QStringLiteral("Holzwerk Beispiel GmbH"));
    // 2 × 50 at 19 % and 3 × 12.5 at 7 %: net 137.50 plus tax of 19.00 and 2.625 gives 159.125,
    // read back as 159.13. The two rates also give the two tax entries.
    EXPECT_DOUBLE_EQ(r.invoice.grandTotal, 159.13);
    EXPECT_EQ(r.invoice.taxes.size(), 2u);
    EXPECT_EQ(r.invoice.sumProblems, QStringList{});

    // A plain PDF is no e-invoice.
    const QString plain = *einvoice::InvoicePdf(ctx, number)();
    // The plain PDF comes from calling the producer directly. It has no embedded XML, so reading
    // it fails.
    EXPECT_FALSE(einvoice::ReadEInvoiceFile(plain).ok);
    EXPECT_TRUE(
        einvoice::ReadEInvoiceFile(plain).error.contains(QLatin1String("keine E-Rechnung")));
}

}  // namespace
}  // namespace quorvin::test
