#pragma once

#include <QByteArray>
#include <QString>

namespace quorvin::einvoice {

// The name the XML carries inside a ZUGFeRD / Factur-X PDF.
inline constexpr char kFacturXFileName[] = "factur-x.xml";

// Turns the PDF/A-1b invoice of the report engine at `plainPdf` into a PDF/A-3b at `outPath` with
// the Factur-X XML embedded as associated file (relationship "Alternative", text/xml) and the
// Factur-X extension schema in its XMP (profile EN 16931). `plainPdf` and `outPath` may be the
// same file. False with a German reason in `error` when the PDF cannot be read or written.
bool MakeZugferdPdf(const QString& plainPdf, const QByteArray& xml, const QString& outPath,
                    QString* error);

}  // namespace quorvin::einvoice
