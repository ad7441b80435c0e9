#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "common/app_context.h"
#include "receivables/statistics.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;

class QChart;
class QChartView;

class QPrinter;

namespace quorvin::receivables {

// Draws a chart area (chart and legend) onto one page of the printer, scaled to fit; false when
// the printer cannot be drawn on.
bool RenderChartPage(QWidget* area, QPrinter& printer);

class StatisticsReports;

// "Statistikbereich - Firmenfinanzen": the invoices as charts (month, year, year against year,
// articles), the printed reports and the exports. It only reads the database.
class Tauswertung : public QDialog {
    Q_OBJECT
  public:
    explicit Tauswertung(AppContext& ctx, QWidget* parent = nullptr);
    ~Tauswertung() override;

    // The commands, as the buttons and menu entries run them.
    void StartMonthly();
    void StartYearly();
    void StartComparison();
    void StartArticles(ArticleMeasure measure);
    void PrintChart(QWidget* area);
    void ExportCustomers();
    void ExportArticles();
    void PrintOpenItems();
    void PrintYearlyReport();
    void ExportYearlyReport();
    void PrintSalesJournal();
    void ExportSalesJournalSheet();
    void ExportSalesJournalAccounting();

    QTabWidget* Tabs() const { return tabs_; }
    QComboBox* MonthBox() const { return month_; }
    QComboBox* YearBox() const { return year_; }
    QChart* MonthlyChart() const;
    QChart* YearlyChart() const;
    QChart* ComparisonChart() const;
    QChart* ArticleChart() const;
    QLabel* ComparisonLegend() const { return legend_; }
    QWidget* ComparisonArea() const { return comparisonArea_; }
    QAction* Action(const QString& text) const;
    StatisticsReports& Reports() { return *reports_; }
    int ReportYear() const { return reportYear_; }
    // How an exported file is opened (the desktop's program for it unless replaced).
    void SetFileOpener(std::function<void(const QString&)> open) { open_ = std::move(open); }
    void SetToday(const QDate& today) { today_ = today; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* BuildTab(const QString& hint, QList<QWidget*> controls, QChartView** view,
                      QWidget* extra = nullptr);
    void BuildMenus(QMenuBar* bar);
    std::optional<int> AskYear(const QString& caption, const QString& prompt);
    void ShowChartError(QChartView* view, const QString& title, const QString& error);
    void Command(const QString& context, const std::function<void()>& work);
    QString Folder() const;
    int CurrentYear() const;

    AppContext& ctx_;
    std::unique_ptr<StatisticsReports> reports_;
    QTabWidget* tabs_ = nullptr;
    QComboBox* month_ = nullptr;
    QComboBox* year_ = nullptr;
    QChartView* monthlyView_ = nullptr;
    QChartView* yearlyView_ = nullptr;
    QChartView* comparisonView_ = nullptr;
    QChartView* articleView_ = nullptr;
    QLabel* legend_ = nullptr;
    QWidget* comparisonArea_ = nullptr;
    QList<QAction*> actions_;
    int reportYear_ = 0;
    std::optional<QDate> today_;
    std::function<void(const QString&)> open_;
};

}  // namespace quorvin::receivables
