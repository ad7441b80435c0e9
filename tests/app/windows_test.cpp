#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <functional>

#include "app/main_window.h"
#include "app/message_window.h"
#include "app/notice_dialog.h"
#include "app/planning_windows.h"
#include "app/qt_ui.h"
#include "app/start.h"
#include "app/todo_list.h"
#include "update/package_file.h"
#include "app/window_registry.h"
#include "fake_ui.h"
#include "invoicing/invoice_editor_window.h"
#include "receivables/invoice_overview_window.h"
#include "test_folder.h"

using namespace quorvin;

namespace {

// Finds the label by object name anywhere below w. A missing label yields a marker text instead of
// a null dereference, so the comparison fails with a readable value.
QString Text(const QWidget& w, const char* name) {
    const auto* label = w.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<fehlt>");
}

// Three parallel lists with one entry per bar set, in the order of the chart's series and then
// each series' sets.
struct Bars {
    QList<double> values;
    QList<QColor> colours;
    QStringList labels;
};

// Reads only the first value of each bar set, so every set is expected to hold a single bar. A
// missing chart view gives empty lists, which makes any expected list fail to match.
Bars ChartBars(const QWidget& w, const char* name) {
    Bars b;
    const auto* view = w.findChild<QChartView*>(QString::fromLatin1(name));
    if (!view) return b;
    // The static_cast assumes every series in the chart is a QBarSeries, because there is no type
    // check here.
    for (QAbstractSeries* s : view->chart()->series()) {
        for (QBarSet* set : static_cast<QBarSeries*>(s)->barSets()) {
            b.values << set->at(0);
            b.colours << set->color();
            b.labels << set->label();
        }
    }
    return b;
}

// Member order matters. file, ui and registry are built before ctx, which keeps references to the
// first three and the registry's address. The registry is pointed back at ctx only in the
// constructor body, once ctx exists.
struct Shell {
    test::CompanyFile file;
    test::FakeUi ui;
    app::AppWindowRegistry registry;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui, &registry};
    // Takes the window table to register, which defaults to the full application table. A test can
    // pass its own small table or an empty one.
    explicit Shell(std::span<const app::WindowEntry> table = app::WindowTable()) : registry(table) {
        registry.SetContext(&ctx);
    }
};

}  // namespace

TEST(MainWindow, EmptyCompanyShowsZeroFiguresAndItsData) {
    Shell s;
    // Fills the company's own address row so the company box has text to show.
    s.file.db().Execute(QStringLiteral(
        "UPDATE adresse SET a1='Müller & Söhne', a2='Eva', a3='Müller', a4='Am Markt 1', "
        "a5='04109 Leipzig' WHERE id=1"));
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    w.show();

    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quorvin Rechnungsprogramm"));
    QStringList pages;
    for (int i = 0; i < w.Pages()->count(); ++i) pages << w.Pages()->tabText(i);
    EXPECT_EQ(pages, QStringList({QStringLiteral("Hauptmenü"), QStringLiteral("Einstellungen"),
                                  QStringLiteral("Extras"), QStringLiteral("Sicherheit"),
                                  QStringLiteral("Planung")}));
    // On an empty file every amount is formatted in the German style with two decimals and the
    // euro sign.
    EXPECT_EQ(Text(w, "year0"), QStringLiteral("Umsatz: 0,00 €"));
    EXPECT_EQ(Text(w, "year1"), QStringLiteral("Bezahlt: 0,00 €"));
    EXPECT_EQ(Text(w, "year2"), QStringLiteral("Außenstände: 0,00 €"));
    EXPECT_EQ(Text(w, "total0"), QStringLiteral("Insgesamt Umsatz: 0,00 €"));
    EXPECT_EQ(Text(w, "total1"), QStringLiteral("Insgesamt bezahlt: 0,00 €"));
    EXPECT_EQ(Text(w, "total2"), QStringLiteral("Insgesamt Außenstände: 0,00 €"));

    const Bars year = ChartBars(w, "yearChart");
    EXPECT_EQ(year.values, QList<double>({0, 0, 0}));
    // The year chart uses green, yellow and red, and the total chart below uses blue, green and
    // red. The expected colours are compared by their exact RGB values.
    EXPECT_EQ(year.colours,
              QList<QColor>({QColor(0, 128, 0), QColor(255, 255, 0), QColor(255, 0, 0)}));
    EXPECT_EQ(year.labels,
              QStringList({QStringLiteral("Umsatz - 0,00 €"), QStringLiteral("Bezahlt - 0,00 €"),
                           QStringLiteral("Offen - 0,00 €")}));
    const Bars total = ChartBars(w, "totalChart");
    EXPECT_EQ(total.values, QList<double>({0, 0, 0}));
    EXPECT_EQ(total.colours,
              QList<QColor>({QColor(0, 0, 255), QColor(0, 128, 0), QColor(255, 0, 0)}));

    EXPECT_EQ(Text(w, "company0"), QStringLiteral("Müller & Söhne"));  // one "&", shown as such
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("company0"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(w, "company1"), QStringLiteral("Eva Müller"));
    EXPECT_EQ(Text(w, "company2"), QStringLiteral("Am Markt 1"));
    EXPECT_EQ(Text(w, "company3"), QStringLiteral("04109 Leipzig"));
    EXPECT_EQ(Text(w, "articleCount"), QStringLiteral("Derzeit keine Artikel im Bestand"));
    EXPECT_EQ(Text(w, "customerCount"), QStringLiteral("Derzeit keine Kunden im Bestand"));
    EXPECT_EQ(Text(w, "dunningCount"), QStringLiteral("Keine Rechnung muss angemahnt werden"));
    EXPECT_EQ(Text(w, "todayLabel"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Just showing the main window must not raise any message, notice or question through the fake
    // UI.
    EXPECT_TRUE(s.ui.shown.isEmpty());
}

TEST(MainWindow, FiguresFollowTheDataOnEveryShowAndCanBeHidden) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    w.show();
    const QDate today = QDate::currentDate();
    // One invoice dated yesterday with an amount of 1234.5 and nothing paid. It is written after
    // the window is already visible.
    s.file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 1},
                                                 {QStringLiteral("kunde"), 1},
                                                 {QStringLiteral("r1"), today.addDays(-1)},
                                                 {QStringLiteral("r4"), 0},
                                                 {QStringLiteral("r5"), 1234.5},
                                                 {QStringLiteral("r6"), today.addDays(-1)},
                                                 {QStringLiteral("r7"), 0}});
    s.file.AddCustomer();
    // Hiding and showing again is what makes the window read the figures anew; the assertions
    // below only hold if each show re-reads the data.
    w.hide();
    w.show();
    EXPECT_EQ(Text(w, "year0"), QStringLiteral("Umsatz: 1234,50 €"));
    EXPECT_EQ(Text(w, "total2"), QStringLiteral("Insgesamt Außenstände: 1234,50 €"));
    // Bars are in the order revenue, paid, open. The numbers are 1234.5 billed, 0 paid, so 1234.5
    // stays open.
    EXPECT_EQ(ChartBars(w, "yearChart").values, QList<double>({1234.5, 0, 1234.5}));
    EXPECT_EQ(Text(w, "customerCount"), QStringLiteral("1 Kunden im Bestand"));
    EXPECT_EQ(Text(w, "dunningCount"), QStringLiteral("1 Rechnungen müssen angemahnt werden"));

    // With this user setting on, the next show hides both figure boxes while the company and
    // overview boxes stay visible.
    s.file.settings().WriteSettingBool(QStringLiteral("User"), QStringLiteral("Anzeige"), true);
    w.hide();
    w.show();
    EXPECT_FALSE(w.findChild<QGroupBox*>(QStringLiteral("yearGroup"))->isVisible());
    EXPECT_FALSE(w.findChild<QGroupBox*>(QStringLiteral("totalGroup"))->isVisible());
    EXPECT_TRUE(w.findChild<QGroupBox*>(QStringLiteral("companyGroup"))->isVisible());
    EXPECT_TRUE(w.findChild<QGroupBox*>(QStringLiteral("overviewGroup"))->isVisible());
}

