#include <gtest/gtest.h>

#include "invoicing/numbering.h"
#include "test_folder.h"

using namespace quorvin;

TEST(RepairFreeNumbers, EveryPlaceholderExactlyOnceInThePool) {
    test::CompanyFile file;
    file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 17}});
    file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 18},
                                               {QStringLiteral("kunde"), 1},
                                               {QStringLiteral("r1"), QDate(2026, 1, 2)}});
    file.Insert(QStringLiteral("FREIE_RN"), {{QStringLiteral("RN"), 17}});
    file.Insert(QStringLiteral("FREIE_RN"), {{QStringLiteral("RN"), 17}});
    invoicing::RepairFreeNumbers(file.db());
    EXPECT_EQ(file.Count(QStringLiteral("FREIE_RN")), 1);
    EXPECT_EQ(file.Count(QStringLiteral("FREIE_RN"), QStringLiteral("RN = 17")), 1);
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen")), 2);  // placeholders stay
}
