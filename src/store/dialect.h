#pragma once

#include <QString>

#include "store/location.h"

namespace quorvin::store {

// What differs between database engines, so that statements stay in one form per engine.
// Statements are written for SQLite (dates as ISO text "yyyy-mm-dd", booleans 0/1); on the
// server they are translated once more (Translate), and the forms below are built for each.
class Dialect {
public:
    explicit Dialect(Engine engine = Engine::Sqlite) : engine_(engine) {}
    Engine engine() const { return engine_; }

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

    // A statement written for SQLite in the form this engine runs. SQLite's own form is
    // returned unchanged. On PostgreSQL: bracketed names, SQLite's column types (text columns
    // compare and sort by code point, as in SQLite), IFNULL, INSTR, TOTAL, casefold, LIKE
    // (case-insensitive for ASCII, as in SQLite).
    QString Translate(const QString& sql) const;

private:
    Engine engine_;
};

// The engine's fold of a text for case-insensitive search on PostgreSQL, matching the program's
// own fold (lower case, ß as "ss") for the letters German text uses.
QString PostgresFold(const QString& expression);

}  // namespace quorvin::store
