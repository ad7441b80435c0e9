#pragma once

#include <memory>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::store {

// Opens the active company's file (User/actual), creating a new one when it is missing, and runs
// the upgrade. Throws DbError when the file cannot be opened; nothing in it is changed then.
// The caller decides first what the file is (CheckCompanyFile): a file that is there is opened as
// a company file.
std::unique_ptr<Database> OpenCompany(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                                      ProgressReporter* progress);

// A new company file at `path`, at the current stand, with the postcodes and the texts a first
// invoice needs. Built under a temporary name and moved into place when complete, so that an
// interrupted start leaves no half-built company file. Throws DbError.
std::unique_ptr<Database> CreateNewCompany(const QString& path, Ui& ui, ProgressReporter* progress,
                                           const QString& postcodeFile);

// A server database without the company's tables gets them (as a new company file would) and
// true; one that has them is left alone (false). Throws DbError; nothing is created then.
bool PrepareServerCompany(Database& db, Ui& ui, ProgressReporter* progress,
                          const QString& postcodeFile);

// The payment term and the opening and closing texts a new company file starts with.
void AddStarterTexts(Database& db);

}  // namespace quorvin::store
