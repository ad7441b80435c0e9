#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quorvin::report {

// A value while an expression is evaluated. Everything the job hands over arrives as text; numbers
// are read from text when arithmetic or a comparison needs them ("12,5", "12.5", "1.234,50").
class Value {
  public:
    enum class Kind { Null, Number, Text, Bool };
    Value() = default;
    static Value Number(double v);
    static Value Text(QString v);
    static Value Bool(bool v);
    static Value FromVariant(const QVariant& v);

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    double ToNumber() const;
    std::optional<double> AsNumber() const;  // nullopt when the text is no number
    QString ToText() const;
    bool ToBool() const;

  private:
    Kind kind_ = Kind::Null;
    double number_ = 0;
    QString text_;
    bool bool_ = false;
};

// Thrown for expressions that do not parse, and for names that do not exist or arguments out of
// range when evaluated. The template line is added by whoever knows it (0: not known).
class ExpressionError : public std::runtime_error {
  public:
    explicit ExpressionError(const QString& reason, int line = 0)
        : std::runtime_error(reason.toStdString()), reason_(reason), line_(line) {}
    const QString& Reason() const { return reason_; }
    int Line() const { return line_; }

  private:
    QString reason_;
    int line_;
};

// Templates are typed by users: an expression nests at most this deep (parentheses, calls and
// operators together), and no text it builds grows beyond kMaxTextLength characters.
constexpr int kMaxExpressionDepth = 200;
constexpr qsizetype kMaxTextLength = 1000000;

// Runs `f`; an ExpressionError without a line leaves it with `line`.
template <class F>
auto AtLine(int line, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const ExpressionError& e) {
        if (e.Line() > 0 || line <= 0) throw;
        throw ExpressionError(e.Reason(), line);
    }
}

// What an expression can see while it is evaluated.
class EvalContext {
  public:
    virtual ~EvalContext() = default;
    // nullopt when no variable, field or sum has that name.
    virtual std::optional<Value> Lookup(const QString& name) const = 0;
    virtual int Page() const = 0;
    virtual int TotalPages() const = 0;  // 0 while the page count is not known yet
    virtual bool LastPage() const = 0;
};

struct Node;

// A parsed expression. The language: numbers, "texts", names of variables, fields and sums,
// + - * / % (+ joins texts), comparisons = == <> != < <= > >=, and/or/not (also && || !),
// parentheses and the functions listed in expression.cpp.
class Expression {
  public:
    Expression() = default;
    static Expression Parse(const QString& text);  // throws ExpressionError
    bool IsEmpty() const { return !root_; }
    Value Evaluate(const EvalContext& ctx) const;  // throws ExpressionError
    // Every name the expression reads (for checking them before a job prints).
    QStringList Names() const;
    const QString& Source() const { return source_; }

  private:
    std::shared_ptr<const Node> root_;
    QString source_;
};

// German forms used by the templates.
QString FormatAmountText(double value, int decimals = 2);  // 1.234,50
QString FormatNumberText(double value);                    // 2 / 1,5 / 0,125
QString FormatDateText(const QString& text);               // ISO or German date → dd.mm.yyyy

// A text with {expression} parts: each part is evaluated and put in its place. "{{" and "}}"
// stand for literal braces.
class TextTemplate {
  public:
    static TextTemplate Parse(const QString& text);  // throws ExpressionError
    QString Evaluate(const EvalContext& ctx) const;
    QStringList Names() const;
    bool IsConstant() const { return parts_.size() <= 1 && (parts_.empty() || !parts_[0].isExpr); }

  private:
    struct Part {
        bool isExpr = false;
        QString text;
        Expression expr;
    };
    std::vector<Part> parts_;
};

}  // namespace quorvin::report
