#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace quorvin::platform {

struct MimeMail {
    QString fromAddress;
    QString fromName;  // display name, may be empty
    QString to;
    QString subject;
    QString body;             // plain text; line ends are normalised to CR LF
    QStringList attachments;  // files, each its own part in this order; none: a plain text mail
};

// The text of a header field that would let a value start a header line of its own (CR, LF and
// the other line and paragraph separators). Used to refuse such values before anything is sent.
bool HasLineBreak(const QString& value);

// An RFC 5322 message with a UTF-8 text part and each attachment as base64, CR LF line ends
// throughout. Dot-stuffing is left to the SMTP client. Throws std::runtime_error with a German
// text when an attachment cannot be read.
QByteArray BuildMimeMessage(const MimeMail& mail,
                            const QDateTime& now = QDateTime::currentDateTime());

// Pieces, public for the tests.
QByteArray EncodeHeaderWord(const QString& text);  // RFC 2047 B-words, folded, as needed
QByteArray QuotedPrintable(
    const QByteArray& utf8);  // RFC 2045, CR LF line ends kept as hard breaks

}  // namespace quorvin::platform
