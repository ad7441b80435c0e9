/*
 * Builds the statistics dialog: four tabs with one chart each (month, year, year comparison,
 * articles) and menus for the CSV exports and report printing. Each Start method first reads its
 * figures through the statistics functions. On a database error it replaces the chart with an
 * error title; otherwise it builds a fresh chart with NewChart. The year combo and the remembered
 * report year are reset at every show, and AskYear offers the last accepted year. Menu handlers
 * run their work through Command, open written files through the open_ member and print reports
 * through the owned StatisticsReports.
 */
#include "receivables/statistics_window.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegendMarker>
#include <QMenuBar>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>

#include "common/money.h"
#include "receivables/statistics_reports.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Index i holds month i + 1; the month combo's index and its text in the chart title rely on this
// order.
const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                               "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// A fresh chart for the view; the view owns it and drops the one before.
QChart* NewChart(QChartView* view, const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    // Values and axes with the decimal comma and thousands points.
    chart->setLocale(QLocale(QLocale::German, QLocale::Germany));
    chart->setLocalizeNumbers(true);
    view->setChart(chart);
    return chart;
}

}  // namespace

Tauswertung::Tauswertung(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      reports_(std::make_unique<StatisticsReports>(ctx, this)),
      open_([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }) {
    setObjectName(S("Tauswertung"));
    setWindowTitle(S("Statistikbereich - Firmenfinanzen"));
    setWindowState(Qt::WindowMaximized);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    BuildMenus(bar);
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(S("Auswertungen"));
    layout->addWidget(tabs_);

    month_ = new QComboBox(this);
    for (const char* m : kMonths) month_->addItem(S(m));
    // Preselects the current month; the year combo stays empty until the first show.
    month_->setCurrentIndex(QDate::currentDate().month() - 1);
    month_->setAccessibleName(S("Monat"));
    year_ = new QComboBox(this);
    year_->setAccessibleName(S("Jahr"));
    auto* monthly = new QPushButton(S("Auswertung starten"), this);
    connect(monthly, &QPushButton::clicked, this, &Tauswertung::StartMonthly);
    tabs_->addTab(BuildTab(S("Monatsauswertung - Bitte wählen Sie den Monat und das Jahr aus und "
                             "starten die Auswertung. Stornierte Posten werden nicht angezeigt!"),
                           {month_, year_, monthly}, &monthlyView_),
                  S("Monatsauswertungen"));

    auto* yearly = new QPushButton(S("Statistik starten"), this);
    connect(yearly, &QPushButton::clicked, this, &Tauswertung::StartYearly);
    auto* printYearly = new QPushButton(S("Diagramm drucken"), this);
    tabs_->addTab(BuildTab(S("Jahresstatistik - Starten Sie die Statistik mit Auswahl des Jahres. "
                             "Stornierte Posten werden nicht angezeigt!"),
                           {yearly, printYearly}, &yearlyView_),
                  S("Jahresauswertungen"));
    connect(printYearly, &QPushButton::clicked, this, [this] { PrintChart(yearlyView_); });

    auto* compare = new QPushButton(S("Vergleich starten"), this);
    connect(compare, &QPushButton::clicked, this, &Tauswertung::StartComparison);
    auto* printCompare = new QPushButton(S("Vergleich drucken"), this);
    legend_ = new QLabel(this);
    legend_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    legend_->setMinimumWidth(220);
    legend_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tabs_->addTab(BuildTab(S("Jahresvergleich - Starten Sie die Statistik mit \"Vergleich "
                             "starten\". Stornierte Posten werden nicht angezeigt!"),
                           {compare, printCompare}, &comparisonView_, legend_),
                  S("Jahresvergleiche"));
    // The area built by BuildTab holds both the chart and legend_, so printing the comparison
    // takes the legend too; the yearly and article prints pass only the view.
    comparisonArea_ = comparisonView_->parentWidget();
    connect(printCompare, &QPushButton::clicked, this, [this] { PrintChart(comparisonArea_); });

    auto* byQuantity = new QPushButton(S("nach Menge"), this);
    connect(byQuantity, &QPushButton::clicked, this,
            [this] { StartArticles(ArticleMeasure::Quantity); });
    auto* byPrice = new QPushButton(S("nach Preis"), this);
    connect(byPrice, &QPushButton::clicked, this, [this] { StartArticles(ArticleMeasure::Price); });
    auto* printArticles = new QPushButton(S("Diagramm drucken"), this);
    tabs_->addTab(BuildTab({}, {byQuantity, byPrice, printArticles}, &articleView_),
                  S("Artikelauswertungen"));
    connect(printArticles, &QPushButton::clicked, this, [this] { PrintChart(articleView_); });
    resize(1100, 760);
}

Tauswertung::~Tauswertung() = default;

QWidget* Tauswertung::BuildTab(const QString& hint, QList<QWidget*> controls, QChartView** view,
                               QWidget* extra) {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    if (!hint.isEmpty()) {
        auto* label = new QLabel(hint, page);
        label->setWordWrap(true);
        v->addWidget(label);
    }
    auto* row = new QHBoxLayout;
    for (QWidget* w : controls) row->addWidget(w);
    row->addStretch();
    v->addLayout(row);
    // The chart and its legend in one area, so that printing takes both.
    auto* area = new QWidget(page);
    auto* h = new QHBoxLayout(area);
    h->setContentsMargins(0, 0, 0, 0);
    *view = new QChartView(area);
    (*view)->setRenderHint(QPainter::Antialiasing);
    (*view)->setMinimumSize(400, 300);
    (*view)->setAccessibleName(S("Diagramm"));
    (*view)->viewport()->setAccessibleName(S("Diagramm"));
    // Stretch 1 gives the chart the free width, and the area takes the free height of the page.
    h->addWidget(*view, 1);
    if (extra) {
        extra->setParent(area);
        h->addWidget(extra);
    }
    v->addWidget(area, 1);
    return page;
}

void Tauswertung::BuildMenus(QMenuBar* bar) {
    // Each action added here is stored in actions_ so that Action can find it; the slot is
    // connected with this dialog as context.
    auto add = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        actions_ << a;
        return a;
    };
    QMenu* modul = bar->addMenu(S("Modul"));
    add(modul, S("Beenden"), &Tauswertung::close);

    QMenu* stats = bar->addMenu(S("Statistiken"));
    QMenu* excel = stats->addMenu(S("In eine Excel-Tabelle exportieren"));
    // Both export entries read "Jetzt exportieren", so only the object name tells them apart in
    // Action.
    add(excel->addMenu(S("Kundenstatistik exportieren")), S("Jetzt exportieren"),
        &Tauswertung::ExportCustomers)
        ->setObjectName(S("customerExport"));
    add(excel->addMenu(S("Artikelstatistik exportieren")), S("Jetzt exportieren"),
        &Tauswertung::ExportArticles)
        ->setObjectName(S("articleExport"));
    add(stats, S("Offene Postenliste drucken"), &Tauswertung::PrintOpenItems);
    // The disabled entry is still stored in actions_, so Action finds it by its text.
    QAction* special = stats->addAction(S("Spezialexporte"));
    special->setEnabled(false);
    special->setToolTip(S("Spezialexporte gibt es in dieser Version nicht."));
    actions_ << special;

    QMenu* reports = bar->addMenu(S("Jahresberichte"));
    add(reports, S("Jahresbericht indivduell exportieren (Ausdruck)"),
        &Tauswertung::PrintYearlyReport);
    add(reports, S("Jahresbericht individuell exportieren (Excel)"),
        &Tauswertung::ExportYearlyReport);

    QMenu* journal = bar->addMenu(S("Rechnungsausgangsbuch"));
    add(journal, S("individueller Jahresbericht (Ausdruck)"), &Tauswertung::PrintSalesJournal);
    add(journal, S("individueller Jahresbericht (Excel)"), &Tauswertung::ExportSalesJournalSheet);
    add(journal, S("individueller Jahresbericht (CSV-Export -> andere Programme)"),
        &Tauswertung::ExportSalesJournalAccounting);
}

