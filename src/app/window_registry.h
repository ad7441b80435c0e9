#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <span>
#include <vector>

#include "common/app_context.h"

namespace quorvin::app {

// One window of the program: its class name, caption and how to build it. A window that is not
// part of this program yet has no factory; its commands stay disabled until it has one.
struct WindowEntry {
    const char* className;
    const char* caption;
    QWidget* (*factory)(AppContext& ctx);
};

// The usual factory: the window's constructor takes the context.
template <class Window>
QWidget* Make(AppContext& ctx) {
    return new Window(ctx);
}

// Every window, in the order in which the start creates them (window_table.cpp).
// The main window calls two slots when a window offers them: `NewOffer()` on Tform_auftrag after
// it has closed, and `ShowResubmissions()` on Tform_uebersicht_rechnungen before showing it for
// due resubmissions.
std::span<const WindowEntry> WindowTable();

class AppWindowRegistry : public WindowRegistry {
  public:
    explicit AppWindowRegistry(std::span<const WindowEntry> table = WindowTable());
    ~AppWindowRegistry() override;

    void SetContext(AppContext* ctx) { ctx_ = ctx; }
    void SetMainWindow(QWidget* main) { main_ = main; }

    // Creates every window that exists, hidden, in table order.
    void CreateAll();
    // Frees the windows (and the connections they own), last created first.
    void ReleaseAll();
    // The window of that class is part of this program.
    bool Has(const QString& className) const;
    const WindowEntry* Entry(const QString& className) const;

    QWidget* Find(const QString& className) override;
    int OpenWork(const QString& className) override;
    int OpenModal(const QString& className) override;
    void RestartProgram() override;

  private:
    static int ShowModal(QWidget* window);

    std::span<const WindowEntry> table_;
    AppContext* ctx_ = nullptr;
    QPointer<QWidget> main_;
    std::vector<std::pair<QString, std::unique_ptr<QWidget>>> windows_;
};

}  // namespace quorvin::app
