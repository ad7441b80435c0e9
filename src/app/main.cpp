#include <QApplication>

#include "app/start.h"
#include "backup/backup_commands.h"
#include "backup/backup_window.h"
#include "einvoice/einvoice_command.h"

int main(int argc, char** argv) {
    // The nightly backup of a cron job or timer: no display needed.
    if (argc >= 2 && qstrcmp(argv[1], "backup") == 0) {
        QCoreApplication app(argc, argv);
        return quorvin::backup::CommandLineBackupMain(argc >= 3 ? QString::fromLocal8Bit(argv[2])
                                                                : QString());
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
    if (argc >= 3 && qstrcmp(argv[1], "restore") == 0) {
        quorvin::app::UseGerman(app);
        return quorvin::backup::RunRestoreProcess(QString::fromLocal8Bit(argv[2]));
    }
    return quorvin::app::Start(app);
}
