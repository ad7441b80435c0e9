/*
 * Reads the own company's address and bank details from row 1 of adresse and bank. It also derives
 * the template name suffix from that bank row.
 */
#include "store/sender_data.h"

#include <QSqlQuery>

namespace quorvin::store {

SenderData LoadSenderData(Database& db) {
    SenderData s;
    QSqlQuery a = db.Query(QStringLiteral(
        "SELECT a1, a2, a3, a10, ust, a4, a5, land, frei, a6, a7, a9, a8 FROM adresse WHERE id = 1"));
    if (a.next()) {
        // This array follows the SELECT's column order, not the column numbering (a10 is fourth,
        // a9 comes before a8). Changing one without the other mixes up fields.
        QString* fields[] = {&s.companyName, &s.firstName, &s.lastName, &s.taxNumber,
                             &s.vatId,       &s.street,    &s.postcodeTown, &s.country,
                             &s.footerText,  &s.phone,     &s.fax,       &s.website, &s.email};
        // When row 1 is missing, all fields stay empty. NULL columns convert to empty strings.
        for (int i = 0; i < 13; ++i) *fields[i] = a.value(i).toString();
    }
    QSqlQuery b = db.Query(
        QStringLiteral("SELECT b1, b2, b3, b4, b5, b6, b7, b8, b9, b10 FROM bank WHERE id = 1"));
    if (b.next()) {
        QString* fields[] = {&s.account1, &s.bankCode1, &s.bankName1, &s.iban1, &s.swift1,
                             &s.account2, &s.bankCode2, &s.bankName2, &s.iban2, &s.swift2};
        for (int i = 0; i < 10; ++i) *fields[i] = b.value(i).toString();
    }
    return s;
}

QString TemplateSuffix(Database& db) {
    QSqlQuery b = db.Query(QStringLiteral("SELECT b6, b7 FROM bank WHERE id = 1"));
    // Both b6 and b7 must be non-empty. For example, b6 set with b7 NULL gives "".
    if (b.next() && !b.value(0).toString().isEmpty() && !b.value(1).toString().isEmpty())
        return QStringLiteral("_1");
    return {};
}

}  // namespace quorvin::store