// With the full window table, each of these 26 captions must lead to a button that exists and is
// enabled.
TEST(MainWindow, EveryCommandReachesItsWindow) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    w.show();
    for (const char* caption : {"Rechnung",
                                "Angebot",
                                "Angebotsverwaltung",
                                "Rechnungsverwaltung",
                                "Mahnverwaltung",
                                "Inkasso",
                                "Gutschrift",
                                "Schliessen",
                                "DSGVO",
                                "Planer",
                                "ToDo-Liste",
                                "Artikel",
                                "Kunden",
                                "Adressdaten ändern",
                                "Bankdaten ändern",
                                "Texte ändern",
                                "Zahlungsbedingungen ändern",
                                "Zahlungsmethoden ändern",
                                "Supportforum besuchen",
                                "Onlineupdate starten",
                                "Fernwartung starten",
                                "Statistiken",
                                "Programmsicherung",
                                "Benutzer wechseln",
                                "Einstellungen ändern",
                                "E-Rechnung anzeigen"}) {
        // The text is converted from UTF-8 because several captions contain umlauts.
        QToolButton* b = w.CommandButton(QString::fromUtf8(caption));
        ASSERT_NE(b, nullptr) << caption;
        EXPECT_TRUE(b->isEnabled()) << caption;
    }
    // The DSGVO command is expected to produce exactly one message, which says the feature is
    // still being built.
    w.CommandButton(QStringLiteral("DSGVO"))->click();
    EXPECT_EQ(
        s.ui.messages,
        QStringList({QStringLiteral("Diese Funktion ist gerade in Entwicklung und wird im nächsten "
                                    "Update verfügbar sein.")}));
}

