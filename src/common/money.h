#pragma once

#include <QString>
#include <cstdint>

namespace quorvin {

// Rounding and money text. Every function scales the exact binary value of its argument in
// extended precision: in plain double, 2.675 * 100 is exactly 267.5 and would round the wrong way.

// Rounds to `digits` decimals; values within a tiny relative tolerance of a rounding boundary
// count as lying on it. Mode 1 (halves to even) is the one the program uses.
double DecimalRound(int digits, int mode, double value);

// Integer part plus integer part of twice the fraction: halves away from zero.
double RoundHalfAway(double value);

// RoundHalfAway(value * 10^digits) / 10^digits.
double RoundTo(int digits, double value);

// Fixed point with four decimals held as value * 10000; halves away from zero.
// Throws std::invalid_argument("RoundCurrency(,%d): invalid arg") for digits outside -3 … 3.
std::int64_t RoundCurrency(std::int64_t fixedPoint, int digits);

// The amount rounded to cents (halves away from zero) as text with a decimal comma and no
// trailing zeros: 12,5 / 1234,56 / 0 / -3,1.
QString FormatAmount(double value);

// The same rounded number that FormatAmount writes, for statements that bind typed values.
double AmountValue(double value);

// General number format with up to 15 significant digits and a decimal comma, no rounding to
// cents: what the program writes for computed values that are not rounded first.
QString FormatGeneral(double value);

// An amount for display: two decimals, decimal comma, thousands points ("1.234,50").
QString FormatMoney(double value);

// A stored price as an edit field shows it: at least two decimals, and every further decimal up to
// four that it carries, so that writing the field back never rounds the price (0,125 stays 0,125).
QString FormatPriceForEdit(double value);

}  // namespace quorvin
