/*
 * Tests the text helpers from common/text_utils.h: splitting, the digit check, date texts,
 * temporary file names, and parsing numbers typed in German form or read back from the database.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSet>
#include <limits>

#include "common/text_utils.h"

using namespace quorvin;

TEST(SplitText, PiecesInOrderWithTrailingEmptyPiece) {
    EXPECT_EQ(SplitText(QStringLiteral("a;b"), QStringLiteral(";")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A trailing separator gives a trailing empty piece, and an empty text gives one empty piece
    // rather than none.
    EXPECT_EQ(SplitText(QStringLiteral("a;b;"), QStringLiteral(";")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    EXPECT_EQ(SplitText(QString(), QStringLiteral(";")), QStringList{QString()});
    EXPECT_EQ(SplitText(QStringLiteral("Österreich#Belgien"), QStringLiteral("#")).size(), 2);
    // A multi-character separator is matched as a whole.
    EXPECT_EQ(SplitText(QStringLiteral("a--b"), QStringLiteral("--")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(IsDigitsOnly, DigitsAndEmpty) {
    EXPECT_FALSE(IsDigitsOnly(QStringLiteral("12a")));
    EXPECT_TRUE(IsDigitsOnly(QStringLiteral("0042")));
    // An empty text passes the check.
    EXPECT_TRUE(IsDigitsOnly(QString()));
    EXPECT_FALSE(IsDigitsOnly(QStringLiteral("1,5")));
    EXPECT_FALSE(IsDigitsOnly(QStringLiteral("٣")));  // other scripts' digits are no digits here
}

TEST(DateTexts, SqlLiteralAndSortKey) {
    // SQL literals use yyyy-MM-dd and sort keys use yyyy.MM.dd; both accept a German dd.MM.yyyy
    // text or a QDate.
    EXPECT_EQ(DateToSqlLiteral(QStringLiteral("05.03.2024")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateToSortKey(QStringLiteral("05.03.2024")), QStringLiteral("2024.03.05"));
    EXPECT_EQ(DateToSqlLiteral(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateToSortKey(QDate(2024, 3, 5)), QStringLiteral("2024.03.05"));
    EXPECT_EQ(GermanDate(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(ParseGermanDate(QStringLiteral("29.02.2024")), QDate(2024, 2, 29));
    // 30.02.2024 is no date and gives an invalid QDate rather than a rolled-over one.
    EXPECT_FALSE(ParseGermanDate(QStringLiteral("30.02.2024")).isValid());
    // Sort keys order as dates when compared as text.
    EXPECT_LT(DateToSortKey(QDate(2024, 12, 31)), DateToSortKey(QDate(2025, 1, 1)));
}

TEST(MakeTempFileName, UniqueNotExistingWithPrefix) {
    // The set catches any repeat among the twenty calls.
    QSet<QString> names;
    for (int i = 0; i < 20; ++i) {
        const QString name = MakeTempFileName();
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("~SM"))) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20);
}

TEST(ParseGermanNumber, GermanFormsAndRefusals) {
    EXPECT_EQ(ParseGermanNumber(QStringLiteral("12,5")), 12.5);
    // A dot groups thousands and a comma marks decimals; spaces around the text are ignored.
    EXPECT_EQ(ParseGermanNumber(QStringLiteral("1.234,50")), 1234.5);
    EXPECT_EQ(ParseGermanNumber(QStringLiteral(" -3 ")), -3.0);
    EXPECT_FALSE(ParseGermanNumber(QStringLiteral("drei")).has_value());
    EXPECT_FALSE(ParseGermanNumber(QString()).has_value());
    // Trailing letters refuse the whole text.
    EXPECT_FALSE(ParseGermanNumber(QStringLiteral("12,5a")).has_value());
}

TEST(ParseGermanNumber, RefusesNotFiniteValues) {
    // The spellings of NaN and infinity that strtod-style parsing accepts must all be refused.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "+inf", "Infinity", "-Infinity"}) {
        EXPECT_FALSE(ParseGermanNumber(QString::fromUtf8(text)).has_value()) << text;
    }
}

TEST(ParseStoredNumber, NumbersAsNumbersTextsWithPointOrComma) {
    struct Case {
        QVariant stored;
        std::optional<double> expected;
    };
    // Unlike ParseGermanNumber, a stored text takes either . or , as the decimal mark, so "1.234"
    // is 1.234 while "1.234,5", which has both, is refused. Non-finite numbers are refused whether
    // they are stored as text or as a double.
    for (const Case& c :
         {Case{0.125, 0.125}, Case{2, 2.0}, Case{QStringLiteral("0.125"), 0.125},
          Case{QStringLiteral("1.234"), 1.234}, Case{QStringLiteral("12,5"), 12.5},
          Case{QStringLiteral(" 19 "), 19.0}, Case{QStringLiteral("-3"), -3.0},
          Case{QStringLiteral(""), std::nullopt}, Case{QVariant(), std::nullopt},
          Case{QStringLiteral("1.234,5"), std::nullopt}, Case{QStringLiteral("zwölf"), std::nullopt},
          Case{QStringLiteral("nan"), std::nullopt}, Case{QStringLiteral("-inf"), std::nullopt},
          Case{std::numeric_limits<double>::quiet_NaN(), std::nullopt},
          Case{std::numeric_limits<double>::infinity(), std::nullopt}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(ParseStoredNumber(c.stored), c.expected);
    }
}
