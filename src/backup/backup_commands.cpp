/*
 * Turns the backup and restore commands into steps around the archive functions: dialogs through
 * Ui, naming of the target, the password and due date kept in Settings, then WriteBackupArchive or
 * RestoreBackupArchive. CreateBackup and RestoreBackup call `releaseFiles` only after the user has
 * confirmed, so a cancelled dialog leaves this program's connections open. The shutdown and
 * command-line paths instead take the folder's instance lock shared, waiting up to 60 seconds, and
 * keep it while the archive is written, so a restore cannot start under them. The due date moves a
 * week on only after an archive was written.
 */
#include "backup/backup_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

#include "store/instance_lock.h"
#include "store/location.h"

namespace quorvin::backup {

namespace {

// kVersion goes into the comment of interactive and command-line backups; the two numbers build
// the numeric version of the unattended comment.
const QString kVersion = QStringLiteral("8.24.3.0");
constexpr int kVersionMajor = 8;
constexpr int kVersionMinor = 24;

}  // namespace

// The date's dots become dashes: 5 March 2024 gives "05.03.2024", so the name is
// "Quorvin_Version8_backup_05-03-2024.zip".
QString ProposedBackupName(const QDate& day) {
    return QStringLiteral("Quorvin_Version8_backup_") +
           day.toString(QStringLiteral("dd.MM.yyyy")).replace(QLatin1Char('.'), QLatin1Char('-')) +
           QStringLiteral(".zip");
}

QString FreeArchiveName(const QString& chosen) {
    // The existence check and the later write are separate steps; if the name is taken in between,
    // WriteBackupArchive fails instead of replacing the file.
    if (!QFileInfo::exists(chosen)) return chosen;
    QString stem = chosen;
    // Case-insensitive, so "Save.ZIP" becomes "Save#NEU#" and then "Save#NEU#.zip".
    stem.replace(QStringLiteral(".zip"), QStringLiteral("#NEU#"), Qt::CaseInsensitive);
    QString name = stem + QStringLiteral(".zip");
    // The counter starts at 2 because the name without a number was the first try: Save#NEU#.zip,
    // then Save#NEU#2.zip, Save#NEU#3.zip, until one is free.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stem + QString::number(n) + QStringLiteral(".zip");
    return name;
}

QString BackupComment(const QDate& day) {
    return QStringLiteral("Sicherungsdatei von Quorvin Rechnungen Version ") + kVersion +
           QStringLiteral(" - Erstelldatum: ") + day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString UnattendedBackupComment(const QDate& day) {
    // The version as one number, major times 65536 plus minor: 8 * 65536 + 24 = 524312.
    return QStringLiteral("Sicherungsdatei von Quorvin Rechnungen Version ") +
           QString::number(kVersionMajor * 65536 + kVersionMinor) +
           QStringLiteral(" - Erstelldatum: ") + day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString BackupPassword(const Settings& settings) {
    const QString stored =
        settings.ReadProtected(QStringLiteral("Setting"), QStringLiteral("BackupPassword"));
    // An unset or empty stored value falls back to the default, so an empty password never reaches
    // an archive.
    return stored.isEmpty() ? QString::fromLatin1(kDefaultBackupPassword) : stored;
}

QStringList RestorePasswords(const Settings& settings) {
    // The set password is tried first; the default is appended only when it differs, so with no
    // own password it is tried once, not twice.
    QStringList passwords{BackupPassword(settings)};
    if (!passwords.contains(QLatin1String(kDefaultBackupPassword)))
        passwords << QString::fromLatin1(kDefaultBackupPassword);
    return passwords;
}

void SetBackupPassword(const Settings& settings, const QString& password) {
    settings.WriteProtected(QStringLiteral("Setting"), QStringLiteral("BackupPassword"), password);
}

void MoveBackupDueDate(const Settings& settings, const QDate& backupDay) {
    // Due a week after the backup day: a backup on 5 March is due again on 12 March.
    settings.WriteSettingDate(QStringLiteral("User"), QStringLiteral("Backup"),
                              backupDay.addDays(7));
}

bool ChangeBackupPassword(const Settings& settings, Ui& ui) {
    const auto first = ui.AskText(QStringLiteral("Sicherungskennwort ändern"),
                                  QStringLiteral("Neues Kennwort für die Sicherungen:"), {}, true);
    // nullopt is a cancelled dialog and returns quietly; an empty entry is refused with a notice.
    // Neither stores anything.
    if (!first) return false;
    if (first->isEmpty()) {
        ui.ShowNotice(QStringLiteral("Bitte ein Kennwort angeben!"));
        return false;
    }
    const auto second = ui.AskText(QStringLiteral("Sicherungskennwort ändern"),
                                   QStringLiteral("Bitte das Kennwort wiederholen:"), {}, true);
    if (!second) return false;
    // Exact comparison; on a mismatch the old password stays in place.
    if (*second != *first) {
        ui.ShowNotice(QStringLiteral(
            "Die beiden Eingaben stimmen nicht überein - das Kennwort wurde nicht geändert."));
        return false;
    }
    SetBackupPassword(settings, *first);
    return true;
}

QString BackupDoneText() {
    return QStringLiteral("Backup erfolgreich erstellt!\nQuorvin startet jetzt neu!");
}

QString RestoreDoneText() {
    return QStringLiteral("Daten erfolgreich wiederhergestellt!\nQuorvin startet jetzt neu!");
}

QString RestoreFailedText() {
    return QStringLiteral(
        "Fehler beim Einlesen des Backups - bitte versuchen Sie es nach dem Neustart "
        "nochmals!Quorvin startet jetzt neu!");
}

QString DefaultPasswordNote() {
    return QStringLiteral(
        "Ihre Sicherungen werden mit dem voreingestellten Kennwort verschlüsselt. Legen Sie mit "
        "\"Sicherungskennwort ändern\" ein eigenes fest und bewahren Sie es sicher auf: ohne "
        "das Kennwort lässt sich eine Sicherung nicht mehr einlesen.");
}

std::optional<ArchiveResult> CreateBackup(const ProgramFolder& folder, const Settings& settings,
                                          Ui& ui, const QDate& today,
                                          const std::function<void()>& releaseFiles,
                                          const ArchiveProgress& progress) {
    const std::optional<QString> chosen = ui.ChooseSaveFile(
        kBackupDialogTitle, kBackupFilter, QDir::home().filePath(ProposedBackupName(today)));
    if (!chosen) return std::nullopt;
    QString target = *chosen;
    // The check ignores case, so "save.ZIP" keeps its ending and "save" becomes "save.zip".
    if (!target.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        target += QStringLiteral(".zip");
    if (QFileInfo::exists(target)) {
        ui.ShowNotice(QStringLiteral(
            "Sie möchten eine bestehende Dateisicherung mit einer neuen Sicherung "
            "überschreiben.\n\nDies ist nicht zulässig - die gewählte Sicherung wird im Namen um "
            "\"#NEU#\" erweitert und neu gespeichert!"));
        // The existing file is never overwritten; the result's path can therefore differ from the
        // name chosen in the dialog.
        target = FreeArchiveName(target);
    }
    // Connections are closed only now, after the dialog, so that the archive can take its
    // snapshots.
    if (releaseFiles) releaseFiles();
    ArchiveResult result = WriteBackupArchive(folder.Root(), target, BackupPassword(settings),
                                              BackupComment(today), progress);
    if (result.ok) MoveBackupDueDate(settings, today);
    return result;
}

std::optional<QString> ChooseRestoreArchive(Ui& ui) {
    ui.ShowNotice(QStringLiteral(
        "Achten Sie unbedingt darauf das Sie KEINE Sicherung der alten Version 7 einlesen!! Sie "
        "zerstören sonst die gesamte Datenbank!!"));
    const std::optional<QString> chosen =
        ui.ChooseOpenFile(kBackupDialogTitle, kBackupFilter,
                          QDir::home().filePath(QStringLiteral("Quorvin_Version8_backup")));
    if (!chosen) return std::nullopt;
    // isFile rejects a missing path as well as a folder.
    if (chosen->isEmpty() || !QFileInfo(*chosen).isFile()) {
        ui.ShowNotice(QStringLiteral("Keine Datei ausgewählt oder nicht vorhanden!"));
        return std::nullopt;
    }
    if (!ui.AskYesNo(QStringLiteral("Möchten Sie jetzt die vorhandenen Daten mit den Daten aus "
                                    "dem Backup überschreiben?")))
        return std::nullopt;
    return chosen;
}

std::optional<ArchiveResult> RestoreBackup(const ProgramFolder& folder, const Settings& settings,
                                           Ui& ui, const std::function<void()>& releaseFiles,
                                           const ArchiveProgress& progress) {
    const std::optional<QString> chosen = ChooseRestoreArchive(ui);
    if (!chosen) return std::nullopt;
    // The program's own hold is given up before the restore, which is refused while any other
    // program holds the instance lock; no wait time is passed, so it does not wait.
    if (releaseFiles) releaseFiles();
    return RestoreBackupArchive(folder, *chosen, RestorePasswords(settings), progress);
}

void RunShutdownBackup(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                       const QDate& today) {
    const std::optional<QString> chosen = ui.ChooseSaveFile(
        kBackupDialogTitle, kBackupFilter, QDir::home().filePath(ProposedBackupName(today)));
    if (!chosen) return;
    QString target = *chosen;
    if (!target.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        target += QStringLiteral(".zip");
    // Unlike CreateBackup, an existing name is not renamed here; the shutdown backup simply ends.
    if (QFileInfo::exists(target)) {
        ui.ShowNotice(QStringLiteral(
            "Sie möchten eine bestehende Dateisicherung mit einer neuen Sicherung "
            "überschreiben.\n\nDies ist nicht zulässig - bitte wählen Sie eine andere Datei!"));
        return;
    }
    // The program has given up its hold at this point of the shutdown: taken again, so that no
    // restore replaces the files under the backup.
    const auto hold =
        store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                              store::FileLock::Mode::Shared, std::chrono::seconds(60));
    if (!hold) {
        ui.ShowNotice(
            QStringLiteral("Das Backup wurde nicht erstellt: Ein anderes "
                           "Quorvin-Programm ist gerade allein mit den Firmendateien."));
        return;
    }
    // No progress callback is passed; the waiting notice is all the user sees while the archive is
    // written.
    ui.ShowWaitingNotice(QStringLiteral("Bitte warten"));
    const ArchiveResult result = WriteBackupArchive(folder.Root(), target, BackupPassword(settings),
                                                    UnattendedBackupComment(today));
    if (result.ok) MoveBackupDueDate(settings, today);
    // The waiting notice closes before any error is shown, so the error notice is not hidden
    // behind it.
    ui.CloseWaitingNotice();
    if (!result.ok) ui.ShowNotice(result.error);
}

void AskForShutdownBackup(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                          const QDate& today) {
    if (!ui.AskYesNo(QStringLiteral("Sie haben vor einigen Tagen das letzte Backup "
                                    "durchgeführt.\nMöchten Sie jetzt ein Backup machen? "
                                    "(empfohlen)")))
        return;
    RunShutdownBackup(folder, settings, ui, today);
}

int RunCommandLineBackup(const ProgramFolder& folder, const Settings& settings,
                         const QString& target, const QDate& today, QString& line) {
    // Exit codes: 2 missing target, 3 lock not taken, 4 no company file, 1 archive not written, 0
    // written.
    if (target.isEmpty()) {
        line = QStringLiteral("Aufruf: quorvin backup ZIEL.zip");
        return 2;
    }
    // Shared like a running program: a restore does not start under a running backup.
    const auto hold =
        store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                              store::FileLock::Mode::Shared, std::chrono::seconds(60));
    if (!hold) {
        line = QStringLiteral(
            "Sicherung nicht erstellt: Ein anderes Quorvin-Programm ist "
            "gerade allein mit den Firmendateien (Verdichtung oder "
            "Rücksicherung).");
        return 3;
    }
    // A company on the server has no file here; the archive takes its snapshot.
    if (store::ActiveCompanyLocation(folder, settings).engine == store::Engine::Sqlite &&
        !QFileInfo::exists(folder.CompanyFile(
            settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual"))))) {
        line = QStringLiteral(
                   "Sicherung nicht erstellt: Im Programmordner %1 liegt keine "
                   "Firmendatei.")
                   .arg(QDir::toNativeSeparators(folder.Root()));
        return 4;
    }
    // A relative target is resolved against the current directory; ".zip" is added when missing
    // and an existing name is renamed without asking.
    QString path = QFileInfo(target).absoluteFilePath();
    if (!path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) path += QStringLiteral(".zip");
    path = FreeArchiveName(path);
    const ArchiveResult result =
        WriteBackupArchive(folder.Root(), path, BackupPassword(settings), BackupComment(today));
    if (!result.ok) {
        line = result.error;
        // The error may span lines; joined with spaces so it prints as one line.
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return 1;
    }
    MoveBackupDueDate(settings, today);
    line = QStringLiteral("Sicherung erstellt: %1 (%2 Dateien)")
               .arg(QDir::toNativeSeparators(path))
               .arg(result.files);
    return 0;
}

int CommandLineBackupMain(const QString& target) {
    // Folder and settings are resolved here, so RunCommandLineBackup itself does not depend on the
    // environment.
    const ProgramFolder folder = ProgramFolder::Resolve();
    const Settings settings(folder.ConfigIni());
    QString line;
    const int code = RunCommandLineBackup(folder, settings, target, QDate::currentDate(), line);
    // Success is printed to stdout, every failure code to stderr.
    QTextStream(code == 0 ? stdout : stderr) << line << Qt::endl;
    return code;
}

}  // namespace quorvin::backup
