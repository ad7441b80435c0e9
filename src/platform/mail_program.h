#pragma once

#include <QString>
#include <QStringList>

namespace quorvin::platform {

struct ComposeRequest {
    QString to;
    QString subject;
    QString body;
    QStringList attachments;
};

// The arguments for xdg-email: the desktop's default mail program with subject, body and the
// attachments.
QStringList XdgEmailArguments(const ComposeRequest& request);

// The arguments for Thunderbird's compose window, read receipt requested. Values go
// percent-encoded and unquoted, so a quote or comma inside them cannot end the value and smuggle
// in another field.
QStringList ThunderbirdComposeArguments(const ComposeRequest& request);

struct ProgramRun {
    enum class Outcome {
        Finished,      // exited on its own within the wait
        StillRunning,  // the program itself is up (its window is open); left running
        NotStarted,    // missing or not executable
    };
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    QString error;  // why it did not start or what it said on failing
};

// Starts a mail program without a shell: `command` is the program, optionally followed by its own
// arguments in the usual quoting (a setting like "flatpak run org.mozilla.Thunderbird"), then
// `arguments`. Waits at most `waitMs` for it to hand the mail on and exit; a program still running
// after that keeps running on its own.
ProgramRun RunMailProgram(const QString& command, const QStringList& arguments, int waitMs);

}  // namespace quorvin::platform
