/*
 * Decides what the start and the shutdown may do with the company files and words the German
 * message for each refusal. RunCompanyFileGate classifies the active company file and either stops
 * the start with an exit code after showing why, or removes an empty file so that a new one is
 * made; RunAccessGate then checks access. RunStartMaintenance runs invoicing::RepairFreeNumbers
 * and exports the logo, and RunShutdownSteps writes shadow copies under the instance lock,
 * releases it and compacts the active file when a backup is due.
 */
#include "app/lifecycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include "app/access.h"
#include "invoicing/numbering.h"
#include "store/company_check.h"
#include "store/location.h"
#include "store/maintenance.h"

namespace quorvin::app {

QString UnopenableFileText(const QString& path, const QString& error) {
    return QStringLiteral(
               "Die Firmendatei %1 kann nicht geöffnet werden. Sie ist von einem anderen Programm "
               "gesperrt, beschädigt oder keine Quorvin-Datenbank.\n\nDie Datei wurde nicht "
               "verändert. Das Programm wird beendet.\n\nMeldung der Datenbank: %2")
        .arg(QDir::toNativeSeparators(path), error);
}

namespace {

// Appended to the refusal texts below that end the program; EmptyFileReplacedText leaves it off
// because the start carries on after it.
const QString kEnd = QStringLiteral("\n\nDas Programm wird beendet.");

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

QString DamagedFileText(const QString& path, const QString& shadowCopy, bool shadowCopyExists,
                        const QString& detail) {
    QString text = QStringLiteral(
                       "Die Firmendatei %1 ist beschädigt: die Prüfung der Datenbank hat Fehler "
                       "gefunden (%2).\n\nQuorvin arbeitet nicht auf beschädigten Daten weiter. "
                       "Die Datei wurde nicht verändert.\n\n")
                       .arg(Native(path), detail);
    // With a shadow copy the user is told to put it in place under the company file's own name,
    // taken from the path; without one only the backup remains as the way back.
    if (shadowCopyExists) {
        text += QStringLiteral(
                    "Der Weg zurück: die Schattenkopie %1, die beim letzten Beenden geschrieben "
                    "wurde. Legen Sie die beschädigte Datei beiseite (umbenennen oder "
                    "verschieben) und kopieren Sie die Schattenkopie unter dem Namen %2 an ihre "
                    "Stelle. Ist auch die Schattenkopie beschädigt, spielen Sie Ihre letzte "
                    "Datensicherung (Backup) ein.")
                    .arg(Native(shadowCopy), QFileInfo(path).fileName());
    } else {
        text += QStringLiteral(
                    "Eine Schattenkopie (%1) ist nicht vorhanden. Der Weg zurück ist Ihre letzte "
                    "Datensicherung (Backup): legen Sie die beschädigte Datei beiseite "
                    "(umbenennen oder verschieben) und spielen Sie die Sicherung ein.")
                    .arg(Native(shadowCopy));
    }
    return text + kEnd;
}

QString ForeignFileText(const QString& path) {
    return QStringLiteral(
               "Die Datei %1 ist die Datenbank eines anderen Programms, keine "
               "Quorvin-Firmendatei: ihr fehlen die Tabellen der Firmendaten.\n\n"
               "Quorvin hat nichts in diese Datei geschrieben; sie wurde nicht "
               "verändert. Legen Sie sie an einen anderen Ort, dann legt Quorvin beim "
               "nächsten Start eine neue Firmendatei an.")
               .arg(Native(path)) +
           kEnd;
}

QString NotADatabaseText(const QString& path) {
    return QStringLiteral(
               "Die Datei %1 ist keine Quorvin-Firmendatei: sie ist keine "
               "Datenbank.\n\nQuorvin hat nichts in diese Datei geschrieben; sie wurde "
               "nicht verändert. Legen Sie sie an einen anderen Ort, dann legt Quorvin "
               "beim nächsten Start eine neue Firmendatei an.")
               .arg(Native(path)) +
           kEnd;
}

QString NoWriteAccessText(const QString& path, const QString& notWritable) {
    return QStringLiteral(
               "Quorvin kann mit der Firmendatei %1 nicht arbeiten: für %2 fehlt "
               "die Schreibberechtigung.\n\nQuorvin muss in den Datenordner des "
               "Programmordners schreiben können, um Ihre Buchungen zu speichern. "
               "Bitte geben Sie Ihrem Benutzer Schreibrechte auf diesen Ordner und "
               "die Dateien darin. Die Datei wurde nicht verändert.")
               .arg(Native(path), Native(notWritable)) +
           kEnd;
}

QString EmptyFileReplacedText(const QString& path) {
    return QStringLiteral(
               "Die Firmendatei %1 war leer (0 Byte) und enthielt keine Daten. "
               "Quorvin hat an ihrer Stelle eine neue Firmendatei angelegt.")
        .arg(Native(path));
}

CompanyFileGate RunCompanyFileGate(const ProgramFolder& folder, const Settings& settings, Ui& ui) {
    // A server company has no file to look at; its connection is checked when it is opened.
    if (store::ActiveCompanyLocation(folder, settings).engine == store::Engine::Postgres) return {};
    // The "actual" setting picks which company file is active; the same value gives both the
    // company file's path and its shadow copy's path.
    const QString actual = settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual"));
    const QString path = folder.CompanyFile(actual);
    const store::CompanyFileCheck check = store::CheckCompanyFile(path);
    QString refusal;
    switch (check.kind) {
        case store::CompanyFileKind::Missing:
        case store::CompanyFileKind::Empty:
        case store::CompanyFileKind::Company:
            break;
        case store::CompanyFileKind::Damaged: {
            const QString shadow = folder.ShadowCopyFile(actual);
            refusal = DamagedFileText(path, shadow, QFileInfo::exists(shadow), check.detail);
            break;
        }
        case store::CompanyFileKind::Foreign:
            refusal = ForeignFileText(path);
            break;
        case store::CompanyFileKind::NotADatabase:
            refusal = NotADatabaseText(path);
            break;
        case store::CompanyFileKind::Unreadable: {
            // An unreadable file may simply lack permissions, so when MissingWriteAccess names a
            // path the write-access message is shown instead of the generic one.
            const QString missing = store::MissingWriteAccess(path);
            refusal = missing.isEmpty() ? UnopenableFileText(path, check.detail)
                                        : NoWriteAccessText(path, missing);
            break;
        }
    }
    // Every kind that left the switch without a refusal, including a missing or empty file, must
    // still be writable; a non-empty result names the path that lacks write access.
    if (refusal.isEmpty()) {
        const QString missing = store::MissingWriteAccess(path);
        if (!missing.isEmpty()) refusal = NoWriteAccessText(path, missing);
    }
    if (!refusal.isEmpty()) {
        ui.Message(refusal, QStringLiteral("Quorvin Rechnungsprogramm"), MessageKind::Error);
        return {.stop = kExitCompanyFileUnusable, .notice = {}};
    }
    // Only an empty file goes on to removal; every other accepted kind returns with no stop and no
    // notice.
    if (check.kind != store::CompanyFileKind::Empty) return {};
    QFile::remove(path);
    // The write-ahead log and shared-memory files beside it go too, so no leftover journal meets
    // the new file; the results of the three removals are not checked.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return {.stop = std::nullopt, .notice = EmptyFileReplacedText(path)};
}

std::optional<int> RunAccessGate(const ProgramFolder& folder, const Settings& settings, Ui& ui) {
    const store::Location company = store::ActiveCompanyLocation(folder, settings);
    try {
        // Cancelling the access check stops the start with kExitAccessCancelled and shows no
        // message here; a DbError instead shows the unopenable-file text with the location's
        // display form as the path.
        if (CheckAccess(company, ui) == AccessResult::Cancelled) return kExitAccessCancelled;
    } catch (const store::DbError& e) {
        ui.Message(UnopenableFileText(company.Display(), e.Message()),
                   QStringLiteral("Quorvin Rechnungsprogramm"), MessageKind::Error);
        return kExitCompanyFileUnusable;
    }
    return std::nullopt;
}

QString CompanyPanelText(const store::SenderData& sender) {
    return QStringLiteral("Firma: ") + sender.companyName + QLatin1Char(' ') + sender.firstName +
           QLatin1Char(' ') + sender.lastName;
}

bool ExportLogo(store::Database& db, const QString& target) {
    try {
        // The logo is the logo column of adresse row 1; a NULL or empty value gives an empty byte
        // array, and the function returns false without touching the target.
        const QByteArray bytes =
            db.Scalar(QStringLiteral("SELECT logo FROM adresse WHERE id=1")).toByteArray();
        if (bytes.isEmpty()) return false;
        QImage image;
        // The bytes must decode as JPEG; the image is then encoded again at quality 95 rather than
        // copied byte for byte.
        if (!image.loadFromData(bytes, "JPEG")) return false;
        // QSaveFile writes to a temporary file and only commit replaces the target, so a failed
        // save leaves an existing logo file as it was.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) return false;
        if (!image.save(&out, "JPEG", 95)) return false;
        return out.commit();
    } catch (const store::DbError&) {
        return false;
    }
}

// The result of ExportLogo is ignored: a missing or broken logo does not stop the start.
void RunStartMaintenance(store::Database& db, const ProgramFolder& folder) {
    invoicing::RepairFreeNumbers(db);
    ExportLogo(db, folder.File(QStringLiteral("data/Firmenlogo.jpg")));
}

bool DateSettingDue(const Settings& settings, const QString& key, const QDate& today) {
    // The fixed-width fields run from year down to day, so text order matches date order: a stored
    // value equal to today is not due, and any earlier day is.
    return settings.ReadSettingDate(QStringLiteral("User"), key) <
           today.toString(QStringLiteral("yyyy.MM.dd"));
}

int WriteShadowCopies(const ProgramFolder& folder, const Settings& settings) {
    int written = 0;
    // Company numbers 1 to 8 are tried in turn; a server company or a number with no file on disk
    // is skipped, and only snapshots that WriteSnapshot reports as written are counted.
    for (int n = 1; n <= 8; ++n) {
        const QString number = QString::number(n);
        // A server company is kept safe by its server (and the backup); its old file is no copy.
        if (store::CompanyLocation(folder, settings, number).engine == store::Engine::Postgres)
            continue;
        const QString source = folder.CompanyFile(number);
        if (!QFileInfo::exists(source)) continue;
        if (store::WriteSnapshot(source, folder.ShadowCopyFile(number))) ++written;
    }
    return written;
}

void RunShutdownSteps(const ProgramFolder& folder, const Settings& settings, const QDate& today,
                      std::unique_ptr<store::FileLock> hold) {
    // The copies are taken while the shared instance lock is still held, so no other program can
    // be alone with the files for a compaction or restore during the copy.
    WriteShadowCopies(folder, settings);
    // The lock is given up before the compaction so the files can be taken alone again; when hold
    // is nullptr, reset does nothing.
    hold.reset();
    // Only the active company file is compacted, and only when the Backup date setting lies before
    // today; the result of the compaction is not looked at.
    if (DateSettingDue(settings, QStringLiteral("Backup"), today)) {
        store::CompactDatabase(folder.CompanyFile(
            settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual"))));
    }
}

}  // namespace quorvin::app
