#include "app/restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <memory>
#include <stdexcept>

#include "common/program_folder.h"
#include "store/instance_lock.h"

namespace quorvin::app {

namespace {

QString MarkFolder(const ProgramFolder& folder) {
    return folder.DataFolder() + QStringLiteral("/restart");
}

// Keeps this process marked as running until the application object goes, which is after the
// shutdown steps have ended.
class RunningMark : public QObject {
  public:
    RunningMark(std::unique_ptr<store::OwnerMark> mark, QObject* parent)
        : QObject(parent), mark_(std::move(mark)) {}

  private:
    std::unique_ptr<store::OwnerMark> mark_;
};

}  // namespace

bool StartAfterThisProcess(const QString& program, const ProgramFolder& folder) {
    std::unique_ptr<store::OwnerMark> mark;
    try {
        mark = std::make_unique<store::OwnerMark>(MarkFolder(folder));
    } catch (const std::runtime_error&) {
        return false;
    }
    QProcess process;
    process.setProgram(program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRestartAfterVariable), mark->Id());
    process.setProcessEnvironment(env);
    if (!process.startDetached()) return false;
    new RunningMark(std::move(mark), QCoreApplication::instance());
    return true;
}

bool RestartProgram(QWidget* mainWindow) {
    if (!StartAfterThisProcess(QCoreApplication::applicationFilePath(), ProgramFolder::Resolve()))
        return false;
    if (mainWindow) mainWindow->close();
    return true;
}

void WaitForRestartingProgram(const ProgramFolder& folder) {
    const QString id = qEnvironmentVariable(kRestartAfterVariable);
    if (id.isEmpty()) return;
    // Programs this one starts later are no restart of it.
    qunsetenv(kRestartAfterVariable);
    // No time limit: the mark goes with its process however that ends, and until then the
    // earlier program may still be asking its last questions (the backup at shutdown).
    while (store::OwnerAlive(MarkFolder(folder), id)) QThread::msleep(100);
}

}  // namespace quorvin::app
