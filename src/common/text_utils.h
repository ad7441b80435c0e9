#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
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

// A number as a German user types it ("1.234,5", "12,5", "-3"); nullopt when it is none.
std::optional<double> ParseGermanNumber(const QString& text);

// Dates in the text forms the program keeps. Input "dd.mm.yyyy".
QString DateToSqlLiteral(const QString& ddmmyyyy);  // "yyyy-mm-dd": our SQL dialect's date text
QString DateToSortKey(const QString& ddmmyyyy);     // "yyyy.mm.dd": dates kept in config.ini
QString DateToSqlLiteral(const QDate& date);
QString DateToSortKey(const QDate& date);
QString GermanDate(const QDate& date);           // "dd.mm.yyyy"
QDate ParseGermanDate(const QString& ddmmyyyy);  // invalid QDate when it is none

}  // namespace quorvin
