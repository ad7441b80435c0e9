/*
 * Starts an external remote-support program named in the settings and blocks in a local event loop
 * until that program exits. RemoteSupportCommand splits the configured line into a program and its
 * arguments, falling back to the default program name when the line is empty. StartRemoteSupport
 * resolves the program to an executable path, launches it with its output forwarded to this
 * process's channels, and marks the session on the application object so a second start is refused
 * while one runs. The optional `running` callback is called with true after a successful start and
 * with false once the program has ended.
 */
#include "update/remote_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "common/settings.h"
#include "common/ui.h"

namespace quorvin::update {

namespace {

const QString kCaption = QStringLiteral("Fernwartung");
const QString kDefaultProgram = QStringLiteral("krfb");

// One session per program, kept on the application object beside the program's other run-wide
// flags: the settings dialog and the main window both start it.
constexpr char kRunningProperty[] = "quorvinRemoteSupportRunning";

// A name containing a slash is taken as a path and accepted only if it is an executable regular
// file, returned as an absolute path; a bare name is searched on PATH. Both give an empty string
// when nothing fits, which the caller reports as not installed.
QString Resolve(const QString& program) {
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo f(program);
        return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

}  // namespace

QStringList RemoteSupportCommand(const Settings& settings) {
    const QString line =
        settings.ReadSetting(QStringLiteral("Fernwartung"), QStringLiteral("Programm")).trimmed();
    // splitCommand honours quotes, so `"/opt/my tool" --x` gives two entries; an empty or blank
    // setting gives an empty list.
    QStringList command = QProcess::splitCommand(line);
    if (command.isEmpty()) command << kDefaultProgram;
    return command;
}

RemoteSupportResult StartRemoteSupport(const Settings& settings, Ui& ui,
                                       const std::function<void(bool)>& running) {
    // The flag is only set after a successful start, so a failed start never leaves it stuck at
    // true.
    if (qApp->property(kRunningProperty).toBool()) {
        ui.Message(QStringLiteral("Die Fernwartung läuft bereits. Bitte beenden Sie zuerst das "
                                  "laufende Fernwartungsprogramm."),
                   kCaption, MessageKind::Information);
        return RemoteSupportResult::AlreadyRunning;
    }
    QStringList command = RemoteSupportCommand(settings);
    // takeFirst needs a non-empty list, which RemoteSupportCommand guarantees; what remains become
    // the arguments.
    const QString program = Resolve(command.takeFirst());
    if (program.isEmpty()) {
        ui.Message(
            QStringLiteral("Für die Fernwartung ist kein Programm installiert.\n\nBitte "
                           "installieren Sie die Desktop-Freigabe, zum Beispiel mit:\nsudo apt "
                           "install krfb\n\nEin anderes Programm tragen Sie in der config.ini im "
                           "Abschnitt [Fernwartung] unter Programm= ein."),
            kCaption, MessageKind::Warning);
        return RemoteSupportResult::NotInstalled;
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(command);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted()) {
        ui.Message(QStringLiteral("Das Fernwartungsprogramm konnte nicht gestartet werden:\n%1")
                       .arg(process.errorString()),
                   kCaption, MessageKind::Error);
        return RemoteSupportResult::StartFailed;
    }
    qApp->setProperty(kRunningProperty, true);
    if (running) running(true);
    // The state test before exec covers a program that already ended before the connection
    // existed, whose finished signal the loop would otherwise wait for forever.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) loop.exec();
    // Reached on every path after a successful start, whatever the exit code, so the next start is
    // allowed again.
    qApp->setProperty(kRunningProperty, false);
    if (running) running(false);
    return RemoteSupportResult::Finished;
}

}  // namespace quorvin::update
