/*
 * Writes a crash report file when a fatal signal arrives or std::terminate runs. The report holds
 * a header, the cause and a backtrace, and its path is printed to stderr. InstallCrashHandler must
 * run first: it fills the path buffer, warms up backtrace and registers the handlers. The signal
 * path uses only open, write and close on the preset buffers. The terminate path may also use Qt
 * for a timestamp and calls the notifier set by SetCrashNotifier.
 */
#include "app/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <cstring>
#include <exception>

namespace quorvin::app {

namespace {

// Filled before anything can crash: a signal handler may only read plain memory.
char g_path[4096];
// UTF-8 sender address, cut to 511 bytes; empty until SetCrashSender runs.
char g_sender[512];
// Points at the static holder inside SetCrashNotifier; null until that function is first called.
std::function<void(const QString&)>* g_notify = nullptr;
const int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Cuts the value to size - 1 bytes and always terminates it, so a 600-byte value in the 512-byte
// buffer keeps 511 bytes. size must be at least 1.
void CopyInto(char* target, size_t size, const QByteArray& value) {
    const size_t n = std::min(size - 1, static_cast<size_t>(value.size()));
    std::memcpy(target, value.constData(), n);
    target[n] = '\0';
}

// Resumes after partial writes; an error or a zero-byte write ends the output silently.
void WriteText(int fd, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Fills the buffer from its end without allocating, so 11 becomes "11". The unsigned negation also
// covers the most negative int. Stopping at i > 1 keeps a slot free for the minus sign.
void WriteNumber(int fd, int value) {
    char digits[16];
    int i = sizeof(digits) - 1;
    digits[i] = '\0';
    bool negative = value < 0;
    unsigned v = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && i > 1);
    if (negative) digits[--i] = '-';
    WriteText(fd, digits + i);
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV (Speicherzugriffsfehler)";
        case SIGABRT:
            return "SIGABRT (Programmabbruch)";
        case SIGBUS:
            return "SIGBUS (Busfehler)";
        case SIGFPE:
            return "SIGFPE (Rechenfehler)";
        case SIGILL:
            return "SIGILL (ungültiger Befehl)";
        default:
            return "Signal";
    }
}

// Returns the open report file, header written; -1 when it cannot be created.
int BeginReport(const char* cause) {
    // O_TRUNC replaces any earlier report, so the file holds only the latest crash.
    const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    WriteText(fd, "Quorvin Fehlerbericht\n\nAbsender: ");
    WriteText(fd, g_sender);
    WriteText(fd, "\nE-Mail des Benutzers: ");
    WriteText(fd, g_sender);
    WriteText(fd, "\nUrsache: ");
    WriteText(fd, cause);
    return fd;
}

void EndReport(int fd) {
    WriteText(fd, "\n\nAufrufstapel:\n");
    void* frames[64];
    // At most 64 frames are taken. backtrace_symbols_fd writes the symbols straight to the file
    // without building strings in memory.
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
}

void TellTerminal() {
    WriteText(STDERR_FILENO,
              "Quorvin: Ein schwerer Fehler ist aufgetreten. Der Fehlerbericht liegt in ");
    WriteText(STDERR_FILENO, g_path);
    WriteText(STDERR_FILENO, "\n");
}

// After the report, the default action is restored and the signal raised again, so the process
// ends with the original signal.
void OnFatalSignal(int sig) {
    const int fd = BeginReport(SignalName(sig));
    if (fd >= 0) {
        WriteText(fd, " [");
        WriteNumber(fd, sig);
        WriteText(fd, "]");
        EndReport(fd);
    }
    TellTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Runs outside signal context, so exceptions, QByteArray and QDateTime may be used here.
void OnTerminate() {
    // The report is this handler's; the abort below must not overwrite it.
    ::signal(SIGABRT, SIG_DFL);
    QByteArray what = "Unbehandelte Ausnahme";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what += QByteArray(": ") + x.what();
        } catch (...) {
            what += ": unbekannter Typ";
        }
    }
    const QByteArray time =
        QDateTime::currentDateTime().toString(QStringLiteral(" (dd.MM.yyyy hh:mm:ss)")).toUtf8();
    const int fd = BeginReport((what + time).constData());
    if (fd >= 0) EndReport(fd);
    TellTerminal();
    // The notifier is called only after the report is closed, and only when one is set and holds a
    // callable.
    if (g_notify && *g_notify) (*g_notify)(QString::fromLocal8Bit(g_path));
    std::abort();
}

}  // namespace

void InstallCrashHandler(const QString& programFolder) {
    // The report always goes to quorvin_fehlerbericht.txt in the program folder. A path longer
    // than 4095 bytes is cut.
    CopyInto(g_path, sizeof(g_path),
             (programFolder + QStringLiteral("/quorvin_fehlerbericht.txt")).toLocal8Bit());
    // backtrace() loads its unwinder on first use, which must not happen inside a handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    static char alternateStack[64 * 1024];  // a stack overflow still gets its report
    stack_t ss{};
    ss.ss_sp = alternateStack;
    ss.ss_size = sizeof(alternateStack);
    // sigaltstack sets the alternate stack for the calling thread only.
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_handler = &OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    // SA_ONSTACK runs the handler on the alternate stack. SA_RESETHAND restores the default action
    // on entry, so a second fault inside the handler ends the process.
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
    std::set_terminate(&OnTerminate);
}

void SetCrashSender(const QString& email) { CopyInto(g_sender, sizeof(g_sender), email.toUtf8()); }

// Empty before InstallCrashHandler has run.
QString CrashReportPath() { return QString::fromLocal8Bit(g_path); }

// The callable is kept in a function-local static so that g_notify stays valid. A later call
// replaces the callable stored there.
void SetCrashNotifier(std::function<void(const QString&)> notify) {
    static std::function<void(const QString&)> holder;
    holder = std::move(notify);
    g_notify = &holder;
}

}  // namespace quorvin::app
