/*
 * Tests the mail helpers. EncodeHeaderWord turns header text into base64 "=?UTF-8?B?"
 * encoded-words folded over several lines. QuotedPrintable encodes a body with CR LF line ends.
 * BuildMimeMessage assembles headers and body for a given time. HasLineBreak detects any kind of
 * line separator. DecodeWords reverses the header encoding so one test can check both the round
 * trip and the length limit of each word.
 */
#include "platform/mime_message.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace quorvin::platform;

namespace {

// The header is split at the LF of each CR LF + space fold, and each piece is trimmed. It strips
// the 10-character prefix and the 2-character "?=" suffix, then base64-decodes the rest. The bytes
// are joined before UTF-8 decoding, so a character cut between two words would still decode here;
// the loop in the test checks that case separately.
QString DecodeWords(const QByteArray& header) {
    QByteArray utf8;
    for (QByteArray word : header.split('\n')) {
        word = word.trimmed();
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.constData();
        EXPECT_LE(word.size(), 75) << word.constData();
        utf8 += QByteArray::fromBase64(word.mid(10, word.size() - 12));
    }
    return QString::fromUtf8(utf8);
}

}  // namespace

TEST(MimeMessage, HeaderWordsStayShortAndNeverSplitACharacter) {
    // Pure ASCII text stays as it is, with no encoded-word around it.
    EXPECT_EQ(EncodeHeaderWord(QStringLiteral("Rechnung 2026-17")), QByteArray("Rechnung 2026-17"));
    // Every word must decode on its own: a character cut in two would fail that.
    const QString text =
        QString(40, QChar(0x00E4)) + QStringLiteral("😀 Größe ") + QString(30, QChar(0x20AC));
    const QByteArray encoded = EncodeHeaderWord(text);
    EXPECT_TRUE(encoded.contains("\r\n "));
    EXPECT_EQ(DecodeWords(encoded), text);
    for (const QByteArray& word : encoded.split('\n')) {
        // Each word is decoded on its own. A UTF-8 sequence split between words would turn into a
        // replacement character here.
        const QByteArray bytes = QByteArray::fromBase64(word.trimmed().mid(10).chopped(2));
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
    }
}

TEST(MimeMessage, QuotedPrintableKeepsLinesShortAndTrailingBlanksVisible) {
    // The input has trailing blanks before a CR LF, a 200-character run, a line holding a lone
    // dot, and a trailing tab, all with bare LF line ends.
    const QByteArray qp = QuotedPrintable(QStringLiteral("Grüße = Ende  \r\n").toUtf8() +
                                          QByteArray(200, 'a') + "\n.\nx\t");
    // 77 allows 76 encoded characters plus the CR that splitting on LF leaves at the end of each
    // line.
    for (const QByteArray& line : qp.split('\n')) EXPECT_LE(line.size(), 77) << line.constData();
    // "=" becomes =3D and non-ASCII bytes become =XX in upper case. Only the last blank before the
    // line end is encoded as =20, which keeps it visible.
    EXPECT_TRUE(qp.startsWith("Gr=C3=BC=C3=9Fe =3D Ende =20\r\n")) << qp.constData();
    // Bare LFs become CR LF, the lone dot line stays as it is, and a tab at the very end of the
    // text becomes =09.
    EXPECT_TRUE(qp.contains("\r\n.\r\nx=09"));
    EXPECT_FALSE(qp.contains("\n\n")) << "every line end is CR LF";
}

TEST(MimeMessage, HeadersCarryDateMessageIdAndEncodedNames) {
    // A fixed time with a +01:00 offset makes the Date header predictable.
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 30), QTimeZone(3600));
    // Judging by the values, the fields are the sender address, display name, recipient, subject,
    // body and attachment paths.
    const QByteArray m = BuildMimeMessage({QStringLiteral("buero@firma.example"),
                                           QStringLiteral("Jörg \"Büro\""),
                                           QStringLiteral("k@example.org"),
                                           QStringLiteral("Plain subject"),
                                           QStringLiteral("Text"),
                                           {}},
                                          when);
    // Date comes first and has no weekday: day, month name, year, time and offset.
    EXPECT_TRUE(m.startsWith("Date: 14 Dec 2026 09:30:00 +0100\r\n")) << m.constData();
    EXPECT_TRUE(m.contains("\r\nFrom: =?UTF-8?B?")) << m.constData();
    EXPECT_TRUE(m.contains("\r\nSubject: Plain subject\r\n"));
    // The Message-ID ends with the sender's domain.
    EXPECT_TRUE(m.contains("@firma.example>\r\n"));
    EXPECT_FALSE(m.contains("multipart")) << "no attachment, no multipart";
    const QByteArray ascii = BuildMimeMessage({QStringLiteral("a@b.example"),
                                               QStringLiteral("Max \"M\" Muster"),
                                               QStringLiteral("k@example.org"),
                                               QStringLiteral("s"),
                                               {},
                                               {}},
                                              when);
    // An ASCII display name is quoted rather than encoded, and its inner quotes are escaped with
    // backslashes.
    EXPECT_TRUE(ascii.contains("From: \"Max \\\"M\\\" Muster\" <a@b.example>\r\n"))
        << ascii.constData();
    // An attachment that cannot be read makes the whole build throw. Here the time argument is
    // left out.
    EXPECT_THROW(BuildMimeMessage({QStringLiteral("a@b.example"),
                                   {},
                                   QStringLiteral("k@example.org"),
                                   QStringLiteral("s"),
                                   {},
                                   {QStringLiteral("/nonexistent/x.pdf")}}),
                 std::runtime_error);
}

TEST(MimeMessage, LineBreaksOfEveryKindAreFound) {
    // CR, LF, U+2028, U+0085 (NEL) and vertical tab all count as line breaks, while tabs, quotes
    // and angle brackets do not.
    for (const QString& v :
         {QStringLiteral("a\rb"), QStringLiteral("a\nb"), QStringLiteral("a\u2028b"),
          QStringLiteral("a\u0085b"), QStringLiteral("a\vb")})
        EXPECT_TRUE(HasLineBreak(v)) << v.toStdString();
    EXPECT_FALSE(HasLineBreak(QStringLiteral("Müller & Söhne, \"Büro\" \t<a@b>")));
}
