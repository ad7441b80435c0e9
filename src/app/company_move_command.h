#pragma once

#include <QString>
#include <QStringList>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"

namespace quorvin::app {

// `quorvin move-company server|file [N]`: moves company N (default the active one) to its
// server database or back into its file, alone with the program folder. 0 when moved, 1 when
// the move failed (nothing changed), 2 for wrong arguments, 3 while a program still runs.
int CommandLineMoveMain(const QStringList& args);

// A move the settings dialog asked for, run at the start before anything opens the company
// (the program that asked for it has ended by then). Tells the user the outcome either way;
// the request is used up.
void RunRequestedCompanyMove(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                             ProgressReporter* progress);

}  // namespace quorvin::app
