#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace quorvin {

// Pieces of `text` between separators, in order: "a;b" gives two, "a;b;" three (the last empty),
// "" one empty piece.
QStringList SplitText(const QString& text, const QString& separator);

// True when every character is 0 … 9; the empty text counts as digits only.
bool IsDigitsOnly(const QString& text);

// A unique, not yet existing file name with the prefix "~SM" in the system's temporary folder.
QString MakeTempFileName();

// The form in which searches compare texts, in memory and in SQL alike: case folded, and "ß" (also
// the capital "ẞ") written "ss", since German capitals write it so ("GRÖSSE" for "Größe").
QString FoldForSearch(const QString& text);

// A number as a German user types it ("1.234,5", "12,5", "-3"); nullopt when it is none or not
// finite ("nan", "inf").
std::optional<double> ParseGermanNumber(const QString& text);

// A number read from the database: a REAL or INTEGER as it is; a text (older files and text
// columns such as artikel.da) with a decimal point or a decimal comma but never a thousands
// separator, so that "0.125" stays 0.125. nullopt when empty, unreadable or not finite.
std::optional<double> ParseStoredNumber(const QVariant& stored);

// A number typed by a user ("1.000,5") as the program stores it in a text column ("1000,5"), so
// that ParseStoredNumber reads it back; an empty or unreadable text stays as it is.
QString StoredNumberText(const QString& typed);

// Dates in the text forms the program keeps. Input "dd.mm.yyyy".
QString DateToSqlLiteral(const QString& ddmmyyyy);  // "yyyy-mm-dd": our SQL dialect's date text
QString DateToSortKey(const QString& ddmmyyyy);     // "yyyy.mm.dd": dates kept in config.ini
QString DateToSqlLiteral(const QDate& date);
QString DateToSortKey(const QDate& date);
QString GermanDate(const QDate& date);           // "dd.mm.yyyy"
QDate ParseGermanDate(const QString& ddmmyyyy);  // invalid QDate when it is none

}  // namespace quorvin