// "Rechnung" opens the invoice editor with a freshly reserved number; "Beenden" gives the unused
// number back and shows the main window again.
TEST(MainWindow, RechnungOpensTheInvoiceEditor) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    // CreateAll makes the registered windows, so that Find can return the editor from inside the
    // queued check.
    s.registry.CreateAll();
    w.show();
    QString number;
    bool mainHiddenMeanwhile = false;
    // The check runs once the click has started waiting on the editor. An ASSERT failing here only
    // leaves the lambda, not the test.
    QTimer::singleShot(0, [&] {
        mainHiddenMeanwhile = !w.isVisible();
        auto* editor = qobject_cast<invoicing::Tfrm_erstellen*>(
            s.registry.Find(QStringLiteral("Tfrm_erstellen")));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        number = QString::number(editor->Session().Draft().number);
        // Quitting closes the editor, which ends the wait and lets the click return.
        editor->Quit();
    });
    w.CommandButton(QStringLiteral("Rechnung"))->click();
    EXPECT_TRUE(mainHiddenMeanwhile);
    EXPECT_TRUE(w.isVisible());
    // On an empty file the first reserved number is 1. After quitting, FREIE_RN holds one row with
    // RN = 1, meaning the unused number was given back.
    EXPECT_EQ(number, QStringLiteral("1"));
    EXPECT_EQ(s.file.Count(QStringLiteral("FREIE_RN"), QStringLiteral("RN = 1")), 1);
}

// "Angebot" opens the offer window; once it has closed, the next offer is started while the
// window is hidden, and the next opening removes that unfinished offer again.
TEST(MainWindow, AngebotOpensTheOfferWindowOnANewOfferAndTheManagementOnItsList) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    s.registry.CreateAll();
    w.show();
    // Offer 7 already exists, so the offer started on opening is expected to get key 8.
    s.file.Insert(QStringLiteral("angebot"), {{QStringLiteral("ANGKEY"), 7},
                                              {QStringLiteral("ANGEBNR"), 7},
                                              {QStringLiteral("KDID"), 1},
                                              {QStringLiteral("KDNR"), QStringLiteral("1")}});
    bool mainHiddenMeanwhile = false;
    QString title;
    int startedWhileOpen = -1;
    // Runs once the window is up and its queued start has run.
    const auto whenShown = [](std::function<void()> check) {
        // Two nested zero timers. The first fires inside the window's wait, and the second is
        // queued behind the window's own queued start. The check therefore sees the offer that
        // start created.
        QTimer::singleShot(0, [check] { QTimer::singleShot(0, check); });
    };
    whenShown([&] {
        mainHiddenMeanwhile = !w.isVisible();
        QWidget* offers = s.registry.Find(QStringLiteral("Tform_auftrag"));
        ASSERT_NE(offers, nullptr);
        title = offers->windowTitle();
        // Counts the newly started offer: key 8, with no customer yet.
        startedWhileOpen =
            s.file.Count(QStringLiteral("angebot"), QStringLiteral("ANGKEY = 8 AND KDID IS NULL"));
        offers->close();
    });
    w.CommandButton(QStringLiteral("Angebot"))->click();
    EXPECT_TRUE(mainHiddenMeanwhile);
    EXPECT_EQ(title, QStringLiteral("Auftragsverwaltung"));
    EXPECT_EQ(startedWhileOpen, 1);
    EXPECT_TRUE(w.isVisible());
    // Closing an offer without positions gives it up; nothing is started behind the user's back.
    EXPECT_EQ(s.file.Count(QStringLiteral("angebot"), QStringLiteral("KDID IS NULL")), 0);

    // The second opening goes through the management command. Here no offer is expected to be
    // started, and only offer 7 remains.
    whenShown([&] {
        startedWhileOpen = s.file.Count(QStringLiteral("angebot"), QStringLiteral("KDID IS NULL"));
        s.registry.Find(QStringLiteral("Tform_auftrag"))->close();
    });
    w.CommandButton(QStringLiteral("Angebotsverwaltung"))->click();
    EXPECT_EQ(startedWhileOpen, 0);
    EXPECT_EQ(s.file.Count(QStringLiteral("angebot")), 1);
}

namespace {
// Counts calls to the factory below, which shows the registry builds the window once and reuses
// it.
int g_created = 0;
// One-entry table with a class name, a second text that the test reads back as the button's
// tooltip, and a factory returning a bare dialog.
const app::WindowEntry kWithArticles[] = {
    {"Tartikelhaupt", "Artikelverwaltung",
     [](AppContext&) -> QWidget* {
         ++g_created;
         auto* d = new QDialog;
         d->setWindowTitle(QStringLiteral("Artikelverwaltung"));
         return d;
     }},
};
}  // namespace

TEST(MainWindow, WorkWindowHidesTheMainWindowWhichRefreshesAfterwards) {
    g_created = 0;
    Shell s(kWithArticles);
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    s.registry.CreateAll();
    // CreateAll calls the factory exactly once, before any button has been clicked.
    EXPECT_EQ(g_created, 1);
    w.show();
    QToolButton* articles = w.CommandButton(QStringLiteral("Artikel"));
    ASSERT_TRUE(articles->isEnabled());
    EXPECT_EQ(articles->toolTip(), QStringLiteral("Artikelverwaltung"));

    bool mainHiddenMeanwhile = false;
    QTimer::singleShot(0, [&] {
        mainHiddenMeanwhile = !w.isVisible();
        s.file.AddArticle();  // what the work window would do
        s.registry.Find(QStringLiteral("Tartikelhaupt"))->close();
    });
    articles->click();
    EXPECT_TRUE(mainHiddenMeanwhile);
    EXPECT_TRUE(w.isVisible());
    // After the work window closes, the main window shows again and re-reads the article count.
    // That picks up the article added inside the queued check.
    EXPECT_EQ(Text(w, "articleCount"), QStringLiteral("1 Artikel im Bestand"));
    EXPECT_EQ(g_created, 1);  // created once, reused
}

