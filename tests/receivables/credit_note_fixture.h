#pragma once

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <initializer_list>

#include "invoice_fixture.h"
#include "receivables/credit_notes.h"

namespace quorvin::test {

// One position of an invoice booked for a test: a text line when rate is empty.
struct Line {
    QString name;
    double total = 0;
    std::optional<double> rate = 19;
    QString articleNumber = {};
};

// A company file with two repayment terms (1 credits the customer account) and a customer;
// invoices are booked through the real invoice booking and then marked paid.
class CreditNoteTest : public InvoiceTest {
  protected:
    CreditNoteTest() {
        file.db().Execute(
            QStringLiteral("INSERT INTO gut_bedingungen (ID, beschr, inhalt) VALUES "
                           "(1, 'Kundenkonto', 'Der Betrag wird Ihrem Kundenkonto "
                           "gutgeschrieben.')"));
        file.db().Execute(
            QStringLiteral("INSERT INTO gut_bedingungen (ID, beschr, inhalt) VALUES "
                           "(2, 'Überweisung', 'Wir überweisen den Betrag auf Ihr "
                           "Konto.')"));
        customer = file.AddCustomer({{QStringLiteral("k3"), QStringLiteral("Muster GmbH")},
                                     {QStringLiteral("k9"), QStringLiteral("kunde@example.org")}});
    }

    // Books an invoice of these lines (net or gross prices, a discount in percent) and marks it
    // paid as the payment booking does; returns its key.
    qint64 BookPaid(std::initializer_list<Line> lines, int taxMode = 0,
                    const QString& discount = QStringLiteral("0")) {
        OpenFor(customer);
        auto& d = session->Draft();
        d.SetInvoiceDate(QDate(2026, 3, 2));
        d.taxMode = taxMode;
        d.discount = discount;
        const qint64 key = d.key;
        for (const Line& l : lines) {
            if (l.rate) {
                AddFree(1, l.total, *l.rate, l.name, l.articleNumber);
            } else {
                session->AddTextAfter(l.name);
            }
        }
        EXPECT_TRUE(session->Book());
        file.db().Execute(QStringLiteral("UPDATE rechnungen SET r4 = 2, zahlungseingang = "
                                         "'10.03.2026' WHERE id = %1")
                              .arg(key));
        file.db().Execute(QStringLiteral("UPDATE steuer SET status = 2 WHERE rg_id = %1").arg(key));
        return key;
    }

    // A credit note started, taken for the invoice, ticked on the named positions.
    std::unique_ptr<receivables::CreditNoteSession> Prepare(qint64 invoice, const QStringList& tick,
                                                            qint64 term = 2) {
        auto s = std::make_unique<receivables::CreditNoteSession>(file.db(), file.settings(), ui);
        s->Start(QDate(2026, 4, 1));
        EXPECT_TRUE(s->TakeInvoice(invoice));
        QStringList left = tick;
        for (int i = 0; i < int(s->Positions().size()); ++i) {
            if (left.removeOne(s->Positions()[size_t(i)].name)) s->SetTicked(i, true);
        }
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(',')).toStdString();
        s->termId = term;
        return s;
    }

    double Num(const QString& sql) { return file.Value(sql).toDouble(); }
    QString Txt(const QString& sql) { return file.Value(sql).toString(); }

    // Every row of the tables a credit note writes, as text, to compare before and after.
    QString Snapshot() {
        QStringList out;
        for (const char* table : {"rechnungen", "rechnungen_artikel", "rechnungen_betraege",
                                  "steuer", "kunden", "kunden_konto_history", "gutschriften",
                                  "gutschriften_artikel", "gutschriften_betraege"}) {
            QSqlQuery q = file.db().Query(
                QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
            while (q.next()) {
                QStringList row{QLatin1String(table)};
                for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
                out << row.join(QLatin1Char('|'));
            }
        }
        return out.join(QLatin1Char('\n'));
    }

    qint64 customer = 0;
};

}  // namespace quorvin::test
