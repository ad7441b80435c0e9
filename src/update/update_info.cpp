/*
 * Reads the hand-written update information page and derives the values the check needs from it.
 * Each item is pulled out between its tags with a regular expression, entities are unescaped, and
 * the tagged items are then removed so that only the reader's text stays in `page`.
 * CompareVersions orders dotted numeric versions, NextReminderDate formats the day of the next
 * reminder, and PackageFileName turns page data into a plain local file name that ends in .deb.
 */
#include "update/update_info.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace quorvin::update {

namespace {

// Entities such as &amp; in a value; the page is written by hand and may carry them.
QString Unescape(const QString& raw) {
    // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and is not unescaped twice into "<".
    QString s = raw;
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s.trimmed();
}

QString Item(const QString& page, const QString& tag) {
    // The lazy group takes the first closing tag, so only the first occurrence counts; tags match
    // in any case and may have spaces before ">": "<MXVERSION >8.1</mxversion>" gives "8.1". A
    // missing item gives an empty string.
    const QRegularExpression re(
        QStringLiteral("<%1\\s*>(.*?)</%1\\s*>").arg(tag),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(page);
    return m.hasMatch() ? Unescape(m.captured(1)) : QString();
}

std::optional<QList<int>> VersionParts(const QString& v) {
    // At most nine digits per part keeps toInt below int's limit; empty parts, signs, spaces and
    // letters fail the form, so "8..1", "8.1a" and "" give nullopt.
    static const QRegularExpression kForm(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    if (!kForm.match(v).hasMatch()) return std::nullopt;
    QList<int> parts;
    for (const QString& p : v.split(QLatin1Char('.'))) parts << p.toInt();
    return parts;
}

}  // namespace

UpdateInfo ParseUpdateInfo(const QByteArray& bytes) {
    UpdateInfo info;
    info.page = QString::fromUtf8(bytes);
    info.product = Item(info.page, QStringLiteral("mxProduct"));
    info.version = Item(info.page, QStringLiteral("mxVersion"));
    info.email = Item(info.page, QStringLiteral("mxEmail"));
    info.author = Item(info.page, QStringLiteral("mxAuthor"));
    info.download = Item(info.page, QStringLiteral("mxDownload"));
    info.clientSideName = Item(info.page, QStringLiteral("mxClientSideName"));
    info.runParameters = Item(info.page, QStringLiteral("mxRunParameters"));
    info.redirection = Item(info.page, QStringLiteral("mxRedirection"));
    // The items are for the program; the reader sees the rest.
    static const QRegularExpression kItems(
        QStringLiteral("<(mx[a-z]+)\\s*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Removes every element whose name is "mx" plus letters, including items this parser does not
    // read; opening and closing names must match through the back reference.
    info.page.remove(kItems);
    return info;
}

std::optional<int> CompareVersions(const QString& a, const QString& b) {
    const auto pa = VersionParts(a.trimmed());
    const auto pb = VersionParts(b.trimmed());
    if (!pa || !pb) return std::nullopt;
    for (qsizetype i = 0; i < std::max(pa->size(), pb->size()); ++i) {
        const int x = pa->value(i, 0), y = pb->value(i, 0);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

QString NextReminderDate(const QDate& today) {
    // addDays carries over month and year ends; the format pads month and day to two digits.
    return today.addDays(30).toString(QStringLiteral("yyyy.MM.dd"));
}

QString PackageFileName(const QString& clientSideName, const QString& download) {
    // Backslashes become slashes first, so "..\dir\pkg.deb" and "../dir/pkg.deb" both give
    // "pkg.deb"; control characters are dropped and a trailing separator gives an empty name.
    auto lastPart = [](QString s) {
        s.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString name = s.section(QLatin1Char('/'), -1);
        name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")));
        return name.trimmed();
    };
    QString name = lastPart(clientSideName);
    // The fallback order is the page's name, then the last part of the download path, then a fixed
    // name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = lastPart(QUrl(download).path());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("quorvin-update");
    // apt-get installs a local file only when it is named as a package.
    if (!name.endsWith(QLatin1String(".deb"), Qt::CaseInsensitive)) name += QStringLiteral(".deb");
    // Applied after the suffix, so "-x" becomes "_-x.deb" and no name starts with a dash.
    if (name.startsWith(QLatin1Char('-'))) name.prepend(QStringLiteral("_"));
    return name;
}

}  // namespace quorvin::update
