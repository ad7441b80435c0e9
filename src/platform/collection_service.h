#pragma once

#include <QString>

namespace quorvin {
class Settings;
}

// The debt-collection service's library: the portal's addresses and form-field names. Each value
// comes from config.ini's [Inkasso] section and falls back to a built-in default, so that a
// changed portal needs a settings line, not a new program.
namespace quorvin::platform::inkasso {

QString links(const Settings& settings);          // the portal's entry page
QString startseite(const Settings& settings);     // HTML of the offline start page
QString neuanmeldung(const Settings& settings);   // the registration page
QString loginfeld(const Settings& settings);      // name of the user-name input
QString loginpasswort(const Settings& settings);  // name of the password input
QString loginbutton(const Settings& settings);    // caption (value) of the log-in button

// The three fixed pages the portal window reacts to.
QString LoginPage(const Settings& settings);
QString AccessRequestPage(const Settings& settings);
QString LoggedOutPage(const Settings& settings);

// What the embedded browser calls itself, and the maker's address given in access requests.
QString UserAgent();
QString MakerAddress();

}  // namespace quorvin::platform::inkasso
