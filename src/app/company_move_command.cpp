/*
 * Moves a company between its file and its server database, from two entry points: the
 * move-company command line and a request stored in the settings, run at start. Both take the data
 * folder's instance lock exclusively before calling store::MoveCompany, so no other program can
 * work on the data during the move. The command line gives up at once when the lock is held; the
 * start path waits up to ten seconds. Outcomes go to stdout and stderr, or to message boxes.
 */
#include "app/company_move_command.h"

#include <chrono>
#include <cstdio>

#include "store/company_move.h"
#include "store/company_move_request.h"
#include "store/instance_lock.h"

namespace quorvin::app {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const QString kCaption = QStringLiteral("Firma verschieben");

QString BusyText() {
    return S("Quorvin läuft noch auf diesem Rechner. Beenden Sie alle Quorvin-Programme, bevor die "
             "Firma verschoben wird.");
}

// Converts the text to the local 8-bit encoding and appends a newline.
void Print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

}  // namespace

int CommandLineMoveMain(const QStringList& args) {
    const QString where = args.value(0);
    // The first argument must be exactly "server" or "file", with at most one more argument. An
    // empty list fails too, because where is then empty.
    if ((where != S("server") && where != S("file")) || args.size() > 2) {
        Print(stderr, S("Aufruf: quorvin move-company server|file [Firmennummer 1-8]"));
        return 2;
    }
    const ProgramFolder folder = ProgramFolder::Resolve();
    const Settings settings(folder.ConfigIni());
    QString number = args.value(1);
    // Without a typed number, User/actual names the company, and it is passed on without the check
    // below.
    if (number.isEmpty()) number = settings.ReadSetting(S("User"), S("actual"));
    // A typed number is accepted only when CompanyNumber returns it unchanged after trimming.
    if (!args.value(1).isEmpty() && CompanyNumber(number) != number.trimmed()) {
        Print(stderr, S("Die Firmennummer \"%1\" gibt es nicht; möglich sind 1 bis 8.").arg(number));
        return 2;
    }
    // A zero wait means a single attempt: any other holder of the lock gives exit code 3.
    const auto alone = store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                                             store::FileLock::Mode::Exclusive,
                                             std::chrono::milliseconds(0));
    if (!alone) {
        Print(stderr, BusyText());
        return 3;
    }
    try {
        // No progress reporter is passed; the result text from MoveCompany goes to stdout.
        Print(stdout, store::MoveCompany(folder, settings, number,
                                         where == S("server") ? store::MoveDirection::ToServer
                                                              : store::MoveDirection::ToFile,
                                         nullptr));
        return 0;
    } catch (const store::DbError& e) {
        Print(stderr, e.Message());
        return 1;
    }
}

void RunRequestedCompanyMove(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                             ProgressReporter* progress) {
    // Unlike the command line, the active company is always normalised through CompanyNumber.
    const QString number = CompanyNumber(settings.ReadSetting(S("User"), S("actual")));
    const std::optional<store::MoveDirection> direction =
        store::RequestedCompanyMove(settings, number);
    if (!direction) return;
    // Asked once: a failed move is not tried again at every start.
    store::ClearCompanyMoveRequest(settings, number);
    // Waits up to ten seconds for the lock, where the command line fails at once.
    const auto alone = store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                                             store::FileLock::Mode::Exclusive,
                                             std::chrono::seconds(10));
    if (!alone) {
        ui.Message(BusyText() + S("\n\nDie Firma bleibt, wo sie ist."), kCaption,
                   MessageKind::Warning);
        return;
    }
    try {
        // A DbError becomes an error message; exceptions of any other type are not caught here.
        ui.Message(store::MoveCompany(folder, settings, number, *direction, progress), kCaption,
                   MessageKind::Information);
    } catch (const store::DbError& e) {
        ui.Message(S("Die Firma wurde nicht verschoben:\n\n%1").arg(e.Message()), kCaption,
                   MessageKind::Error);
    }
}

}  // namespace quorvin::app
