#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace quorvin::update {

// The update information page: each item stands between its tags, <mxVersion>8.24.3.0</mxVersion>;
// the rest of the page is what the information window shows.
struct UpdateInfo {
    QString product;         // mxProduct
    QString version;         // mxVersion
    QString email;           // mxEmail
    QString author;          // mxAuthor
    QString download;        // mxDownload: address of the installer
    QString clientSideName;  // mxClientSideName: file name to store it under
    QString runParameters;   // mxRunParameters: read, never used (a package takes none)
    QString redirection;     // mxRedirection: another information address
    QString page;            // the whole page as text
};

UpdateInfo ParseUpdateInfo(const QByteArray& page);

// Compares versions of dot-separated numbers ("8.24.3.0"); missing parts count as 0.
// nullopt when either is not such a version.
std::optional<int> CompareVersions(const QString& a, const QString& b);

// The day from which the shutdown offers the check again: today + 30 days, as yyyy.mm.dd.
QString NextReminderDate(const QDate& today);

// The file-name part of the name the page gives (no folder, no way out of the download folder);
// a package name always ends in ".deb".
QString PackageFileName(const QString& clientSideName, const QString& download);

}  // namespace quorvin::update
