#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "store/database.h"

namespace quorvin::masterdata {

// Row 1 of adresse without the logo, which the settings dialog and the first-start wizard keep.
struct OwnAddress {
    QString a1;      // Firmenname
    QString a2;      // Vorname
    QString a3;      // Nachname
    QString a4;      // Straße
    QString a5;      // PLZ - Ort; empty brings the first-start wizard back
    QString a6;      // Telefon
    QString a7;      // Telefax
    QString a8;      // Emailadresse
    QString a9;      // Webseite
    QString a10;     // Steuernummer
    QString ust;     // Ust. ID - Nr.
    QString land;    // Land
    QString frei;    // footer text, bottom right
    QString paypal;  // paypal E-Mail

    bool operator==(const OwnAddress&) const = default;
};

// The footer has room for this many characters.
inline constexpr int kFooterTextMaxLength = 140;

// What the "Land" list offers; any other text typed there is kept as typed.
QStringList OfferedOwnCountries();

// The notice for a footer text that does not fit; nullopt when it fits.
std::optional<QString> FooterTextTooLong(const QString& footer);

OwnAddress LoadOwnAddress(store::Database& db);

// One update of row 1 with the texts exactly as typed. A footer text longer than the footer
// allows is refused (DbError) and nothing is written.
void SaveOwnAddress(store::Database& db, const OwnAddress& address);

}  // namespace quorvin::masterdata
