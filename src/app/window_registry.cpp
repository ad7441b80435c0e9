/*
 * Builds the program's windows from the window table on first request and keeps each one, hidden,
 * under its class name for the rest of the run. Find can build a window only after SetContext has
 * been called. OpenWork and OpenModal show a window modally and wait until it ends; OpenWork also
 * hides the main window in the meantime.
 */
#include "app/window_registry.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>

#include "app/restart.h"
#include "common/ui.h"

namespace quorvin::app {

namespace {

// Ends a local event loop when the watched window hides or closes.
class HideWatcher : public QObject {
  public:
    HideWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {
        // Installed as an event filter, the watcher sees the window's events before the window
        // does, so it catches the window hiding or closing.
        window_->installEventFilter(this);
    }
    ~HideWatcher() override {
        if (window_) window_->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
            loop_->quit();
        // Returns false so that the window still handles every event itself.
        return false;
    }

  private:
    QPointer<QWidget> window_;
    QEventLoop* loop_;
};

}  // namespace

AppWindowRegistry::AppWindowRegistry(std::span<const WindowEntry> table) : table_(table) {}

AppWindowRegistry::~AppWindowRegistry() { ReleaseAll(); }

const WindowEntry* AppWindowRegistry::Entry(const QString& className) const {
    for (const WindowEntry& e : table_) {
        if (className == QLatin1String(e.className)) return &e;
    }
    return nullptr;
}

bool AppWindowRegistry::Has(const QString& className) const {
    const WindowEntry* e = Entry(className);
    return e && e->factory;
}

void AppWindowRegistry::CreateAll() {
    for (const WindowEntry& e : table_) {
        if (e.factory) Find(QLatin1String(e.className));
    }
}

// Popping from the back destroys the windows in the reverse order of their creation.
void AppWindowRegistry::ReleaseAll() {
    while (!windows_.empty()) windows_.pop_back();
}

QWidget* AppWindowRegistry::Find(const QString& className) {
    for (auto& [name, window] : windows_) {
        if (name == className) return window.get();
    }
    const WindowEntry* e = Entry(className);
    // An unknown class, a table line without a factory, or a missing context gives null. Nothing
    // is cached in that case, so a later call can try again.
    if (!e || !e->factory || !ctx_) return nullptr;
    QWidget* window = e->factory(*ctx_);
    if (!window) return nullptr;
    window->setObjectName(className);
    // The window stays hidden until a caller shows it.
    window->hide();
    windows_.emplace_back(className, std::unique_ptr<QWidget>(window));
    return window;
}

int AppWindowRegistry::ShowModal(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(window, &loop);
    window->show();
    // Blocks here, while still handling events, until the watcher sees the window hide or close;
    // plain widgets always return 0.
    loop.exec();
    return 0;
}

int AppWindowRegistry::OpenWork(const QString& className) {
    QWidget* window = Find(className);
    if (!window) return -1;
    if (main_) main_->hide();
    const int result = ShowModal(window);
    if (main_) main_->showMaximized();  // showing again refreshes the figures
    return result;
}

int AppWindowRegistry::OpenModal(const QString& className) {
    QWidget* window = Find(className);
    if (!window) return -1;
    return ShowModal(window);
}

}  // namespace quorvin::app

namespace quorvin::app {

void AppWindowRegistry::RestartProgram() {
    // The notice appears only when the restart fails and a context exists.
    if (app::RestartProgram(main_) || !ctx_) return;
    ctx_->ui.ShowNotice(
        QStringLiteral("Quorvin konnte nicht neu gestartet werden. Bitte beenden Sie das Programm "
                       "und starten Sie es danach erneut."));
}

}  // namespace quorvin::app
