// Developer tool: builds the main window over a small demonstration company in a temporary
// program folder and writes it as a PNG (run with QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <QTextStream>

#include "app/main_window.h"
#include "app/message_window.h"
#include "app/notice_dialog.h"
#include "app/password_window.h"
#include "app/planning_windows.h"
#include "app/qt_ui.h"
#include "app/splash_window.h"
#include "app/start.h"
#include "app/todo_list.h"
#include "app/window_registry.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "store/company.h"

using namespace quorvin;

namespace {

// Notices of the first start are printed instead of waiting for a click.
class ConsoleUi : public app::QtUi {
  public:
    // Only the notice is redirected; messages, questions and file choices still open dialogs.
    // Printing to stderr keeps a notice of the first start from blocking the tool until someone
    // clicks.
    void ShowNotice(const QString& text) override { QTextStream(stderr) << text << '\n'; }
};

// Fills the row with id 1 of adresse with a demo company, then adds three customers with k1 10001
// to 10003, five articles numbered 1 to 5 and six invoices, all for customer 1.
void FillDemo(store::Database& db) {
    db.Execute(
        QStringLiteral("UPDATE adresse SET a1='Muster & Söhne GmbH', a2='Erika', a3='Musterfrau', "
                       "a4='Hauptstraße 5', a5='10115 Berlin', a8='info@example.org' WHERE id=1"));
    for (int i = 1; i <= 3; ++i)
        db.Execute(QStringLiteral("INSERT INTO kunden (k1, k4) VALUES (:n, 'Kunde')"),
                   {{QStringLiteral(":n"), 10000 + i}});
    for (int i = 1; i <= 5; ++i)
        db.Execute(
            QStringLiteral("INSERT INTO artikel (artikelnummer, artikelname) VALUES (:n, 'A')"),
            {{QStringLiteral(":n"), i}});
    // Invoice dates are fixed days of this and last year plus two rows 20 and 2 days before today,
    // so the data follows the day the tool runs; in every row r6 lies seven days after r1.
    const QDate today = QDate::currentDate();
    struct Row {
        int rn;
        QDate r1;
        int r4;
        double r5;
        QDate r6;
    };
    const Row rows[] = {
        {1, QDate(today.year(), 1, 15), 2, 1190.00, QDate(today.year(), 1, 22)},
        {2, QDate(today.year(), 2, 3), 2, 833.00, QDate(today.year(), 2, 10)},
        {3, today.addDays(-20), 0, 476.00, today.addDays(-13)},
        {4, today.addDays(-2), 0, 238.00, today.addDays(5)},
        {5, QDate(today.year() - 1, 11, 4), 2, 2380.00, QDate(today.year() - 1, 11, 11)},
        {6, QDate(today.year() - 1, 12, 1), 0, 595.00, QDate(today.year() - 1, 12, 8)},
    };
    for (const Row& r : rows) {
        db.Execute(QStringLiteral("INSERT INTO rechnungen (rn, kunde, r1, r4, r5, r6, r7) "
                                  "VALUES (:rn, 1, :r1, :r4, :r5, :r6, 0)"),
                   {{QStringLiteral(":rn"), r.rn},
                    {QStringLiteral(":r1"), r.r1},
                    {QStringLiteral(":r4"), r.r4},
                    {QStringLiteral(":r5"), r.r5},
                    {QStringLiteral(":r6"), r.r6}});
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));
    const QStringList args = app.arguments();
    // Without a target path the tool prints its usage and ends with code 2.
    if (args.size() < 2) {
        QTextStream(stderr)
            << "Aufruf: quorvin_screenshot ZIEL.png [--ohne-zahlen] [--alle]\n"
               "  --alle: auch Hinweis, Startbild, Wartehinweis, Passwort- und Todo-Fenster\n";
        return 2;
    }
    app::UseGerman(app);
    QTemporaryDir home;
    qputenv("QUORVIN_HOME", home.path().toUtf8());
    const ProgramFolder folder(home.path());
    folder.SeedFromShipped();
    const Settings settings(folder.ConfigIni());
    if (args.contains(QStringLiteral("--ohne-zahlen")))
        settings.WriteSettingBool(QStringLiteral("User"), QStringLiteral("Anzeige"), true);
    ConsoleUi ui;
    auto db = store::OpenCompany(folder, settings, ui, nullptr);
    FillDemo(*db);

    // The context needs the registry and the registry needs the context, so the registry is
    // created first and gets the context, then the main window, once each exists.
    app::AppWindowRegistry registry;
    AppContext ctx{*db, settings, folder, ui, &registry};
    registry.SetContext(&ctx);
    app::TForm1 main(ctx, registry);
    registry.SetMainWindow(&main);
    main.SetCompanyPanel(QStringLiteral("Firma: Muster & Söhne GmbH Erika Musterfrau"));
    main.resize(1366, 860);
    main.show();
    // Lets pending layout and paint events run, so the grab shows the finished window.
    QApplication::processEvents();
    bool ok = main.grab().save(args.at(1), "PNG");
    QTextStream(stderr) << (ok ? "geschrieben: " : "Fehler beim Schreiben: ") << args.at(1) << '\n';
    if (!args.contains(QStringLiteral("--alle"))) return ok ? 0 : 1;

    QString base = args.at(1);
    // Drops the last four characters, taken as the .png ending: out/main.png gives base out/main
    // and, for example, out/main-hinweis.png.
    base.chop(4);
    auto save = [&](QWidget& w, const char* suffix) {
        w.show();
        QApplication::processEvents();
        const QString path =
            base + QLatin1Char('-') + QLatin1String(suffix) + QStringLiteral(".png");
        const bool written = w.grab().save(path, "PNG");
        // A single failed write turns the exit code to 1.
        ok = ok && written;
        QTextStream(stderr) << (written ? "geschrieben: " : "Fehler beim Schreiben: ") << path
                            << '\n';
        w.hide();
    };
    app::NoticeDialog notice(
        QStringLiteral("Es werden nun die aktuellen und aktualisierten Postleitzahlen eingespielt! "
                       "Dies kann einige Zeit in Anspruch nehmen!"),
        folder.File(QStringLiteral("help/index.html")), &main);
    save(notice, "hinweis");
    // The same notice is shot twice, first collapsed and then with its details open.
    notice.SetExpanded(true);
    save(notice, "hinweis-offen");
    app::TfrmSplash splash;
    splash.ProgressShow(100);
    // Range 100 and 40 steps leave the bar at 40 percent; the step is 1, so each advance is
    // painted.
    for (int i = 0; i < 40; ++i) splash.ProgressAdvance();
    save(splash, "startbild");
    app::Tform_Message waiting;
    waiting.ShowText(QStringLiteral("Bitte warten, die Daten werden gesichert ..."));
    save(waiting, "wartehinweis");
    app::Tfrm_passwort password(ctx);
    save(password, "passwort");
    app::Tfrm_todo todo(ctx);
    todo.model()->AddEntry();
    todo.model()->setData(todo.model()->index(0, app::TodoListModel::Subject),
                          QStringLiteral("Umsatzsteuer-Voranmeldung"));
    save(todo, "todo");
    // Exits with 0 only when the main window and every extra image were written.
    return ok ? 0 : 1;
}
