/*
 * Turns a PDF/A-1b PDF into a Factur-X / ZUGFeRD PDF in memory with qpdf and then writes the
 * result in one step. MakeZugferdPdf reads the whole input first, so input and output may be the
 * same path. It rewrites the catalog's XMP through FacturXXmp, which switches the PDF/A part from
 * 1 to 3 and splices in the extension schema and the fx: values. It then embeds the XML as an
 * associated file and lists it in the catalog's /AF array. Every failure, whether reading, a qpdf
 * exception or writing, goes through the same fail lambda with a German message.
 */
#include "einvoice/zugferd_pdf.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace quorvin::einvoice {

namespace {

// The Factur-X extension schema PDF/A requires for the fx: properties, and their values.
const char kFacturXXmp[] =
    "    <rdf:Description rdf:about=\"\" "
    "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
    "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
    "      <pdfaExtension:schemas>\n"
    "        <rdf:Bag>\n"
    "          <rdf:li rdf:parseType=\"Resource\">\n"
    "            <pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
    "            <pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"
    "</pdfaSchema:namespaceURI>\n"
    "            <pdfaSchema:prefix>fx</pdfaSchema:prefix>\n"
    "            <pdfaSchema:property>\n"
    "              <rdf:Seq>\n"
    "%1"
    "              </rdf:Seq>\n"
    "            </pdfaSchema:property>\n"
    "          </rdf:li>\n"
    "        </rdf:Bag>\n"
    "      </pdfaExtension:schemas>\n"
    "    </rdf:Description>\n"
    "    <rdf:Description rdf:about=\"\" "
    "xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">\n"
    "      <fx:DocumentType>INVOICE</fx:DocumentType>\n"
    "      <fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>\n"
    "      <fx:Version>1.0</fx:Version>\n"
    "      <fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>\n"
    "    </rdf:Description>\n";

// Builds one rdf:li of the extension schema's property sequence, a Text property of category
// external with the given name and description; four of these are concatenated into the %1 of
// kFacturXXmp.
QString Property(const char* name, const char* description) {
    return QStringLiteral(
               "                <rdf:li rdf:parseType=\"Resource\">\n"
               "                  <pdfaProperty:name>%1</pdfaProperty:name>\n"
               "                  <pdfaProperty:valueType>Text</pdfaProperty:valueType>\n"
               "                  <pdfaProperty:category>external</pdfaProperty:category>\n"
               "                  <pdfaProperty:description>%2</pdfaProperty:description>\n"
               "                </rdf:li>\n")
        .arg(QLatin1String(name), QLatin1String(description));
}

// The report engine's XMP made PDF/A-3b with the Factur-X properties.
QByteArray FacturXXmp(QByteArray xmp) {
    const QString properties =
        Property("DocumentFileName", "The name of the embedded XML document") +
        Property("DocumentType", "The type of the hybrid document in capital letters") +
        Property("Version", "The actual version of the standard applying to the embedded XML") +
        Property("ConformanceLevel", "The conformance level of the embedded XML document");
    // Both the attribute form and the element form of pdfaid:part are rewritten.
    // pdfaid:conformance is left as it is, so a 1b becomes 3b.
    xmp.replace("pdfaid:part=\"1\"", "pdfaid:part=\"3\"");
    xmp.replace("<pdfaid:part>1</pdfaid:part>", "<pdfaid:part>3</pdfaid:part>");
    // The block goes in front of the line that holds the last </rdf:RDF>, so it lands inside the
    // RDF as further rdf:Description elements. Without that closing tag, the XMP comes back with
    // only the part number switched.
    const qsizetype end = xmp.lastIndexOf("</rdf:RDF>");
    if (end >= 0) {
        qsizetype lineStart = xmp.lastIndexOf('\n', end);
        // When no newline precedes the tag (lastIndexOf gives -1), the block is inserted right at
        // the tag. Otherwise it goes at the first character of the tag's line, so the closing tag
        // keeps its indentation after the block.
        lineStart = lineStart < 0 ? end : lineStart + 1;
        xmp.insert(lineStart, QString::fromLatin1(kFacturXXmp).arg(properties).toUtf8());
    }
    return xmp;
}

// Gives a PDF date string: the literal D:, fourteen digits of UTC date and time, and Z for UTC.
std::string PdfDateNow() {
    return QDateTime::currentDateTimeUtc()
        .toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'"))
        .toStdString();
}

}  // namespace

