/*
 * Builds the support page's plain-text system report. It joins section titles, values and 37-dash
 * separators with newlines. The values come from QSysInfo, Qt's library path, the program caption
 * with a four-part version, and the program folder root.
 */
#include "admin/system_info.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QSysInfo>

namespace quorvin::admin {

namespace {

// "1.0.0" → "1.0.0.0": major, minor, release and build.
QString FourPartVersion(const QString& version) {
    QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        p.toUInt(&ok);
        if (!ok) return {};
    }
    if (parts.isEmpty() || parts.size() > 4) return {};
    while (parts.size() < 4) parts << QStringLiteral("0");
    return parts.join(QLatin1Char('.'));
}

}  // namespace

QString SystemInformation(const ProgramFolder& folder, const QString& programCaption,
                          const QString& version) {
    const QString dashes(37, QLatin1Char('-'));
    const QString four = FourPartVersion(version);
    // When machineUniqueId returns nothing, the host name takes its place.
    QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
    if (machine.isEmpty()) machine = QSysInfo::machineHostName();
    // The program line is followed by an empty entry, so the program folder is separated from it
    // by a blank line.
    const QStringList lines = {
        QStringLiteral("Betriebssystem"),
        QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() +
            QLatin1Char(' ') + QSysInfo::kernelVersion() + QStringLiteral(", ") +
            QSysInfo::currentCpuArchitecture() + QLatin1Char(')'),
        dashes,
        QStringLiteral("Maschine"),
        machine,
        dashes,
        QStringLiteral("Systemordner"),
        QDir::toNativeSeparators(QLibraryInfo::path(QLibraryInfo::LibrariesPath)),
        dashes,
        QStringLiteral("Programmversion"),
        four.isEmpty() ? QStringLiteral("Keine Versionsangabe vorhanden!")
                       : programCaption + QStringLiteral(" - Version ") + four,
        QString(),
        QDir::toNativeSeparators(folder.Root()),
    };
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quorvin::admin