// Matches text or object name and returns the first hit in insertion order, or nullptr; a lookup
// by "Jetzt exportieren" finds the customer export.
QAction* Tauswertung::Action(const QString& text) const {
    for (QAction* a : actions_) {
        if (a->text() == text || a->objectName() == text) return a;
    }
    return nullptr;
}

QChart* Tauswertung::MonthlyChart() const { return monthlyView_->chart(); }
QChart* Tauswertung::YearlyChart() const { return yearlyView_->chart(); }
QChart* Tauswertung::ComparisonChart() const { return comparisonView_->chart(); }
QChart* Tauswertung::ArticleChart() const { return articleView_->chart(); }

// today_, when set, replaces the system date for the year list and the prompts.
int Tauswertung::CurrentYear() const { return today_.value_or(QDate::currentDate()).year(); }

void Tauswertung::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    year_->clear();
    // Refilled at each show, so invoices entered in the meantime extend the list; the last entry,
    // the current year, is preselected.
    for (int y : InvoiceYears(ctx_.db, CurrentYear())) year_->addItem(QString::number(y));
    year_->setCurrentIndex(year_->count() - 1);
    // Each show resets the year that AskYear proposes to the current year.
    reportYear_ = CurrentYear();
}

void Tauswertung::Command(const QString& context, const std::function<void()>& work) {
    store::RunCommand(ctx_.ui, context, work);
}

