/*
 * Money and number helpers that scale a double's exact value in long double, round the scaled
 * number, and scale back. DecimalRound offers nine rounding modes with a tolerance band around
 * boundaries. RoundHalfAway, RoundTo and RoundCurrency round halves away from zero. AmountValue
 * goes through the four-decimal fixed point to cents. The Format functions build German-style text
 * on top of these: FormatAmount and FormatMoney from AmountValue, FormatPriceForEdit from RoundTo.
 */
#include "common/money.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvin {

namespace {

constexpr long double kTolerance = 2.676624113359375e-19L;

// Repeated multiplication. Callers pass the absolute value of a clamped digit count, so there are
// at most 1100 steps, and n <= 0 gives 1.
long double Pow10(int n) {
    long double p = 1.0L;
    for (int i = 0; i < n; ++i) p *= 10.0L;
    return p;
}

// Round to nearest, ties to even: the processor's default mode.
long double RoundEven(long double x) { return std::nearbyintl(x); }

// fmod keeps the sign, so -3 gives -1 and is still caught by the != 0 test.
bool IsOdd(long double n) { return std::fmod(n, 2.0L) != 0.0L; }

// A double has no binary digit below 2^-1074, so no more than 1074 decimals, and no value of 10^309
// or more: rounding to more digits changes nothing, to fewer leaves 0. The bound keeps 10^digits
// finite in long double and the loop in Pow10 short, whatever a template asks for.
int ClampDigits(int digits) { return std::clamp(digits, -1100, 1100); }

// n / p as the double nearest to the decimal result (0.12, not 0.1199…); in long double where
// either lies beyond a double's range.
double Divide(long double n, long double p) {
    // Dividing two doubles gives the correctly rounded double of the decimal quotient: 12 / 100
    // yields 0.12 exactly as a literal would.
    const double dn = static_cast<double>(n);
    const double dp = static_cast<double>(p);
    if (std::isfinite(dn) && std::isfinite(dp)) return dn / dp;
    return static_cast<double>(n / p);
}

}  // namespace

double DecimalRound(int digits, int mode, double value) {
    // Non-finite values and mode 0 come back unchanged.
    if (!std::isfinite(value) || mode == 0) return value;
    digits = ClampDigits(digits);
    const long double p = Pow10(std::abs(digits));
    const long double v = value;
    long double s, e;
    if (digits >= 0) {
        s = v * p;
        // e is the relative tolerance scaled by the same power of ten as s, so it stays
        // proportional to the scaled value.
        e = std::fabs(v * kTolerance) * p;
    } else {
        s = v / p;
        e = std::fabs(v * kTolerance) / p;
    }
    const long double a = std::fabs(s);
    long double n = 0;
    bool signFromValue = false;
    switch (mode) {
        case 1:
            // Halves go to even: 2.5 gives RoundEven(2.5-e) = 2, which is even and kept; 3.5 gives
            // 3, which is odd, so RoundEven(3.5+e) = 4 is used instead.
            n = RoundEven(s - e);
            if (IsOdd(n)) n = RoundEven(s + e);
            break;
        case 2:
            // Halves go up: 2.5+e gives 3, and -2.5+e gives -2. Mode 3 mirrors this, sending
            // halves downward.
            n = RoundEven(s + e);
            break;
        case 3:
            n = RoundEven(s - e);
            break;
        case 4:
            // Modes 4, 5, 8 and 9 round the magnitude and restore the sign at the end. Mode 4
            // sends halves toward zero and mode 5 away from zero.
            n = RoundEven(a - e);
            signFromValue = true;
            break;
        case 5:
            n = RoundEven(a + e);
            signFromValue = true;
            break;
        case 6:
            // Shifting by a half turns nearest rounding into floor (mode 6) and ceiling (mode 7).
            // With digits 0, 2.7 gives RoundEven(2.2+e) = 2, and 3.0 gives RoundEven(2.5+e) = 3.
            // Modes 8 and 9 do the same on the magnitude, truncating toward zero or rounding away
            // from it.
            n = RoundEven(s + e - 0.5L);
            break;
        case 7:
            n = RoundEven(s - e + 0.5L);
            break;
        case 8:
            n = RoundEven(a + e - 0.5L);
            signFromValue = true;
            break;
        case 9:
            n = RoundEven(a - e + 0.5L);
            signFromValue = true;
            break;
        default:
            return value;
    }
    // For negative digits the value was divided by p, so it is multiplied back: 1234 with digits
    // -2 gives 12 * 100 = 1200.
    double result = digits >= 0 ? Divide(n, p) : static_cast<double>(n * p);
    if (signFromValue && value < 0) result = -result;
    return result;
}

