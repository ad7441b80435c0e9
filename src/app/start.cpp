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
#include "app/network_drive_notice.h"
#include "app/qt_ui.h"
#include "app/restart.h"
#include "app/splash_window.h"
#include "app/termination_signals.h"
#include "app/company_move_command.h"
#include "app/window_registry.h"
#include "backup/backup_commands.h"
#include "backup/backup_window.h"
#include "common/app_context.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "store/company.h"
#include "store/database.h"
#include "store/location.h"
#include "store/run_command.h"
#include "store/sender_data.h"
#include "update/update_window.h"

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

struct Startup::Parts {
    ProgramFolder folder = ProgramFolder::Resolve();
    Settings settings{folder.ConfigIni()};
    QtUi ui;
    std::unique_ptr<TerminationSignals> termination;
    std::unique_ptr<TfrmSplash> splash;
    // The shared hold on the program files, taken before the company file is first opened.
    std::unique_ptr<store::FileLock> hold;
    std::unique_ptr<store::Database> db;
    AppWindowRegistry registry;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<TForm1> main;
    bool running = false;  // the main window is on screen: a signal closes it
    bool stopRequested = false;
    bool signalled = false;  // a termination signal closed the running program

    // A signal before the main window is up ends the start at its next step; a question that is
    // open then is closed as cancelled.
    void OnTerminationSignal() {
        if (running && main) {
            signalled = true;
            main->close();
            return;
        }
        stopRequested = true;
        ui.Abort();
    }

    // Windows and connections go first; the files are then free for the copies of the shutdown.
    void Release() {
        registry.ReleaseAll();
        ui.SetOwner(nullptr);
        main.reset();
        ctx.reset();
        db.reset();
        splash.reset();
    }
};

Startup::Startup(QApplication& app) : app_(app) {
    UseGerman(app);
    QApplication::setApplicationName(kTitle);
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    // Before the first question can open, so that a start waiting on one still ends cleanly.
    p.termination = std::make_unique<TerminationSignals>([&p] { p.OnTerminationSignal(); });
    p.folder.SeedFromShipped();
    InstallCrashHandler(p.folder.Root());
    SetCrashNotifier([](const QString& path) {
        if (QThread::currentThread() != qApp->thread()) return;  // only the terminal then
        QMessageBox::critical(nullptr, kTitle,
                              QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Quorvin "
                                             "wird beendet.\n\nDer Fehlerbericht wurde hier "
                                             "gespeichert:\n%1")
                                  .arg(path));
    });
    p.ui.SetHelpFile(p.folder.File(QStringLiteral("help/index.html")));
}

Startup::~Startup() { parts_->Release(); }

TForm1* Startup::MainWindow() const { return parts_->main.get(); }

