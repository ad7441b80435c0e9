#include <QApplication>
#include <cstdio>

#include "app/start.h"
#include "backup/backup_commands.h"
#include "backup/backup_window.h"

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--version") == 0) {
        std::printf("Quorvin %s\n", QUORVIN_VERSION);
        return 0;
    }
    // The nightly backup of a cron job or timer: no display needed.
    if (argc >= 2 && qstrcmp(argv[1], "backup") == 0) {
        QCoreApplication app(argc, argv);
        return quorvin::backup::CommandLineBackupMain(argc >= 3 ? QString::fromLocal8Bit(argv[2])
                                                                : QString());
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the portal's embedded browser
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.quorvin.Quorvin"));
    if (argc >= 3 && qstrcmp(argv[1], "restore") == 0) {
        quorvin::app::UseGerman(app);
        return quorvin::backup::RunRestoreProcess(QString::fromLocal8Bit(argv[2]));
    }
    return quorvin::app::Start(app);
}