namespace {
// A bare dialog stands in for the address window. The queued check makes the data change itself
// before closing it.
const app::WindowEntry kWithOwnAddress[] = {
    {"Tadressehaupt", "Adressdaten", [](AppContext&) -> QWidget* { return new QDialog; }},
};
}  // namespace

// The own-address window is shown over the main window, which must show the saved data after.
TEST(MainWindow, CompanyBoxShowsTheOwnAddressJustSaved) {
    Shell s(kWithOwnAddress);
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    s.registry.CreateAll();
    w.show();
    // The check runs while the address window is open, writes two address fields and closes the
    // window, so the click can return.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(w.isVisible());  // a modal window over the main window
        s.file.db().Execute(QStringLiteral(
            "UPDATE adresse SET a1 = 'Bäckerei Korn', a4 = 'Mühlweg 2' WHERE id = 1"));
        s.registry.Find(QStringLiteral("Tadressehaupt"))->close();
    });
    w.CommandButton(QStringLiteral("Adressdaten ändern"))->click();
    // The company box must reflect the fields written while the address window was open.
    EXPECT_EQ(Text(w, "company0"), QStringLiteral("Bäckerei Korn"));
    EXPECT_EQ(Text(w, "company2"), QStringLiteral("Mühlweg 2"));
}

namespace {
// Single-entry table that provides only the dunning window, under the class name the post-start
// checks look for.
const app::WindowEntry kWithDunning[] = {
    {"Tform_mahnlauf", "Mahnungs-Modul", [](AppContext&) -> QWidget* { return new QDialog; }},
};
}  // namespace

TEST(MainWindow, PostStartChecksOpenTheDunningWindowOnlyWhenItExists) {
    // Runs the same setup twice with a fresh Shell: once with an empty window table and once with
    // the dunning window registered.
    for (bool dunningWindowExists : {false, true}) {
        SCOPED_TRACE(dunningWindowExists);
        Shell s(dunningWindowExists ? std::span<const app::WindowEntry>(kWithDunning)
                                    : std::span<const app::WindowEntry>());
        // With this setting on, the checks are expected to switch the context into designer mode.
        // That is asserted below in both variants.
        s.file.settings().WriteSettingBool(QStringLiteral("Design"), QStringLiteral("Edit"), true);
        s.file.db().Execute(QStringLiteral("UPDATE adresse SET a5='10115 Berlin' WHERE id=1"));
        const QDate today = QDate::currentDate();
        // An invoice 20 days old for 50, with nothing paid and r6 six days back. It is expected to
        // count as one invoice due for dunning.
        s.file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 1},
                                                     {QStringLiteral("kunde"), 1},
                                                     {QStringLiteral("r1"), today.addDays(-20)},
                                                     {QStringLiteral("r4"), 0},
                                                     {QStringLiteral("r5"), 50.0},
                                                     {QStringLiteral("r6"), today.addDays(-6)},
                                                     {QStringLiteral("r7"), 0}});
        app::TForm1 w(s.ctx, s.registry);
        s.registry.SetMainWindow(&w);
        w.show();
        bool mainHidden = false;
        // The check is queued only when the window exists. Without it, Find would return null and
        // close() would crash.
        if (dunningWindowExists) {
            QTimer::singleShot(0, [&] {
                mainHidden = !w.isVisible();
                s.registry.Find(QStringLiteral("Tform_mahnlauf"))->close();
            });
        }
        w.RunPostStartChecks();
        EXPECT_EQ(Text(w, "dunningCount"), QStringLiteral("1 Rechnungen müssen angemahnt werden"));
        EXPECT_TRUE(s.ctx.designerMode);
        // The notice promising the switch to the dunning window is expected only when that window
        // can actually be opened.
        if (dunningWindowExists) {
            EXPECT_EQ(
                s.ui.notices,
                QStringList({QStringLiteral("Heute müssen 1 Rechnungen angemahnt werden - Quorvin "
                                            "wechselt jetzt in die Mahnverwaltung!")}));
            EXPECT_TRUE(mainHidden);
            EXPECT_TRUE(w.isVisible());
        } else {
            EXPECT_TRUE(s.ui.shown.isEmpty());  // no promise of a window that is not there
        }
    }
}

