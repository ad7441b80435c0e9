/*
 * Builds a complete mail as bytes: header fields, then either a single quoted-printable UTF-8 text
 * body or a multipart/mixed body holding that text part followed by each attachment in base64.
 * BuildMimeMessage reads every attachment first, then writes Date, From, To, Subject, Message-ID
 * and MIME-Version, drawing on the helpers for mailbox, encoded-word and attachment headers. One
 * random UUID serves both as the Message-ID's local part and as the multipart boundary's suffix.
 * Every line of the result ends in CR LF.
 */
#include "platform/mime_message.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>

namespace quorvin::platform {

namespace {

const QByteArray kCrlf = "\r\n";

// True only when every character lies between space (0x20) and tilde (0x7E); tab, line breaks and
// any non-ASCII character make it false, and an empty string counts as plain.
bool IsPlainAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

// Base64 in lines of 76 characters, as mail readers expect.
QByteArray Base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Room for 2 bytes of CR LF per full line plus 2 for the last one: 100 bytes of data give 136
    // base64 characters, written as a line of 76 and a line of 60, 140 bytes in all. Empty data
    // gives an empty result.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + kCrlf;
    return out;
}

// One unfolded encoded word, for parameter values inside quotes.
QByteArray SingleEncodedWord(const QString& text) {
    // Not split into several words, however long, because the caller puts it inside one quoted
    // parameter value.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Escapes only double quote and backslash, so a"b becomes "a\"b". Callers pass only text
// IsPlainAscii accepted, so toLatin1 loses nothing.
QByteArray QuotedString(const QString& ascii) {
    QByteArray out = "\"";
    for (const char c : ascii.toLatin1()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The address is only trimmed and put in angle brackets; a blank name yields just <address>, an
// ASCII name is quoted, and any other goes through EncodeHeaderWord.
QByteArray MailboxHeader(const QString& name, const QString& address) {
    const QByteArray addr = "<" + address.trimmed().toUtf8() + ">";
    if (name.trimmed().isEmpty()) return addr;
    const QByteArray display = IsPlainAscii(name) ? QuotedString(name) : EncodeHeaderWord(name);
    return display + " " + addr;
}

QByteArray MessageIdDomain(const QString& address) {
    const QString domain = address.section(QLatin1Char('@'), -1).trimmed();
    const bool usable = address.contains(QLatin1Char('@')) && !domain.isEmpty() &&
                        std::all_of(domain.begin(), domain.end(), [](QChar c) {
                            return (c.isLetterOrNumber() && c.unicode() < 0x80) ||
                                   c == QLatin1Char('.') || c == QLatin1Char('-');
                        });
    return usable ? domain.toLatin1() : QByteArray("quorvin.invalid");
}

// The type follows only the .pdf or .xml ending, anything else is application/octet-stream. An
// ASCII name without quote or backslash is quoted in both headers; any other gets an encoded word
// in name= and an RFC 2231 value, so "Rechnung ä.pdf" becomes
// filename*=UTF-8''Rechnung%20%C3%A4.pdf.
QByteArray AttachmentHeaders(const QString& fileName) {
    QByteArray type = "application/octet-stream";
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) type = "application/pdf";
    if (fileName.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) type = "application/xml";
    const bool plain = IsPlainAscii(fileName) && !fileName.contains(QLatin1Char('"')) &&
                       !fileName.contains(QLatin1Char('\\'));
    QByteArray h = "Content-Type: " + type + "; name=" +
                   (plain ? QuotedString(fileName) : "\"" + SingleEncodedWord(fileName) + "\"") +
                   kCrlf;
    h += "Content-Transfer-Encoding: base64" + kCrlf;
    if (plain) {
        h += "Content-Disposition: attachment; filename=" + QuotedString(fileName) + kCrlf;
    } else {
        // RFC 2231 for readers that know it; the encoded word above for those that do not.
        h += "Content-Disposition: attachment;" + kCrlf + " filename*=UTF-8''" +
             fileName.toUtf8().toPercentEncoding() + kCrlf;
    }
    return h;
}

}  // namespace

// Besides CR and LF it flags vertical tab, form feed, NEL (U+0085), the Unicode line and paragraph
// separators and NUL, anywhere in the value.
bool HasLineBreak(const QString& value) {
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 ||
            u == 0x2029 || u == 0)
            return true;
    }
    return false;
}

