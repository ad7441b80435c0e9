/*
 * Reads the control centre's figures from the company database with single-value queries and turns
 * them into German display texts. YearFigures and TotalFigures sum r5 of rechnungen split by the
 * value of r4, and the Count functions count rows. The Text functions turn those numbers into the
 * labels and chart legends the main window shows.
 */
#include "app/key_figures.h"

#include <QLocale>

namespace quorvin::app {

namespace {

double Sum(store::Database& db, const QString& sql, const store::Params& params = {}) {
    return db.Scalar(sql, params).toDouble();  // SUM over no rows is NULL: counts as 0
}

// count(*) always yields one row holding a number, so unlike Sum no NULL case arises here.
int Count(store::Database& db, const QString& sql, const store::Params& params = {}) {
    return db.Scalar(sql, params).toInt();
}

}  // namespace

KeyFigures YearFigures(store::Database& db, int year) {
    // The range runs from the first to the last day of the calendar year, and r1 is compared
    // against both ends inclusively.
    const store::Params range{{QStringLiteral(":von"), QDate(year, 1, 1)},
                              {QStringLiteral(":bis"), QDate(year, 12, 31)}};
    KeyFigures f;
    f.turnover = Sum(db,
                     QStringLiteral("SELECT SUM(r5) AS Summe_Umsatz FROM rechnungen WHERE "
                                    "(r1 >= :von) and (r1 <= :bis) AND NOT (r4=1)"),
                     range);
    store::Params paid = range;
    // QString::arg fills the %1 between the two % wildcards, so for year Y the pattern is %Y% and
    // matches any zahlungseingang text that contains those digits anywhere.
    paid.emplace_back(QStringLiteral(":jahr"), QStringLiteral("%%1%").arg(year));
    // The OR sits inside one row filter, so an invoice dated in the year whose payment text also
    // names the year is summed once. An invoice dated in another year whose payment text names
    // this one counts too, so paid can exceed this year's turnover.
    f.paid =
        Sum(db,
            QStringLiteral("SELECT SUM(r5) AS Summe_Umsatz FROM rechnungen WHERE (r4=2) AND "
                           "(((r1 >= :von) and (r1 <= :bis)) OR (zahlungseingang LIKE :jahr))"),
            paid);
    f.outstanding = Sum(db,
                        QStringLiteral("SELECT SUM(r5) AS Summe_Umsatz FROM rechnungen WHERE "
                                       "(r1 >= :von) and (r1 <= :bis) AND (r4=0)"),
                        range);
    return f;
}

// The same three sums as YearFigures, taken over every invoice with no date filter.
KeyFigures TotalFigures(store::Database& db) {
    KeyFigures f;
    f.turnover =
        Sum(db, QStringLiteral("SELECT SUM(r5) AS Summe_Umsatz FROM rechnungen WHERE NOT (r4=1)"));
    f.paid = Sum(db, QStringLiteral("SELECT SUM(r5) AS Summe_Umsatz FROM rechnungen WHERE (r4=2)"));
    f.outstanding =
        Sum(db, QStringLiteral("SELECT SUM(r5) AS Summe_Umsatz FROM rechnungen WHERE (r4=0)"));
    return f;
}

int CountArticles(store::Database& db) {
    return Count(db, QStringLiteral("SELECT count(*) FROM Artikel"));
}

int CountCustomers(store::Database& db) {
    return Count(db, QStringLiteral("SELECT count(*) FROM Kunden"));
}

int CountDueForDunning(store::Database& db, const QDate& today) {
    // :t is bound once and used twice: invoices whose r6 lies before today count, except those
    // whose r1 is today itself.
    return Count(db,
                 QStringLiteral("SELECT count(*) FROM rechnungen WHERE (r4 = 0) AND (r6 < :t) AND "
                                "NOT (r7 = 4) AND NOT (r1 = :t)"),
                 {{QStringLiteral(":t"), today}});
}

int CountDueResubmissions(store::Database& db, const QDate& today) {
    return Count(db, QStringLiteral("SELECT count(*) FROM wieder WHERE status=0 AND datum <= :t"),
                 {{QStringLiteral(":t"), today}});
}

QString FigureAmount(double value) {
    // The German locale supplies the decimal comma; with the group separator left out, 1234.5
    // becomes "1234,50".
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(value, 'f', 2);
}

QString FigureText(const QString& label, double value, const QString& currency) {
    return label + FigureAmount(value) + QLatin1Char(' ') + currency;
}

QString BarLabel(const QString& label, double value, const QString& currency) {
    return label + QStringLiteral(" - ") + FigureAmount(value) + QLatin1Char(' ') + currency;
}

QString ArticleCountText(int count) {
    return count == 0 ? QStringLiteral("Derzeit keine Artikel im Bestand")
                      : QStringLiteral("%1 Artikel im Bestand").arg(count);
}

QString CustomerCountText(int count) {
    return count == 0 ? QStringLiteral("Derzeit keine Kunden im Bestand")
                      : QStringLiteral("%1 Kunden im Bestand").arg(count);
}

QString DunningCountText(int count) {
    return count == 0 ? QStringLiteral("Keine Rechnung muss angemahnt werden")
                      : QStringLiteral("%1 Rechnungen müssen angemahnt werden").arg(count);
}

QString ResubmissionCountText(int count) {
    return count == 0 ? QStringLiteral("Keine Rechnung aus der Wiedervorlage zu schreiben")
                      : QStringLiteral("%1 Rechnungen müssen geschrieben werden").arg(count);
}

}  // namespace quorvin::app
