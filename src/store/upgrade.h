#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::store {

constexpr int kCurrentStand = 12;
constexpr int kCurrentTemplateLevel = 8;

// The highest stand in `updates`; 0 when the table is empty or missing.
int CurrentStand(Database& db);
// Every statement of the ladder (tables and columns it adds), in SQLite's dialect.
std::vector<QString> LadderTableStatements();

// Brings a company file to the current stand, step by step from its recorded stand. A failing
// statement inside a step is skipped; each step and its stand row are written together. Postcode
// imports run after steps 3, 6 and 9. `lastStep` stops earlier (to build files of older stands).
// Throws DbError when a stand row cannot be written.
void RunDatabaseLadder(Database& db, Ui& ui, ProgressReporter* progress,
                       const QString& postcodeFile, int lastStep = kCurrentStand);

// A company file created just now: the steps without their notices, and the postcodes loaded
// once (the splash's progress bar shows it). Only a missing postcode file is told.
void BringNewFileToCurrentStand(Database& db, Ui& ui, ProgressReporter* progress,
                                const QString& postcodeFile);

// Replaces the whole postcode table with data/PLZ.dat in one transaction; the number of lines
// read (failed inserts included), nullopt when the file cannot be read.
std::optional<int> LoadPostcodes(Database& db, ProgressReporter* progress,
                                 const QString& postcodeFile);

// LoadPostcodes between the notices of the upgrade; 0 when the file cannot be read.
int ImportPostcodes(Database& db, Ui& ui, ProgressReporter* progress, const QString& postcodeFile);

// Moves a leading five-digit postcode of kunden.k6 into kunden.PLZ.
void SplitCustomerPostcodes(Database& db, Ui& ui, ProgressReporter* progress);

// Patches the report templates line by line for every level above User/Vorlagen and records the
// level. A template that is not there has nothing to patch.
void RunTemplateLadder(const QString& templatesFolder, const Settings& settings);

// The whole upgrade of a start: database ladder, indexes, then the template ladder.
void UpgradeCompany(Database& db, Ui& ui, ProgressReporter* progress, const QString& postcodeFile,
                    const QString& templatesFolder, const Settings& settings);

}  // namespace quorvin::store