QByteArray EncodeHeaderWord(const QString& text) {
    // Plain ASCII of up to 900 characters goes out as it is, unencoded and unfolded, so "Rechnung
    // 42" stays readable; longer or non-ASCII text is encoded.
    if (IsPlainAscii(text) && text.size() <= 900) return text.toLatin1();
    // Words of at most 75 characters: 45 bytes of UTF-8 give 60 base64 characters, and a
    // character is never split between two words.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken whole so toUtf8 sees the complete character; a high surrogate
        // at the very end is taken alone.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray ch = text.mid(i, len).toUtf8();
        // A chunk never exceeds 45 bytes: with 30 "ä" of 2 bytes each, 22 fill 44 bytes, the 23rd
        // would make 46, so the text becomes a word of 22 characters and one of 8.
        if (chunk.size() + ch.size() > 45) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += ch;
        i += len;
    }
    if (!chunk.isEmpty() || words.isEmpty()) words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    // CR LF followed by a space folds the header, continuing it on the next line.
    return words.join("\r\n ");
}

// CR LF, a lone CR and LF all become one line end, and each line is encoded on its own. Bytes 33
// to 126 except '=' stay literal; space and tab stay literal unless they end the line; everything
// else becomes =XX, so "a=b" gives "a=3Db".
QByteArray QuotedPrintable(const QByteArray& utf8) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray normalised = utf8;
    normalised.replace("\r\n", "\n").replace('\r', '\n');
    const QList<QByteArray> lines = normalised.split('\n');
    QByteArray out;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray token;
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last)) {
                token = QByteArray(1, static_cast<char>(b));
            } else {
                token = QByteArray("=") + hex[b >> 4] + hex[b & 15];
            }
            // A token is never split, so a three-character escape stays whole; with the soft-break
            // '=' a line holds at most 76 characters.
            if (column + token.size() > 75) {
                out += "=" + kCrlf;
                column = 0;
            }
            out += token;
            column += static_cast<int>(token.size());
        }
        // No break after the last line; a body ending in a line end leaves an empty last line, so
        // its output still ends in CR LF.
        if (n + 1 < lines.size()) out += kCrlf;
    }
    return out;
}

QByteArray BuildMimeMessage(const MimeMail& mail, const QDateTime& now) {
    // All files are read before anything is built: one unreadable file refuses the whole mail.
    QList<std::pair<QString, QByteArray>> parts;
    for (const QString& path : mail.attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(QStringLiteral("Der Anhang %1 kann nicht gelesen werden: %2")
                                         .arg(path, f.errorString())
                                         .toStdString());
        }
        parts.append({QFileInfo(path).fileName(), f.readAll()});
    }

    // Id128 gives 32 hex digits without braces or dashes.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray m;
    m += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + kCrlf;
    m += "From: " + MailboxHeader(mail.fromName, mail.fromAddress) + kCrlf;
    m += "To: " + MailboxHeader(QString(), mail.to) + kCrlf;
    m += "Subject: " + EncodeHeaderWord(mail.subject) + kCrlf;
    m += "Message-ID: <" + id + "@" + MessageIdDomain(mail.fromAddress) + ">" + kCrlf;
    m += "MIME-Version: 1.0" + kCrlf;

    const QByteArray textHeaders = "Content-Type: text/plain; charset=UTF-8" + kCrlf +
                                   "Content-Transfer-Encoding: quoted-printable" + kCrlf;
    // The text part always ends in CR LF so the next boundary line starts on a line of its own.
    const QByteArray text = QuotedPrintable(mail.body.toUtf8()) + kCrlf;
    if (parts.isEmpty()) {
        m += textHeaders + kCrlf + text;
        return m;
    }
    // "=_" cannot occur in quoted-printable or base64 output, so the boundary cannot turn up
    // inside an encoded part.
    const QByteArray boundary = "=_Part_" + id;
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrlf;
    m += kCrlf;
    // The preamble is shown only by readers that do not understand MIME.
    m += "This is a multi-part message in MIME format." + kCrlf;
    m += "--" + boundary + kCrlf + textHeaders + kCrlf + text;
    for (const auto& [fileName, data] : parts)
        m += "--" + boundary + kCrlf + AttachmentHeaders(fileName) + kCrlf + Base64Lines(data);
    m += "--" + boundary + "--" + kCrlf;
    return m;
}

}  // namespace quorvin::platform
