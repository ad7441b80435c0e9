/*
 * Sets up the dunning tests' data on top of InvoiceWorld. The constructor fixes the letter
 * printer's clock and the letter texts. Add writes one open invoice together with its journal row.
 * Column, Journal and Case then read back what the code under test changed, using the id or number
 * that Add used.
 */
#include "dunning_fixture.h"

#include <gtest/gtest.h>

#include "store/database.h"

namespace quorvin::test {

DunningWorld::DunningWorld() : letters_(ctx()) {
    // A fixed clock keeps letter dates and export file names such as RE64_200620240915 the same on
    // every run.
    letters_.SetClock([] { return QDateTime(kToday, QTime(9, 15)); });
    // The tests look for these texts in the letter of each step and in the mail body.
    file().db().Execute(QStringLiteral("UPDATE texte SET t5 = :t5, t6 = :t6, t7 = :t7, t10 = :t10 "
                                       "WHERE id = 1"),
                        {{QStringLiteral(":t5"), QStringLiteral("Sicher nur übersehen.")},
                         {QStringLiteral(":t6"), QStringLiteral("Leider kein Zahlungseingang.")},
                         {QStringLiteral(":t7"), QStringLiteral("Letzte Gelegenheit vor Inkasso.")},
                         {QStringLiteral(":t10"), QStringLiteral("anbei unsere Erinnerung.")}});
}

qint64 DunningWorld::Add(const OpenInvoice& inv) {
    InvoiceInput in;
    in.rn = inv.rn;
    in.date = inv.date;
    in.customer = AddCustomer({{QStringLiteral("k9"), inv.email}});
    in.positions = {{.name = QStringLiteral("Beratung"), .quantity = 1, .price = 100}};
    const qint64 id = AddInvoice(in);
    // Overwrites what AddInvoice derived from its single position with the OpenInvoice values, so
    // each test sets amount, part payments, fees, due date, level and state directly.
    file().db().Execute(
        QStringLiteral("UPDATE rechnungen SET r5 = :r5, teil = :teil, mahn = :mahn, r6 = :r6, "
                       "r7 = :r7, r4 = :r4 WHERE id = :id"),
        {{QStringLiteral(":r5"), inv.amount},
         {QStringLiteral(":teil"), inv.partPayments},
         {QStringLiteral(":mahn"), inv.fees},
         {QStringLiteral(":r6"), inv.due},
         {QStringLiteral(":r7"), inv.level},
         {QStringLiteral(":r4"), inv.state},
         {QStringLiteral(":id"), id}});
    // renr holds the invoice number as text, which is what Journal matches on.
    file().Insert(QStringLiteral("steuer"), {{QStringLiteral("rg_id"), id},
                                             {QStringLiteral("datum"), inv.date},
                                             {QStringLiteral("betrag"), inv.amount},
                                             {QStringLiteral("status"), inv.state},
                                             {QStringLiteral("mahngeb"), inv.fees},
                                             {QStringLiteral("renr"), QString::number(inv.rn)}});
    return id;
}

QVariant DunningWorld::Column(qint64 id, const QString& column) {
    return file().Value(
        QStringLiteral("SELECT %1 FROM rechnungen WHERE id = %2").arg(column).arg(id));
}

QVariant DunningWorld::Journal(int rn, const QString& column) {
    return file().Value(
        QStringLiteral("SELECT %1 FROM steuer WHERE renr = '%2'").arg(column).arg(rn));
}

receivables::DunningCase DunningWorld::Case(qint64 id) {
    const auto c = receivables::LoadDunningCase(file().db(), id);
    // A missing case fails the test but still returns an empty case, so the caller runs on to its
    // end.
    EXPECT_TRUE(c.has_value());
    return c.value_or(receivables::DunningCase{});
}

}  // namespace quorvin::test