// Due resubmissions: the notice, then the overview on its resubmission page while the main
// window hides; closing the overview brings the main window back and ends the "WV" mode.
TEST(MainWindow, PostStartChecksOpenTheOverviewOnItsResubmissionPage) {
    Shell s;
    s.file.db().Execute(QStringLiteral("UPDATE adresse SET a5='10115 Berlin' WHERE id=1"));
    const QDate today = QDate::currentDate();
    // Insert returns the new row's id. The resubmission row below refers to it through rg_id.
    const qint64 model =
        s.file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 1},
                                                     {QStringLiteral("kunde"), 1},
                                                     {QStringLiteral("r1"), today.addDays(-3)},
                                                     {QStringLiteral("r4"), 2},
                                                     {QStringLiteral("r5"), 50.0},
                                                     {QStringLiteral("r6"), today.addDays(30)},
                                                     {QStringLiteral("r7"), 0}});
    // A resubmission dated today with status 0, the case the post-start checks must treat as due.
    s.file.Insert(QStringLiteral("wieder"), {{QStringLiteral("datum"), today},
                                             {QStringLiteral("kd_id"), 1},
                                             {QStringLiteral("rg_id"), model},
                                             {QStringLiteral("Status"), 0}});
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    s.registry.CreateAll();
    w.show();
    auto* overview = qobject_cast<receivables::Tform_uebersicht_rechnungen*>(
        s.registry.Find(QStringLiteral("Tform_uebersicht_rechnungen")));
    ASSERT_NE(overview, nullptr);
    bool mainHidden = false, onResubmissions = false;
    int listed = -1;
    QTimer::singleShot(0, [&] {
        mainHidden = !w.isVisible();
        // All four must hold: the overview is visible, in mode "WV", on list page 1, and with the
        // toolbar on its third entry.
        onResubmissions = overview->isVisible() && overview->Mode() == QStringLiteral("WV") &&
                          overview->ListPage() == 1 && overview->Toolbar()->currentIndex() == 2;
        listed = overview->ResubmissionView()->model()->rowCount();
        overview->close();
    });
    w.RunPostStartChecks();
    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(onResubmissions);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(w.isVisible());
    // Closing the overview ends the "WV" mode, so it is empty again afterwards.
    EXPECT_TRUE(overview->Mode().isEmpty());
    ASSERT_EQ(s.ui.notices.size(), 1);
    EXPECT_TRUE(s.ui.notices[0].startsWith(
        QStringLiteral("Heute müssen insgesamt 1 Rechnungen aus Wiedervorlagen geschrieben")));

    // From the main window's command the overview opens in its normal mode on all invoices.
    QTimer::singleShot(0, [&] {
        // Opened through the command, the overview is expected not to be on list page 1, and its
        // invoice view lists the one invoice.
        onResubmissions = overview->ListPage() == 1;
        listed = overview->InvoiceView()->model()->rowCount();
        overview->close();
    });
    w.CommandButton(QStringLiteral("Rechnungsverwaltung"))->click();
    EXPECT_FALSE(onResubmissions);
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(w.isVisible());
}

TEST(WindowRegistry, OneLinePerWindowInCreationOrder) {
    const auto table = app::WindowTable();
    // The table has exactly 44 entries. The spot checks pin the creation order at its start,
    // middle and end.
    ASSERT_EQ(table.size(), 44u);
    EXPECT_STREQ(table.front().className, "Tform_mahnlauf");
    EXPECT_STREQ(table[2].className, "Tform_Message");
    EXPECT_STREQ(table[36].className, "Tfrm_passwort");
    EXPECT_STREQ(table[37].className, "Tfrm_planer");
    EXPECT_STREQ(table[38].className, "Tfrm_todo");
    EXPECT_STREQ(table.back().className, "Tfrm_dsgvo");

    Shell s;
    s.registry.CreateAll();
    QWidget* todo = s.registry.Find(QStringLiteral("Tfrm_todo"));
    ASSERT_NE(todo, nullptr);
    EXPECT_EQ(todo->windowTitle(), QStringLiteral("Todo-Liste"));
    // Asking twice must return the same window pointer, not a new window.
    EXPECT_EQ(s.registry.Find(QStringLiteral("Tfrm_todo")), todo);
    EXPECT_EQ(s.registry.Find(QStringLiteral("Tkundenhaupt"))->windowTitle(),
              QStringLiteral("Kundenverwaltung"));
    EXPECT_EQ(s.registry.Find(QStringLiteral("Tform_mahnlauf"))->windowTitle(),
              QStringLiteral("Mahnungs-Modul"));
    // Tform_Message has an entry in the table but is expected not to be created or known by the
    // registry after CreateAll.
    EXPECT_EQ(s.registry.Find(QStringLiteral("Tform_Message")), nullptr);
    EXPECT_FALSE(s.registry.Has(QStringLiteral("Tform_Message")));
    EXPECT_EQ(s.registry.Find(QStringLiteral("Tfrm_planer"))->windowTitle(),
              QStringLiteral("Planer"));
}