QString Tauswertung::Folder() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

std::optional<int> Tauswertung::AskYear(const QString& caption, const QString& prompt) {
    // The prompt is prefilled with the last accepted year; a cancel returns nullopt without a
    // notice.
    const auto typed = ctx_.ui.AskText(caption, prompt, QString::number(reportYear_));
    if (!typed) return std::nullopt;
    const auto year = ParseYear(*typed);
    if (!year) {
        ctx_.ui.ShowNotice(S("\"%1\" ist keine gültige Jahreszahl. Bitte das Jahr vierstellig "
                             "angeben, zum Beispiel %2.")
                               .arg(typed->trimmed())
                               .arg(CurrentYear()));
        return std::nullopt;
    }
    // Only a valid year is remembered for the next prompt.
    reportYear_ = *year;
    return year;
}

void Tauswertung::ShowChartError(QChartView* view, const QString& title, const QString& error) {
    // The message goes into the title of a fresh, empty chart, so the chart of an earlier run does
    // not stay visible after a failed read.
    NewChart(view, title + S("\n\nDie Daten können nicht gelesen werden: ") + error);
}

void Tauswertung::StartMonthly() {
    const int month = month_->currentIndex() + 1;
    // An empty combo, before the first show, gives 0 and the click does nothing.
    const int year = year_->currentText().toInt();
    if (year <= 0) return;
    MonthFigures f;
    try {
        // The figures are read before any chart is created, so a failure never leaves a half-built
        // chart.
        f = MonthlyFigures(ctx_.db, year, month);
    } catch (const store::DbError& e) {
        ShowChartError(monthlyView_, S("Monatsauswertung"), e.Message());
        return;
    }
    QChart* chart = NewChart(monthlyView_, S("Monatsauswertung"));
    auto* set = new QBarSet(S("%1 %2").arg(month_->currentText()).arg(year));
    *set << f.all << f.cancelled << f.paid;
    set->setLabelColor(Qt::black);
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(S("@value ") + ctx_.currencySymbol);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    // The category order must match the order in which values went into the set: all, cancelled,
    // paid.
    categories->append({S("alle - ") + ctx_.currencySymbol, S("storniert - ") + ctx_.currencySymbol,
                        S("bezahlte - ") + ctx_.currencySymbol});
    chart->addAxis(categories, Qt::AlignLeft);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    values->setLabelFormat(S("%.0f"));
    // The 1.0 floor keeps a month without sales from a zero-length axis, and 15 % headroom leaves
    // room for the labels outside the bars; a maximum of 2000 gives 2300 before applyNiceNumbers
    // rounds it.
    values->setRange(0, std::max({f.all, f.cancelled, f.paid, 1.0}) * 1.15);
    values->applyNiceNumbers();
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    chart->legend()->hide();
}

