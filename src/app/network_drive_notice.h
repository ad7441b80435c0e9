#pragma once

#include <QString>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "platform/network_drive.h"

namespace quorvin::app {

// The notice of the start for a company file on a network drive (`fileSystem` as "NFS").
QString NetworkDriveText(const QString& companyFile, const QString& fileSystem);

// The start's notice when the active company is a company file on a network file system; none
// for a local file or a company on a PostgreSQL server. The start goes on either way: one
// workstation on a network drive still works.
void WarnAboutNetworkDrive(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                           const platform::FileSystemProbe& probe = platform::ReadFileSystem);

}  // namespace quorvin::app
