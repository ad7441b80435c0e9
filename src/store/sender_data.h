#pragma once

#include <QString>

#include "store/database.h"

namespace quorvin::store {

// The own company's data as handed to every printed document (row 1 of adresse and bank).
struct SenderData {
    QString companyName;   // a1
    QString firstName;     // a2
    QString lastName;      // a3
    QString taxNumber;     // a10
    QString vatId;         // ust
    QString street;        // a4
    QString postcodeTown;  // a5
    QString country;       // land
    QString footerText;    // frei
    QString phone;         // a6
    QString fax;           // a7
    QString website;       // a9
    QString email;         // a8
    QString account1, bankCode1, bankName1, iban1, swift1;  // b1 … b5
    QString account2, bankCode2, bankName2, iban2, swift2;  // b6 … b10
};

SenderData LoadSenderData(Database& db);

// "_1" when the second bank connection has both an account number and a bank code, else "".
QString TemplateSuffix(Database& db);

}  // namespace quorvin::store
