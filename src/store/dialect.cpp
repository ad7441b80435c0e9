/*
 * Translates statements written for SQLite into PostgreSQL's form, and builds the per-engine
 * snippets for case-insensitive search, years, sorting and limits. Translate splits a statement
 * into word, literal and single-character tokens, and decides once from its first word whether it
 * is DDL. TranslateTokens then walks the tokens, rewriting calls, LIKE and type names while
 * copying literals untouched. The arguments of total, casefold and instr are translated on their
 * own by recursion, so nested calls are rewritten too. Integer, text, date and blob types change
 * only in CREATE or ALTER statements, and only right after a name; REAL-like types change in any
 * statement.
 */
#include "store/dialect.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvin::store {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Any Unicode letter or digit counts, so a name with umlauts stays one Word token.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The statement as tokens: words, quoted parts and single characters, so that rewriting never
// touches the inside of a literal.
struct Token {
    enum Kind { Word, Literal, Other } kind;
    QString text;
};

// A quote inside a literal is escaped by doubling it, so 'O''Brien' stays one Literal, and an
// unterminated literal runs to the end of the text. Every other non-word character, whitespace
// included, becomes its own Other token, so joining the texts gives back the statement apart from
// its brackets.
std::vector<Token> Tokenize(const QString& sql) {
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.push_back({Token::Literal, sql.mid(i, j - i + 1)});
            i = j + 1;
        } else if (c == QLatin1Char('[')) {
            // Without a closing ']' the rest of the statement is taken as the name.
            const qsizetype j = sql.indexOf(QLatin1Char(']'), i);
            const qsizetype end = j < 0 ? n : j;
            // A bracketed name is an ordinary name: PostgreSQL folds it to lower case like the
            // unbracketed uses of the same column.
            const QString name = sql.mid(i + 1, end - i - 1);
            // A plain name such as [Kunden_Nr] becomes the Word Kunden_Nr, so later steps treat it
            // like an unbracketed name, type rewrites included.
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            if (plain.match(name).hasMatch()) {
                out.push_back({Token::Word, name});
            } else {
                // A name such as KAT-DATEN needs quotes, in the folded case of the others.
                out.push_back({Token::Literal, QLatin1Char('"') + name.toLower() + QLatin1Char('"')});
            }
            i = end + 1;
        } else if (IsWordChar(c)) {
            qsizetype j = i;
            while (j < n && IsWordChar(sql[j])) ++j;
            out.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            out.push_back({Token::Other, QString(c)});
            ++i;
        }
    }
    return out;
}

