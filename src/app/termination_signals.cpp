/*
 * Turns SIGTERM and SIGINT into a call of the stored callback from the event loop: the handler
 * only writes a byte into a non-blocking pipe, and a QSocketNotifier watches the pipe's read end.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace quorvin::app {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
    // Restored afterwards so that the interrupted code never sees the errno left by the write.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction sa {};
    sa.sa_handler = &OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

TerminationSignals::~TerminationSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

void TerminationSignals::Drain() {
    char buffer[32];
    // Reads until the non-blocking pipe is empty, so several signals that arrive together give one
    // callback.
    while (::read(g_pipe[0], buffer, sizeof(buffer)) > 0) {
    }
    if (onSignal_) onSignal_();
}

}  // namespace quorvin::app
