#include "app/restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWidget>

namespace quorvin::app {

bool RestartProgram(QWidget* mainWindow) {
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {})) return false;
    if (mainWindow) mainWindow->close();
    return true;
}

}  // namespace quorvin::app
