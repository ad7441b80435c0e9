/*
 * Evaluates the report template language: an expression string is parsed into an immutable tree of
 * Node objects, which is later evaluated against an EvalContext that supplies variables and page
 * numbers. Parser tokenises and parses by precedence from or/|| down to literals, names and calls,
 * and refuses trees or recursion deeper than kMaxExpressionDepth. Eval walks the tree, dispatching
 * calls to CallFunction, and Value converts between number, text and truth as each operator needs.
 * Number, amount and date text follows German conventions: comma decimals and dd.MM.yyyy.
 * TextTemplate splits a text into literal pieces and {expression} pieces and joins their results.
 */
#include "reportengine/expression.h"

#include <QDate>
#include <QLocale>
#include <cmath>

#include "common/money.h"
#include "common/rich_text.h"

namespace quorvin::report {

namespace {

// Built once on first use and shared by every amount formatting.
const QLocale& German() {
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

// Reads numbers as users type them. With a comma present, dots are thousands marks, so "1.234,56"
// becomes "1234.56"; without one the dot is the decimal mark, so "1.234" stays 1.234. A trailing
// euro sign is dropped first; blank or unparsable text gives no number.
std::optional<double> ParseNumberText(QString t) {
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.endsWith(QChar(u'€'))) t = t.chopped(1).trimmed();
    bool ok = false;
    double v = 0;
    if (t.contains(QLatin1Char(','))) {
        t.remove(QLatin1Char('.'));
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace

Value Value::Number(double v) {
    Value r;
    r.kind_ = Kind::Number;
    r.number_ = v;
    return r;
}

Value Value::Text(QString v) {
    Value r;
    r.kind_ = Kind::Text;
    r.text_ = std::move(v);
    return r;
}

Value Value::Bool(bool v) {
    Value r;
    r.kind_ = Kind::Bool;
    r.bool_ = v;
    return r;
}

// Database values enter the language here. Integers of every width and floats become numbers, and
// dates become dd.MM.yyyy text.
Value Value::FromVariant(const QVariant& v) {
    // Missing or null values become empty text rather than Kind::Null, so they join, compare and
    // test as "".
    if (!v.isValid() || v.isNull()) return Text({});
    switch (v.typeId()) {
        case QMetaType::Bool:
            return Bool(v.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return Number(v.toDouble());
        case QMetaType::QDate:
            return Text(v.toDate().toString(QStringLiteral("dd.MM.yyyy")));
        default:
            return Text(v.toString());
    }
}

// Null is the only kind that never yields a number; text yields one only when ParseNumberText
// accepts it.
std::optional<double> Value::AsNumber() const {
    switch (kind_) {
        case Kind::Number:
            return number_;
        case Kind::Bool:
            return bool_ ? 1.0 : 0.0;
        case Kind::Text:
            return ParseNumberText(text_);
        case Kind::Null:
            return std::nullopt;
    }
    return std::nullopt;
}

// Unparsable text counts as 0 in arithmetic, so "abc" + 1 is not reached here (text joins), but
// "abc" * 2 gives 0.
double Value::ToNumber() const { return AsNumber().value_or(0.0); }

QString Value::ToText() const {
    switch (kind_) {
        case Kind::Number:
            return FormatNumberText(number_);
        case Kind::Bool:
            return bool_ ? QStringLiteral("True") : QStringLiteral("False");
        case Kind::Text:
            return text_;
        case Kind::Null:
            return {};
    }
    return {};
}

// Truth of text: "true"/"false" in any case, blank as false, numeric text by its value ("0,0" is
// false), and any other non-blank text as true.
bool Value::ToBool() const {
    switch (kind_) {
        case Kind::Bool:
            return bool_;
        case Kind::Number:
            return number_ != 0;
        case Kind::Null:
            return false;
        case Kind::Text: {
            const QString t = text_.trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
            if (t.isEmpty() || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                return false;
            if (auto n = ParseNumberText(t)) return *n != 0;
            return true;
        }
    }
    return false;
}

// Rounds first, then formats with the German locale, so the decimal mark is a comma; two decimals
// go through AmountValue, any other count through RoundTo.
QString FormatAmountText(double value, int decimals) {
    const double rounded = decimals == 2 ? AmountValue(value) : RoundTo(decimals, value);
    QString s = German().toString(rounded, 'f', decimals);
    // A small negative value that rounds to zero (negative zero compares equal to 0) would print
    // with a leading minus; it is dropped so zero never shows a sign.
    if (s.startsWith(QLatin1Char('-')) && rounded == 0) s.remove(0, 1);
    return s;
}

QString FormatNumberText(double value) { return FormatGeneral(value); }

// Only the first ten characters are read, so ISO text with a time after the date still converts;
// text that is no date in either form comes back trimmed but otherwise unchanged.
QString FormatDateText(const QString& text) {
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid()) d = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid()) return t;
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// Literal nodes carry their Value, Name nodes the variable name, and Unary, Binary and Call nodes
// their operator or canonical function name plus operands in args.
struct Node {
    enum class Type { Literal, Name, Unary, Binary, Call } type = Type::Literal;
    Value literal;
    QString name;  // name, operator or function
    std::vector<std::shared_ptr<const Node>> args;
    // Kept by Parser::Make as one more than the deepest argument, so the depth check costs nothing
    // at evaluation time.
    int depth = 1;  // levels of this subtree; evaluating recurses this deep
};

namespace {

using NodePtr = std::shared_ptr<const Node>;

// Argument count bounds checked once in ParseCall; Eval relies on them when it indexes args.
struct FunctionInfo {
    const char* name;
    int minArgs;
    int maxArgs;
};

// Functions of the template language; names compared without regard to case.
constexpr FunctionInfo kFunctions[] = {
    {"Page", 0, 0},    {"TotalPages", 0, 0}, {"LastPage", 0, 0}, {"Cond", 2, 3},
    {"Empty", 1, 1},   {"Amount", 1, 2},     {"Num", 1, 1},      {"Date", 1, 1},
    {"Year", 1, 1},    {"Str", 1, 1},        {"Val", 1, 1},      {"Upper", 1, 1},
    {"Lower", 1, 1},   {"Trim", 1, 1},       {"Round", 1, 2},    {"Abs", 1, 1},
    {"Plain", 1, 1},   {"Today", 0, 0},      {"Contains", 2, 2}, {"Percent", 1, 1},
    {"Compact", 1, 1}, {"Replace", 3, 3},    {"Line", 2, 2},
};

// Whole-number arguments and the values they may take; anything else is refused before it reaches
// an int conversion or a loop that runs as long as the number says.
struct WholeArgument {
    const char* function;
    size_t index;
    int min;
    int max;
    const char* what;
};
constexpr WholeArgument kWholeArguments[] = {
    {"Amount", 1, 0, 10, "Nachkommastellen"},
    {"Round", 1, -10, 10, "Stellen"},
    {"Line", 1, 1, 100000, "Zeilennummer"},
};

// Matches the canonical, case-exact function name, which is what ParseCall stores in the node.
const WholeArgument* FindWholeArgument(const QString& function, size_t index) {
    for (const WholeArgument& a : kWholeArguments)
        if (index == a.index && function == QLatin1String(a.function)) return &a;
    return nullptr;
}

// Throws unless the value is a finite number within [min, max]; the int conversion truncates
// toward zero, so 2.7 gives 2 and -2.5 gives -2.
int CheckedWhole(const WholeArgument& a, const std::optional<double>& v) {
    if (!v || !std::isfinite(*v) || *v < a.min || *v > a.max)
        throw ExpressionError(QStringLiteral("%1() erwartet als %2 eine Zahl von %3 bis %4")
                                  .arg(QLatin1String(a.function), QLatin1String(a.what))
                                  .arg(a.min)
                                  .arg(a.max));
    return int(*v);
}

// The limit is printed with FormatAmountText and no decimals, so the message shows it in German
// number style.
[[noreturn]] void TooLong() {
    throw ExpressionError(QStringLiteral("der Text wird länger als %1 Zeichen")
                              .arg(FormatAmountText(double(kMaxTextLength), 0)));
}

// Case-insensitive, so "amount(" and "AMOUNT(" find the same entry.
const FunctionInfo* FindFunction(const QString& name) {
    for (const FunctionInfo& f : kFunctions)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

struct Token {
    enum class Kind { End, Number, String, Name, Op, LParen, RParen, Comma } kind = Kind::End;
    QString text;
    double number = 0;
    int pos = 0;
};

// Recursive descent with a single token of lookahead in tok_; the constructor reads the first
// token, so ParseAll can start at once. Precedence from loosest to tightest is or, and, not,
// comparison, + and -, * / %, unary sign, and primary.
class Parser {
  public:
    explicit Parser(const QString& text) : s_(text) { Next(); }

    NodePtr ParseAll() {
        NodePtr n = ParseOr();
        if (tok_.kind != Token::Kind::End)
            throw ExpressionError(QStringLiteral("unerwartetes Zeichen „%1“ an Stelle %2")
                                      .arg(tok_.text)
                                      .arg(tok_.pos + 1));
        return n;
    }

  private:
    // '@' may start a name but not continue it, while '.' may continue one, so dotted names such
    // as a.b are a single token.
    static bool IsNameStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
    static bool IsNamePart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

    // Skips whitespace, then recognises numbers, quoted text, bracketed names, plain names,
    // punctuation and operators in that order; any position stored is 0-based and shown to users
    // as +1.
    void Next() {
        while (i_ < s_.size() && s_[i_].isSpace()) ++i_;
        tok_ = Token{};
        tok_.pos = int(i_);
        if (i_ >= s_.size()) return;
        const QChar c = s_[i_];
        // A leading dot counts only before a digit, so ".5" is a number while a lone "." falls
        // through to the operator check and is refused.
        if (c.isDigit() || (c == u'.' && i_ + 1 < s_.size() && s_[i_ + 1].isDigit())) {
            qsizetype j = i_;
            while (j < s_.size() && (s_[j].isDigit() || s_[j] == u'.')) ++j;
            bool ok = false;
            tok_.kind = Token::Kind::Number;
            tok_.text = s_.mid(i_, j - i_);
            tok_.number = tok_.text.toDouble(&ok);
            if (!ok || !std::isfinite(tok_.number))
                throw ExpressionError(QStringLiteral("ungültige Zahl „%1“").arg(tok_.text));
            i_ = j;
            return;
        }
        // No escapes: the text runs to the next quote of the same kind, so "it's" is one string
        // while 'it''s' is two tokens.
        if (c == u'"' || c == u'\'') {
            qsizetype j = i_ + 1;
            QString out;
            while (j < s_.size() && s_[j] != c) out += s_[j++];
            if (j >= s_.size())
                throw ExpressionError(QStringLiteral("Text ohne schließendes Anführungszeichen"));
            tok_.kind = Token::Kind::String;
            tok_.text = out;
            i_ = j + 1;
            return;
        }
        if (c == u'[') {
            // [Name-with-hyphen]: names that are no plain identifiers ("Logo-Datei").
            const qsizetype j = s_.indexOf(u']', i_ + 1);
            if (j < 0) throw ExpressionError(QStringLiteral("„]“ fehlt"));
            tok_.kind = Token::Kind::Name;
            tok_.text = s_.mid(i_ + 1, j - i_ - 1).trimmed();
            i_ = j + 1;
            return;
        }
        if (IsNameStart(c)) {
            qsizetype j = i_ + 1;
            while (j < s_.size() && IsNamePart(s_[j])) ++j;
            tok_.kind = Token::Kind::Name;
            tok_.text = s_.mid(i_, j - i_);
            i_ = j;
            return;
        }
        // Advanced before the checks, so the error at the end reports the 1-based position of c.
        i_++;
        switch (c.unicode()) {
            case u'(':
                tok_.kind = Token::Kind::LParen;
                tok_.text = c;
                return;
            case u')':
                tok_.kind = Token::Kind::RParen;
                tok_.text = c;
                return;
            case u',':
                tok_.kind = Token::Kind::Comma;
                tok_.text = c;
                return;
            default:
                break;
        }
        tok_.kind = Token::Kind::Op;
        // Two-character operators are tried before single ones so that "<=" is not read as "<"
        // followed by "=".
        const QString two = s_.mid(i_ - 1, 2);
        for (const char* op : {"==", "!=", "<>", "<=", ">=", "&&", "||"}) {
            if (two == QLatin1String(op)) {
                tok_.text = two;
                ++i_;
                return;
            }
        }
        // A lone '&' or '|' is in neither list and ends up in the error below.
        if (QStringLiteral("+-*/%<>=!").contains(c)) {
            tok_.text = c;
            return;
        }
        throw ExpressionError(
            QStringLiteral("unerwartetes Zeichen „%1“ an Stelle %2").arg(c).arg(i_));
    }

    // Keywords are plain Name tokens compared without case, so "AND", "and" and "&&" parse alike.
    bool IsKeyword(const char* word) const {
        return tok_.kind == Token::Kind::Name &&
               tok_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsOp(const char* op) const {
        return tok_.kind == Token::Kind::Op && tok_.text == QLatin1String(op);
    }

    [[noreturn]] static void TooDeep() {
        throw ExpressionError(QStringLiteral("der Ausdruck ist zu tief geschachtelt (mehr als %1 "
                                             "Ebenen)")
                                  .arg(kMaxExpressionDepth));
    }

    // Every operator and call node passes through here, so the depth limit also covers trees built
    // by long chains such as 1+1+1+…, which the Nesting guard does not see.
    static NodePtr Make(Node::Type type, QString name, std::vector<NodePtr> args) {
        auto n = std::make_shared<Node>();
        n->type = type;
        n->name = std::move(name);
        n->args = std::move(args);
        for (const NodePtr& a : n->args) n->depth = std::max(n->depth, a->depth + 1);
        if (n->depth > kMaxExpressionDepth) TooDeep();
        return n;
    }

    // Counts the parser's own recursion, which "((((1))))" drives without growing the tree.
    class Nesting {
      public:
        // Raises before the parser recurses any further; the destructor undoes the count on normal
        // return and on exceptions alike.
        explicit Nesting(int& depth) : depth_(depth) {
            if (++depth_ > kMaxExpressionDepth) TooDeep();
        }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

      private:
        int& depth_;
    };

    // Each parenthesis and each call argument re-enters here, so this guard counts bracket
    // nesting.
    NodePtr ParseOr() {
        const Nesting nesting(depth_);
        NodePtr left = ParseAnd();
        // Left-associative: "a or b or c" becomes ((a or b) or c).
        while (IsKeyword("or") || IsOp("||")) {
            Next();
            left = Make(Node::Type::Binary, QStringLiteral("or"), {left, ParseAnd()});
        }
        return left;
    }
    NodePtr ParseAnd() {
        NodePtr left = ParseNot();
        while (IsKeyword("and") || IsOp("&&")) {
            Next();
            left = Make(Node::Type::Binary, QStringLiteral("and"), {left, ParseNot()});
        }
        return left;
    }
    // Not binds looser than comparison, so "not a = b" means not (a = b).
    NodePtr ParseNot() {
        if (IsKeyword("not") || IsOp("!")) {
            const Nesting nesting(depth_);
            Next();
            return Make(Node::Type::Unary, QStringLiteral("not"), {ParseNot()});
        }
        return ParseComparison();
    }
    // Chains fold to the left: "a < b < c" compares the truth of a < b with c.
    NodePtr ParseComparison() {
        NodePtr left = ParseAdditive();
        while (IsOp("=") || IsOp("==") || IsOp("!=") || IsOp("<>") || IsOp("<") || IsOp("<=") ||
               IsOp(">") || IsOp(">=")) {
            QString op = tok_.text;
            // Synonyms are reduced to one spelling so that Eval knows only "=" and "<>".
            if (op == QLatin1String("==")) op = QStringLiteral("=");
            if (op == QLatin1String("!=")) op = QStringLiteral("<>");
            Next();
            left = Make(Node::Type::Binary, op, {left, ParseAdditive()});
        }
        return left;
    }
    NodePtr ParseAdditive() {
        NodePtr left = ParseMultiplicative();
        while (IsOp("+") || IsOp("-")) {
            const QString op = tok_.text;
            Next();
            left = Make(Node::Type::Binary, op, {left, ParseMultiplicative()});
        }
        return left;
    }
    NodePtr ParseMultiplicative() {
        NodePtr left = ParseUnary();
        while (IsOp("*") || IsOp("/") || IsOp("%")) {
            const QString op = tok_.text;
            Next();
            left = Make(Node::Type::Binary, op, {left, ParseUnary()});
        }
        return left;
    }
    // Sign binds tighter than multiplication: "-2*3" is (-2)*3.
    NodePtr ParseUnary() {
        if (IsOp("-")) {
            const Nesting nesting(depth_);
            Next();
            return Make(Node::Type::Unary, QStringLiteral("-"), {ParseUnary()});
        }
        // A unary plus builds no node; it is consumed and the operand returned as is.
        if (IsOp("+")) {
            const Nesting nesting(depth_);
            Next();
            return ParseUnary();
        }
        return ParsePrimary();
    }
    // Literal nodes are made directly with depth 1; they cannot exceed the limit.
    NodePtr ParsePrimary() {
        switch (tok_.kind) {
            case Token::Kind::Number: {
                auto n = std::make_shared<Node>();
                n->literal = Value::Number(tok_.number);
                Next();
                return n;
            }
            case Token::Kind::String: {
                auto n = std::make_shared<Node>();
                n->literal = Value::Text(tok_.text);
                Next();
                return n;
            }
            case Token::Kind::LParen: {
                Next();
                NodePtr inner = ParseOr();
                if (tok_.kind != Token::Kind::RParen)
                    throw ExpressionError(QStringLiteral("„)“ fehlt"));
                Next();
                return inner;
            }
            case Token::Kind::Name: {
                const QString name = tok_.text;
                Next();
                if (tok_.kind == Token::Kind::LParen) return ParseCall(name);
                // True and false are literals only when not followed by "(", and a bracketed
                // [true] also arrives as a Name token and becomes the literal.
                if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                    auto n = std::make_shared<Node>();
                    n->literal = Value::Bool(true);
                    return n;
                }
                if (name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                    auto n = std::make_shared<Node>();
                    n->literal = Value::Bool(false);
                    return n;
                }
                // Not resolved here; an unknown name is reported only when Eval looks it up in the
                // context.
                return Make(Node::Type::Name, name, {});
            }
            case Token::Kind::End:
                throw ExpressionError(QStringLiteral("Ausdruck endet unerwartet"));
            default:
                throw ExpressionError(QStringLiteral("unerwartetes Zeichen „%1“ an Stelle %2")
                                          .arg(tok_.text)
                                          .arg(tok_.pos + 1));
        }
    }
    // The function must be known before its arguments are read; arguments are full expressions
    // separated by commas, and "f()" yields an empty list.
    NodePtr ParseCall(const QString& name) {
        const FunctionInfo* f = FindFunction(name);
        if (!f) throw ExpressionError(QStringLiteral("unbekannte Funktion „%1“").arg(name));
        Next();  // (
        std::vector<NodePtr> args;
        if (tok_.kind != Token::Kind::RParen) {
            for (;;) {
                args.push_back(ParseOr());
                if (tok_.kind == Token::Kind::Comma) {
                    Next();
                    continue;
                }
                break;
            }
        }
        if (tok_.kind != Token::Kind::RParen)
            throw ExpressionError(QStringLiteral("„)“ fehlt nach %1(").arg(name));
        Next();
        if (int(args.size()) < f->minArgs || int(args.size()) > f->maxArgs)
            throw ExpressionError(
                QStringLiteral("falsche Zahl von Argumenten für %1()").arg(QLatin1String(f->name)));
        // A constant out of range is a mistake in the template: told now, with its line.
        for (size_t i = 0; i < args.size(); ++i) {
            const WholeArgument* whole = FindWholeArgument(QLatin1String(f->name), i);
            // Only a numeric literal or a negated one is checked now; a computed argument such as
            // Line(x, 1+1) is checked by CheckedWhole when evaluated.
            if (whole && ConstantNumber(*args[i])) CheckedWhole(*whole, ConstantNumber(*args[i]));
        }
        // The canonical name from the table is stored, so CallFunction can compare names exactly
        // whatever case the template used.
        return Make(Node::Type::Call, QLatin1String(f->name), std::move(args));
    }

    // Text literals count when they read as numbers: "5" gives 5, "abc" nothing.
    static std::optional<double> ConstantNumber(const Node& n) {
        if (n.type == Node::Type::Literal) return n.literal.AsNumber();
        if (n.type == Node::Type::Unary && n.name == QLatin1String("-"))
            if (auto v = ConstantNumber(*n.args[0])) return -*v;
        return std::nullopt;
    }

    QString s_;
    qsizetype i_ = 0;
    Token tok_;
    int depth_ = 0;
};

// Returns negative, zero or positive. Both sides compare as numbers when both parse (so text "10"
// is above "9"); otherwise a truth value on either side compares as 0/1, and the rest compares as
// text, case-sensitively.
int Compare(const Value& a, const Value& b) {
    const auto na = a.AsNumber();
    const auto nb = b.AsNumber();
    // Null is excluded even though AsNumber already returns nothing for it, so a Null side always
    // goes to the later branches.
    if (na && nb && a.kind() != Value::Kind::Null && b.kind() != Value::Kind::Null) {
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    }
    if (a.kind() == Value::Kind::Bool || b.kind() == Value::Kind::Bool)
        return int(a.ToBool()) - int(b.ToBool());
    return QString::compare(a.ToText(), b.ToText());
}

Value Eval(const Node& n, const EvalContext& ctx);

// Arguments are evaluated only when asked for and may be evaluated again, so Cond evaluates just
// the branch it returns.
Value CallFunction(const Node& n, const EvalContext& ctx) {
    auto arg = [&](size_t i) { return Eval(*n.args[i], ctx); };
    const QString& f = n.name;
    if (f == QLatin1String("Page")) return Value::Number(ctx.Page());
    if (f == QLatin1String("TotalPages")) return Value::Number(ctx.TotalPages());
    if (f == QLatin1String("LastPage")) return Value::Bool(ctx.LastPage());
    if (f == QLatin1String("Cond")) {
        if (arg(0).ToBool()) return arg(1);
        return n.args.size() > 2 ? arg(2) : Value::Text({});
    }
    if (f == QLatin1String("Empty")) return Value::Bool(arg(0).ToText().trimmed().isEmpty());
    // Only called for the argument positions listed in kWholeArguments, so the table lookup always
    // finds an entry.
    auto whole = [&](size_t i) {
        return CheckedWhole(*FindWholeArgument(f, i), arg(i).AsNumber());
    };
    if (f == QLatin1String("Amount"))
        return Value::Text(FormatAmountText(arg(0).ToNumber(), n.args.size() > 1 ? whole(1) : 2));
    if (f == QLatin1String("Num")) return Value::Text(FormatNumberText(arg(0).ToNumber()));
    if (f == QLatin1String("Percent")) {
        // A rate as printed: "19 %", "7 %", "0 %".
        return Value::Text(FormatNumberText(arg(0).ToNumber()) + QStringLiteral(" %"));
    }
    if (f == QLatin1String("Date")) return Value::Text(FormatDateText(arg(0).ToText()));
    if (f == QLatin1String("Year")) {
        const QString d = FormatDateText(arg(0).ToText());
        const QDate date = QDate::fromString(d, QStringLiteral("dd.MM.yyyy"));
        // Gives a number for a readable date and empty text otherwise, so Year of an empty field
        // prints nothing.
        return date.isValid() ? Value::Number(date.year()) : Value::Text({});
    }
    if (f == QLatin1String("Today"))
        return Value::Text(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    if (f == QLatin1String("Str")) return Value::Text(arg(0).ToText());
    if (f == QLatin1String("Val")) return Value::Number(arg(0).ToNumber());
    if (f == QLatin1String("Upper")) return Value::Text(arg(0).ToText().toUpper());
    if (f == QLatin1String("Lower")) return Value::Text(arg(0).ToText().toLower());
    if (f == QLatin1String("Trim")) return Value::Text(arg(0).ToText().trimmed());
    if (f == QLatin1String("Line")) {
        // Line n (from 1) of a text of several lines; empty when it has fewer.
        const QStringList lines = arg(0).ToText().split(QLatin1Char('\n'));
        const int number = whole(1);
        // CheckedWhole guarantees number is at least 1, so the index is never negative; split
        // gives one empty line for empty text.
        return Value::Text(number <= lines.size() ? lines[number - 1] : QString());
    }
    if (f == QLatin1String("Replace")) {
        QString text = arg(0).ToText();
        const QString before = arg(1).ToText();
        const QString after = arg(2).ToText();
        // An empty search text would match between every character, so the text is returned
        // unchanged instead.
        if (before.isEmpty()) return Value::Text(text);
        const qsizetype found = text.count(before);
        // Each match grows the text by the size difference; the room left is divided by the match
        // count so that no product is formed that could overflow.
        if (found > 0 && after.size() > before.size() &&
            (after.size() - before.size()) > (kMaxTextLength - text.size()) / found)
            TooLong();
        return Value::Text(text.replace(before, after));
    }
    if (f == QLatin1String("Compact")) {
        // The lines that are not empty: an address without company or country has no gaps.
        QStringList lines = arg(0).ToText().split(QLatin1Char('\n'));
        lines.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
        return Value::Text(lines.join(QLatin1Char('\n')));
    }
    if (f == QLatin1String("Plain")) return Value::Text(RtfToPlainText(arg(0).ToText()));
    if (f == QLatin1String("Contains"))
        return Value::Bool(arg(0).ToText().contains(arg(1).ToText(), Qt::CaseInsensitive));
    if (f == QLatin1String("Abs")) return Value::Number(std::fabs(arg(0).ToNumber()));
    if (f == QLatin1String("Round"))
        return Value::Number(RoundTo(n.args.size() > 1 ? whole(1) : 0, arg(0).ToNumber()));
    throw ExpressionError(QStringLiteral("unbekannte Funktion „%1“").arg(f));
}

// Evaluates bottom-up by recursion, which the depth limit enforced while parsing keeps bounded.
Value Eval(const Node& n, const EvalContext& ctx) {
    switch (n.type) {
        case Node::Type::Literal:
            return n.literal;
        case Node::Type::Name: {
            // Lookups go through the context each time, so the same tree gives new results for
            // each row or page.
            if (auto v = ctx.Lookup(n.name)) return *v;
            throw ExpressionError(QStringLiteral("unbekannte Variable „%1“").arg(n.name));
        }
        case Node::Type::Unary: {
            const Value v = Eval(*n.args[0], ctx);
            if (n.name == QLatin1String("not")) return Value::Bool(!v.ToBool());
            return Value::Number(-v.ToNumber());
        }
        case Node::Type::Call:
            return CallFunction(n, ctx);
        case Node::Type::Binary: {
            const QString& op = n.name;
            // The C++ && and || operators evaluate the right side only when needed, so an unknown
            // name there raises only if that side is reached.
            if (op == QLatin1String("and"))
                return Value::Bool(Eval(*n.args[0], ctx).ToBool() &&
                                   Eval(*n.args[1], ctx).ToBool());
            if (op == QLatin1String("or"))
                return Value::Bool(Eval(*n.args[0], ctx).ToBool() ||
                                   Eval(*n.args[1], ctx).ToBool());
            const Value a = Eval(*n.args[0], ctx);
            const Value b = Eval(*n.args[1], ctx);
            // Number + Bool adds (true counts 1); only a Text side makes it a join.
            if (op == QLatin1String("+")) {
                // A text on either side joins; numbers add (Val() makes a number of a text).
                if (a.kind() == Value::Kind::Text || b.kind() == Value::Kind::Text) {
                    const QString left = a.ToText(), right = b.ToText();
                    // Written as a subtraction so the check itself cannot overflow when both sizes
                    // are large.
                    if (left.size() > kMaxTextLength - right.size()) TooLong();
                    return Value::Text(left + right);
                }
                return Value::Number(a.ToNumber() + b.ToNumber());
            }
            if (op == QLatin1String("-")) return Value::Number(a.ToNumber() - b.ToNumber());
            if (op == QLatin1String("*")) return Value::Number(a.ToNumber() * b.ToNumber());
            if (op == QLatin1String("/")) {
                const double d = b.ToNumber();
                // Division and remainder by zero give 0 instead of infinity or NaN.
                return Value::Number(d == 0 ? 0 : a.ToNumber() / d);
            }
            if (op == QLatin1String("%")) {
                const double d = b.ToNumber();
                return Value::Number(d == 0 ? 0 : std::fmod(a.ToNumber(), d));
            }
            const int c = Compare(a, b);
            if (op == QLatin1String("=")) return Value::Bool(c == 0);
            if (op == QLatin1String("<>")) return Value::Bool(c != 0);
            if (op == QLatin1String("<")) return Value::Bool(c < 0);
            if (op == QLatin1String("<=")) return Value::Bool(c <= 0);
            if (op == QLatin1String(">")) return Value::Bool(c > 0);
            if (op == QLatin1String(">=")) return Value::Bool(c >= 0);
            throw ExpressionError(QStringLiteral("unbekannter Operator „%1“").arg(op));
        }
    }
    return {};
}

// Depth-first, keeping the first appearance of each name and comparing names case-sensitively.
void CollectNames(const Node& n, QStringList& out) {
    if (n.type == Node::Type::Name && !out.contains(n.name)) out << n.name;
    for (const auto& a : n.args) CollectNames(*a, out);
}

}  // namespace

// Blank text gives an expression with no tree, which evaluates to empty text and lists no names;
// the source is kept either way.
Expression Expression::Parse(const QString& text) {
    Expression e;
    e.source_ = text;
    if (text.trimmed().isEmpty()) return e;
    e.root_ = Parser(text).ParseAll();
    return e;
}

Value Expression::Evaluate(const EvalContext& ctx) const {
    if (!root_) return Value::Text({});
    return Eval(*root_, ctx);
}

QStringList Expression::Names() const {
    QStringList out;
    if (root_) CollectNames(*root_, out);
    return out;
}

// Scans once: "{{" and "}}" give literal braces, "{" starts an expression, and any other
// character, a lone "}" included, joins the literal run.
TextTemplate TextTemplate::Parse(const QString& text) {
    TextTemplate t;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'{') {
            literal += u'{';
            i += 2;
            continue;
        }
        if (c == u'}' && i + 1 < text.size() && text[i + 1] == u'}') {
            literal += u'}';
            i += 2;
            continue;
        }
        if (c == u'{') {
            // The expression ends at the matching brace outside quotes.
            qsizetype j = i + 1;
            QChar quote;
            while (j < text.size()) {
                const QChar d = text[j];
                if (!quote.isNull()) {
                    // Inside quotes a "}" belongs to the string, so {Cond(a, "}", "x")} ends at
                    // its last brace.
                    if (d == quote) quote = QChar();
                } else if (d == u'"' || d == u'\'') {
                    quote = d;
                } else if (d == u'}') {
                    break;
                }
                ++j;
            }
            // Parse errors in the expression itself propagate from Expression::Parse below; an
            // empty "{}" gives a part that prints nothing.
            if (j >= text.size()) throw ExpressionError(QStringLiteral("„}“ fehlt im Text"));
            if (!literal.isEmpty()) t.parts_.push_back(Part{false, literal, {}});
            literal.clear();
            Part p;
            p.isExpr = true;
            p.text = text.mid(i + 1, j - i - 1);
            p.expr = Expression::Parse(p.text);
            t.parts_.push_back(std::move(p));
            i = j + 1;
            continue;
        }
        literal += c;
        ++i;
    }
    // Flushes text after the last expression; an empty input yields no parts and evaluates to
    // empty text.
    if (!literal.isEmpty()) t.parts_.push_back(Part{false, literal, {}});
    return t;
}

// Parts are evaluated in order, and the first exception from any expression ends the whole
// evaluation.
QString TextTemplate::Evaluate(const EvalContext& ctx) const {
    QString out;
    for (const Part& p : parts_) out += p.isExpr ? p.expr.Evaluate(ctx).ToText() : p.text;
    return out;
}

// Literal parts hold an empty Expression whose Names() is empty, so only expression parts add
// names.
QStringList TextTemplate::Names() const {
    QStringList out;
    for (const Part& p : parts_)
        for (const QString& n : p.expr.Names())
            if (!out.contains(n)) out << n;
    return out;
}

}  // namespace quorvin::report
