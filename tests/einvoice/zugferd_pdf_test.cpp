/*
 * Checks three things: that a Factur-X invoice comes out as a PDF/A-3 file carrying its XML, that
 * missing data stops the PDF before anything is printed, and that saving picks XML or PDF by the
 * chosen file name. The first test writes the PDF to a temporary folder and inspects it from
 * outside, using the command-line tools pdfdetach, pdfinfo and pdffonts and the qpdf library. It
 * also compares the extracted XML byte for byte with what WriteCii produces on its own. The
 * fixture adds an AppContext over the company file and fake UI it inherits from EInvoiceTest,
 * whose Book helper supplies invoice numbers.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <qpdf/QPDF.hh>

#include "common/app_context.h"
#include "einvoice/cii_writer.h"
#include "einvoice/einvoice_files.h"
#include "einvoice_fixture.h"
#include "validation.h"

namespace quorvin::test {
namespace {

using einvoice::Form;

// Runs a command-line tool and returns its merged stdout and stderr; callers judge the result by
// this text or by the file the tool wrote, not by its exit code.
QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

class ZugferdPdfTest : public EInvoiceTest {
  protected:
    // Base members are built before this one, so it can use the inherited file and ui.
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
};

// The ZUGFeRD PDF is still the printed invoice for every reader, and carries the same XML that
// is written alone, declared as PDF/A-3b with the Factur-X schema.
TEST_F(ZugferdPdfTest, InvoicePdfCarriesTheXmlAsPdfA3) {
    // Two positions, 2 × 50 at 19 % and 3 × 12,5 at 7 %: 100 + 19 + 37,5 + 2,63 gives the 159,13
    // checked at the end.
    const qint64 number = Book(customer, {{{2, 50, 19, QStringLiteral("Eichenbrett")},
                                           {3, 12.5, 7, QStringLiteral("Fachbuch")}}});
    const einvoice::EInvoiceFile made = einvoice::MakeEInvoice(
        file.db(), file.settings(), file.home().folder().DataFolder(),
        einvoice::DocumentKind::Invoice, number, Form::FacturX, einvoice::InvoicePdf(ctx, number));
    ASSERT_TRUE(made.ok) << made.message.toStdString();
    // The name is the fixed prefix Rechnung_2026- followed by the booked invoice number.
    EXPECT_EQ(made.fileName, QStringLiteral("Rechnung_2026-%1.pdf").arg(number));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(made.fileName);
    WriteFile(pdf, made.bytes);
    EXPECT_TRUE(made.bytes.startsWith("%PDF-1.7"));

    const QString list = Tool(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), pdf});
    // The attachment must be the first one and be named factur-x.xml, the same file name the XMP
    // declares below.
    EXPECT_TRUE(list.contains(QLatin1String("1: factur-x.xml"))) << list.toStdString();
    const QString xmlPath = dir.filePath(QStringLiteral("extracted.xml"));
    Tool(QStringLiteral("pdfdetach"),
         {QStringLiteral("-save"), QStringLiteral("1"), QStringLiteral("-o"), xmlPath, pdf});
    const QByteArray alone = einvoice::WriteCii(Invoice(number).document, Form::FacturX);
    // The embedded XML must equal the stand-alone Factur-X XML byte for byte, so the PDF and the
    // XML-only output carry identical data.
    EXPECT_EQ(FileBytes(xmlPath), alone);
    const Validation v = ValidateEInvoice(xmlPath, QStringLiteral("facturx"));
    EXPECT_TRUE(v.passed) << v.report.toStdString();

    const QString xmp = Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
    // Each fragment must appear verbatim in the XMP, so quoting and element form matter as well as
    // the values.
    for (const char* part :
         {"pdfaid:part=\"3\"", "pdfaid:conformance=\"B\"",
          "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#",
          "<fx:DocumentType>INVOICE</fx:DocumentType>",
          "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>", "<fx:Version>1.0</fx:Version>",
          "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>"})
        EXPECT_TRUE(xmp.contains(QLatin1String(part))) << part << "\n" << xmp.toStdString();

    // The embedded file's dictionary as a PDF/A-3 reader looks for it: in the catalogue's /AF,
    // related as the alternative form of the invoice, its stream typed text/xml.
    QPDF reader;
    reader.processFile(pdf.toStdString().c_str());
    QPDFObjectHandle af = reader.getRoot().getKey("/AF");
    ASSERT_TRUE(af.isArray());
    // Exactly one associated file is allowed; a second entry fails the test even if it carried
    // valid XML.
    ASSERT_EQ(af.getArrayNItems(), 1);
    QPDFObjectHandle attachment = af.getArrayItem(0);
    EXPECT_TRUE(attachment.isIndirect());
    EXPECT_EQ(attachment.getKey("/AFRelationship").getName(), "/Alternative");
    EXPECT_EQ(attachment.getKey("/UF").getUTF8Value(), "factur-x.xml");
    QPDFObjectHandle stream = attachment.getKey("/EF").getKey("/F");
    EXPECT_EQ(stream.getDict().getKey("/Subtype").getName(), "/text/xml");
    EXPECT_EQ(reader.getPDFVersion(), "1.7");
    // PDF/A readers take the XMP as it stands: its stream must not be compressed.
    EXPECT_FALSE(reader.getRoot().getKey("/Metadata").getDict().hasKey("/Filter"));
    EXPECT_TRUE(reader.getRoot().getKey("/OutputIntents").isArray());

    const QString fonts = Tool(QStringLiteral("pdffonts"), {pdf});
    // The first two lines of the pdffonts output are the column header and its underline, so every
    // remaining line describes one font.
    const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    // The pattern pins the emb column to yes, lets sub and uni be either value, and requires the
    // object and generation numbers at the line end.
    for (const QString& line : fontLines)
        EXPECT_TRUE(line.contains(
            QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"))))
            << "not embedded: " << line.toStdString();

    // Reads the page text back, so the printed invoice must stay readable in any PDF viewer and
    // not only through its XML.
    const QString text = PdfWords(pdf);
    EXPECT_TRUE(text.contains(QLatin1String("Holzwerk Beispiel GmbH"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Eichenbrett")));
    EXPECT_TRUE(text.contains(QLatin1String("Gesamtbetrag 159,13"))) << text.toStdString();
}

// Nothing is made when the rules lack an item; the message names it.
TEST_F(ZugferdPdfTest, MissingItemsStopThePdfBeforeItIsPrinted) {
    // One position, 1 × 10 at 19 %; the refusal must come from the bank data, not from the
    // invoice.
    const qint64 number = Book(customer, {{{1, 10, 19}}});
    // Emptying this one bank field is the only change from a bookable invoice, so the message must
    // list exactly one missing item.
    file.db().Execute(QStringLiteral("UPDATE bank SET b4 = '' WHERE id = 1"));
    bool printed = false;
    const einvoice::EInvoiceFile made = einvoice::MakeEInvoice(
        file.db(), file.settings(), file.home().folder().DataFolder(),
        einvoice::DocumentKind::Invoice, number, Form::FacturX, [&]() -> std::optional<QString> {
            printed = true;
            return std::nullopt;
        });
    EXPECT_FALSE(made.ok);
    EXPECT_FALSE(printed);
    EXPECT_TRUE(made.bytes.isEmpty());
    EXPECT_EQ(made.message,
              QStringLiteral("Die E-Rechnung kann nicht erstellt werden, es fehlen Angaben:\n– Die "
                             "IBAN der eigenen Bankverbindung fehlt (Zahlung per "
                             "SEPA-Überweisung)."));
}

// "E-Rechnung speichern": the file type chosen in the save dialog decides the form.
TEST_F(ZugferdPdfTest, SaveEInvoiceWritesTheFormOfTheChosenFileType) {
    const qint64 number = Book(customer, {{{1, 80, 19, QStringLiteral("Regal")}}});
    QTemporaryDir dir;
    const QString xml = dir.filePath(QStringLiteral("rechnung.xml"));
    const QString pdf = dir.filePath(QStringLiteral("rechnung.pdf"));
    // Three dialog answers for three calls: an .xml path, a .pdf path, then Cancel; the loop
    // expects true for the first two calls and false for the cancelled one.
    ui.AnswerFile(xml);
    ui.AnswerFile(pdf);
    ui.AnswerFileCancel();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(einvoice::SaveEInvoice(ctx, einvoice::DocumentKind::Invoice, number,
                                         einvoice::InvoicePdf(ctx, number)),
                  i < 2);
    ui.ExpectAllAnswersUsed();
    // The .xml choice writes the XRechnung form, while the .pdf choice embeds the Factur-X form.
    EXPECT_EQ(FileBytes(xml), einvoice::WriteCii(Invoice(number).document, Form::XRechnung));
    const QString detached = dir.filePath(QStringLiteral("detached.xml"));
    Tool(QStringLiteral("pdfdetach"),
         {QStringLiteral("-save"), QStringLiteral("1"), QStringLiteral("-o"), detached, pdf});
    EXPECT_EQ(FileBytes(detached), einvoice::WriteCii(Invoice(number).document, Form::FacturX));
    EXPECT_TRUE(PdfWords(pdf).contains(QLatin1String("Regal")));
    // Three files: the two saved ones plus detached.xml written above, so the saves left nothing
    // else in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

}  // namespace
}  // namespace quorvin::test
