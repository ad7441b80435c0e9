#include "app/start.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTranslator>

#include "app/crash_report.h"
#include "app/instance.h"
#include "app/lifecycle.h"
#include "app/main_window.h"
#include "app/qt_ui.h"
#include "app/splash_window.h"
#include "app/termination_signals.h"
#include "app/window_registry.h"
#include "common/app_context.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "store/run_command.h"
#include "store/sender_data.h"

namespace quorvin::app {

namespace {

const QString kTitle = QStringLiteral("Quorvin Rechnungsprogramm");

void ScreenChecks(Ui& ui) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = screen->geometry().size();
    if (size.width() < 1280) {
        ui.Message(QStringLiteral(
                       "Ihre Bildschirmauflösung ist in der Breite sehr gering - für eine optimale "
                       "Bedienung der Software sind mindestens 1280 Pixel empfehlenswert!\r\n\r\n"
                       "Durch die geringe Breite kann es unter Umständen zu Darstellungsfehlern "
                       "kommen!"),
                   kTitle, MessageKind::Warning);
    }
    if (size.height() < 768) {
        ui.ShowNotice(
            QStringLiteral("Ihre Bildschirmauflösung ist zu gering!\nQuorvin benötigt "
                           "mindestens 1024x768 Pixel Auflösung!!"));
    }
}

}  // namespace

void UseGerman(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

int Start(QApplication& app) {
    UseGerman(app);
    QApplication::setApplicationName(kTitle);
    const ProgramFolder folder = ProgramFolder::Resolve();
    folder.SeedFromShipped();
    InstallCrashHandler(folder.Root());
    SetCrashNotifier([](const QString& path) {
        if (QThread::currentThread() != qApp->thread()) return;  // only the terminal then
        QMessageBox::critical(nullptr, kTitle,
                              QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Quorvin "
                                             "wird beendet.\n\nDer Fehlerbericht wurde hier "
                                             "gespeichert:\n%1")
                                  .arg(path));
    });
    const Settings settings(folder.ConfigIni());
    QtUi ui;
    ui.SetHelpFile(folder.File(QStringLiteral("help/index.html")));

    // The splash first, painted before anything else is built; it carries the early dialogs.
    TfrmSplash splash;
    splash.show();
    splash.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ui.SetOwner(&splash);
    // Held before the company file is first opened: a compaction or restore running now ends
    // first, and none starts while this program runs.
    std::unique_ptr<store::FileLock> hold = HoldProgramFiles(folder);
    if (!hold) {
        ui.Message(FilesBusyText(), kTitle, MessageKind::Error);
        return kExitFilesBusy;
    }
    if (const std::optional<int> stop = RunAccessGate(folder, settings, ui)) return *stop;

    // Building the main window: screen, fixed values, connection and upgrade, company data.
    ScreenChecks(ui);
    const QString companyFile =
        folder.CompanyFile(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")));
    std::unique_ptr<store::Database> db;
    try {
        db = OpenCompanyForRun(folder, settings, ui, &splash);
    } catch (const store::DbError& e) {
        ui.Message(UnopenableFileText(companyFile, e.Message()), kTitle, MessageKind::Error);
        return kExitCompanyFileUnusable;
    }

    AppWindowRegistry registry;
    AppContext ctx{.db = *db,
                   .settings = settings,
                   .folder = folder,
                   .ui = ui,
                   .windows = &registry,
                   .currencySymbol = QLocale().currencySymbol(),
                   .mailMode = settings.MailMode(),
                   .designerMode = false,
                   .templateSuffix = QString()};
    registry.SetContext(&ctx);

    auto main = std::make_unique<TForm1>(ctx, registry);
    registry.SetMainWindow(main.get());
    store::RunCommand(ui, QStringLiteral("Programmstart"), [&] {
        const store::SenderData sender = store::LoadSenderData(*db);
        main->SetCompanyPanel(CompanyPanelText(sender));
        SetCrashSender(sender.email);
        RunStartMaintenance(*db, folder);
    });
    main->StartTimer();

    registry.CreateAll();
    splash.FinishWhenShownLongEnough();
    ui.SetOwner(main.get());

    TerminationSignals termination([&main] {
        if (main) main->close();
    });
    main->showMaximized();
    const int code = app.exec();

    // Shutdown: windows and connections go first, then the copies are taken from the files.
    registry.ReleaseAll();
    ui.SetOwner(nullptr);
    main.reset();
    db.reset();
    RunShutdownSteps(folder, settings, QDate::currentDate(), std::move(hold));
    return code;
}

}  // namespace quorvin::app
