/*
 * Coordinates this program's use of the program folder's files with other running instances
 * through two lock files in the data folder. HoldProgramFiles takes a shared lock that several
 * instances can hold at once, while OpenCompanyForRun holds an exclusive start lock only around
 * opening the company file, so creating and upgrading it happen one start at a time.
 */
#include "app/instance.h"

#include "store/company.h"

namespace quorvin::app {

std::unique_ptr<store::FileLock> HoldProgramFiles(const ProgramFolder& folder,
                                                  std::chrono::milliseconds wait) {
    return store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                                 store::FileLock::Mode::Shared, wait);
}

QString FilesBusyText() {
    return QStringLiteral(
        "Die Firmendaten werden gerade von einem anderen Quorvin-Programm bearbeitet (Verdichtung "
        "oder Rücksicherung der Datenbank). Bitte starten Sie das Programm in einigen Minuten "
        "erneut.\n\nEs wurde nichts verändert.");
}

std::unique_ptr<store::Database> OpenCompanyForRun(const ProgramFolder& folder,
                                                   const Settings& settings, Ui& ui,
                                                   ProgressReporter* progress,
                                                   std::chrono::milliseconds wait) {
    // `alone` lives until the function returns, so the start lock stays held through the whole of
    // OpenCompany, including any creation or upgrade, and is released after it returns or throws.
    const auto alone = store::FileLock::Take(store::StartLockFile(folder.DataFolder()),
                                             store::FileLock::Mode::Exclusive, wait);
    if (!alone) {
        throw store::DbError(QStringLiteral(
            "Ein anderes Quorvin-Programm richtet die Firmendatei gerade ein und ist damit nicht "
            "fertig geworden."));
    }
    return store::OpenCompany(folder, settings, ui, progress);
}

}  // namespace quorvin::app
