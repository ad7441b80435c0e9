#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace quorvin::app {

// SIGTERM (the desktop session logs out) and SIGINT (Ctrl+C) arrive as a call on the GUI thread,
// through a self-pipe, so that the main window can close on its normal path.
class TerminationSignals : public QObject {
  public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

  private:
    void Drain();
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvin::app
