/*
 * Builds mail-program command lines and runs them. XdgEmailArguments and
 * ThunderbirdComposeArguments turn a ComposeRequest into arguments for the two calling styles.
 * RunMailProgram starts the configured command with those arguments and waits a bounded time. It
 * reports whether the program finished or is still running, its exit code and a German error text.
 */
#include "platform/mail_program.h"

#include <QProcess>
#include <QUrl>

namespace quorvin::platform {

namespace {

// toPercentEncoding encodes every character except letters, digits and "-._~". This includes the
// commas and quotes that separate the compose fields.
QString Encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

QStringList XdgEmailArguments(const ComposeRequest& request) {
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), request.subject,
                     QStringLiteral("--body"), request.body};
    for (const QString& file : request.attachments) args << QStringLiteral("--attach") << file;
    // The recipient comes last, as the one positional argument after the options.
    return args << request.to;
}

QStringList ThunderbirdComposeArguments(const ComposeRequest& request) {
    QStringList fields{
        QStringLiteral("to=") + Encoded(request.to),
        QStringLiteral("subject=") + Encoded(request.subject),
        QStringLiteral("body=") + Encoded(request.body),
    };
    QStringList urls;
    for (const QString& file : request.attachments)
        urls << Encoded(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    // Several files go as one quoted, comma-separated list; the encoding leaves no quote or comma
    // inside a URL that could end the list early.
    if (urls.size() == 1) fields << QStringLiteral("attachment=") + urls.first();
    if (urls.size() > 1)
        fields << QStringLiteral("attachment='") + urls.join(QLatin1Char(',')) + QLatin1Char('\'');
    // A return receipt is requested for every mail composed this way.
    fields << QStringLiteral("returnreceipt=true");
    return {QStringLiteral("-compose"), fields.join(QLatin1Char(','))};
}

ProgramRun RunMailProgram(const QString& command, const QStringList& arguments, int waitMs) {
    ProgramRun run;
    // splitCommand honours quotes, so a quoted program path with blanks stays one part.
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty()) {
        run.error = QStringLiteral("Es ist kein Mailprogramm eingetragen.");
        return run;
    }
    const QString program = parts.takeFirst();
    // Owned by nobody once it outlives the wait: a program that stays up must not be killed when
    // this call returns.
    auto* process = new QProcess;
    process->setProgram(program);
    // Extra words from the configured command come before the arguments of the request.
    process->setArguments(parts + arguments);
    // Standard output is discarded, while standard error is kept for the error text.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // The program has 10 seconds to start.
    if (!process->waitForStarted(10000)) {
        run.error = QStringLiteral("Das Mailprogramm %1 konnte nicht gestartet werden: %2")
                        .arg(program, process->errorString());
        delete process;
        return run;
    }
    // A program still running after waitMs is reported as StillRunning, with no error. deleteLater
    // frees the process once it finishes, which needs a running event loop.
    if (!process->waitForFinished(waitMs)) {
        run.outcome = ProgramRun::Outcome::StillRunning;
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return run;
    }
    run.outcome = ProgramRun::Outcome::Finished;
    // A crash is reported as exit code -1, so it also produces the error text.
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    if (run.exitCode != 0) {
        const QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        run.error = QStringLiteral("Das Mailprogramm %1 meldet einen Fehler (Rückgabewert %2)")
                        .arg(program)
                        .arg(run.exitCode);
        // Standard error is cut to 500 characters before it is added to the message.
        if (!said.isEmpty()) run.error += QStringLiteral(": ") + said.left(500);
    }
    delete process;
    return run;
}

}  // namespace quorvin::platform
