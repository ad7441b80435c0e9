#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>

#include "app/company_move_command.h"
#include "app/start.h"
#include "backup/backup_commands.h"
#include "backup/backup_window.h"
#include "einvoice/einvoice_command.h"

namespace {

// The icon theme's, else the package's own sizes beside the binary: a window manager without a
// desktop's icon theme still shows it.
QIcon ProgramIcon() {
    const QString id = QStringLiteral("de.quorvin.Quorvin");
    QIcon icon = QIcon::fromTheme(id);
    if (!icon.isNull()) return icon;
    const QString icons =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file =
            QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(icons).arg(size).arg(id);
        if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
    }
    return icon;
}

}  // namespace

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
    // Moving a company between its file and the server, also from a terminal or a script.
    if (argc >= 2 && qstrcmp(argv[1], "move-company") == 0) {
        QCoreApplication app(argc, argv);
        return quorvin::app::CommandLineMoveMain(app.arguments().mid(2));
    }
    // E-invoices for batch jobs: the invoice PDF is painted without a display.
    if (argc >= 2 && qstrcmp(argv[1], "einvoice") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return quorvin::einvoice::CommandLineEInvoiceMain(app.arguments().mid(2));
    }
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // the portal's embedded browser
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.quorvin.Quorvin"));
    QApplication::setWindowIcon(ProgramIcon());
    if (argc >= 3 && qstrcmp(argv[1], "restore") == 0) {
        quorvin::app::UseGerman(app);
        return quorvin::backup::RunRestoreProcess(QString::fromLocal8Bit(argv[2]));
    }
    return quorvin::app::Start(app);
}
