/*
 * Small text helpers shared by the program: splitting text at a separator, a digit check,
 * temporary file names and the search fold. It also reads numbers typed in German or stored in the
 * database. StoredNumberText writes a number in the form that ParseStoredNumber reads back. Other
 * helpers move dates between the "dd.mm.yyyy", "yyyy-mm-dd" and "yyyy.mm.dd" forms.
 */
#include "common/text_utils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <cmath>

namespace quorvin {

QStringList SplitText(const QString& text, const QString& separator) {
    QStringList pieces;
    // Appending one separator makes every piece, the last included, end at a separator. "a;b"
    // becomes "a;b;" and gives "a" and "b", and "" becomes ";" and gives one empty piece.
    QString rest = text + separator;
    while (!rest.isEmpty()) {
        const qsizetype at = rest.indexOf(separator);
        pieces << rest.left(at);
        rest.remove(0, at + separator.size());
    }
    return pieces;
}

bool IsDigitsOnly(const QString& text) {
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

QString MakeTempFileName() {
    // The file is created only to get a unique name and is then deleted. If it cannot be created,
    // a random number forms the name instead.
    QTemporaryFile reservation(QDir::tempPath() + QStringLiteral("/~SMXXXXXX.tmp"));
    reservation.setAutoRemove(true);
    if (!reservation.open())
        return QDir::tempPath() +
               QStringLiteral("/~SM%1.tmp").arg(QRandomGenerator::global()->generate());
    const QString name = reservation.fileName();
    reservation.close();
    reservation.remove();
    return name;
}

QString FoldForSearch(const QString& text) {
    QString folded = text.toCaseFolded();
    folded.replace(QChar(0x00DF), QLatin1String("ss"));
    return folded;
}

std::optional<double> ParseGermanNumber(const QString& text) {
    static const QLocale german(QLocale::German, QLocale::Germany);
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = german.toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> ParseStoredNumber(const QVariant& stored) {
    if (stored.isNull()) return std::nullopt;
    // Numeric variants are taken as they are. Any other type goes through its text.
    switch (stored.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const double v = stored.toDouble();
            if (!std::isfinite(v)) return std::nullopt;
            return v;
        }
        default:
            break;
    }
    QString t = stored.toString().trimmed();
    if (t.isEmpty()) return std::nullopt;
    // A comma is a decimal comma here; a point is always a decimal point.
    if (t.contains(QLatin1Char(','))) {
        // A comma and a point together, or two commas, could be a thousands separator, so
        // "1.234,5" and "1,2,3" give nullopt. "0,125" becomes "0.125".
        if (t.contains(QLatin1Char('.')) || t.count(QLatin1Char(',')) > 1) return std::nullopt;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString StoredNumberText(const QString& typed) {
    const auto v = ParseGermanNumber(typed);
    if (!v) return typed;
    // Turns -0 into 0, so "-0" is never stored. "1.000,5" gives 1000.5, "1000.5" and then
    // "1000,5".
    QString text = QString::number(*v == 0.0 ? 0.0 : *v, 'g', 15);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString DateToSqlLiteral(const QString& d) {
    // Takes characters 6 to 9 as the year, 3 to 4 as the month and 0 to 1 as the day. The input is
    // not checked.
    return d.mid(6, 4) + QLatin1Char('-') + d.mid(3, 2) + QLatin1Char('-') + d.mid(0, 2);
}

QString DateToSortKey(const QString& d) {
    return d.mid(6, 4) + QLatin1Char('.') + d.mid(3, 2) + QLatin1Char('.') + d.mid(0, 2);
}

QString DateToSqlLiteral(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString DateToSortKey(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

QString GermanDate(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QDate ParseGermanDate(const QString& d) {
    return QDate::fromString(d.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

}  // namespace quorvin
