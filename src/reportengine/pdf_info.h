#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quorvin::report {

// Qt's PDF writer has no author entry. The XMP packet we hand it and the document information we
// append afterwards (an incremental update, allowed in PDF/A-1) carry the same title, author,
// creator tool and dates, as PDF/A requires.
QByteArray PdfXmp(const QString& title, const QString& author, const QDateTime& created);
bool AppendPdfInfo(const QString& path, const QString& title, const QString& author,
                   const QDateTime& created, QString* error);

}  // namespace quorvin::report