void Tauswertung::StartYearly() {
    const auto year =
        AskYear(S("Statistikzeitraum"), S("Bitte das Jahr für die Statistik angeben!"));
    if (!year) return;
    std::array<double, 12> months{};
    try {
        months = YearlyStatistics(ctx_.db, *year);
    } catch (const store::DbError& e) {
        ShowChartError(yearlyView_, S("Jahres-Statistik %1").arg(*year), e.Message());
        return;
    }
    QChart* chart = NewChart(yearlyView_, S("Jahres-Statistik %1").arg(*year));
    auto* set = new QBarSet(S("Umsatz"));
    // Starting at 1 keeps the axis range above zero for a year without sales.
    double top = 1;
    for (double v : months) {
        *set << v;
        top = std::max(top, v);
    }
    set->setLabelColor(Qt::black);
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(S("@value ") + ctx_.currencySymbol);
    chart->addSeries(series);
    auto* axis = new QBarCategoryAxis;
    for (int m = 1; m <= 12; ++m) axis->append(S("Monat %1").arg(m));
    axis->setTitleText(S("Monat"));
    chart->addAxis(axis, Qt::AlignBottom);
    series->attachAxis(axis);
    auto* values = new QValueAxis;
    values->setTitleText(S("Umsatz"));
    values->setLabelFormat(S("%.0f"));
    values->setRange(0, top * 1.15);
    values->applyNiceNumbers();
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    chart->legend()->hide();
}

void Tauswertung::StartComparison() {
    std::vector<YearTotal> totals;
    try {
        totals = YearComparison(ctx_.db, CurrentYear());
    } catch (const store::DbError& e) {
        ShowChartError(comparisonView_, S("Jahresvergleiche der Umsätze"), e.Message());
        // The legend text of an earlier comparison is cleared together with the chart.
        legend_->clear();
        return;
    }
    QChart* chart = NewChart(comparisonView_, S("Jahresvergleiche der Umsätze"));
    // `sum` over all years is the base of each year's share; a zero sum gives 0 % for every year.
    double sum = 0;
    double top = 1;
    for (const YearTotal& t : totals) {
        sum += t.total;
        top = std::max(top, t.total);
    }
    auto* series = new QHorizontalBarSeries;
    QStringList legend{S("Legende"), QString(), S("Prozent = Anteil am "), S("Gesamtumsatz"),
                       QString()};
    for (const YearTotal& t : totals) {
        // Each year is its own bar set within the single category "Jahre", so the chart legend
        // lists every year with its total.
        auto* set = new QBarSet(YearLabel(t, ctx_.currencySymbol));
        *set << t.total;
        set->setLabelColor(Qt::black);
        series->append(set);
        legend << YearLabel(t, ctx_.currencySymbol) + S(": ") + ShareText(t.total, sum);
    }
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(S("@value ") + ctx_.currencySymbol);
    chart->addSeries(series);
    auto* axis = new QBarCategoryAxis;
    axis->append(S("Jahre"));
    chart->addAxis(axis, Qt::AlignLeft);
    series->attachAxis(axis);
    auto* values = new QValueAxis;
    values->setLabelFormat(S("%.0f"));
    // 20 % headroom above the largest year leaves room for the value labels outside the bars.
    values->setRange(0, top * 1.2);
    values->applyNiceNumbers();
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    chart->legend()->setAlignment(Qt::AlignBottom);
    legend_->setText(legend.join(QLatin1Char('\n')));
}

void Tauswertung::StartArticles(ArticleMeasure measure) {
    const QString title = measure == ArticleMeasure::Quantity ? S("Artikelauswertung nach Menge")
                                                              : S("Artikelauswertung nach Preis");
    std::vector<Slice> slices;
    try {
        slices = ArticleSlices(ctx_.db, measure);
    } catch (const store::DbError& e) {
        ShowChartError(articleView_, title, e.Message());
        return;
    }
    QChart* chart = NewChart(articleView_, title);
    auto* series = new QPieSeries;
    for (const Slice& s : slices) {
        QPieSlice* slice = series->append(s.name, s.value);
        slice->setLabel(s.name + S(" (") + FormatGeneral(s.value) + S(")"));
    }
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignRight);
    const QList<QLegendMarker*> markers = chart->legend()->markers(series);
    // Only the first kMaxLegendRows markers stay visible; the slices behind the hidden markers are
    // still drawn in the pie.
    for (int i = 0; i < markers.size(); ++i) markers[i]->setVisible(i < kMaxLegendRows);
}

