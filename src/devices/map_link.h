#pragma once

#include <QString>

namespace quorvin::store {
class Database;
}

namespace quorvin {
class Settings;
}

namespace quorvin::devices {

// A route link of the map service: from one address to another.
struct TGMapsLinker {
    QString fMainURL;
    QString fFromAdress;
    QString fToAdress;
    int fOutputType = 2;  // 0 JS, 1 HTML, 2 normal
    int fMapType = 0;     // 0 map, 1 satellite, 2 hybrid, 3 terrain
    int fZoomLevel = -1;  // -1: none

    QString GenerateLink() const;
};

// One address as the link carries it: letters, digits and !()*-._~ stay, a blank becomes "+",
// everything else is the UTF-8 of the whole character, each byte as %xx in lower case.
QString EncodeAddress(const QString& address);

// The map service's base address (`Setting`/`MapURL`, https only).
QString MapServiceUrl(const Settings& settings);

// The customer window's route: from the own address to the customer's. Empty when
// `Setting`/`GEOLOC` is off.
QString RoutePlanningLink(store::Database& db, const Settings& settings, const QString& street,
                          const QString& postcode, const QString& town);

}  // namespace quorvin::devices
