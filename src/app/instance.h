#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"
#include "store/instance_lock.h"

namespace quorvin::app {

// How this program shares the program folder's files with other running instances.

// How long a start waits while another program is alone with the files (the compaction at its
// shutdown, a restore) or is creating or upgrading the company file.
constexpr std::chrono::seconds kInstanceWait(60);

// The shared instance lock, held from before the company file is first opened until the
// shutdown steps; nullptr when another program kept the files to itself for too long.
std::unique_ptr<store::FileLock> HoldProgramFiles(const ProgramFolder& folder,
                                                  std::chrono::milliseconds wait = kInstanceWait);

// The message when HoldProgramFiles gave up; the start stops then.
QString FilesBusyText();
constexpr int kExitFilesBusy = 3;

// Opens, creates and upgrades the active company file one start at a time, so that two programs
// started together never both create it or run the upgrade side by side. Throws store::DbError.
std::unique_ptr<store::Database> OpenCompanyForRun(const ProgramFolder& folder,
                                                   const Settings& settings, Ui& ui,
                                                   ProgressReporter* progress,
                                                   std::chrono::milliseconds wait = kInstanceWait);

}  // namespace quorvin::app
