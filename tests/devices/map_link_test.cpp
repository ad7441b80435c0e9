/*
 * Tests how map links are built. EncodeAddress percent-encodes one address for a query string.
 * TGMapsLinker puts a route URL together from its public fields. RoutePlanningLink reads the
 * company's own address from the adresse table and uses the settings to decide whether a link is
 * made and which service address it starts with. Every case compares whole strings, so any change
 * in parameter order, hex-digit case or separators shows up here.
 */
#include "devices/map_link.h"

#include <gtest/gtest.h>

#include "test_folder.h"

using quorvin::devices::EncodeAddress;
using quorvin::devices::RoutePlanningLink;
using quorvin::devices::TGMapsLinker;

namespace {

// The service address is set on the linker directly, so the settings-based https check does not
// apply to it.
const QString kBase = QStringLiteral("https://maps.example.org/maps");

// Spaces become "+", and reserved marks and every non-ASCII UTF-8 byte become lowercase %xx.
// Letters, digits and "-_.~!*()" pass unchanged, and an empty address encodes to an empty string.
TEST(MapLink, EncodesAddressesCharacterByCharacter) {
    struct Case {
        QString address, encoded;
    };
    const Case cases[] = {
        {QStringLiteral("Hauptstraße 1, 12345 Berlin"),
         QStringLiteral("Hauptstra%c3%9fe+1%2c+12345+Berlin")},
        {QStringLiteral("A-z_0.9~!*()"), QStringLiteral("A-z_0.9~!*()")},
        {QStringLiteral("Müller & Söhne/Tor #2?"),
         QStringLiteral("M%c3%bcller+%26+S%c3%b6hne%2fTor+%232%3f")},
        // A character outside the basic plane is one character of four UTF-8 bytes.
        {QStringLiteral("Weg 𝄞 3"), QStringLiteral("Weg+%f0%9d%84%9e+3")},
        {QStringLiteral("C:\\Weg"), QStringLiteral("C%3a%5cWeg")},
        {QStringLiteral("€"), QStringLiteral("%e2%82%ac")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeAddress(c.address), c.encoded) << c.address.toStdString();
}

TEST(MapLink, BuildsTheLinkFromItsFields) {
    struct Case {
        QString from, to;
        int output, map, zoom;
        QString link;
    };
    // Reading the cases: output 0 adds output=js and output 1 adds output=html, both followed by
    // layer=t, while output 2 adds neither. Map 0 to 3 selects t=m, k, h and p. Zoom -1 leaves z
    // out, but 0 and 14 are written. Two empty addresses give an empty link whatever the other
    // fields say, while one empty address still writes its saddr= or daddr= with nothing after it.
    const Case cases[] = {
        {{}, {}, 1, 0, 5, QString()},
        {{},
         QStringLiteral("Hauptstraße 1, 12345 Berlin"),
         2,
         0,
         -1,
         kBase + "?saddr=&daddr=Hauptstra%c3%9fe+1%2c+12345+Berlin&t=m"},
        {QStringLiteral("Am Markt 1"),
         {},
         1,
         0,
         -1,
         kBase + "?saddr=Am+Markt+1&daddr=&output=html&layer=t&t=m"},
        {QStringLiteral("A"), QStringLiteral("B"), 0, 1, 0,
         kBase + "?saddr=A&daddr=B&output=js&layer=t&t=k&z=0"},
        {QStringLiteral("A"), QStringLiteral("B"), 2, 2, 14, kBase + "?saddr=A&daddr=B&t=h&z=14"},
        {QStringLiteral("A"), QStringLiteral("B"), 2, 3, -1, kBase + "?saddr=A&daddr=B&t=p"},
    };
    for (const Case& c : cases) {
        // A fresh linker for each case, so no field carries over from the case before.
        TGMapsLinker linker;
        linker.fMainURL = kBase;
        linker.fFromAdress = c.from;
        linker.fToAdress = c.to;
        linker.fOutputType = c.output;
        linker.fMapType = c.map;
        linker.fZoomLevel = c.zoom;
        EXPECT_EQ(linker.GenerateLink(), c.link);
    }
}

TEST(MapLink, RouteGoesFromTheOwnAddressOnlyWhenGeolocationIsOn) {
    quorvin::test::CompanyFile file;
    // Clears the table so that the row inserted next is the only own address there is to read.
    file.db().Execute(QStringLiteral("DELETE FROM adresse"));
    file.Insert(QStringLiteral("adresse"),
                {{"id", 1}, {"a4", "Lindenweg 5"}, {"a5", "10115 Berlin"}});

    // With GEOLOC not set, no link is made at all.
    EXPECT_EQ(RoutePlanningLink(file.db(), file.settings(), "Hauptstraße 1", "80331", "München"),
              QString());

    file.settings().WriteSettingBool("Setting", "GEOLOC", true);
    // The start is a4, then an encoded comma, then a5. The destination is street, comma, then
    // postcode and city joined by a space. With no MapURL set, the default service is used with
    // output=html, layer=t and t=m.
    EXPECT_EQ(RoutePlanningLink(file.db(), file.settings(), "Hauptstraße 1", "80331", "München"),
              "https://maps.google.com/maps?saddr=Lindenweg+5%2c10115+Berlin"
              "&daddr=Hauptstra%c3%9fe+1%2c80331+M%c3%bcnchen&output=html&layer=t&t=m");

    // Only an https service address goes to the browser.
    file.settings().WriteSetting("Setting", "MapURL", "https://karten.example.de/route");
    EXPECT_TRUE(RoutePlanningLink(file.db(), file.settings(), "A", "1", "B")
                    .startsWith("https://karten.example.de/route?saddr="));
    // Plain http, other schemes and an https address that already carries a query are each
    // refused, and each falls back to the default service.
    for (const char* bad : {"http://karten.example.de/", "file:///etc/passwd",
                            "javascript:alert(1)", "https://karten.example.de/?x=1"}) {
        file.settings().WriteSetting("Setting", "MapURL", bad);
        EXPECT_TRUE(RoutePlanningLink(file.db(), file.settings(), "A", "1", "B")
                        .startsWith("https://maps.google.com/maps?saddr="))
            << bad;
    }
}

}  // namespace
