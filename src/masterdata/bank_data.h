#pragma once

#include <QString>
#include <array>
#include <optional>

#include "store/database.h"

namespace quorvin::masterdata {

// Row 1 of bank: b[0] … b[4] are b1 … b5 (connection 1), b[5] … b[9] are b6 … b10.
struct BankData {
    std::array<QString, 10> b;

    bool operator==(const BankData&) const = default;
};

BankData LoadBankData(store::Database& db);

// One update of b1 … b10 with the texts exactly as typed.
void SaveBankData(store::Database& db, const BankData& bank);

// ISO 13616: country code, two check digits, up to 30 letters or digits; the whole number taken
// mod 97 gives 1. Spaces are ignored, letters of either case accepted.
bool IbanIsValid(const QString& iban);

// ISO 9362: four letters for the bank, two for the country, two letters or digits for the place,
// optionally three more for the branch.
bool BicIsValid(const QString& bic);

// The warning for a typed IBAN or BIC; nullopt when it is empty or well-formed.
std::optional<QString> IbanWarning(const QString& typed);
std::optional<QString> BicWarning(const QString& typed);

}  // namespace quorvin::masterdata
