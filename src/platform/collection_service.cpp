/*
 * Supplies the addresses, form-field names and offline start page of the debt-collection portal.
 * Each settings-backed getter passes its key and built-in value to Value. Value reads the Inkasso
 * section of the settings and uses the built-in value when the stored entry is empty. UserAgent
 * and MakerAddress are fixed and never read from the settings.
 */
#include "platform/collection_service.h"

#include "common/settings.h"

namespace quorvin::platform::inkasso {

namespace {

QString Value(const Settings& settings, const char* key, const char* builtIn) {
    // The stored text is trimmed, so an entry of blanks counts as empty and the built-in value
    // applies. A setting therefore cannot make a value empty.
    const QString stored =
        settings.ReadSetting(QStringLiteral("Inkasso"), QString::fromLatin1(key), QString())
            .trimmed();
    // Built-in values are decoded as UTF-8, which is why the start page's umlauts and typographic
    // quotes come out intact.
    return stored.isEmpty() ? QString::fromUtf8(builtIn) : stored;
}

// The HTML page used when startseite has no stored value. It explains, in German, the menu path to
// the portal, the log-in and the registration.
const char kStartPage[] =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">"
    "<title>Inkassomodul</title><style>body{font-family:sans-serif;margin:3em;color:#222}"
    "h1{font-size:1.5em}</style></head><body><h1>Inkassomodul</h1>"
    "<p>Über das Menü „Inkassomodul“ – „Verbindung aufbauen“ öffnen Sie das Portal des "
    "Inkassodienstes. Mit „Inkassobereich“ – „Einloggen“ melden Sie sich mit Ihren "
    "Zugangsdaten an und laden dort die Inkassodatei hoch.</p>"
    "<p>Noch keine Zugangsdaten? Wählen Sie „Neuanmeldung“ – „Neuanmeldung durchführen“.</p>"
    "</body></html>";

}  // namespace

QString links(const Settings& s) { return Value(s, "links", "https://inkasso.quorvin.de/"); }
QString startseite(const Settings& s) { return Value(s, "startseite", kStartPage); }
QString neuanmeldung(const Settings& s) {
    return Value(s, "neuanmeldung", "https://inkasso.quorvin.de/registrierung");
}
QString loginfeld(const Settings& s) { return Value(s, "loginfeld", "username"); }
QString loginpasswort(const Settings& s) { return Value(s, "loginpasswort", "password"); }
QString loginbutton(const Settings& s) { return Value(s, "loginbutton", "Anmelden"); }

QString LoginPage(const Settings& s) {
    return Value(s, "loginseite", "https://inkasso.quorvin.de/login");
}
QString AccessRequestPage(const Settings& s) {
    return Value(s, "zugangsseite", "https://inkasso.quorvin.de/zugangsdaten-anfordern");
}
QString LoggedOutPage(const Settings& s) {
    return Value(s, "abmeldeseite", "https://inkasso.quorvin.de/logout");
}

// These two values are compiled in; no settings entry changes them.
QString UserAgent() { return QStringLiteral("Quorvin_Rechnungen_quorvin.de"); }
QString MakerAddress() { return QStringLiteral("https://www.quorvin.de"); }

}  // namespace quorvin::platform::inkasso
