/*
 * Tests how a typed start number is turned into an invoice number and placed in the company
 * database. StartNumberFromReply gets the reply and the current year (2024 here) and returns the
 * number, or nullopt for a reply it refuses. PlaceStartNumber runs inside a store::Transaction and
 * reserves the number as an invoice row without a customer plus a FREIE_RN entry, which
 * ReserveInvoiceNumber then hands out before counting on.
 */
#include "admin/start_number.h"

#include <gtest/gtest.h>

#include "invoicing/numbering.h"
#include "test_folder.h"

namespace quorvin::admin {
namespace {

using test::CompanyFile;

TEST(StartNumberFromReply, DropsLeadingYearAndSeparatorsButNeverDigitsInside) {
    struct Case {
        const char* reply;
        std::optional<qint64> expected;
    };
    // A leading part equal to the given year is dropped together with its separator, so
    // "2024-0815" gives 815. With another year, "2023-0815" only loses the dash and gives
    // 20230815. "2024" and "20241000" keep all digits. A result of 0, or no result at all, becomes
    // 1. Signs, inner spaces, dots and letters are refused, as is anything above 2147483647.
    const Case cases[] = {
        {"2024-1000", 1000},
        {"2024/17", 17},
        {"2024-0815", 815},
        {"120245", 120245},
        {"2024", 2024},
        {"20241000", 20241000},
        {"1000-2024", 10002024},
        {"2023-0815", 20230815},
        {" 2024 - 5 ", 5},
        {"10-00", 1000},
        {"", 1},
        {"0", 1},
        {"00", 1},
        {"2024-", 1},
        {"-", 1},
        {"2024-0", 1},
        {"12a", std::nullopt},
        {"abc", std::nullopt},
        {"+5", std::nullopt},
        {"1 000", std::nullopt},
        {"1.000", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartNumberFromReply(QString::fromUtf8(c.reply), 2024), c.expected)
            << "reply \"" << c.reply << "\"";
    }
}

TEST(PlaceStartNumber, NextReservedInvoiceTakesTheNumberThenCountsOn) {
    CompanyFile file;
    {
        store::Transaction tx(file.db());
        PlaceStartNumber(file.db(), 1000);
        tx.Commit();
    }
    EXPECT_EQ(file.Count("rechnungen"), 1);
    EXPECT_EQ(file.Value("SELECT RN FROM FREIE_RN").toLongLong(), 1000);
    EXPECT_TRUE(file.Value("SELECT kunde FROM rechnungen WHERE rn = 1000").isNull());
    EXPECT_EQ(invoicing::ReserveInvoiceNumber(file.db()).number, 1000);
    EXPECT_EQ(invoicing::ReserveInvoiceNumber(file.db()).number, 1001);
}

// The bare invoice row 7 and its doubled FREIE_RN entries are reused, so afterwards each exists
// once. Number 8 has a customer and a date, so placing it throws DbError; tx is never committed,
// and neither table gains an 8.
TEST(PlaceStartNumber, ReusesAPlaceholderAndRefusesABookedNumber) {
    CompanyFile file;
    file.Insert("rechnungen", {{"rn", 7}});
    file.Insert("FREIE_RN", {{"RN", 7}});
    file.Insert("FREIE_RN", {{"RN", 7}});
    file.Insert("rechnungen", {{"rn", 8}, {"kunde", 1}, {"r1", "2024-03-01"}});
    {
        store::Transaction tx(file.db());
        PlaceStartNumber(file.db(), 7);
        tx.Commit();
    }
    EXPECT_EQ(file.Count("rechnungen", "rn = 7"), 1);
    EXPECT_EQ(file.Count("FREIE_RN", "RN = 7"), 1);

    {
        store::Transaction tx(file.db());
        EXPECT_THROW(PlaceStartNumber(file.db(), 8), store::DbError);
    }
    EXPECT_EQ(file.Count("rechnungen"), 2);
    EXPECT_EQ(file.Count("FREIE_RN", "RN = 8"), 0);
}

}  // namespace
}  // namespace quorvin::admin