TEST(TodoList, EntriesShowTheirTextsAndAreStored) {
    test::CompanyFile file;
    test::FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    app::Tfrm_todo window(ctx);
    app::TodoListModel* model = window.model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rowCount(), 0);
    // AddEntry adds one row with default texts for priority, status and due date, and an unchecked
    // completion box.
    ASSERT_TRUE(model->AddEntry());
    ASSERT_EQ(model->rowCount(), 1);
    using M = app::TodoListModel;
    EXPECT_EQ(model->index(0, M::Priority).data().toString(), QStringLiteral("Normal"));
    EXPECT_EQ(model->index(0, M::Status).data().toString(), QStringLiteral("Unbearbeitet"));
    EXPECT_EQ(model->index(0, M::Due).data().toString(), QStringLiteral("None"));
    EXPECT_EQ(model->index(0, M::Complete).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    ASSERT_TRUE(model->setData(model->index(0, M::Subject), QStringLiteral("Steuer")));
    ASSERT_TRUE(model->setData(model->index(0, M::Due), QDate(2026, 3, 5)));
    ASSERT_TRUE(model->setData(model->index(0, M::Priority), 4));
    ASSERT_TRUE(model->setData(model->index(0, M::Complete), Qt::Checked, Qt::CheckStateRole));
    // select() re-reads from the database, so the texts below show what was actually stored, not
    // the model's cache.
    model->select();
    // The due date is shown with the day without a leading zero and the month with one. In the
    // database it is stored as year-month-day.
    EXPECT_EQ(model->index(0, M::Due).data().toString(), QStringLiteral("5/03/2026"));
    // Priority number 4 is shown as the highest level. The editor check below shows that number 1
    // maps to "Niedrig".
    EXPECT_EQ(model->index(0, M::Priority).data().toString(), QStringLiteral("Sehr Hoch"));
    EXPECT_EQ(file.Count(QStringLiteral("Schedules"),
                         QStringLiteral("SUBJECT = 'Steuer' AND COMPLETE = 1 AND "
                                        "DUEDATE = '2026-03-05'")),
              1);
    // Priority is edited by picking its text; the choice lands as its number.
    auto* view = window.findChild<QTableView*>();
    // Creates the priority editor the view would use, without opening it in the view.
    QWidget* editor = view->itemDelegateForColumn(M::Priority)
                          ->createEditor(view->viewport(), {}, model->index(0, M::Priority));
    auto* box = qobject_cast<QComboBox*>(editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 5);
    EXPECT_EQ(box->itemText(1), QStringLiteral("Niedrig"));
    box->setCurrentIndex(1);
    // The chosen item at index 1 is written to the model as the number 1. The database count below
    // confirms it.
    view->itemDelegateForColumn(M::Priority)
        ->setModelData(box, model, model->index(0, M::Priority));
    // The editor belongs to the test once created, so it is deleted right after use.
    delete editor;
    EXPECT_EQ(file.Count(QStringLiteral("Schedules"), QStringLiteral("PRIORITY = 1")), 1);
    // Status numbers 0 to 3 map to these texts in this order.
    const char* statuses[] = {"zurückgestellt", "Unbearbeitet", "Komplett", "In Arbeit"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(M::StatusText(i), QString::fromUtf8(statuses[i]));
    EXPECT_EQ(M::PriorityText(0), QStringLiteral("Sehr niedrig"));
}

TEST(Notices, NoticeDialogWithCollapsibleHelpSection) {
    app::NoticeDialog d(QStringLiteral("Es wurden 3 Postleitzahlen importiert!"),
                        QStringLiteral("/opt/q/help/index.html"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Quorvin Rechnungsprogramm"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("noticeText"))->text(),
              QStringLiteral("Es wurden 3 Postleitzahlen importiert!"));
    auto* toggle = d.findChild<QPushButton*>(QStringLiteral("noticeToggle"));
    ASSERT_NE(toggle, nullptr);
    // The dialog must be shown so that isVisible() on the help link gives a real answer.
    d.show();
    EXPECT_EQ(toggle->text(), QStringLiteral("Benötigen Sie mehr Informationen?"));
    EXPECT_FALSE(d.Expanded());
    toggle->click();
    EXPECT_TRUE(d.Expanded());
    EXPECT_EQ(toggle->text(), QStringLiteral("Erweiterte Informationen ausblenden"));
    // When unfolded, the help section shows a link that opens the help path as a file URL.
    auto* link = d.findChild<QLabel*>(QStringLiteral("noticeLink"));
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_TRUE(link->text().contains(QStringLiteral("file:///opt/q/help/index.html")));
    toggle->click();
    EXPECT_FALSE(d.Expanded());
    // Return confirms the notice instead of unfolding it.
    EXPECT_FALSE(toggle->autoDefault());
    EXPECT_TRUE(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isDefault());
    EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("noticeFooter"))->text().isEmpty());
}

// Addresses in a notice are links; the rest of the text stays as it is, markup included.
TEST(Notices, WebAddressesInTheTextAndTheHelpSectionAreLinks) {
    app::NoticeDialog d(QStringLiteral("Neue Version unter https://www.quorvin.de/update.\n"
                                       "Fragen: www.quorvin.de/forum <b>nicht</b> fett"),
                        QStringLiteral("/opt/q/help/index.html"));
    auto* content = d.findChild<QLabel*>(QStringLiteral("noticeText"));
    EXPECT_EQ(content->textFormat(), Qt::RichText);
    EXPECT_TRUE(content->openExternalLinks());
    EXPECT_TRUE(content->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(content->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    EXPECT_EQ(content->text(),
              QStringLiteral("Neue Version unter <a href=\"https://www.quorvin.de/update\">"
                             "https://www.quorvin.de/update</a>.<br>Fragen: <a "
                             "href=\"https://www.quorvin.de/forum\">www.quorvin.de/forum</a> "
                             "&lt;b&gt;nicht&lt;/b&gt; fett"));
    auto* link = d.findChild<QLabel*>(QStringLiteral("noticeLink"));
    EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"" QUORVIN_FORUM_URL "\"")));
    // Without a web address LinkedText returns an empty string, and "3.5" is not taken for an
    // address.
    EXPECT_EQ(app::LinkedText(QStringLiteral("Keine Adresse, nur 3.5 Prozent.")), QString());
}

