/*
 * Turns the user's answer into the next invoice number and plants that number in the database.
 * StartNumberFromReply only parses the text. PlaceStartNumber needs the caller's open transaction:
 * it checks the earliest invoice row with the number, then adds a placeholder row if needed and
 * leaves exactly one free-pool entry.
 */
#include "admin/start_number.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <limits>

namespace quorvin::admin {

std::optional<qint64> StartNumberFromReply(const QString& reply, int currentYear) {
    QString text = reply.trimmed();
    // Four digits at the start, optional spaces, then "-" or "/". With currentYear 2024, "2023-5"
    // keeps its year and becomes 20235 once the dash is removed.
    static const QRegularExpression leadingYear(QStringLiteral("^(\\d{4})\\s*[-/]"));
    const QRegularExpressionMatch m = leadingYear.match(text);
    if (m.hasMatch() && m.captured(1).toInt() == currentYear) text = text.mid(m.capturedEnd());
    text.remove(QLatin1Char('-')).remove(QLatin1Char('/'));
    text = text.trimmed();
    // Nothing left after stripping, as in "2024-", gives 1.
    if (text.isEmpty()) return 1;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digit strings too long for toLongLong, or values above 2147483647, give nullopt.
    if (!ok || value > std::numeric_limits<qint32>::max()) return std::nullopt;
    return value == 0 ? 1 : value;
}

void PlaceStartNumber(store::Database& db, qint64 number) {
    const store::Params rn{{QStringLiteral(":rn"), number}};
    // booked is true when the earliest row with this rn has a kunde or an r1 value; a row with
    // both null counts as a free placeholder.
    bool found = false, booked = false;
    {
        QSqlQuery q = db.Query(
            QStringLiteral("SELECT kunde, r1 FROM rechnungen WHERE rn = :rn ORDER BY id LIMIT 1"),
            rn);
        if (q.next()) {
            found = true;
            booked = !q.value(0).isNull() || !q.value(1).isNull();
        }
    }
    if (booked) {
        throw store::DbError(
            QStringLiteral("Die Rechnungsnummer %1 ist bereits an eine gebuchte Rechnung vergeben.")
                .arg(number));
    }
    // The delete before the insert leaves exactly one pool entry, even if the number was listed
    // several times before.
    if (!found) db.Execute(QStringLiteral("INSERT INTO rechnungen (rn) VALUES (:rn)"), rn);
    // Exactly one pool entry, as the start repair leaves it.
    db.Execute(QStringLiteral("DELETE FROM FREIE_RN WHERE RN = :rn"), rn);
    db.Execute(QStringLiteral("INSERT INTO FREIE_RN (RN) VALUES (:rn)"), rn);
}

}  // namespace quorvin::admin
