/*
 * Builds and shows the start notice for a company file on a network file system.
 * WarnAboutNetworkDrive resolves the active company's location and asks the probe for the name of
 * its network file system. Only for an SQLite file whose name comes back non-empty does it pass
 * the German text from NetworkDriveText to the Ui.
 */
#include "app/network_drive_notice.h"

#include <QDir>

#include "store/location.h"

namespace quorvin::app {

QString NetworkDriveText(const QString& companyFile, const QString& fileSystem) {
    // The path is shown with the platform's separators, so on Windows a stored C:/Firma.db reads
    // C:\Firma.db.
    return QStringLiteral(
               "Die Firmendatei %1 liegt auf einem Netzlaufwerk (%2).\r\n\r\n"
               "Eine Firmendatei darf dort nur von einem Arbeitsplatz benutzt werden: arbeiten "
               "mehrere Arbeitsplätze mit derselben Firma, kann die Datei beschädigt "
               "werden.\r\n\r\n"
               "Für mehrere Arbeitsplätze legen Sie die Firma auf einen PostgreSQL-Server: "
               "\"Einstellungen ändern\" → \"Datenbank\" → \"Firma auf den Server verschieben\". "
               "Wie Sie den Server einrichten, beschreibt das Handbuch (F1) auf der Seite "
               "\"Mehrere Arbeitsplätze\".")
        .arg(QDir::toNativeSeparators(companyFile), fileSystem);
}

void WarnAboutNetworkDrive(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                           const platform::FileSystemProbe& probe) {
    const store::Location location = store::ActiveCompanyLocation(folder, settings);
    // A server company is exactly what several workstations need.
    if (location.engine != store::Engine::Sqlite) return;
    const QString fileSystem = platform::NetworkFileSystemOf(location.path, probe);
    if (!fileSystem.isEmpty()) ui.ShowNotice(NetworkDriveText(location.path, fileSystem));
}

}  // namespace quorvin::app