std::optional<int> Startup::ShowMainWindow() {
    Parts& p = *parts_;
    QtUi& ui = p.ui;
    const ProgramFolder& folder = p.folder;
    const Settings& settings = p.settings;

    // The splash first, painted before anything else is built; it carries the early dialogs.
    p.splash = std::make_unique<TfrmSplash>();
    p.splash->show();
    p.splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ui.SetOwner(p.splash.get());
    // A move of the company asked for in the settings runs before anything opens the company.
    RunRequestedCompanyMove(folder, settings, ui, p.splash.get());
    if (p.stopRequested) return kExitStopped;
    // Held before the company file is first looked at: a compaction or restore running now ends
    // first, and none starts while this program runs.
    p.hold = HoldProgramFiles(folder);
    if (!p.hold) {
        ui.Message(FilesBusyText(), kTitle, MessageKind::Error);
        return kExitFilesBusy;
    }

    const CompanyFileGate gate = RunCompanyFileGate(folder, settings, ui);
    if (p.stopRequested) return kExitStopped;
    if (gate.stop) return gate.stop;
    if (const std::optional<int> stop = RunAccessGate(folder, settings, ui)) {
        return p.stopRequested ? kExitStopped : *stop;
    }
    WarnAboutNetworkDrive(folder, settings, ui);

    // Building the main window: screen, fixed values, connection and upgrade, company data.
    ScreenChecks(ui);
    if (p.stopRequested) return kExitStopped;
    const QString companyFile = store::ActiveCompanyLocation(folder, settings).Display();
    try {
        p.db = OpenCompanyForRun(folder, settings, ui, p.splash.get());
    } catch (const store::DbError& e) {
        ui.Message(UnopenableFileText(companyFile, e.Message()), kTitle, MessageKind::Error);
        return p.stopRequested ? kExitStopped : kExitCompanyFileUnusable;
    }
    if (p.stopRequested) return kExitStopped;
    if (!gate.notice.isEmpty()) ui.ShowNotice(gate.notice);

    p.ctx = std::make_unique<AppContext>(AppContext{.db = *p.db,
                                                    .settings = settings,
                                                    .folder = folder,
                                                    .ui = ui,
                                                    .windows = &p.registry,
                                                    .currencySymbol = QLocale().currencySymbol(),
                                                    .mailMode = settings.MailMode(),
                                                    .designerMode = false,
                                                    .templateSuffix = QString()});
    p.registry.SetContext(p.ctx.get());

    p.main = std::make_unique<TForm1>(*p.ctx, p.registry);
    p.registry.SetMainWindow(p.main.get());
    store::RunCommand(ui, QStringLiteral("Programmstart"), [&] {
        const store::SenderData sender = store::LoadSenderData(*p.db);
        p.main->SetCompanyPanel(CompanyPanelText(sender));
        SetCrashSender(sender.email);
        RunStartMaintenance(*p.db, folder);
    });
    p.main->StartTimer();

    p.registry.CreateAll();
    // The work is done: the splash goes at once.
    p.splash->hide();
    ui.SetOwner(p.main.get());
    if (p.stopRequested) return kExitStopped;
    p.running = true;
    p.main->showMaximized();
    return std::nullopt;
}

int Startup::Run() {
    const int code = app_.exec();
    const bool restorePending = app_.property(backup::kRestorePendingProperty).toBool();
    // Not when a signal ended the program (nobody may be there to answer) nor before a restore.
    std::unique_ptr<update::DownloadedPackage> package =
        parts_->signalled || restorePending
            ? nullptr
            : OfferUpdateAtShutdown(parts_->registry, parts_->settings, parts_->ui,
                                    QDate::currentDate());
    parts_->Release();
    const QDate today = QDate::currentDate();
    const bool backupDue = DateSettingDue(parts_->settings, QStringLiteral("Backup"), today);
    if (restorePending) return code;  // the restore waits for this program to end
    RunShutdownSteps(parts_->folder, parts_->settings, today, std::move(parts_->hold));
    // Not when a signal ended the program: nobody may be there to answer.
    if (backupDue && !parts_->signalled)
        backup::AskForShutdownBackup(parts_->folder, parts_->settings, parts_->ui, today);
    if (package) {
        update::AptInstaller apt;
        update::InstallPackage(*package, apt, parts_->ui);
    }
    return code;
}

std::unique_ptr<update::DownloadedPackage> OfferUpdateAtShutdown(AppWindowRegistry& registry,
                                                                 const Settings& settings, Ui& ui,
                                                                 const QDate& today) {
    const QString window = QStringLiteral("Tform_MainWindow");
    if (!registry.Has(window)) return nullptr;
    auto* dialog = qobject_cast<update::Tform_MainWindow*>(registry.Find(window));
    if (!dialog) return nullptr;
    if (std::unique_ptr<update::DownloadedPackage> ready = dialog->TakePackage()) return ready;
    if (!DateSettingDue(settings, QStringLiteral("Update"), today)) return nullptr;
    if (!ui.AskYesNo(QStringLiteral("Die derzeitige Version kann veraltet sein.\nMöchten Sie jetzt "
                                    "auf vorliegende Aktualisierungen überprüfen? (empfohlen)"),
                     kTitle))
        return nullptr;
    registry.OpenModal(window);
    return dialog->TakePackage();
}

int Start(QApplication& app) {
    // A restarted program starts only when the one before it has ended its shutdown.
    WaitForRestartingProgram(ProgramFolder::Resolve());
    Startup startup(app);
    if (const std::optional<int> stop = startup.ShowMainWindow()) return *stop;
    return startup.Run();
}

}  // namespace quorvin::app
