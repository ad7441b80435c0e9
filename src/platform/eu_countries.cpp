/*
 * Reads EU country names and VAT-ID prefixes from text files in the data folder. ReadLines yields
 * the trimmed, non-empty lines of a UTF-8 file. EuCountryNames picks the German or English column
 * of each line and sorts the names with the collation of that language. EuCountryList joins them
 * with "#", and EuVatPrefixes upper-cases each line of its file.
 */
#include "platform/eu_countries.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QTextStream>

#include <algorithm>

namespace quorvin::platform {

namespace {

QStringList ReadLines(const QString& path) {
    QStringList lines;
    QFile f(path);
    // A missing or unreadable file yields an empty list instead of an error, so callers then get
    // no countries or prefixes.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

}  // namespace

QStringList EuCountryNames(const QString& language, const QString& dataFolder) {
    // Only "en", in any case and with surrounding blanks, selects English; every other value,
    // including an empty one, selects German.
    const bool english = language.trimmed().compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
    QStringList names;
    for (const QString& line : ReadLines(dataFolder + QStringLiteral("/eu_countries.txt"))) {
        const QStringList parts = line.split(QLatin1Char(';'));
        // Lines with fewer than four fields separated by ';' are skipped. Field 2 holds the German
        // name and field 3 the English one.
        if (parts.size() >= 4) names << parts[english ? 3 : 2].trimmed();
    }
    // Locale collation sorts accented names by their letters, so "Österreich" sorts near the O
    // names rather than after Z, as a plain code comparison would place it.
    QCollator collator(english ? QLocale(QLocale::English) : QLocale(QLocale::German));
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

QString EuCountryList(const QString& language, const QString& dataFolder) {
    return EuCountryNames(language, dataFolder).join(QLatin1Char('#'));
}

QStringList EuVatPrefixes(const QString& dataFolder) {
    QStringList prefixes;
    for (const QString& line : ReadLines(dataFolder + QStringLiteral("/eu.dat")))
        prefixes << line.toUpper();
    return prefixes;
}

}  // namespace quorvin::platform
