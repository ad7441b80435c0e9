/*
 * Tests how bank details are stored and checked. The ten fields given to SaveBankData must read
 * back equal through a second connection to the same company file, and they must fill the sender
 * data fields. The template suffix depends on whether the account number of the second connection
 * is filled. Further tests pin IBAN check-digit and BIC form validation and the warning texts
 * built on them.
 */
#include "masterdata/bank_data.h"

#include <gtest/gtest.h>

#include "store/sender_data.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

TEST(BankData, SavesBothConnectionsAndDecidesTheTemplateVariant) {
    test::CompanyFile file;
    BankData bank;
    // Fills b[0]..b[9] with "wert 1".."wert 10", so each index can be traced into the sender data:
    // b[2] lands in bankName1, b[3] in iban1, b[9] in swift2.
    for (int i = 0; i < 10; ++i) bank.b[i] = QStringLiteral("wert %1").arg(i + 1);
    // With index 5 empty the expected template suffix is empty.
    bank.b[5].clear();  // no account number for connection 2
    SaveBankData(file.db(), bank);

    // A fresh connection on the same path shows that the values reached the file and not only the
    // open handle.
    auto other = store::Database::Open(file.path());
    EXPECT_EQ(LoadBankData(*other), bank);
    const store::SenderData s = store::LoadSenderData(*other);
    EXPECT_EQ(s.bankName1, QStringLiteral("wert 3"));
    EXPECT_EQ(s.iban1, QStringLiteral("wert 4"));
    EXPECT_EQ(s.swift2, QStringLiteral("wert 10"));
    EXPECT_EQ(store::TemplateSuffix(*other), QString());

    // Once index 5 holds a number, the same save must switch the suffix to "_1".
    bank.b[5] = QStringLiteral("1234567");
    SaveBankData(file.db(), bank);
    EXPECT_EQ(store::TemplateSuffix(file.db()), QStringLiteral("_1"));
}

TEST(BankData, ChecksIbanCheckDigitsAndBicForm) {
    struct Case {
        const char* iban;
        bool valid;
    };
    // Lowercase and space-grouped input pass. A single changed digit, swapped check digits, a
    // short number, missing country letters and hyphens as separators all fail.
    for (const Case& c :
         {Case{"DE89370400440532013000", true}, Case{"de89 3704 0044 0532 0130 00", true},
          Case{"GB82WEST12345698765432", true}, Case{"AT611904300234573201", true},
          Case{"DE89370400440532013001", false},  // one digit off
          Case{"DE98370400440532013000", false},  // check digits swapped
          Case{"DE8937040044", false},            // too short
          Case{"8937040044053201300000", false},  // no country code
          Case{"DE89-3704-0044-0532-0130-00", false}}) {
        EXPECT_EQ(IbanIsValid(QString::fromUtf8(c.iban)), c.valid) << c.iban;
    }
    struct BicCase {
        const char* bic;
        bool valid;
    };
    // Eight or eleven characters pass, lowercase included. Seven or ten characters fail, as does a
    // digit where the bank or country letters belong.
    for (const BicCase& c :
         {BicCase{"DEUTDEFF", true}, BicCase{"DEUTDEFF500", true}, BicCase{"cobadeff", true},
          BicCase{"DEUTDEF", false}, BicCase{"DEUTDEFF50", false}, BicCase{"1EUTDEFF", false},
          BicCase{"DEUT12FF", false}}) {
        EXPECT_EQ(BicIsValid(QString::fromUtf8(c.bic)), c.valid) << c.bic;
    }
}

TEST(BankData, WarnsOnlyAboutTypedNumbersThatDoNotCheck) {
    // Empty or blank input gives no warning. Only a typed number that fails the check yields text,
    // and that text quotes the input as typed.
    EXPECT_FALSE(IbanWarning(QString()));
    EXPECT_FALSE(IbanWarning(QStringLiteral("   ")));
    EXPECT_FALSE(IbanWarning(QStringLiteral("DE89 3704 0044 0532 0130 00")));
    const auto iban = IbanWarning(QStringLiteral("DE89 3704 0044 0532 0130 01"));
    ASSERT_TRUE(iban);
    EXPECT_TRUE(iban->contains(QStringLiteral("DE89 3704 0044 0532 0130 01")));
    EXPECT_TRUE(iban->contains(QStringLiteral("Prüfziffern")));
    EXPECT_FALSE(BicWarning(QString()));
    EXPECT_FALSE(BicWarning(QStringLiteral("COBADEFFXXX")));
    const auto bic = BicWarning(QStringLiteral("COBA"));
    ASSERT_TRUE(bic);
    EXPECT_TRUE(bic->contains(QStringLiteral("SWIFT BIC")));
}

}  // namespace
}  // namespace quorvin::masterdata
