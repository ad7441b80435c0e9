/*
 * Picks the language for EU country names from the settings, with blank meaning "de", and fetches
 * that language's list from platform::EuCountryList. Other languages or an empty result give an
 * empty list.
 */
#include "masterdata/countries.h"

#include "common/text_utils.h"
#include "platform/eu_countries.h"

namespace quorvin::masterdata {

QString CountryLanguage(const Settings& settings) {
    const QString language =
        settings.ReadSetting(QStringLiteral("User"), QStringLiteral("Sprache"));
    return language.isEmpty() ? QStringLiteral("de") : language;
}

QStringList EuCountries(const Settings& settings, const QString& dataFolder) {
    const QString language = CountryLanguage(settings);
    if (language != QLatin1String("de") && language != QLatin1String("en")) return {};
    const QString joined = platform::EuCountryList(language, dataFolder);
    if (joined.isEmpty()) return {};
    return SplitText(joined, QStringLiteral("#"));
}

}  // namespace quorvin::masterdata
