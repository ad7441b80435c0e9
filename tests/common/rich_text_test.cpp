/*
 * Checks that RtfToPlainText reduces RTF, HTML from QTextDocument and plain text to plain text,
 * and that broken RTF still yields its readable words.
 */
#include <gtest/gtest.h>

#include <QTextDocument>

#include "common/rich_text.h"

using namespace quorvin;

TEST(RtfToPlainText, RtfOfTheWindowsVersion) {
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs20 "
        "Gr\\'fc\\'dfe aus K\\'f6ln\\par\r\n\\b fett\\b0  und {\\i kursiv}\\tab Ende \\u8364?\\par\r\n}");
    EXPECT_EQ(RtfToPlainText(rtf),
              QStringLiteral("Grüße aus Köln\nfett und kursiv\tEnde €"));
}

TEST(RtfToPlainText, HtmlOfOurEditorsAndPlainText) {
    QTextDocument doc;
    doc.setHtml(QStringLiteral("<b>Fett</b> und <span style='color:#ff0000'>rot</span><br>Zeile 2"));
    EXPECT_EQ(RtfToPlainText(doc.toHtml()), QStringLiteral("Fett und rot\nZeile 2"));
    // Text without RTF markers passes unchanged, braces included.
    EXPECT_EQ(RtfToPlainText(QStringLiteral("nur Text {mit} Klammern")),
              QStringLiteral("nur Text {mit} Klammern"));
    EXPECT_EQ(RtfToPlainText(QString()), QString());
}

TEST(RtfToPlainText, BrokenRtfYieldsWhatItCan) {
    // An unclosed group still yields its text; a \' with no hex digits after it is dropped.
    EXPECT_EQ(RtfToPlainText(QStringLiteral("{\\rtf1 offen {\\b fett")), QStringLiteral("offen fett"));
    EXPECT_EQ(RtfToPlainText(QStringLiteral("{\\rtf1 Ende\\'")), QStringLiteral("Ende"));
}