TEST(Notices, WaitingNoticeIsSmallBorderlessOnTopAndBold) {
    app::Tform_Message m;
    m.ShowText(QStringLiteral("Bitte warten ..."));
    EXPECT_TRUE(m.isVisible());
    // The waiting notice has a fixed size of 245 by 56 pixels.
    EXPECT_EQ(m.size(), QSize(245, 56));
    EXPECT_TRUE(m.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(m.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(m.Text(), QStringLiteral("Bitte warten ..."));
    EXPECT_TRUE(m.findChild<QLabel*>()->font().bold());
    EXPECT_EQ(m.palette().color(QPalette::Window), QColor(Qt::white));
}

namespace {
// Collects the URLs that QDesktopServices hands to it instead of starting a program. Open must be
// a slot because the handler is invoked by name, which also requires Q_OBJECT and the moc include
// below.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened << url; }
};
}  // namespace

TEST(MainWindow, HelpOpensTheManualOfTheProgramFolder) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    UrlCatcher catcher;
    // The handler for the file scheme is installed only around OpenHelp and removed right after,
    // so other tests open URLs as usual.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    w.OpenHelp();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The manual lives in the test company's home folder under help/index.html.
    const QString manual = s.file.home().Path(QStringLiteral("help/index.html"));
    ASSERT_EQ(catcher.opened, QList<QUrl>({QUrl::fromLocalFile(manual)}));
    QFile f(manual);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));  // seeded from the installation
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("Kontrollcenter")));
    bool f1 = false;
    // Looks for an action bound to F1 whose text is the help command.
    for (QAction* a : w.actions())
        f1 = f1 || (a->shortcut() == QKeySequence(Qt::Key_F1) &&
                    a->text() == QStringLiteral("Hilfe starten"));
    EXPECT_TRUE(f1);
}

// No browser at all: no program to hand a page to on the search path, none named.
class NoBrowser {
  public:
    // Saves PATH and BROWSER, then empties PATH and unsets both browser variables so no program
    // can be found to open a page.
    NoBrowser() : path_(qgetenv("PATH")), browser_(qgetenv("BROWSER")) {
        qputenv("PATH", "");
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    // Restores PATH. BROWSER is put back only if it had a value before.
    ~NoBrowser() {
        qputenv("PATH", path_);
        if (!browser_.isEmpty()) qputenv("BROWSER", browser_);
    }

  private:
    QByteArray path_, browser_;
};

TEST(MainWindow, SupportforumOpensTheForumOfTheBuildThenTheMainPage) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    w.show();
    // Starts from the fourth page, so the test can see the command switch back to the first page.
    w.Pages()->setCurrentIndex(3);
    UrlCatcher catcher;
    // Catches https URLs so the forum address is recorded rather than opened.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    w.CommandButton(QStringLiteral("Supportforum besuchen"))->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl(QStringLiteral(QUORVIN_FORUM_URL))}));
    EXPECT_EQ(w.Pages()->currentIndex(), 0);
    EXPECT_TRUE(s.ui.shown.isEmpty());
}

TEST(MainWindow, HelpAndForumSaySoWhenNoBrowserCanShowThem) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    {
        NoBrowser none;
        w.OpenHelp();
        w.CommandButton(QStringLiteral("Supportforum besuchen"))->click();
    }
    // Two notices are expected: one for the help, naming its path, and one for the forum, naming
    // its address. On failure the message shows everything the fake UI recorded.
    ASSERT_EQ(s.ui.notices.size(), 2) << s.ui.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(s.ui.notices[0].contains(QStringLiteral("kein Webbrowser")));
    EXPECT_TRUE(s.ui.notices[0].contains(s.file.home().Path(QStringLiteral("help/index.html"))));
    EXPECT_TRUE(s.ui.notices[1].contains(QStringLiteral(QUORVIN_FORUM_URL)));
}

TEST(MainWindow, OnlineupdateWarnsToBackUpThenShowsTheUpdateWindowThenTheMainPage) {
    Shell s;
    app::TForm1 w(s.ctx, s.registry);
    s.registry.SetMainWindow(&w);
    w.show();
    // Starts on the fourth page so the return to the first page can be checked afterwards.
    w.Pages()->setCurrentIndex(3);
    QStringList noticesBeforeWindow;
    QString title;
    QTimer::singleShot(0, [&] {
        // The update window is modal, so it is found as the active modal widget. Pressing its
        // "quit" button ends the click.
        auto* update = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(update, nullptr);
        title = update->windowTitle();
        // Copying the notices at this point proves the backup warning came before the update
        // window.
        noticesBeforeWindow = s.ui.notices;
        update->findChild<QPushButton*>(QStringLiteral("quit"))->click();
    });
    w.CommandButton(QStringLiteral("Onlineupdate starten"))->click();
    EXPECT_EQ(title, QStringLiteral("Internet-Update"));
    EXPECT_EQ(noticesBeforeWindow,
              QStringList{QStringLiteral("Achtung!!\nBitte sichern Sie unbedingt Ihre Datenbank "
                                         "bevor Sie ein Update durchführen !!")});
    EXPECT_EQ(w.Pages()->currentIndex(), 0);
    EXPECT_TRUE(w.isVisible());
}

