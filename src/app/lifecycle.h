#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"
#include "store/instance_lock.h"
#include "store/sender_data.h"

namespace quorvin::app {

// The steps of start and shutdown that need no window.

// The message when the active company file cannot be opened; the start stops, the file stays
// as it is.
QString UnopenableFileText(const QString& path, const QString& error);
constexpr int kExitCompanyFileUnusable = 2;
// A termination signal ended the start before the main window was up: nothing is left half done.
constexpr int kExitStopped = 0;

// What the start does with the active company file, decided before anything is written to it.
struct CompanyFileGate {
    std::optional<int> stop;  // the file is refused: the exit code, after telling the user
    QString notice;           // to tell once the new file is there (an empty file was replaced)
};
// A damaged, foreign or unwritable file stops the start with a message that says why and what
// to do; the file stays as it is. An empty file (0 bytes) is removed so that a new one is made.
CompanyFileGate RunCompanyFileGate(const ProgramFolder& folder, const Settings& settings, Ui& ui);

// The messages of the gate.
QString DamagedFileText(const QString& path, const QString& shadowCopy, bool shadowCopyExists,
                        const QString& detail);
QString ForeignFileText(const QString& path);
QString NotADatabaseText(const QString& path);
QString NoWriteAccessText(const QString& path, const QString& notWritable);
QString EmptyFileReplacedText(const QString& path);

// The access gate of the start for the active company: the exit code when the start must stop
// (cancelled password: 1; unusable file: 2, after telling the user), nullopt to go on.
std::optional<int> RunAccessGate(const ProgramFolder& folder, const Settings& settings, Ui& ui);

// "Firma: " + a1 + " " + a2 + " " + a3 for the status bar.
QString CompanyPanelText(const store::SenderData& sender);

// Writes row 1's logo to data/Firmenlogo.jpg when there is one; a logo that cannot be decoded or
// saved is ignored (false).
bool ExportLogo(store::Database& db, const QString& target);

// Step 10 to 11 of building the main window, after the upgrade.
void RunStartMaintenance(store::Database& db, const ProgramFolder& folder);

// A date setting (yyyy.mm.dd, compared as text) lies before today.
bool DateSettingDue(const Settings& settings, const QString& key, const QDate& today);

// Consistent copies of every existing company file (data.qvd … data8.qvd → *_sv.qvd). Returns how
// many were written. Run with every connection of this process closed.
int WriteShadowCopies(const ProgramFolder& folder, const Settings& settings);

// The shutdown after the connections are closed: shadow copies, and when a backup is due, the
// compaction of the active company file (a failure is ignored). `hold` is this program's
// instance lock: the copies are taken under it, then it is given up so that the compaction can
// run when no other program is left.
void RunShutdownSteps(const ProgramFolder& folder, const Settings& settings, const QDate& today,
                      std::unique_ptr<store::FileLock> hold = nullptr);

}  // namespace quorvin::app
