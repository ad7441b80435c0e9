#pragma once

#include <QString>
#include <QStringList>

namespace quorvin::platform {

// The EU member states as the country library returned them: names in German ("de", and an empty
// language) or English ("en"), joined by "#". Read from data/eu_countries.txt.
QString EuCountryList(const QString& language, const QString& dataFolder);

// The same names as a list.
QStringList EuCountryNames(const QString& language, const QString& dataFolder);

// The VAT-ID country prefixes of data/eu.dat, one a line.
QStringList EuVatPrefixes(const QString& dataFolder);

}  // namespace quorvin::platform
