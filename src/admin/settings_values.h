#pragma once

#include <QString>

#include "common/settings.h"
#include "store/database.h"

namespace quorvin::admin {

// What the settings dialog shows and writes, one member per control, read from config.ini with
// the dialog's own rules for missing keys.
struct SettingsValues {
    // Page "Grundeinstellungen"
    bool kleinunternehmer = false;  // User/Kleinunternehmer
    bool sub = false;               // User/Sub
    bool geoloc = false;            // Setting/GEOLOC
    bool anzeige = false;           // User/Anzeige
    bool entry = false;             // User/Entry (the box shows zutritt.status, see below)
    // Page "E-Mail-Modul"
    int mailWay = 0;  // Mailmodul/setting "0" … "3"
    QString smtp, pop3, user, pass, sender, sendermail, port;
    bool popbefore = true;
    // Page "erweiterte Einstellungen"
    bool designEdit = false;       // Design/Edit
    bool deliveryNote = false;     // Setting/LS
    bool invoiceCopy = false;      // Setting/RG_Kopie
    bool directPositions = false;  // Setting/Postenauswahl
    // Page "Design"
    int ansicht = 1;  // Design/Ansicht 0 … 3
    int logo = 1;     // Design/Logo 0, 1
    bool anrede = false;
    // Page "Vorlagen"
    int design = 0;  // Design/Setting 0 … 2
    // Page "Zahlungsziele": days 1 … 31
    int re = 14, ze = 14, m1 = 14, m2 = 14;
    // Page "Mahngebühren"
    bool feePercent = false;  // User/MGTYP "pro", else "fest"
    QString mgze, mg1m, mg2m;
    // Page "sonstige Einstellungen"
    QString angebot, wv;     // digits; empty is written as "30"
    bool ownPrefix = false;  // Design/Zusatz is not "Year"
    QString prefix;
    int bruttopreise = 0;
    QString rgText;
};

constexpr int kMinPaymentDays = 1;
constexpr int kMaxPaymentDays = 31;

// A missing User/RE shows all four payment periods at 14; otherwise each is read as a whole
// number, and one that is missing, not a number or outside 1 … 31 shows 14 as well.
SettingsValues LoadSettingsValues(const Settings& settings);
// Writes every key; the mail password in protected form.
void SaveSettingsValues(const Settings& settings, const SettingsValues& values);

// The mail way's port proposal: "25" for "1", "587" for "3", empty for "0" and "2".
QString PortForMailWay(int mailWay);

// zutritt.status of row 1 of this company file: on when 1.
bool ReadProtectionStatus(store::Database& db);
void WriteProtectionStatus(store::Database& db, bool on);
bool HasAccessPassword(store::Database& db);

}  // namespace quorvin::admin
