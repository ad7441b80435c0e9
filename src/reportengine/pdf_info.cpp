/*
 * Produces PDF/A metadata in two forms that carry the same title, author, creator tool, dates and
 * producer: an XMP packet, and a document information dictionary appended to a finished PDF file.
 * AppendPdfInfo reads the whole file and parses its last trailer. It then writes an incremental
 * update: a new object under the existing /Info object number, a one-entry cross-reference
 * section, and a new trailer whose /Prev points at the old startxref offset.
 */
#include "reportengine/pdf_info.h"

#include <QFile>
#include <QRegularExpression>

namespace quorvin::report {

namespace {

// Joined with QT_VERSION_STR at compile time. Used as /Producer in the info dictionary and as
// pdf:Producer in the XMP, so both always agree.
const char kProducer[] = "Qt " QT_VERSION_STR;

QString XmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// Example: "Ab" becomes <FEFF00410062>, because each UTF-16 code unit is written as four
// upper-case hex digits. Characters outside the basic plane come out as their two surrogate units.
QByteArray PdfText(const QString& s) {
    // UTF-16BE with byte-order mark, as a hex string: safe for every character.
    QByteArray out = "<FEFF";
    for (QChar c : s) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// Converts to UTC and appends Z, giving a PDF date string of the form (D:yyyyMMddHHmmssZ).
QByteArray PdfDate(const QDateTime& t) {
    return "(D:" + t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

}  // namespace

// The author fills both dc:creator and xmp:CreatorTool, and the one UTC ISO date fills both
// CreateDate and ModifyDate. This matches /Creator, /CreationDate and /ModDate in AppendPdfInfo.
// The multi-argument arg() substitutes in a single pass, so a title containing "%2" is not
// replaced again.
QByteArray PdfXmp(const QString& title, const QString& author, const QDateTime& created) {
    const QString date = created.toUTC().toString(Qt::ISODate);
    return QStringLiteral(
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "    <rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "rdf:about=\"\">\n"
               "      <dc:title><rdf:Alt><rdf:li "
               "xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
               "      <dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
               "    </rdf:Description>\n"
               "    <rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\" "
               "xmp:CreatorTool=\"%2\" xmp:CreateDate=\"%3\" xmp:ModifyDate=\"%3\"/>\n"
               "    <rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\" "
               "pdf:Producer=\"%4\"/>\n"
               "    <rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
               "rdf:about=\"\" "
               "pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>\n"
               "  </rdf:RDF>\n"
               "</x:xmpmeta>\n"
               "<?xpacket end='w'?>")
        .arg(XmlEscaped(title), XmlEscaped(author), date, QLatin1String(kProducer))
        .toUtf8();
}

// Returns false and, when `error` is non-null, sets it to a message naming the path. The file must
// end in a classic trailer dictionary that has /Size, /Info, /Root and startxref.
bool AppendPdfInfo(const QString& path, const QString& title, const QString& author,
                   const QDateTime& created, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("PDF „%1“: %2").arg(path, why);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return fail(file.errorString());
    const QByteArray pdf = file.readAll();
    // Only the last trailer is used. In an already-updated file, that is the newest one.
    const qsizetype trailerPos = pdf.lastIndexOf("trailer");
    if (trailerPos < 0) return fail(QStringLiteral("kein Trailer gefunden"));
    const QString trailer = QString::fromLatin1(pdf.mid(trailerPos));
    const auto size = QRegularExpression(QStringLiteral("/Size (\\d+)")).match(trailer);
    const auto info = QRegularExpression(QStringLiteral("/Info (\\d+) 0 R")).match(trailer);
    const auto root = QRegularExpression(QStringLiteral("/Root (\\d+) 0 R")).match(trailer);
    // /ID is optional. When present, it is copied verbatim into the new trailer.
    const auto id = QRegularExpression(QStringLiteral("/ID ?\\[[^\\]]*\\]")).match(trailer);
    const auto start = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(trailer);
    if (!size.hasMatch() || !info.hasMatch() || !root.hasMatch() || !start.hasMatch())
        return fail(QStringLiteral("unerwarteter Trailer"));

    // The dictionary reuses the existing /Info object number. No object is added, so /Size is
    // copied unchanged.
    const QByteArray infoObj = info.captured(1).toLatin1();
    QByteArray update = "\n";
    // The +1 accounts for the leading newline. Example: a 5000-byte file puts the object at offset
    // 5001.
    const qint64 objOffset = pdf.size() + update.size();
    update += infoObj + " 0 obj\n<<\n/Title " + PdfText(title) + "\n/Author " + PdfText(author) +
              "\n/Creator " + PdfText(author) + "\n/Producer " + PdfText(QLatin1String(kProducer)) +
              "\n/CreationDate " + PdfDate(created) + "\n/ModDate " + PdfDate(created) +
              "\n>>\nendobj\n";
    const qint64 xrefOffset = pdf.size() + update.size();
    // Each cross-reference entry is exactly 20 bytes. For the 5000-byte file, the entry reads
    // "0000005001 00000 n ".
    update += "xref\n0 1\n0000000000 65535 f \n" + infoObj + " 1\n" +
              QByteArray::number(objOffset).rightJustified(10, '0') + " 00000 n \n";
    update += "trailer\n<<\n/Size " + size.captured(1).toLatin1() + "\n/Info " + infoObj +
              " 0 R\n/Root " + root.captured(1).toLatin1() + " 0 R\n" +
              (id.hasMatch() ? id.captured(0).toLatin1() + "\n" : QByteArray()) + "/Prev " +
              start.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefOffset) +
              "\n%%EOF\n";
    // Appends the update after the original bytes, leaving them untouched as incremental updating
    // requires.
    file.seek(pdf.size());
    if (file.write(update) != update.size()) return fail(file.errorString());
    return true;
}

}  // namespace quorvin::report
