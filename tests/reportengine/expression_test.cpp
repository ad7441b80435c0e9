/*
 * Checks how template expressions are parsed, evaluated and turned into text, and how
 * `TextTemplate` embeds them in running text. A small `Names` context supplies variables and page
 * numbers. Results are compared as text, so the cases also pin down the output format: a decimal
 * comma, thousands dots in `Amount`, and booleans as "True"/"False". Syntax errors, unknown
 * functions and oversized literals are refused at `Parse`. Unknown variables and runtime values
 * beyond the limits are refused only at `Evaluate`.
 */
#include "reportengine/expression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvin::report {
namespace {

// Context backed by a hash, with page 2 of 3 by default, so `LastPage()` is false unless a test
// changes `page` or `total`.
class Names : public EvalContext {
  public:
    QHash<QString, Value> values;
    int page = 2, total = 3;
    // An absent name yields nullopt. The second test relies on this to get an `ExpressionError`
    // that names the variable.
    std::optional<Value> Lookup(const QString& name) const override {
        auto it = values.constFind(name);
        if (it == values.constEnd()) return std::nullopt;
        return *it;
    }
    int Page() const override { return page; }
    int TotalPages() const override { return total; }
    bool LastPage() const override { return page == total; }
};

// Parses, evaluates and renders in one step, so every expectation is about `ToText()` formatting.
QString Eval(const QString& text, const Names& ctx) {
    return Expression::Parse(text).Evaluate(ctx).ToText();
}

TEST(Expression, EvaluatesTheTemplateLanguage) {
    Names ctx;
    ctx.values.insert(QStringLiteral("Art_Gesamt"), Value::Number(1234.5));
    // The text values "False" and "True" serve as booleans in `not Kleinunternehmer and Sub`.
    ctx.values.insert(QStringLiteral("Kleinunternehmer"), Value::Text(QStringLiteral("False")));
    ctx.values.insert(QStringLiteral("Sub"), Value::Text(QStringLiteral("True")));
    ctx.values.insert(QStringLiteral("Aussehen"), Value::Text(QStringLiteral("1")));
    // A text with a decimal comma. `Val` reads it as 1.9, times 2 gives 3.8, and `Amount` prints
    // "3,80".
    ctx.values.insert(QStringLiteral("Satz1_Betrag"), Value::Text(QStringLiteral("1,9")));
    ctx.values.insert(QStringLiteral("r1"), Value::Text(QStringLiteral("2024-03-05")));
    ctx.values.insert(QStringLiteral("Logo-Datei"), Value::Text(QStringLiteral("/x/logo.jpg")));
    ctx.values.insert(QStringLiteral("Adresse"),
                      Value::Text(QStringLiteral("Firma\n\nStraße 1\n")));
    ctx.values.insert(QStringLiteral("Rechnungsempfänger"), Value::Text(QStringLiteral("A")));
    struct Case {
        const char* expr;
        const char* expected;
    };
    for (const Case& c : {
             // Worked cases: -1234.5 + 0.5 gives "-1234"; `Amount(0.125)` rounds up to "0,13". The
             // text "1" equals the number 1, so `<>` is False. `Line` counts from 1 and keeps the
             // empty second line, while `Compact` drops empty lines and the trailing newline.
             Case{"1 + 2 * 3", "7"},
             Case{"(1 + 2) * 3", "9"},
             Case{"10 / 4", "2,5"},
             Case{"-Art_Gesamt + 0.5", "-1234"},
             Case{"Amount(Art_Gesamt)", "1.234,50"},
             Case{"Amount(0.125)", "0,13"},
             Case{"Amount(Val(Satz1_Betrag) * 2)", "3,80"},
             Case{"'Seite ' + Page() + ' von ' + TotalPages()", "Seite 2 von 3"},
             Case{"LastPage()", "False"},
             Case{"not Kleinunternehmer and Sub", "True"},
             Case{"Kleinunternehmer or not Sub", "False"},
             Case{"Aussehen = '1'", "True"},
             Case{"Aussehen <> 1", "False"},
             Case{"Art_Gesamt >= 1234.5 && Art_Gesamt < 2000", "True"},
             Case{"'abc' < 'abd'", "True"},
             Case{"Cond(Sub, 'ja', 'nein')", "ja"},
             Case{"Date(r1)", "05.03.2024"},
             Case{"Year(r1)", "2024"},
             Case{"Empty('  ')", "True"},
             Case{"[Logo-Datei]", "/x/logo.jpg"},
             Case{"Compact(Adresse)", "Firma\nStraße 1"},
             Case{"Line(Adresse, 3)", "Straße 1"},
             Case{"Percent(19)", "19 %"},
             Case{"Num(2.5) + ' Stück'", "2,5 Stück"},
             Case{"Rechnungsempfänger", "A"},
         }) {
        // Streams the failing expression into the message, so a broken case is identifiable inside
        // the loop.
        EXPECT_EQ(Eval(QString::fromUtf8(c.expr), ctx), QString::fromUtf8(c.expected)) << c.expr;
    }
}

// An unknown function, a wrong argument count, an unclosed string and a stray `#` must fail at
// `Parse`. An unknown variable can only fail at `Evaluate`.
TEST(Expression, RefusesWhatDoesNotParseAndNamesThatDoNotExist) {
    Names ctx;
    for (const char* bad : {"1 +", "(1 + 2", "Foo(1)", "Amount()", "'open", "1 # 2"})
        EXPECT_THROW(Expression::Parse(QString::fromUtf8(bad)), ExpressionError) << bad;
    try {
        Eval(QStringLiteral("Unbekannt + 1"), ctx);
        FAIL() << "no error";
    } catch (const ExpressionError& e) {
        EXPECT_TRUE(e.Reason().contains(QStringLiteral("Unbekannt")));
    }
    // `Names()` lists variables in order of first appearance. It leaves out function names such as
    // `Cond` and literals.
    EXPECT_EQ(Expression::Parse(QStringLiteral("a + Cond(b, c, 1)")).Names(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// Templates are typed by users: nothing they type may take the program down or hold it up.
TEST(Expression, LimitsNestingArgumentsAndTextLength) {
    auto repeat = [](const char* part, int n) { return QString::fromUtf8(part).repeated(n); };
    struct Refused {
        QString text;
        QString reason;
    };
    for (const Refused& c : {
             // Nesting through parentheses, unary minus, `not`, a long `+` chain and nested calls
             // is each bounded, so deep input is refused with a reason instead of exhausting the
             // stack.
             Refused{repeat("(", 6000) + QStringLiteral("1") + repeat(")", 6000),
                     QStringLiteral("zu tief geschachtelt")},
             Refused{repeat("-", 6000) + QStringLiteral("1"), QStringLiteral("zu tief")},
             Refused{repeat("not ", 6000) + QStringLiteral("1"), QStringLiteral("zu tief")},
             Refused{QStringLiteral("1") + repeat(" + 1", 20000), QStringLiteral("zu tief")},
             Refused{repeat("Abs(", 3000) + QStringLiteral("1") + repeat(")", 3000),
                     QStringLiteral("zu tief")},
             Refused{QStringLiteral("Round(1, 2000000000)"), QStringLiteral("Round() erwartet")},
             Refused{QStringLiteral("Round(1, -11)"), QStringLiteral("von -10 bis 10")},
             Refused{QStringLiteral("Amount(1, 400)"), QStringLiteral("Amount() erwartet")},
             Refused{QStringLiteral("Line('a', 10000000000)"), QStringLiteral("Line() erwartet")},
             Refused{QStringLiteral("Line('a', 0)"), QStringLiteral("Zeilennummer")},
             Refused{QStringLiteral("1") + repeat("9", 400), QStringLiteral("ungültige Zahl")},
         }) {
        // `ADD_FAILURE` rather than `FAIL` keeps the loop going after an accepted input.
        // `left(60)` keeps the message short.
        try {
            Expression::Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text.left(60).toStdString();
        } catch (const ExpressionError& e) {
            EXPECT_TRUE(e.Reason().contains(c.reason)) << e.Reason().toStdString();
        }
    }

    // The same limits hold for values that arrive while printing.
    Names ctx;
    // These values are well-formed, so the limits can only be enforced during evaluation. `t` has
    // 600000 characters, so `t + t` and doubling every `x` both exceed the text limit.
    ctx.values.insert(QStringLiteral("n"), Value::Number(2000000000));
    ctx.values.insert(QStringLiteral("huge"), Value::Number(1e10));
    ctx.values.insert(QStringLiteral("nan"), Value::Number(std::nan("")));
    ctx.values.insert(QStringLiteral("t"), Value::Text(QString(600000, QLatin1Char('x'))));
    for (const char* text : {"Round(1, n)", "Line('a', huge)", "Amount(1, nan)", "Line('a', -huge)",
                             "t + t", "Replace(t, 'x', 'xx')"}) {
        // Every expression here parses; the throw must come from `Evaluate`.
        const Expression e = Expression::Parse(QString::fromUtf8(text));
        EXPECT_THROW(e.Evaluate(ctx), ExpressionError) << text;
    }

    // Within the limits everything still works.
    const QString deep = repeat("(", 150) + QStringLiteral("2") + repeat(")", 150);
    EXPECT_EQ(Eval(deep + QStringLiteral(" * 3"), ctx), QStringLiteral("6"));
    EXPECT_EQ(Eval(QStringLiteral("Round(1.25, 1)"), ctx), QStringLiteral("1,3"));
    // Negative digits round to the left of the decimal point: 1250 to hundreds is 1300.
    EXPECT_EQ(Eval(QStringLiteral("Round(1250, -2)"), ctx), QStringLiteral("1300"));
    EXPECT_EQ(Eval(QStringLiteral("Amount(1234.5, 0)"), ctx), QStringLiteral("1.235"));
    // A line number past the end yields empty text rather than an error, as long as it is within
    // the allowed range.
    EXPECT_EQ(Eval(QStringLiteral("Line('a' + Str(1), 100000)"), ctx), QString());
    // An empty search string leaves the text unchanged instead of inserting the replacement
    // everywhere.
    EXPECT_EQ(Eval(QStringLiteral("Replace('abc', '', 'x')"), ctx), QStringLiteral("abc"));
    // The text limit applies to the result: a replacement with no match on the 600000-character
    // `t` is allowed.
    EXPECT_EQ(Eval(QStringLiteral("Replace(t, 'y', 'yy') = t"), ctx), QStringLiteral("True"));
}

// In templates, `{...}` holds an expression, and doubled braces print a single brace. A `}` inside
// a quoted string does not end the expression. An unclosed `{` throws.
TEST(TextTemplate, PutsExpressionsIntoText) {
    Names ctx;
    ctx.values.insert(QStringLiteral("rn"), Value::Text(QStringLiteral("17")));
    const TextTemplate t =
        TextTemplate::Parse(QStringLiteral("Nr. {rn} {{fest}} {Cond(1, '}', '')}"));
    EXPECT_EQ(t.Evaluate(ctx), QStringLiteral("Nr. 17 {fest} }"));
    EXPECT_THROW(TextTemplate::Parse(QStringLiteral("Nr. {rn")), ExpressionError);
}

}  // namespace
}  // namespace quorvin::report
