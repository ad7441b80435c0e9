#include "reportengine/expression.h"

#include <gtest/gtest.h>

namespace quorvin::report {
namespace {

class Names : public EvalContext {
  public:
    QHash<QString, Value> values;
    int page = 2, total = 3;
    std::optional<Value> Lookup(const QString& name) const override {
        auto it = values.constFind(name);
        if (it == values.constEnd()) return std::nullopt;
        return *it;
    }
    int Page() const override { return page; }
    int TotalPages() const override { return total; }
    bool LastPage() const override { return page == total; }
};

QString Eval(const QString& text, const Names& ctx) {
    return Expression::Parse(text).Evaluate(ctx).ToText();
}

TEST(Expression, EvaluatesTheTemplateLanguage) {
    Names ctx;
    ctx.values.insert(QStringLiteral("Art_Gesamt"), Value::Number(1234.5));
    ctx.values.insert(QStringLiteral("Kleinunternehmer"), Value::Text(QStringLiteral("False")));
    ctx.values.insert(QStringLiteral("Sub"), Value::Text(QStringLiteral("True")));
    ctx.values.insert(QStringLiteral("Aussehen"), Value::Text(QStringLiteral("1")));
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
        EXPECT_EQ(Eval(QString::fromUtf8(c.expr), ctx), QString::fromUtf8(c.expected)) << c.expr;
    }
}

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
    EXPECT_EQ(Expression::Parse(QStringLiteral("a + Cond(b, c, 1)")).Names(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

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
