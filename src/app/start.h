#pragma once

#include <memory>
#include <optional>

class QApplication;
class QDate;

namespace quorvin {
class Settings;
class Ui;
namespace update {
class DownloadedPackage;
}
}  // namespace quorvin

namespace quorvin::app {

class AppWindowRegistry;
class TForm1;

// The first step of the shutdown: the package a check left for after the shutdown, or else, when
// `User`/`Update` has passed, the offer of a check and the check itself.
std::unique_ptr<update::DownloadedPackage> OfferUpdateAtShutdown(AppWindowRegistry& registry,
                                                                 const Settings& settings, Ui& ui,
                                                                 const QDate& today);

// The whole run: splash and access gate, building the main window, the message loop, and the
// shutdown once the main window has closed. Returns the process exit code.
int Start(QApplication& app);

// Loads Qt's own German texts and makes German the default locale.
void UseGerman(QApplication& app);

// The run in its two halves, so that the way to the main window can be measured on its own.
class Startup {
  public:
    explicit Startup(QApplication& app);
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // From the splash to the main window on screen; the exit code when the start stops before
    // (a refused company file, a cancelled password, a termination signal).
    std::optional<int> ShowMainWindow();
    // The message loop and the shutdown after the main window has closed.
    int Run();

    TForm1* MainWindow() const;

  private:
    struct Parts;
    QApplication& app_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace quorvin::app
