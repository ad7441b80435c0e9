// A program that restarts itself through the program's restart code, for the restart tests: the
// first instance starts the next one, then spends a while in its "shutdown"; each step is
// appended to the log file named by PROBE_LOG, so the test can read the order.
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "app/restart.h"
#include "common/program_folder.h"

namespace {

void Log(const char* line) {
    QFile log(qEnvironmentVariable("PROBE_LOG"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    log.write(line);
    log.write("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const quorvin::ProgramFolder folder = quorvin::ProgramFolder::Resolve();
    if (qEnvironmentVariableIsSet(quorvin::app::kRestartAfterVariable)) {
        quorvin::app::WaitForRestartingProgram(folder);
        Log("new instance starts");
        return 0;
    }
    if (!quorvin::app::StartAfterThisProcess(QCoreApplication::applicationFilePath(), folder)) {
        Log("restart failed");
        return 1;
    }
    Log("old instance restarted");
    QThread::msleep(1500);  // the shutdown: copies, compaction, settings
    Log("old instance ended its shutdown");
    return 0;
}