bool Is(const Token& t, const char* word) {
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The index of the ")" that closes the "(" at `open`, or -1.
qsizetype Closing(const std::vector<Token>& t, qsizetype open) {
    // Parentheses count only in Other tokens, so a ")" inside a quoted literal never closes
    // anything. For "f(a(b))" with `open` at the first "(", the depth goes 1, 2, 1, 0 and the last
    // ")" is returned.
    int depth = 0;
    for (qsizetype i = open; i < qsizetype(t.size()); ++i) {
        if (t[i].kind != Token::Other) continue;
        if (t[i].text == QLatin1String("(")) ++depth;
        if (t[i].text == QLatin1String(")") && --depth == 0) return i;
    }
    return -1;
}

QString Join(const std::vector<Token>& t, qsizetype from, qsizetype to) {
    QString s;
    for (qsizetype i = from; i < to; ++i) s += t[i].text;
    return s;
}

QString TranslateTokens(const std::vector<Token>& t, bool ddl);

// The argument list of a call at `open` rewritten on its own.
QString Arguments(const std::vector<Token>& t, qsizetype open, qsizetype close, bool ddl) {
    // Only the tokens strictly between the parentheses are taken, so the result has no outer
    // parentheses and the caller writes its own.
    return TranslateTokens(std::vector<Token>(t.begin() + open + 1, t.begin() + close), ddl);
}

QString TranslateTokens(const std::vector<Token>& t, bool ddl) {
    QString out;
    const qsizetype n = qsizetype(t.size());
    // Returns the index of the next token that is not whitespace, which may be punctuation rather
    // than a word, or n when none is left.
    auto nextWord = [&](qsizetype i) {
        ++i;
        while (i < n && t[i].kind == Token::Other && t[i].text.trimmed().isEmpty()) ++i;
        return i;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const Token& tok = t[i];
        if (tok.kind != Token::Word) {
            out += tok.text;
            continue;
        }
        const qsizetype after = nextWord(i);
        // A word counts as a call when its next non-space token is "(", so "total (x)" is a call
        // too.
        const bool call = after < n && t[after].text == QLatin1String("(");
        if (call && (Is(tok, "total") || Is(tok, "casefold") || Is(tok, "instr"))) {
            const qsizetype close = Closing(t, after);
            // An unbalanced call is not rewritten, and the word is copied unchanged further down.
            if (close > 0) {
                const QString args = Arguments(t, after, close, ddl);
                if (Is(tok, "total")) {
                    // For example, total(Betrag) becomes COALESCE(SUM(Betrag), 0), because
                    // SQLite's TOTAL gives 0 over no rows where SUM gives NULL.
                    out += S("COALESCE(SUM(") + args + S("), 0)");
                } else if (Is(tok, "casefold")) {
                    out += PostgresFold(args);
                } else {
                    out += S("strpos(") + args + QLatin1Char(')');
                }
                // Jumps to the closing parenthesis, since the argument tokens were already emitted
                // inside the rewrite.
                i = close;
                continue;
            }
        }
        // Only the name is replaced; the "(" and the arguments follow in later iterations and are
        // translated as usual.
        if (call && Is(tok, "ifnull")) {
            out += S("COALESCE");
            continue;
        }
        // This applies in every statement, not only in DDL.
        if (Is(tok, "LIKE")) {
            out += S("ILIKE");
            continue;
        }
        // These types are replaced outside DDL too, for example inside a CAST.
        if (Is(tok, "REAL") || Is(tok, "FLOAT") || Is(tok, "DOUBLE") || Is(tok, "CURRENCY")) {
            out += S("DOUBLE PRECISION");
            // For DOUBLE PRECISION the second word is consumed so it is not written twice, and the
            // whitespace between the two words is dropped.
            if (Is(tok, "DOUBLE") && after < n && Is(t[after], "PRECISION")) i = after;
            continue;
        }
        // A type follows the column's name; a column called "text" is no type.
        qsizetype before = i - 1;
        while (before >= 0 && t[before].kind == Token::Other && t[before].text.trimmed().isEmpty())
            --before;
        // A Word or Literal before the token means it follows a column name, so in "Name TEXT" it
        // is a type, while after "(" or "," it is a column.
        const bool typePlace = before >= 0 && t[before].kind != Token::Other;
        if (ddl && typePlace) {
            // Declared INTEGER, yet it holds stock quantities with decimals, which SQLite keeps.
            if (Is(tok, "INTEGER") && Is(t[before], "Art_Max")) {
                out += S("DOUBLE PRECISION");
                continue;
            }
            if (Is(tok, "INTEGER") || Is(tok, "INT") || Is(tok, "BIGINT")) {
                // INTEGER PRIMARY KEY AUTOINCREMENT: the key the engine hands out, which a copy
                // may still set itself.
                const qsizetype k1 = nextWord(i), k2 = nextWord(k1), k3 = nextWord(k2);
                if (k3 < n && Is(t[k1], "PRIMARY") && Is(t[k2], "KEY") && Is(t[k3], "AUTOINCREMENT")) {
                    out += S("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
                    i = k3;
                    continue;
                }
                // Every other integer column widens to BIGINT.
                out += S("BIGINT");
                continue;
            }
            if (Is(tok, "BIT")) {
                out += S("INTEGER");
                continue;
            }
            if (Is(tok, "LONGBINARY") || Is(tok, "BLOB")) {
                out += S("BYTEA");
                continue;
            }
            if (Is(tok, "VARCHAR") || Is(tok, "TEXT") || Is(tok, "DATE") || Is(tok, "DATETIME") ||
                Is(tok, "MEMO")) {
                // Lengths are not enforced and dates stay ISO text, as in the company file;
                // the byte order of "C" sorts and compares like SQLite.
                out += S("TEXT COLLATE \"C\"");
                // For VARCHAR(50), i moves to the closing ")", so the length is dropped from the
                // output.
                if (call && !Is(tok, "TEXT")) i = Closing(t, after);
                continue;
            }
        }
        out += tok.text;
    }
    return out;
}

}  // namespace

// The expression is cast to TEXT so that non-text values can be folded as well. It is lowered
// under the ICU collation "und-x-icu" rather than the database default, and any ß is then spelled
// ss.
QString PostgresFold(const QString& e) {
    return S("replace(lower(CAST(%1 AS TEXT) COLLATE \"und-x-icu\"), 'ß', 'ss')").arg(e);
}

QString Dialect::YearOf(const QString& e) const {
    if (engine_ == Engine::Postgres)
        return S("CAST(NULLIF(substr(%1, 1, 4), '') AS INTEGER)").arg(e);
    return S("CAST(substr(%1, 1, 4) AS INTEGER)").arg(e);
}

QString Dialect::ContainsNoCase(const QString& e, const QString& param) const {
    if (engine_ == Engine::Postgres)
        return S("strpos(%1, %2) > 0").arg(PostgresFold(e), PostgresFold(param));
    return S("instr(casefold(%1), casefold(%2)) > 0").arg(e, param);
}

QString Dialect::StartsWithNoCase(const QString& e, const QString& param) const {
    if (engine_ == Engine::Postgres)
        return S("strpos(%1, %2) = 1").arg(PostgresFold(e), PostgresFold(param));
    return S("instr(casefold(%1), casefold(%2)) = 1").arg(e, param);
}

QString Dialect::NoCase(const QString& e) const {
    // The folded key is compared byte-wise under "C", which matches the code-point order SQLite
    // uses.
    if (engine_ == Engine::Postgres) return PostgresFold(e) + S(" COLLATE \"C\"");
    return S("casefold(%1)").arg(e);
}

// The leading space lets the clause be appended directly, and both engines accept this same form.
QString Dialect::Limit(int rows) const { return S(" LIMIT %1").arg(rows); }

QString Dialect::Concat(const QString& a, const QString& b) const {
    return S("(%1 || %2)").arg(a, b);
}

QString Dialect::Translate(const QString& sql) const {
    // SQLite runs the statements exactly as written.
    if (engine_ == Engine::Sqlite) return sql;
    const std::vector<Token> tokens = Tokenize(sql);
    qsizetype first = 0;
    while (first < qsizetype(tokens.size()) && tokens[first].kind != Token::Word) ++first;
    // Only a leading CREATE or ALTER enables the type rewrites, so queries keep names like Date
    // untouched.
    const bool ddl = first < qsizetype(tokens.size()) &&
                     (Is(tokens[first], "CREATE") || Is(tokens[first], "ALTER"));
    return TranslateTokens(tokens, ddl);
}

}  // namespace quorvin::store
