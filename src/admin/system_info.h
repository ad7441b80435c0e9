#pragma once

#include <QString>

#include "common/program_folder.h"

namespace quorvin::admin {

// The support page's system information, one entry per line: the operating system, the machine
// number, the system folder, the program and its version ("Keine Versionsangabe vorhanden!"
// without one), and the program folder.
QString SystemInformation(const ProgramFolder& folder, const QString& programCaption,
                          const QString& version);

}  // namespace quorvin::admin
