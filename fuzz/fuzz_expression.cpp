// The expression language: parsing and evaluating an expression and a text with {expressions}
// gives a value or an ExpressionError, whatever the text.
#include <cstdint>

#include "reportengine/expression.h"

using namespace quorvin::report;

namespace {

// Fixed variables for the evaluator: a number, a boolean, texts including one with blank lines and
// an RTF fragment, a name that yields an empty Value, and nullopt for any unknown name. It reports
// page 2 of 3, not the last page.
class Context : public EvalContext {
  public:
    std::optional<Value> Lookup(const QString& name) const override {
        if (name == QLatin1String("Summe")) return Value::Text(QStringLiteral("1.234,50"));
        if (name == QLatin1String("Datum")) return Value::Text(QStringLiteral("2026-12-14"));
        if (name == QLatin1String("Menge")) return Value::Number(2.5);
        if (name == QLatin1String("Bezahlt")) return Value::Bool(true);
        if (name == QLatin1String("Leer")) return Value();
        if (name == QLatin1String("Text"))
            return Value::Text(QStringLiteral("Zeile 1\nZeile 2\n\n{\\rtf1 Größe}"));
        return std::nullopt;
    }
    int Page() const override { return 2; }
    int TotalPages() const override { return 3; }
    bool LastPage() const override { return false; }
};

}  // namespace

// The same input goes to both parsers, each inside its own try, so an error in one does not skip
// the other. Only ExpressionError is caught, so any other exception reaches the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Context ctx;
    try {
        const Expression e = Expression::Parse(text);
        (void)e.Names();
        (void)e.Evaluate(ctx).ToText();
    } catch (const ExpressionError&) {
    }
    try {
        const TextTemplate t = TextTemplate::Parse(text);
        (void)t.Names();
        (void)t.Evaluate(ctx);
    } catch (const ExpressionError&) {
    }
    return 0;
}
