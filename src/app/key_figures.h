#pragma once

#include <QDate>
#include <QString>

#include "store/database.h"

namespace quorvin::app {

// The business figures of the control centre.
struct KeyFigures {
    double turnover = 0;
    double paid = 0;
    double outstanding = 0;
};

// Invoices dated in `year` (paid: also those whose payment text names the year).
KeyFigures YearFigures(store::Database& db, int year);
KeyFigures TotalFigures(store::Database& db);

int CountArticles(store::Database& db);
int CountCustomers(store::Database& db);
// Open invoices past their due date, not handed to debt collection and not dated today.
int CountDueForDunning(store::Database& db, const QDate& today);
// Resubmissions due up to today that are not yet written.
int CountDueResubmissions(store::Database& db, const QDate& today);

// "0.00" with the decimal comma, no thousands separator.
QString FigureAmount(double value);
// "Umsatz: " + amount + " " + currency.
QString FigureText(const QString& label, double value, const QString& currency);
// The legend of a chart bar: "Umsatz - 12,50 €".
QString BarLabel(const QString& label, double value, const QString& currency);

QString ArticleCountText(int count);
QString CustomerCountText(int count);
QString DunningCountText(int count);
QString ResubmissionCountText(int count);

}  // namespace quorvin::app
