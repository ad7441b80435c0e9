#pragma once

#include <QString>

namespace quorvin::store {

// What differs between database engines, so that statements stay in one form per engine.
// SQLite: dates are ISO text "yyyy-mm-dd", booleans 0/1.
class Dialect {
public:
    // The year of a date column as an integer.
    QString YearOf(const QString& expression) const;
    // `expression` contains the bound text `param` without regard to case (umlauts included);
    // the text is matched literally, "%" and "_" are ordinary characters.
    QString ContainsNoCase(const QString& expression, const QString& param) const;
    QString StartsWithNoCase(const QString& expression, const QString& param) const;
    // A comparison key for sorting text without regard to case.
    QString NoCase(const QString& expression) const;
    QString Limit(int rows) const;
    QString Concat(const QString& a, const QString& b) const;
    QString True() const { return QStringLiteral("1"); }
    QString False() const { return QStringLiteral("0"); }
};

}  // namespace quorvin::store