// Returns false when the printer cannot be opened or painting does not finish.
bool RenderChartPage(QWidget* area, QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Drawn rather than grabbed as a picture, so that lines and labels stay sharp on paper.
    const QRect page = painter.viewport();
    QSize size = area->size();
    // Example: an area of 1000 x 500 on a page viewport of 4000 x 3000 becomes 4000 x 2000, placed
    // at the page's top left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    // The window in widget coordinates makes the painter map the whole area onto that scaled
    // viewport.
    painter.setWindow(area->rect());
    area->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return painter.end();
}

void Tauswertung::PrintChart(QWidget* area) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(S("Diagramm drucken"));
    // Cancelling the print dialog prints nothing and shows no notice.
    if (dialog.exec() != QDialog::Accepted) return;
    if (!RenderChartPage(area, printer))
        ctx_.ui.ShowNotice(S("Der Drucker kann nicht angesprochen werden."));
}

void Tauswertung::ExportCustomers() {
    Command(S("Kundenstatistik exportieren"), [&] {
        const QString path = ExportCustomerStatistics(ctx_.db, ctx_.ui, Folder());
        // An empty path means the save dialog was cancelled, so nothing is opened.
        if (!path.isEmpty()) open_(path);
    });
}

void Tauswertung::ExportArticles() {
    Command(S("Artikelstatistik exportieren"), [&] {
        const QString path = ExportArticleStatistics(ctx_.db, ctx_.ui, Folder());
        if (!path.isEmpty()) open_(path);
    });
}

void Tauswertung::PrintOpenItems() {
    Command(S("Offene Postenliste drucken"), [&] { reports_->PrintOpenItems(); });
}

void Tauswertung::PrintYearlyReport() {
    Command(S("Jahresbericht drucken"), [&] {
        const auto year = AskYear(S("Steuerberater - Jahresbericht"),
                                  S("Bitte das Jahr für den Jahresbericht angeben!"));
        // Nothing is printed when the year prompt is cancelled or invalid; StatisticsReports shows
        // its own notice for a year without rows.
        if (year) reports_->PrintYearlyInvoices(*year);
    });
}

void Tauswertung::ExportYearlyReport() {
    Command(S("Jahresbericht exportieren"), [&] {
        const auto year = AskYear(S("Steuerberater - Jahresbericht"),
                                  S("Bitte das Jahr für den Jahresbericht angeben!"));
        if (!year) return;
        const QString path =
            ExportYearlyInvoices(ctx_.db, ctx_.ui, Folder(), *year, ctx_.currencySymbol);
        if (!path.isEmpty()) open_(path);
    });
}

void Tauswertung::PrintSalesJournal() {
    Command(S("Rechnungsausgangsbuch drucken"), [&] {
        const auto year = AskYear(S("Rechnungsausgangsbuch - Jahresbericht"),
                                  S("Bitte das Jahr für den Jahresbericht angeben!"));
        if (year) reports_->PrintSalesJournal(*year);
    });
}

void Tauswertung::ExportSalesJournalSheet() {
    Command(S("Rechnungsausgangsbuch exportieren"), [&] {
        const auto year = AskYear(S("Rechnungsausgangsbuch - Jahresbericht"),
                                  S("Bitte das Jahr für den Jahresbericht angeben!"));
        if (!year) return;
        // The namespace qualifier is needed because unqualified lookup would find this member
        // function of the same name first.
        const QString path = receivables::ExportSalesJournalSheet(ctx_.db, ctx_.ui, Folder(), *year,
                                                                  ctx_.currencySymbol);
        if (!path.isEmpty()) open_(path);
    });
}

void Tauswertung::ExportSalesJournalAccounting() {
    Command(S("Rechnungsausgangsbuch exportieren"), [&] {
        const auto year = AskYear(S("Rechnungsausgangsbuch - Jahresbericht"),
                                  S("Bitte das Jahr für den Jahresbericht angeben!"));
        // The returned path is not opened here; the export confirms the write with its own notice.
        if (year) receivables::ExportSalesJournalAccounting(ctx_.db, ctx_.ui, Folder(), *year);
    });
}

}  // namespace quorvin::receivables
