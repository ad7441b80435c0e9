/*
 * Builds and drives the program's main window: a tabbed command bar, a control centre with
 * business figures, bar charts and counts, and an eight-panel status bar. Each Command entry's
 * kind decides in Run whether it opens a window through the registry, shows a message or closes
 * the program, and UpdateCommands enables buttons by whether their window class is registered.
 * Refresh reloads company data, figures and counts from ctx_.db on every show and after each modal
 * command. A single-shot timer started by StartTimer runs the due-work and company-data checks
 * once, and closing the window ends the event loop.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>

#include "app/key_figures.h"
#include "app/restart.h"
#include "app/window_registry.h"
#include "common/browser.h"
#include "common/money.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "store/run_command.h"
#include "store/sender_data.h"
#include "update/remote_support.h"
#include "update/update_check.h"

namespace quorvin::app {

namespace {

// Appended to the tooltip of every button that UpdateCommands disables.
const QString kLater =
    QStringLiteral("Diese Funktion folgt in einer späteren Version von Quorvin.");

// Plain text so that names and addresses from the database are never read as rich-text markup.
QLabel* PanelLabel(QWidget* parent = nullptr) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The chart starts empty; FillChart adds its series and axes on each refresh. Animation is off so
// new values appear at once instead of growing into place.
QChartView* MakeChart(const QString& name) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(4, 4, 4, 4));
    // QChartView takes ownership of the chart, so the chart is deleted together with its view.
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 240);
    return view;
}

void FillChart(QChartView* view, const KeyFigures& f, const QColor (&colours)[3],
               const QString& currency) {
    QChart* chart = view->chart();
    // FillChart runs on every refresh, so the previous series and axes go first; removeAllSeries
    // deletes the series, but removeAxis only detaches an axis, which is why each axis is deleted
    // by hand.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    // Each figure is its own bar set in one series over a single category, so the three bars stand
    // side by side and each gets its own legend entry carrying its amount.
    auto* series = new QBarSeries;
    const double values[3] = {f.turnover, f.paid, f.outstanding};
    const QString labels[3] = {QStringLiteral("Umsatz"), QStringLiteral("Bezahlt"),
                               QStringLiteral("Offen")};
    double top = 0;
    for (int i = 0; i < 3; ++i) {
        auto* set = new QBarSet(BarLabel(labels[i], values[i], currency));
        // The bar uses the amount rounded to cents, matching the two decimals of its legend text.
        const double value = RoundTo(2, values[i]);
        *set << value;
        set->setColor(colours[i]);
        set->setBorderColor(colours[i].darker(130));
        series->append(set);
        top = std::max(top, value);
    }
    chart->addSeries(series);
    // A single hidden category holds all three bars; the category axis exists only so the series
    // has a bottom axis to attach to.
    auto* categories = new QBarCategoryAxis;
    categories->append(QStringLiteral(" "));
    categories->setVisible(false);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    // The scale runs from zero to a tenth above the highest bar before nice numbers round it: with
    // a top of 1000 the range starts as 0 to 1100, and with every figure zero it falls back to 0
    // to 100.
    auto* amounts = new QValueAxis;
    amounts->setLabelFormat(QStringLiteral("%.0f"));
    amounts->setRange(0, top > 0 ? top * 1.1 : 100.0);  // bars of height 0 on a readable scale
    amounts->applyNiceNumbers();
    chart->addAxis(amounts, Qt::AlignLeft);
    series->attachAxis(amounts);
}

}  // namespace

TForm1::TForm1(AppContext& ctx, AppWindowRegistry& registry, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), registry_(registry) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Quorvin Rechnungsprogramm"));
    resize(1280, 900);
    // BuildCommands must run before BuildControlCentre, which puts pages_ at the top of the
    // central widget, and BuildStatusBar before the clock starts, since the clock writes to
    // panels_[0] and panels_[1].
    BuildCommands();
    BuildControlCentre();
    BuildStatusBar();

    auto* help = new QAction(QStringLiteral("Hilfe starten"), this);
    help->setShortcut(QKeySequence::HelpContents);
    // The application-wide context makes the help key work in every window of the program, not
    // only while this one has focus.
    help->setShortcutContext(Qt::ApplicationShortcut);
    connect(help, &QAction::triggered, this, &TForm1::OpenHelp);
    addAction(help);

    // The two-second single-shot timer is only prepared here; StartTimer starts it, and its
    // timeout runs RunPostStartChecks once.
    startTimer_.setSingleShot(true);
    startTimer_.setInterval(2000);
    connect(&startTimer_, &QTimer::timeout, this, &TForm1::RunPostStartChecks);
    clock_.setInterval(1000);
    // Every second the clock rewrites both the time and the date panel, so the date also turns
    // over at midnight.
    connect(&clock_, &QTimer::timeout, this, [this] {
        panels_[1]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        panels_[0]->setText(GermanDate(QDate::currentDate()));
    });
    clock_.start();
}

void TForm1::BuildCommands() {
    using K = Kind;
    const QString main = QStringLiteral("Hauptmenü"), settings = QStringLiteral("Einstellungen"),
                  extras = QStringLiteral("Extras"), security = QStringLiteral("Sicherheit"),
                  planning = QStringLiteral("Planung");
    // A null hint falls back to the caption, and a null window class becomes an empty string,
    // which UpdateCommands treats as a command tied to no registered window.
    auto add = [this](const QString& page, const char* caption, const char* hint,
                      const char* windowClass, K kind) {
        commands_.push_back({page, QString::fromUtf8(caption),
                             QString::fromUtf8(hint ? hint : caption),
                             QString::fromUtf8(windowClass ? windowClass : ""), kind});
    };
    add(main, "Artikel", "Artikelverwaltung", "Tartikelhaupt", K::Work);
    add(main, "Kunden", "Kundenverwaltung", "Tkundenhaupt", K::Work);
    add(main, "Rechnung", "Neue Rechnung", "Tfrm_erstellen", K::Work);
    add(main, "Gutschrift", "Neue Gutschrift", "Tfrm_gutschrift", K::Work);
    add(main, "Angebot", "Neues Angebot", "Tform_auftrag", K::Offer);
    add(main, "Mahnverwaltung", nullptr, "Tform_mahnlauf", K::Work);
    add(main, "Inkasso", "Inkassoverwaltung", "Tinkassohaupt", K::Work);
    add(main, "Rechnungsverwaltung", nullptr, "Tform_uebersicht_rechnungen", K::Work);
    add(main, "Angebotsverwaltung", nullptr, "Tform_auftrag", K::Work);
    add(main, "Statistiken", nullptr, "Tauswertung", K::Work);
    add(main, "Schliessen", "Programm schliessen", nullptr, K::Close);
    add(settings, "Adressdaten ändern", "Adressdaten", "Tadressehaupt", K::Modal);
    add(settings, "Bankdaten ändern", "Bankdaten", "Tbankhaupt", K::Modal);
    add(settings, "Texte ändern", "Texte", "TForm5", K::Modal);
    add(settings, "Zahlungsbedingungen ändern", "Zahlungsbedingungen", "Tfrm_zahlbedingungen",
        K::Modal);
    add(settings, "Zahlungsmethoden ändern", "Zahlungsmethoden", "Tfrm_zahleingang", K::Modal);
    add(settings, "Einstellungen ändern", "Einstellungen", "TForm8", K::Modal);
    add(extras, "Programmsicherung", "Sicherungen", "Tbackupform", K::Modal);
    add(extras, "Benutzer wechseln", "Benutzerwechsel", "TForm7", K::Modeless);
    add(extras, "Fernwartung starten", "Fernwartung", nullptr, K::Remote);
    add(extras, "DSGVO", nullptr, nullptr, K::Dsgvo);
    add(extras, "E-Rechnung anzeigen", "Empfangene E-Rechnung anzeigen", "Terechnung_anzeigen",
        K::Modal);
    add(security, "Onlineupdate starten", "Update", "Tform_MainWindow", K::Update);
    add(security, "Supportforum besuchen", "Supportforum", nullptr, K::Forum);
    add(planning, "Planer", nullptr, "Tfrm_planer", K::Modal);
    add(planning, "ToDo-Liste", nullptr, "Tfrm_todo", K::Modal);

    // Icons are matched to commands by position in the order of the add calls, so inserting a
    // command shifts the icon of every later one. There are 25 icons for 26 commands, so the last
    // command, index 25, wraps to icon 0 through the modulo.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogContentsView,
                                            QStyle::SP_DirHomeIcon,
                                            QStyle::SP_FileIcon,
                                            QStyle::SP_ArrowBack,
                                            QStyle::SP_FileDialogNewFolder,
                                            QStyle::SP_MessageBoxWarning,
                                            QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_FileDialogDetailedView,
                                            QStyle::SP_FileDialogListView,
                                            QStyle::SP_FileDialogInfoView,
                                            QStyle::SP_DialogCloseButton,
                                            QStyle::SP_DirHomeIcon,
                                            QStyle::SP_DriveNetIcon,
                                            QStyle::SP_FileDialogInfoView,
                                            QStyle::SP_DialogApplyButton,
                                            QStyle::SP_DialogYesButton,
                                            QStyle::SP_FileDialogDetailedView,
                                            QStyle::SP_DriveHDIcon,
                                            QStyle::SP_BrowserReload,
                                            QStyle::SP_DesktopIcon,
                                            QStyle::SP_MessageBoxInformation,
                                            QStyle::SP_ArrowDown,
                                            QStyle::SP_MessageBoxQuestion,
                                            QStyle::SP_DirOpenIcon,
                                            QStyle::SP_DialogOkButton};

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("commandPages"));
    pages_->setAccessibleName(QStringLiteral("Befehlsleiste"));
    // Maps each page name to its button row; a command's page must be one of these five names,
    // since rows[c.page] is used directly when placing its button.
    std::map<QString, QHBoxLayout*> rows;
    for (const QString& page : {main, settings, extras, security, planning}) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(6, 4, 6, 4);
        rows[page] = row;
        pages_->addTab(w, page);
    }
    for (size_t i = 0; i < commands_.size(); ++i) {
        Command& c = commands_[i];
        auto* b = new QToolButton;
        b->setText(c.caption);
        b->setObjectName(c.caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(style()->standardIcon(icons[i % std::size(icons)]));
        b->setIconSize(QSize(32, 32));
        b->setAutoRaise(true);
        b->setMinimumWidth(96);
        b->setToolTip(c.hint);
        c.button = b;
        // The lambda captures the index and looks the command up at click time instead of holding
        // a reference into commands_.
        connect(b, &QToolButton::clicked, this, [this, i] { Run(commands_[i]); });
        rows[c.page]->addWidget(b);
    }
    // The trailing stretch keeps the buttons packed to the left of each page.
    for (auto& [page, row] : rows) row->addStretch();
    // Fixing the height to the size hint keeps the command bar from growing when the window is
    // resized, so any extra height goes to the control centre.
    pages_->setFixedHeight(pages_->sizeHint().height());
}

void TForm1::BuildControlCentre() {
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pages_);

    centre_ = new QWidget;
    centre_->setObjectName(QStringLiteral("controlCentre"));
    auto* centreLayout = new QVBoxLayout(centre_);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Quorvin Kontrollcenter"));
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    title->setFont(big);
    head->addWidget(title);
    head->addStretch();
    date_ = PanelLabel();
    date_->setObjectName(QStringLiteral("todayLabel"));
    QFont dateFont = date_->font();
    dateFont.setPointSize(dateFont.pointSize() + 4);
    date_->setFont(dateFont);
    head->addWidget(date_);
    centreLayout->addLayout(head);

    // The lambda fills the caller's three-label array and chart pointer through references, and
    // gives the chart stretch 1 so it takes the box's spare height.
    auto figureGroup = [](const QString& title, QLabel*(&labels)[3], QChartView*& chart,
                          const QString& name) {
        auto* box = new QGroupBox(title);
        box->setObjectName(name + QStringLiteral("Group"));
        auto* layout = new QVBoxLayout(box);
        for (QLabel*& l : labels) {
            l = PanelLabel();
            layout->addWidget(l);
        }
        chart = MakeChart(name + QStringLiteral("Chart"));
        chart->setAccessibleName(title + QStringLiteral(" (Diagramm)"));
        chart->viewport()->setAccessibleName(chart->accessibleName());
        layout->addWidget(chart, 1);
        return box;
    };
    yearGroup_ = figureGroup(QStringLiteral("Betriebszahlen für das laufende Jahr"), yearLabels_,
                             yearChart_, QStringLiteral("year"));
    totalGroup_ = figureGroup(QStringLiteral("Betriebszahlen gesamt"), totalLabels_, totalChart_,
                              QStringLiteral("total"));
    for (int i = 0; i < 3; ++i) {
        yearLabels_[i]->setObjectName(QStringLiteral("year%1").arg(i));
        totalLabels_[i]->setObjectName(QStringLiteral("total%1").arg(i));
    }

    companyGroup_ = new QGroupBox(QStringLiteral("Betriebsdaten"));
    companyGroup_->setObjectName(QStringLiteral("companyGroup"));
    auto* companyLayout = new QVBoxLayout(companyGroup_);
    for (int i = 0; i < 4; ++i) {
        companyLabels_[i] = PanelLabel();
        companyLabels_[i]->setObjectName(QStringLiteral("company%1").arg(i));
        companyLayout->addWidget(companyLabels_[i]);
    }
    companyLayout->addStretch();

    overviewGroup_ = new QGroupBox(QStringLiteral("Übersicht"));
    overviewGroup_->setObjectName(QStringLiteral("overviewGroup"));
    auto* overviewLayout = new QVBoxLayout(overviewGroup_);
    articles_ = PanelLabel();
    customers_ = PanelLabel();
    dunning_ = PanelLabel();
    resubmissions_ = PanelLabel();
    articles_->setObjectName(QStringLiteral("articleCount"));
    customers_->setObjectName(QStringLiteral("customerCount"));
    dunning_->setObjectName(QStringLiteral("dunningCount"));
    resubmissions_->setObjectName(QStringLiteral("resubmissionCount"));
    for (QLabel* l : {articles_, customers_, dunning_, resubmissions_})
        overviewLayout->addWidget(l);
    overviewLayout->addStretch();

    // PlaceGroups decides where the four groups sit in grid_; it starts with the figures shown and
    // runs again from ShowFigures on each refresh.
    grid_ = new QGridLayout;
    centreLayout->addLayout(grid_, 1);
    PlaceGroups(false);
    outer->addWidget(centre_, 1);
    setCentralWidget(central);
}

void TForm1::PlaceGroups(bool figuresHidden) {
    // All four groups are taken out first, so repeated calls rearrange them instead of adding them
    // to the grid a second time.
    for (QWidget* w : {static_cast<QWidget*>(yearGroup_), static_cast<QWidget*>(totalGroup_),
                       static_cast<QWidget*>(companyGroup_), static_cast<QWidget*>(overviewGroup_)})
        grid_->removeWidget(w);
    yearGroup_->setVisible(!figuresHidden);
    totalGroup_->setVisible(!figuresHidden);
    // With the figures hidden, company data and overview share row 0 and the empty row 1 takes the
    // stretch so they stay at the top; otherwise the figure groups fill the stretching row 0 above
    // them.
    if (figuresHidden) {
        grid_->addWidget(companyGroup_, 0, 0);
        grid_->addWidget(overviewGroup_, 0, 1);
        grid_->setRowStretch(0, 0);
        grid_->setRowStretch(1, 1);
    } else {
        grid_->addWidget(yearGroup_, 0, 0);
        grid_->addWidget(totalGroup_, 0, 1);
        grid_->addWidget(companyGroup_, 1, 0);
        grid_->addWidget(overviewGroup_, 1, 1);
        grid_->setRowStretch(0, 1);
        grid_->setRowStretch(1, 0);
    }
}

void TForm1::BuildStatusBar() {
    // The names become the panels' accessible descriptions by index: 0 date, 1 time, 6 company, 7
    // information; SetCompanyPanel and the clock address panels by these same indices.
    const char* names[] = {"Datum",          "Uhrzeit", "Rollen", "Num",
                           "Feststelltaste", "Hinweis", "Firma",  "Information"};
    for (int i = 0; i < 8; ++i) {
        panels_[i] = PanelLabel();
        panels_[i]->setObjectName(QStringLiteral("panel%1").arg(i));
        panels_[i]->setAccessibleDescription(QString::fromUtf8(names[i]));
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        // Panels 2 to 4 get a small minimum width and panel 5 a wider one; only panel 7 gets
        // stretch factor 1 and fills the rest of the bar.
        if (i >= 2 && i <= 4) panels_[i]->setMinimumWidth(40);
        if (i == 5) panels_[i]->setMinimumWidth(200);
        statusBar()->addWidget(panels_[i], i == 7 ? 1 : 0);
    }
    // Date and time are set at once so they are not blank during the first second before the clock
    // fires.
    panels_[0]->setText(GermanDate(QDate::currentDate()));
    panels_[1]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void TForm1::SetCompanyPanel(const QString& text) { panels_[6]->setText(text); }

// The first command with a matching caption wins; nullptr when none matches.
QToolButton* TForm1::CommandButton(const QString& caption) const {
    for (const Command& c : commands_) {
        if (c.caption == caption) return c.button;
    }
    return nullptr;
}

void TForm1::UpdateCommands() {
    for (Command& c : commands_) {
        // Later checks override earlier ones: a command with a window class is enabled only when
        // the registry has that class, whatever its kind, and without a class only Later or a
        // running remote session disables it.
        bool available = true;
        if (c.kind == Kind::Later) available = false;
        if (c.kind == Kind::Remote) available = !remoteRunning_;
        if (!c.windowClass.isEmpty()) available = registry_.Has(c.windowClass);
        c.button->setEnabled(available);
        c.button->setToolTip(available ? c.hint : c.hint + QStringLiteral(": ") + kLater);
    }
}

void TForm1::Run(const Command& c) {
    // The whole action runs through store::RunCommand under the command's hint, with the command
    // taken by reference from commands_.
    store::RunCommand(ctx_.ui, c.hint, [&] {
        switch (c.kind) {
            case Kind::Work:
                registry_.OpenWork(c.windowClass);
                break;
            case Kind::Modal:
                registry_.OpenModal(c.windowClass);
                // The window showed over this one, which stayed visible: own address, bank data
                // and terms may have changed meanwhile.
                Refresh();
                break;
            case Kind::Modeless:
                // A modeless window is shown and raised only when the registry finds an instance;
                // the command bar returns to its first page either way.
                if (QWidget* w = registry_.Find(c.windowClass)) {
                    w->show();
                    w->raise();
                }
                pages_->setCurrentIndex(0);
                break;
            case Kind::Offer:
                // "Neues Angebot" opens the window on a new offer. Starting it only after the
                // window closed would reserve a number behind the user's back and ask for the
                // first start number on closing.
                if (QWidget* w = registry_.Find(c.windowClass);
                    w && w->metaObject()->indexOfMethod("NewOffer()") >= 0)
                    QMetaObject::invokeMethod(w, "NewOffer", Qt::QueuedConnection);
                // The queued call to NewOffer runs only once control is back in the event loop,
                // that is after OpenWork has opened the window.
                registry_.OpenWork(c.windowClass);
                break;
            case Kind::Close:
                close();
                break;
            case Kind::Dsgvo:
                ctx_.ui.Message(QStringLiteral("Diese Funktion ist gerade in Entwicklung und wird "
                                               "im nächsten Update verfügbar sein."),
                                QString(), MessageKind::Information);
                break;
            case Kind::Forum:
                OpenForum();
                pages_->setCurrentIndex(0);
                break;
            case Kind::Update:
                ctx_.ui.ShowNotice(
                    QStringLiteral("Achtung!!\nBitte sichern Sie unbedingt Ihre "
                                   "Datenbank bevor Sie ein Update durchführen !!"));
                // Only the registry's installer-ready result closes the program; any other result
                // returns the command bar to its first page.
                if (registry_.OpenModal(c.windowClass) == update::kInstallerReadyResult) {
                    close();  // the verified package is installed after the shutdown
                    break;
                }
                pages_->setCurrentIndex(0);
                break;
            case Kind::Remote: {
                QToolButton* button = c.button;
                // The callback keeps remoteRunning_ in step with the session, so the button stays
                // disabled while it runs and UpdateCommands keeps it so on later refreshes.
                update::StartRemoteSupport(ctx_.settings, ctx_.ui, [this, button](bool running) {
                    remoteRunning_ = running;
                    button->setEnabled(!running);
                });
                break;
            }
            case Kind::Later:
                break;
        }
    });
}

void TForm1::ShowFigures() {
    // The "Anzeige" setting, default false, hides both figure groups; the figures and charts below
    // are still computed and filled while hidden.
    const bool hidden =
        ctx_.settings.ReadSettingBool(QStringLiteral("User"), QStringLiteral("Anzeige"), false);
    PlaceGroups(hidden);
    // The year figures cover the calendar year of the current date; the totals cover every
    // invoice.
    const KeyFigures year = YearFigures(ctx_.db, QDate::currentDate().year());
    const KeyFigures total = TotalFigures(ctx_.db);
    const QString& cur = ctx_.currencySymbol;
    yearLabels_[0]->setText(FigureText(QStringLiteral("Umsatz: "), year.turnover, cur));
    yearLabels_[1]->setText(FigureText(QStringLiteral("Bezahlt: "), year.paid, cur));
    yearLabels_[2]->setText(FigureText(QStringLiteral("Außenstände: "), year.outstanding, cur));
    totalLabels_[0]->setText(FigureText(QStringLiteral("Insgesamt Umsatz: "), total.turnover, cur));
    totalLabels_[1]->setText(FigureText(QStringLiteral("Insgesamt bezahlt: "), total.paid, cur));
    totalLabels_[2]->setText(
        FigureText(QStringLiteral("Insgesamt Außenstände: "), total.outstanding, cur));
    // Colours follow the bar order turnover, paid, outstanding; the year chart and the total chart
    // use different sets.
    static const QColor yearColours[3] = {QColor(0, 128, 0), QColor(255, 255, 0),
                                          QColor(255, 0, 0)};
    static const QColor totalColours[3] = {QColor(0, 0, 255), QColor(0, 128, 0), QColor(255, 0, 0)};
    FillChart(yearChart_, year, yearColours, cur);
    FillChart(totalChart_, total, totalColours, cur);
}

void TForm1::ShowCounts() {
    centre_->show();
    date_->setText(GermanDate(QDate::currentDate()));
    articles_->setText(ArticleCountText(CountArticles(ctx_.db)));
    customers_->setText(CustomerCountText(CountCustomers(ctx_.db)));
    dunning_->setText(DunningCountText(CountDueForDunning(ctx_.db, QDate::currentDate())));
    resubmissions_->setText(
        ResubmissionCountText(CountDueResubmissions(ctx_.db, QDate::currentDate())));
}

void TForm1::Refresh() {
    // Button states depend only on the registry and the remote session, so they are set before and
    // apart from the database reads.
    UpdateCommands();
    store::RunCommand(ctx_.ui, QStringLiteral("Kontrollcenter aktualisieren"), [&] {
        // The template suffix in the shared context is reloaded from the database on each refresh,
        // along with the sender data shown in the four company labels.
        ctx_.templateSuffix = store::TemplateSuffix(ctx_.db);
        const store::SenderData s = store::LoadSenderData(ctx_.db);
        companyLabels_[0]->setText(s.companyName);
        companyLabels_[1]->setText(s.firstName + QLatin1Char(' ') + s.lastName);
        companyLabels_[2]->setText(s.street);
        companyLabels_[3]->setText(s.postcodeTown);
        ShowFigures();
        ShowCounts();
    });
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Refreshing on every show keeps the figures current whenever the window appears again, such
    // as after being hidden.
    Refresh();
}

// Calling it again before it fires starts the two-second wait over, since QTimer::start restarts
// an active timer.
void TForm1::StartTimer() { startTimer_.start(); }

void TForm1::DueWorkCheck() {
    const QDate today = QDate::currentDate();
    // Each count is written to its label before any window opens, so the overview shows the same
    // number the notice names.
    const int due = CountDueForDunning(ctx_.db, today);
    dunning_->setText(DunningCountText(due));
    // The dunning window opens only when its class is registered; otherwise the count shows in the
    // label without a notice.
    if (due > 0 && registry_.Has(QStringLiteral("Tform_mahnlauf"))) {
        ctx_.ui.ShowNotice(QStringLiteral("Heute müssen %1 Rechnungen angemahnt werden - Quorvin "
                                          "wechselt jetzt in die Mahnverwaltung!")
                               .arg(due));
        registry_.OpenWork(QStringLiteral("Tform_mahnlauf"));
    }
    const int resubmissions = CountDueResubmissions(ctx_.db, today);
    resubmissions_->setText(ResubmissionCountText(resubmissions));
    // Resubmissions follow the same pattern: the notice and the invoice overview come only when
    // due work exists and the window class is registered.
    if (resubmissions > 0 && registry_.Has(QStringLiteral("Tform_uebersicht_rechnungen"))) {
        ctx_.ui.ShowNotice(
            QStringLiteral("Heute müssen insgesamt %1 Rechnungen aus Wiedervorlagen geschrieben "
                           "werden!\n\nEs wird jetzt die Wiedervorlagenverwaltung geöffnet in der "
                           "die Rechnungen aus der Wiedervorlage bearbeitet werden können.")
                .arg(resubmissions));
        QWidget* overview = registry_.Find(QStringLiteral("Tform_uebersicht_rechnungen"));
        // The overview opens on its resubmission page ("WV") when it offers one.
        if (overview->metaObject()->indexOfMethod("ShowResubmissions()") >= 0)
            QMetaObject::invokeMethod(overview, "ShowResubmissions");
        registry_.OpenWork(QStringLiteral("Tform_uebersicht_rechnungen"));
    }
}

void TForm1::RunPostStartChecks() {
    startTimer_.stop();
    store::RunCommand(ctx_.ui, QStringLiteral("Prüfung der fälligen Arbeiten"),
                      [&] { DueWorkCheck(); });
    // designerMode is read from the Design/Edit setting, default false, each time the post-start
    // checks run.
    ctx_.designerMode =
        ctx_.settings.ReadSettingBool(QStringLiteral("Design"), QStringLiteral("Edit"), false);
    store::RunCommand(ctx_.ui, QStringLiteral("Prüfung der Firmendaten"), [&] {
        const store::SenderData s = store::LoadSenderData(ctx_.db);
        // When the sender data has no postcode and town and the wizard is registered, the main
        // window hides and the wizard opens modally in its place.
        if (s.postcodeTown.isEmpty() && registry_.Has(QStringLiteral("Twizard_form"))) {
            hide();
            // Only a wizard that saved restarts: after a backup or restore it restarted itself.
            if (registry_.OpenModal(QStringLiteral("Twizard_form")) == QDialog::Accepted)
                RestartProgram(this);
        }
    });
}

void TForm1::OpenHelp() {
    // Help is the local help/index.html in the program folder, opened in the browser.
    OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(QStringLiteral("help/index.html"))),
                  QStringLiteral("die Hilfe"));
}

void TForm1::OpenForum() {
    OpenInBrowser(ctx_.ui, QUrl(QStringLiteral(QUORVIN_FORUM_URL)),
                  QStringLiteral("das Supportforum"));
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    QMainWindow::closeEvent(event);
    // Shutdown runs once the event loop has ended, with every window closed.
    QCoreApplication::quit();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Hilfe starten"), this, &TForm1::OpenHelp);
    menu.addSeparator();
    // Ending the program from the menu goes through close(), so the same closeEvent and shutdown
    // path runs as for the window's close button.
    menu.addAction(QStringLiteral("Quorvin beenden"), this, &QWidget::close);
    menu.exec(event->globalPos());
}

}  // namespace quorvin::app
