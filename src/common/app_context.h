#pragma once

#include <QString>

class QWidget;

namespace quorvin {

namespace store {
class Database;
}
class Settings;
class ProgramFolder;
class Ui;

// Windows are created once and live until the process ends; they reach each other only here.
class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    // The window of that class ("Tkundenhaupt", …), created on first use; nullptr while that
    // window does not exist in this program yet.
    virtual QWidget* Find(const QString& className) = 0;
    // Hides the main window, shows the window modally and shows the main window again after it
    // closed (which refreshes the figures). Returns the dialog's result.
    virtual int OpenWork(const QString& className) = 0;
    // Shows the window modally without hiding the main window.
    virtual int OpenModal(const QString& className) = 0;
    // Starts a new instance of the program and closes the main window normally (shutdown runs).
    virtual void RestartProgram() {}
};

// What every window and logic object of a run shares. No singletons, no globals: this is handed
// down from main().
struct AppContext {
    store::Database& db;
    const Settings& settings;
    const ProgramFolder& folder;
    Ui& ui;
    WindowRegistry* windows = nullptr;

    // Fixed at start for the whole run.
    QString currencySymbol = QStringLiteral("€");
    QString mailMode = QStringLiteral("0");
    bool designerMode = false;
    // "" or "_1", recomputed whenever the main window shows.
    QString templateSuffix;
};

}  // namespace quorvin
