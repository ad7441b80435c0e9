#pragma once

#include <QString>
#include <QStringList>

#include "common/settings.h"

namespace quorvin::masterdata {

// The language of the country names: User/Sprache, where the empty value of a new installation
// counts as "de".
QString CountryLanguage(const Settings& settings);

// The EU country names for that language ("de" German, "en" English), cut at "#" as the country
// library hands them over; any other language gives an empty list. dataFolder holds the shipped
// country lists. The country picker and the foreign-customer class both read this list.
QStringList EuCountries(const Settings& settings, const QString& dataFolder);

}  // namespace quorvin::masterdata