double RoundHalfAway(double value) {
    const long double v = value;
    const long double whole = std::truncl(v);
    // Twice the fraction truncates to ±1 only from a half upward: 2.5 gives 2+1 = 3, -2.5 gives
    // -2-1 = -3, and 2.4 gives 2+0 = 2.
    return static_cast<double>(whole + std::truncl((v - whole) * 2.0L));
}

double RoundTo(int digits, double value) {
    digits = ClampDigits(digits);
    const long double p = Pow10(std::abs(digits));
    const long double v = value;
    const long double scaled = digits >= 0 ? v * p : v / p;
    const long double whole = std::truncl(scaled);
    const long double n = whole + std::truncl((scaled - whole) * 2.0L);
    return digits >= 0 ? Divide(n, p) : static_cast<double>(n * p);
}

std::int64_t RoundCurrency(std::int64_t fixedPoint, int digits) {
    if (digits < -3 || digits > 3) {
        throw std::invalid_argument(
            QStringLiteral("RoundCurrency(,%1): invalid arg").arg(digits).toStdString());
    }
    if (fixedPoint == 0) return fixedPoint;
    std::int64_t d = 1;
    // d = 10^(4 - digits); digits 2 gives d = 100. For example, 12350 (1.2350) becomes
    // (12350+50)/100*100 = 12400.
    for (int i = 0; i < 4 - digits; ++i) d *= 10;
    if (fixedPoint > 0) return ((fixedPoint + d / 2) / d) * d;
    // Integer division truncates toward zero, so subtracting d/2 rounds negative halves away from
    // zero: -12350 becomes -12400.
    return ((fixedPoint - d / 2) / d) * d;
}

double AmountValue(double value) {
    if (!std::isfinite(value)) return value;
    const long double scaled = static_cast<long double>(value) * 10000.0L;
    // 9.2e18 stays under the int64 maximum of about 9.22e18, so the cast below cannot overflow.
    if (std::fabs(scaled) > 9.2e18L) return value;  // beyond fixed point: nothing to round
    const auto fixed = static_cast<std::int64_t>(RoundEven(scaled));
    return static_cast<double>(RoundCurrency(fixed, 2)) / 10000.0;
}

QString FormatGeneral(double value) {
    if (value == 0.0 || !std::isfinite(value)) {
        // Both zeros, including -0.0, print as "0". Infinity and NaN use Qt's own text.
        return value == 0.0 ? QStringLiteral("0") : QString::number(value);
    }
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString FormatAmount(double value) { return FormatGeneral(AmountValue(value)); }

QString FormatMoney(double value) {
    static const QLocale german(QLocale::German, QLocale::Germany);
    const double v = AmountValue(value);
    // Mapping -0.0 to 0.0 avoids a "-0,00" display.
    return german.toString(v == 0.0 ? 0.0 : v, 'f', 2);
}

QString FormatPriceForEdit(double value) {
    static const QLocale german(QLocale::German, QLocale::Germany);
    const double v = RoundTo(4, value);
    QString text = german.toString(v == 0.0 ? 0.0 : v, 'f', 4);
    // Drops trailing zeros while more than two decimals remain: "0,1250" becomes "0,125" and
    // "1,5000" becomes "1,50". indexOf finds the decimal comma, because German grouping uses
    // points.
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char(',')) < text.size() - 3)
        text.chop(1);
    return text;
}

}  // namespace quorvin