bool MakeZugferdPdf(const QString& plainPdf, const QByteArray& xml, const QString& outPath,
                    QString* error) {
    // Stores the reason only when the caller passed an error pointer, and always yields false, so
    // every check can simply return fail(...).
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QFile in(plainPdf);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Die Rechnung „%1“ kann nicht gelesen werden: %2")
                        .arg(plainPdf, in.errorString()));
    // The whole input is read and the file closed before anything is written, which is what lets
    // outPath be the same file as plainPdf.
    const QByteArray source = in.readAll();
    in.close();
    std::string written;
    try {
        QPDF pdf;
        // Only warnings are silenced; a damaged PDF still throws and ends in the catch below.
        pdf.setSuppressWarnings(true);
        // The path serves only as the name qpdf uses in its messages; the bytes come from the
        // buffer read above.
        pdf.processMemoryFile(plainPdf.toStdString().c_str(), source.constData(),
                              size_t(source.size()));
        QPDFObjectHandle root = pdf.getRoot();

        QPDFObjectHandle metadata = root.getKey("/Metadata");
        // A PDF without an XMP stream is refused rather than given new metadata, because the
        // extension schema can only be spliced into existing XMP.
        if (!metadata.isStream())
            return fail(QStringLiteral("Die Rechnung „%1“ hat keine XMP-Metadaten (kein PDF/A).")
                            .arg(plainPdf));
        // qpdf_dl_all decodes every filter, so FacturXXmp works on the plain XML text of the
        // packet.
        const std::shared_ptr<Buffer> oldXmp = metadata.getStreamData(qpdf_dl_all);
        const QByteArray xmp = FacturXXmp(QByteArray(
            reinterpret_cast<const char*>(oldXmp->getBuffer()), qsizetype(oldXmp->getSize())));
        // Null filter and decode parameters store the new XMP unfiltered, replacing the old stream
        // data together with its filter.
        metadata.replaceStreamData(xmp.toStdString(), QPDFObjectHandle::newNull(),
                                   QPDFObjectHandle::newNull());

        const std::string now = PdfDateNow();
        // The XML becomes an embedded-file stream with MIME subtype text/xml, and its modification
        // and creation dates are the same moment.
        QPDFEFStreamObjectHelper stream =
            QPDFEFStreamObjectHelper::createEFStream(pdf, xml.toStdString());
        stream.setSubtype("text/xml").setModDate(now).setCreationDate(now);
        QPDFFileSpecObjectHelper attachment =
            QPDFFileSpecObjectHelper::createFileSpec(pdf, kFacturXFileName, stream);
        attachment.setDescription("Factur-X/ZUGFeRD-Rechnung");
        QPDFObjectHandle attachmentObject = attachment.getObjectHandle();
        // /AFRelationship /Alternative marks the XML as an equivalent form of the visible invoice,
        // as the header promises.
        attachmentObject.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
        // Adds the attachment under factur-x.xml to the EmbeddedFiles name tree, replacing an
        // entry of the same name if there is one.
        QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(kFacturXFileName, attachment);
        QPDFObjectHandle af = QPDFObjectHandle::newArray();
        af.appendItem(attachmentObject);
        // The catalog's /AF array is replaced, not extended, so afterwards it lists only this one
        // file.
        root.replaceKey("/AF", af);

        QPDFWriter w(pdf);
        w.setOutputMemory();
        // PDF/A-3 builds on PDF 1.7, so the header version is raised to at least 1.7.
        w.setMinimumPDFVersion("1.7");
        // Objects are written plainly, without object streams.
        w.setObjectStreamMode(qpdf_o_disable);
        w.write();
        const std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
        // The bytes are copied out of qpdf's buffer inside the try block, so the file write below
        // needs nothing more from qpdf.
        written.assign(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("Die Rechnung „%1“ kann nicht zur ZUGFeRD-Rechnung werden: %2")
                        .arg(plainPdf, QString::fromLocal8Bit(e.what())));
    }
    // QSaveFile writes to a temporary file and replaces outPath only on commit, so a failed write
    // leaves the old file in place, including the input when both paths are the same.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(written.data(), qint64(written.size())) != qint64(written.size()) ||
        !out.commit())
        return fail(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                        .arg(outPath, out.errorString()));
    return true;
}

}  // namespace quorvin::einvoice
