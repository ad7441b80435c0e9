#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include "backup/backup_archive.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"

namespace quorvin::backup {

// What the backup commands do, without a window.

// "Quorvin_Version8_backup_05-03-2024.zip"
QString ProposedBackupName(const QDate& day);
inline const QString kBackupFilter = QStringLiteral("Quorvin Backup Dateien (*.zip)");
inline const QString kBackupDialogTitle = QStringLiteral("Speicherort des Backups");

// The name a new archive gets when the chosen one exists: every ".zip" becomes "#NEU#" and
// ".zip" is appended (save.zip → save#NEU#.zip); when that exists too, a counter follows
// (save#NEU#2.zip, …). The chosen name when it is free.
QString FreeArchiveName(const QString& chosen);

QString BackupComment(const QDate& day);
QString UnattendedBackupComment(const QDate& day);

// The backup password (Setting/BackupPassword, stored protected; default TROVEN), and the
// passwords a restore tries: that one, then the default of older archives.
QString BackupPassword(const Settings& settings);
QStringList RestorePasswords(const Settings& settings);
void SetBackupPassword(const Settings& settings, const QString& password);
// Asks for a new backup password twice (masked) and stores it; false when cancelled or refused.
bool ChangeBackupPassword(const Settings& settings, Ui& ui);

// User/Backup: the day from which the next backup is due, a week after this one.
void MoveBackupDueDate(const Settings& settings, const QDate& backupDay);

// "Sicherung erstellen" up to the written archive: the save dialog, the renaming of an existing
// name, then `releaseFiles` (closes this program's connections) and the archive. The due date
// moves only when the archive was written. nullopt when the dialog was cancelled.
std::optional<ArchiveResult> CreateBackup(const ProgramFolder& folder, const Settings& settings,
                                          Ui& ui, const QDate& today,
                                          const std::function<void()>& releaseFiles,
                                          const ArchiveProgress& progress = {});

// "Sicherung einlesen" up to the chosen archive: warning, open dialog, question. nullopt when the
// user stopped.
std::optional<QString> ChooseRestoreArchive(Ui& ui);

// "Sicherung einlesen" up to the restored folder: warning, open dialog, question, then
// `releaseFiles` and the restore. nullopt when the user stopped before anything was touched.
std::optional<ArchiveResult> RestoreBackup(const ProgramFolder& folder, const Settings& settings,
                                           Ui& ui, const std::function<void()>& releaseFiles,
                                           const ArchiveProgress& progress = {});

// The unattended backup of the shutdown: save dialog, refuses an existing name, the waiting
// notice while it writes; reports a failure and returns either way.
void RunShutdownBackup(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                       const QDate& today);

// The question of the shutdown when a backup is due; Yes runs the unattended backup.
void AskForShutdownBackup(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                          const QDate& today);

// `quorvin backup ZIEL.zip`: writes the archive without a window. Returns the exit code and
// sets `line` to the one German line to print.
int RunCommandLineBackup(const ProgramFolder& folder, const Settings& settings,
                         const QString& target, const QDate& today, QString& line);

// The texts the commands show.
QString BackupDoneText();
QString RestoreDoneText();
QString RestoreFailedText();
QString DefaultPasswordNote();

// Program folder and settings of this run, the archive written and the line printed: the
// command `quorvin backup ZIEL.zip`. Returns the exit code.
int CommandLineBackupMain(const QString& target);

}  // namespace quorvin::backup