TEST(MainWindow, FernwartungIsDisabledWhileTheSupportProgramRuns) {
    Shell s;
    // The support program is a command that runs for about one second, which keeps the button busy
    // during the click.
    s.file.settings().WriteSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm"),
                                   QStringLiteral("sleep 1"));
    app::TForm1 w(s.ctx, s.registry);
    w.show();
    QToolButton* button = w.CommandButton(QStringLiteral("Fernwartung starten"));
    std::optional<bool> enabledMeanwhile;
    // Fires 300 ms into the click, while the program is still running. Even after Refresh the
    // button must still be disabled.
    QTimer::singleShot(300, [&] {
        w.Refresh();  // showing the main window again must not enable it either
        enabledMeanwhile = button->isEnabled();
    });
    button->click();
    EXPECT_EQ(enabledMeanwhile, false);
    // Once the program has ended and the click returns, the button is enabled again.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(s.ui.shown.isEmpty()) << s.ui.shown.join('|').toStdString();
}

// The shutdown offers the check once `User`/`Update` has passed; a check moves it 30 days ahead.
TEST(Shutdown, OffersTheUpdateCheckOnlyWhenTheReminderHasPassed) {
    // One case per reminder value: the stored text, whether a question is expected, and the answer
    // to queue for it.
    struct Case {
        const char* reminder;
        bool asked;
        bool answer;
    };
    // Taking the reference day passed below: a reminder one day earlier or an empty one leads to
    // the question. A reminder on that day or a later one does not.
    for (const Case& c : {Case{"2027.01.30", true, false}, Case{"", true, true},
                          Case{"2027.01.31", false, false}, Case{"2027.03.01", false, false}}) {
        Shell s;
        s.registry.CreateAll();
        s.file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Update"),
                                       QString::fromUtf8(c.reminder));
        // Queues the answer in the fake UI before the call, so the question is answered without
        // user input.
        if (c.asked) (c.answer ? s.ui.AnswerYes() : s.ui.AnswerNo());
        bool windowShown = false;
        // Only a "yes" answer is expected to open the update window. The queued check recognises
        // it by object name and rejects it so the call can return.
        QTimer::singleShot(0, [&] {
            if (QWidget* update = QApplication::activeModalWidget()) {
                windowShown = update->objectName() == QLatin1String("Tform_MainWindow");
                static_cast<QDialog*>(update)->reject();
            }
        });
        // The call is expected to return nullptr in every case, whether or not the update window
        // was shown.
        EXPECT_EQ(
            app::OfferUpdateAtShutdown(s.registry, s.file.settings(), s.ui, QDate(2027, 1, 31)),
            nullptr);
        EXPECT_EQ(s.ui.questions.size(), c.asked ? 1 : 0) << c.reminder;
        if (c.asked)
            EXPECT_EQ(
                s.ui.questions[0],
                QStringLiteral("Die derzeitige Version kann veraltet sein.\nMöchten Sie jetzt "
                               "auf vorliegende Aktualisierungen überprüfen? (empfohlen)"));
        EXPECT_EQ(windowShown, c.asked && c.answer) << c.reminder;
        // Runs pending events before the next case builds a new Shell. ExpectAllAnswersUsed then
        // checks that the queued answer was used.
        QCoreApplication::processEvents();
        s.ui.ExpectAllAnswersUsed();
    }
}

TEST(German, QtDialogsSpeakGerman) {
    // Once the German translation is installed, standard buttons carry German texts. The mnemonic
    // '&' is removed before comparing.
    app::UseGerman(*qApp);
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')),
              QStringLiteral("Ja"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(QLatin1Char('&')),
              QStringLiteral("Nein"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Abbrechen"));
    // The default locale now groups thousands with a dot, uses a comma for decimals and uses the
    // euro sign.
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(QLocale().currencySymbol(), QStringLiteral("€"));
}

#include "windows_test.moc"

namespace {
// Every control a keyboard can reach has a name a screen reader can say.
QStringList Unnamed(QWidget& root) {
    // Gathers, for each visible control that can take focus and has an empty or missing accessible
    // name, its class, object name and parent class. The result is used as the failure message.
    QStringList unnamed;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        // Controls that cannot take focus or are hidden relative to root are skipped, since the
        // keyboard cannot reach them.
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&root)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                           w->objectName() + QStringLiteral(" in ") +
                           QString::fromLatin1(w->parentWidget()->metaObject()->className());
    }
    return unnamed;
}
}  // namespace

TEST(Accessibility, ShellWindowsNameEveryControl) {
    Shell s;
    app::TForm1 main(s.ctx, s.registry);
    main.show();
    // An empty joined list means every reachable control in the main window has a name.
    EXPECT_EQ(Unnamed(main).join(u'|').toStdString(), "");
    // These registry windows are shown one at a time, checked, and hidden again before the next
    // one.
    for (const char* name : {"Tfrm_passwort", "Tfrm_todo", "Tfrm_planer", "Tauswertung"}) {
        QWidget* w = s.registry.Find(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr);
        w->show();
        EXPECT_EQ(Unnamed(*w).join(u'|').toStdString(), "") << name;
        w->hide();
    }
    // The notice dialog is built directly with a dummy help path. Only its controls' names matter
    // here.
    app::NoticeDialog notice(QStringLiteral("Text"), QStringLiteral("/tmp/h.html"));
    notice.show();
    EXPECT_EQ(Unnamed(notice).join(u'|').toStdString(), "");
}
