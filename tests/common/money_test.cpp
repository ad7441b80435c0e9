/*
 * Tests the rounding and formatting helpers from common/money.h with tables of values and their
 * expected results. DecimalRound takes digits, a mode and a value, and rounds by the value's exact
 * binary position. RoundTo and RoundHalfAway send halves away from zero, and RoundCurrency works
 * on fixed-point integers. FormatAmount, FormatGeneral and FormatMoney produce German text with a
 * decimal comma.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "common/money.h"

using namespace quorvin;

TEST(DecimalRound, HalvesGoToTheEvenCentAndBinaryValuesRoundByTheirTruePosition) {
    struct Case {
        double value;
        double expected;
    };
    // Mode 1 sends an exact half to the even digit: 0.125 is exact in binary and gives 0.12, while
    // 0.375 gives 0.38. 2.675 is stored slightly below the half and so goes down, whatever its
    // decimal spelling suggests.
    for (const Case& c : {Case{0.125, 0.12}, Case{0.375, 0.38}, Case{1.125, 1.12},
                          Case{2.675, 2.67},  // stored as 2.67499999…
                          Case{-0.125, -0.12}, Case{1.115, 1.11}, Case{10.0, 10.0},
                          Case{0.0, 0.0}, Case{19.995, 20.0}, Case{1234.565, 1234.57}}) {
        EXPECT_EQ(DecimalRound(2, 1, c.value), c.expected) << c.value;
    }
}

TEST(DecimalRound, EveryModeAndNegativeDigits) {
    struct Case {
        int digits, mode;
        double value, expected;
    };
    // Modes 2 and 4 move -2.5 to -2, while 3 and 5 move it to -3. Mode 6 acts like a floor here
    // (2.7→2, -2.1→-3); 7 and 9 lift 2.1 to 3, 8 takes -2.7 to -2 and 9 takes -2.1 to -3. Digits
    // -1 rounds to tens by the even rule (125→120, 135→140), and mode 0 leaves the value as it is.
    for (const Case& c : {Case{0, 2, -2.5, -2.0}, Case{0, 3, -2.5, -3.0}, Case{0, 4, 2.5, 2.0},
                          Case{0, 4, -2.5, -2.0}, Case{0, 5, 2.5, 3.0}, Case{0, 5, -2.5, -3.0},
                          Case{0, 6, 2.7, 2.0}, Case{0, 6, -2.1, -3.0}, Case{0, 7, 2.1, 3.0},
                          Case{0, 8, -2.7, -2.0}, Case{0, 9, 2.1, 3.0}, Case{0, 9, -2.1, -3.0},
                          Case{-1, 1, 125.0, 120.0}, Case{-1, 1, 135.0, 140.0},
                          Case{2, 0, 0.125, 0.125}}) {
        EXPECT_EQ(DecimalRound(c.digits, c.mode, c.value), c.expected)
            << "digits " << c.digits << " mode " << c.mode << " value " << c.value;
    }
}

// Templates may ask for any number of digits ("Round(x, 99999999999)"): beyond what a double holds
// the value stays as it is, far to the left it becomes 0, and neither takes long.
TEST(RoundTo, DigitsFarBeyondADoubleLeaveTheValueOrGiveZero) {
    struct Case {
        int digits;
        double value, expected;
    };
    // Scaling 1e308 by 10^300 would overflow a double, so these cases need the value kept without
    // such a product; the subnormal 1e-320 also stays as it is.
    for (const Case& c :
         {Case{2000000000, 1.5, 1.5}, Case{std::numeric_limits<int>::max(), -0.125, -0.125},
          Case{1200, 1e-320, 1e-320}, Case{-2000000000, 12.5, 0.0},
          Case{std::numeric_limits<int>::min(), 1e308, 0.0}, Case{-400, 1e308, 0.0},
          Case{300, 1e308, 1e308}, Case{320, 0.25, 0.25}}) {
        EXPECT_EQ(RoundTo(c.digits, c.value), c.expected) << c.digits;
        // DecimalRound in mode 1 keeps to the same limits.
        EXPECT_EQ(DecimalRound(c.digits, 1, c.value), c.expected) << c.digits;
    }
}

TEST(RoundHalfAway, HalvesAwayFromZero) {
    EXPECT_EQ(RoundHalfAway(2.5), 3.0);
    EXPECT_EQ(RoundHalfAway(2.4999), 2.0);
    EXPECT_EQ(RoundHalfAway(-2.5), -3.0);
    // Unlike DecimalRound mode 1, RoundTo sends the exact half 0.125 away from zero, to 0.13.
    EXPECT_EQ(RoundTo(2, 0.125), 0.13);
    EXPECT_EQ(RoundTo(2, -0.125), -0.13);
    EXPECT_EQ(RoundTo(2, 2.675), 2.67);  // the exact binary value lies below the half
    // 107.1 must come back unchanged, without drift from the scaling.
    EXPECT_EQ(RoundTo(2, 107.1), 107.1);
}

TEST(RoundCurrency, FixedPointHalvesAwayAndRefusesBadDigits) {
    // The integers carry four implied decimals, so 1250 is 0,1250; with digits 0, 123456 (12,3456)
    // becomes 120000 (12).
    EXPECT_EQ(RoundCurrency(1250, 2), 1300);    // 0,125 → 0,13
    EXPECT_EQ(RoundCurrency(-1250, 2), -1300);
    EXPECT_EQ(RoundCurrency(1249, 2), 1200);
    EXPECT_EQ(RoundCurrency(0, 2), 0);
    EXPECT_EQ(RoundCurrency(123456, 0), 120000);
    try {
        RoundCurrency(100, 4);
        FAIL() << "digits 4 accepted";
    } catch (const std::invalid_argument& e) {
        // The message must match exactly.
        EXPECT_STREQ(e.what(), "RoundCurrency(,4): invalid arg");
    }
    EXPECT_THROW(RoundCurrency(100, -4), std::invalid_argument);
}

TEST(FormatAmount, CentsWithDecimalCommaAndNoTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    // Two decimals rounded half away from zero (0.125→"0,13"), trailing zeros dropped along with a
    // bare comma, no thousands separator, and -0.001 gives "0" rather than "-0".
    for (const Case& c : {Case{0.125, "0,13"}, Case{12.5, "12,5"}, Case{0.0, "0"},
                          Case{1234.56, "1234,56"}, Case{-3.1, "-3,1"}, Case{11.9, "11,9"},
                          Case{107.1, "107,1"}, Case{-0.001, "0"}, Case{1e9, "1000000000"},
                          Case{17.1000000001, "17,1"}}) {
        EXPECT_EQ(FormatAmount(c.value), QString::fromUtf8(c.text)) << c.value;
    }
    EXPECT_EQ(FormatGeneral(12.345), QStringLiteral("12,345"));
    // FormatMoney keeps both decimals and groups thousands with a dot, while FormatGeneral keeps
    // three decimals here.
    EXPECT_EQ(FormatMoney(1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatMoney(0), QStringLiteral("0,00"));
}
