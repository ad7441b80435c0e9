#pragma once

#include <QString>

#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::store {

constexpr int kCurrentStand = 11;
constexpr int kCurrentTemplateLevel = 8;

// The highest stand in `updates`; 0 when the table is empty or missing.
int CurrentStand(Database& db);

// Brings a company file to the current stand, step by step from its recorded stand. A failing
// statement inside a step is skipped; each step and its stand row are written together. Postcode
// imports run after steps 3, 6 and 9. `lastStep` stops earlier (to build files of older stands).
// Throws DbError when a stand row cannot be written.
void RunDatabaseLadder(Database& db, Ui& ui, ProgressReporter* progress,
                       const QString& postcodeFile, int lastStep = kCurrentStand);

// Replaces the whole postcode table with data/PLZ.dat in one transaction; returns the number of
// lines read (failed inserts included).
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
