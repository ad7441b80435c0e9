#pragma once

#include <QDate>
#include <QString>

#include "invoice_fixture.h"
#include "receivables/dunning.h"
#include "receivables/dunning_letter.h"

namespace quorvin::test {

// "Today" of the dunning tests.
inline const QDate kToday(2024, 6, 20);

struct OpenInvoice {
    int rn = 17;
    QDate date = QDate(2024, 5, 2);
    QDate due = QDate(2024, 5, 16);
    double amount = 119;
    double partPayments = 0;
    double fees = 0;
    int level = 0;
    int state = 0;
    QString email;  // the customer's
};

// A company with sender and bank data, and open invoices with a journal row each.
class DunningWorld : public InvoiceWorld {
  public:
    DunningWorld();
    qint64 Add(const OpenInvoice& inv);
    QVariant Column(qint64 id, const QString& column);
    QVariant Journal(int rn, const QString& column);
    receivables::DunningCase Case(qint64 id);
    receivables::DunningLetterPrinter& letters() { return letters_; }

  private:
    receivables::DunningLetterPrinter letters_;
};

}  // namespace quorvin::test
