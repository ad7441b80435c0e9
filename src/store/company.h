#pragma once

#include <memory>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::store {

// Opens the active company's file (User/actual), creating a new one when it is missing, and runs
// the upgrade. Throws DbError when the file cannot be opened; nothing in it is changed then.
std::unique_ptr<Database> OpenCompany(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                                      ProgressReporter* progress);

}  // namespace quorvin::store
