/*
 * Checks SaveOwnAddress and LoadOwnAddress against a temporary company file: a round trip of every
 * field, the 140-character footer limit, and how an empty postcode/town is stored. Reading back
 * through a second Database handle and through store::LoadSenderData confirms that the print data
 * see the same single adresse row 1.
 */
#include "masterdata/own_address.h"

#include <gtest/gtest.h>

#include "store/sender_data.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

// Gives every text field a distinct value, so a value saved to or loaded from the wrong column
// fails the equality check.
OwnAddress SampleAddress() {
    OwnAddress a;
    a.a1 = QStringLiteral("Müller & Söhne GmbH");
    a.a2 = QStringLiteral("Erika");
    a.a3 = QStringLiteral("Müller");
    a.a4 = QStringLiteral("Hauptstraße 5");
    a.a5 = QStringLiteral("80331 München");
    a.a6 = QStringLiteral("089 123456");
    a.a7 = QStringLiteral("089 123457");
    a.a8 = QStringLiteral("info@example.de");
    a.a9 = QStringLiteral("www.example.de");
    a.a10 = QStringLiteral("143/123/45678");
    a.ust = QStringLiteral("DE123456789");
    a.land = QStringLiteral("Deutschland");
    a.frei = QStringLiteral("Amtsgericht München HRB 12345");
    a.paypal = QStringLiteral("pay@example.de");
    return a;
}

TEST(OwnAddress, SavesEveryFieldAsTypedAndLeavesTheLogo) {
    test::CompanyFile file;
    // Seeds the logo column directly, so the later comparison shows that SaveOwnAddress leaves it
    // untouched.
    file.db().Execute(QStringLiteral("UPDATE adresse SET logo = :logo WHERE id = 1"),
                      {{QStringLiteral(":logo"), QByteArray("\xff\xd8jpeg", 6)}});
    OwnAddress a = SampleAddress();
    a.a1 = QStringLiteral("  O'Brien; DROP TABLE adresse -- ");  // kept exactly, not as SQL
    SaveOwnAddress(file.db(), a);

    auto other = store::Database::Open(file.path());
    EXPECT_EQ(LoadOwnAddress(*other), a);
    EXPECT_EQ(other->Scalar(QStringLiteral("SELECT logo FROM adresse WHERE id = 1")).toByteArray(),
              QByteArray("\xff\xd8jpeg", 6));
    // Saving updates the existing row and adds none, so the table still holds exactly one row.
    EXPECT_EQ(file.Count(QStringLiteral("adresse")), 1);

    // The print data read the same values.
    const store::SenderData s = store::LoadSenderData(*other);
    EXPECT_EQ(s.companyName, a.a1);
    EXPECT_EQ(s.postcodeTown, a.a5);
    EXPECT_EQ(s.country, a.land);
    EXPECT_EQ(s.footerText, a.frei);
    EXPECT_EQ(s.vatId, a.ust);
    EXPECT_EQ(s.taxNumber, a.a10);
    EXPECT_EQ(s.email, a.a8);
    EXPECT_EQ(s.website, a.a9);
}

TEST(OwnAddress, FooterTextOfMoreThan140CharactersIsRefusedWithoutWriting) {
    test::CompanyFile file;
    OwnAddress a = SampleAddress();
    a.frei = QString(140, QLatin1Char('x'));
    SaveOwnAddress(file.db(), a);
    EXPECT_EQ(LoadOwnAddress(file.db()).frei.size(), 140);

    OwnAddress longer = SampleAddress();
    longer.a1 = QStringLiteral("Anderer Name");
    longer.frei = QString(141, QLatin1Char('y'));
    // 141 characters make the save throw DbError. The load afterwards returns the earlier
    // 140-character version, a1 included, so the failed save changed no field.
    EXPECT_THROW(SaveOwnAddress(file.db(), longer), store::DbError);
    EXPECT_EQ(LoadOwnAddress(file.db()), a);
}

TEST(OwnAddress, EmptyPostcodeTownIsStoredEmptySoTheFirstStartDataCountAsMissing) {
    test::CompanyFile file;
    SaveOwnAddress(file.db(), SampleAddress());
    OwnAddress a = SampleAddress();
    a.a5.clear();
    SaveOwnAddress(file.db(), a);
    auto next = store::Database::Open(file.path());
    EXPECT_TRUE(store::LoadSenderData(*next).postcodeTown.isEmpty());
    // The empty postcode/town in row 1 may be stored as NULL or as an empty string; the query
    // accepts either.
    EXPECT_EQ(next->Scalar(QStringLiteral("SELECT count(*) FROM adresse WHERE id = 1 AND "
                                          "(a5 IS NULL OR a5 = '')"))
                  .toInt(),
              1);
}

}  // namespace
}  // namespace quorvin::masterdata
