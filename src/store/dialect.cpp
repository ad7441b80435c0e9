#include "store/dialect.h"

namespace quorvin::store {

QString Dialect::YearOf(const QString& e) const {
    return QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(e);
}

QString Dialect::ContainsNoCase(const QString& e, const QString& param) const {
    return QStringLiteral("instr(casefold(%1), casefold(%2)) > 0").arg(e, param);
}

QString Dialect::StartsWithNoCase(const QString& e, const QString& param) const {
    return QStringLiteral("instr(casefold(%1), casefold(%2)) = 1").arg(e, param);
}

QString Dialect::NoCase(const QString& e) const { return QStringLiteral("casefold(%1)").arg(e); }

QString Dialect::Limit(int rows) const { return QStringLiteral(" LIMIT %1").arg(rows); }

QString Dialect::Concat(const QString& a, const QString& b) const {
    return QStringLiteral("(%1 || %2)").arg(a, b);
}

}  // namespace quorvin::store
