#pragma once

#include <QMainWindow>
#include <QTimer>
#include <vector>

#include "common/app_context.h"

class QChartView;
class QGridLayout;
class QGroupBox;
class QLabel;
class QTabWidget;
class QToolButton;

namespace quorvin::app {

class AppWindowRegistry;

// The main window: the command pages, the control centre with this year's and all-time figures,
// the own company's data and the due work, and the status bar. Every work window is opened from
// here; showing the window again recomputes everything.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    TForm1(AppContext& ctx, AppWindowRegistry& registry, QWidget* parent = nullptr);

    void SetCompanyPanel(const QString& text);
    // Recomputes the template suffix, the company data, the figures and the counts, and enables
    // the commands whose windows exist.
    void Refresh();
    // Two seconds after start: the due-work check and the first-start check.
    void StartTimer();
    void RunPostStartChecks();
    // The help in the browser; says so when no browser can show it.
    void OpenHelp();
    // "Supportforum besuchen": the forum address of the build in the browser.
    void OpenForum();

    QToolButton* CommandButton(const QString& caption) const;
    QTabWidget* Pages() const { return pages_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    enum class Kind { Work, Modal, Modeless, Offer, Close, Dsgvo, Forum, Remote, Update, Later };
    struct Command {
        QString page, caption, hint, windowClass;
        Kind kind;
        QToolButton* button = nullptr;
    };

    void BuildCommands();
    void BuildControlCentre();
    void BuildStatusBar();
    void Run(const Command& command);
    void UpdateCommands();
    void ShowFigures();
    void ShowCounts();
    void PlaceGroups(bool figuresHidden);
    void DueWorkCheck();

    AppContext& ctx_;
    AppWindowRegistry& registry_;
    std::vector<Command> commands_;
    bool remoteRunning_ = false;
    QTimer startTimer_;
    QTimer clock_;

    QTabWidget* pages_ = nullptr;
    QWidget* centre_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* date_ = nullptr;
    QGroupBox* yearGroup_ = nullptr;
    QGroupBox* totalGroup_ = nullptr;
    QGroupBox* companyGroup_ = nullptr;
    QGroupBox* overviewGroup_ = nullptr;
    QLabel* yearLabels_[3] = {};
    QLabel* totalLabels_[3] = {};
    QChartView* yearChart_ = nullptr;
    QChartView* totalChart_ = nullptr;
    QLabel* companyLabels_[4] = {};
    QLabel* articles_ = nullptr;
    QLabel* customers_ = nullptr;
    QLabel* dunning_ = nullptr;
    QLabel* resubmissions_ = nullptr;
    QLabel* panels_[8] = {};
};

}  // namespace quorvin::app
