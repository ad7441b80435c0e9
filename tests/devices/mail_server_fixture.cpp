/*
 * Starts a Python mail server script as a child process inside a temporary directory owned by the
 * object. It waits for the script's READY line to learn the ports and the certificate path. Later
 * calls read back what the script stored in that directory: message files, a JSON envelope beside
 * a message, and an event log. If startup fails, the constructor records the server's stderr as
 * the start error instead of throwing. Two free helpers run a separate script that parses a stored
 * message into JSON, and return the path of an argument-recording script.
 */
#include "mail_server_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

namespace quorvin::test {

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");

// Joins the compile-time source directory and the relative path by plain string concatenation,
// with no normalisation.
QString SourceFile(const QString& relative) {
    return QStringLiteral(QUORVIN_SOURCE_DIR "/") + relative;
}
}  // namespace

LoopbackMailServer::LoopbackMailServer(const Options& options) {
    QStringList args{SourceFile(QStringLiteral("scripts/mail_server.py")),
                     QStringLiteral("--maildir"), dir_.filePath(QStringLiteral("mails")),
                     QStringLiteral("--log"), dir_.filePath(QStringLiteral("events.log"))};
    if (!options.user.isEmpty()) {
        args << QStringLiteral("--user") << options.user << QStringLiteral("--password")
             << options.password;
    }
    if (options.starttls) args << QStringLiteral("--starttls");
    if (options.pop3) args << QStringLiteral("--pop3");
    if (options.implicitTls) args << QStringLiteral("--implicit-tls");
    if (options.port) args << QStringLiteral("--port") << QString::number(options.port);
    if (!options.certificateName.isEmpty())
        args << QStringLiteral("--cert-name") << options.certificateName;
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.err")));
    process_.start(kPython, args);
    QElapsedTimer clock;
    clock.start();
    // Polls for up to 30 seconds. Each pass either handles a buffered line or waits at most 200 ms
    // for output, and it stops early once the process has exited.
    while (clock.elapsed() < 30000) {
        if (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("READY "))) continue;
            // For "READY smtp=2525 cert=/tmp/c.pem", mid(6) drops the prefix and each key=value
            // pair sets its field. Unknown keys are ignored, and absent ones leave 0 or empty.
            // Because section(…, 1) keeps everything after the first '=', values that contain '='
            // survive.
            for (const QString& part : line.mid(6).split(QLatin1Char(' '))) {
                const QString key = part.section(QLatin1Char('='), 0, 0);
                const QString value = part.section(QLatin1Char('='), 1);
                if (key == QLatin1String("smtp")) smtpPort_ = value.toInt();
                if (key == QLatin1String("pop3")) pop3Port_ = value.toInt();
                if (key == QLatin1String("cert")) certificate_ = value;
            }
            // Returning here leaves startError_ empty, which is how callers tell that the server
            // started.
            return;
        }
        if (process_.state() == QProcess::NotRunning) break;
        process_.waitForReadyRead(200);
    }
    // Reached on timeout or early exit, so the message carries whatever the script wrote to
    // stderr.
    QFile err(dir_.filePath(QStringLiteral("server.err")));
    err.open(QIODevice::ReadOnly);
    startError_ = QStringLiteral("mail server did not start: ") + QString::fromUtf8(err.readAll());
}

LoopbackMailServer::~LoopbackMailServer() {
    // Sends a polite stop first and waits up to 10 s, then kills the process and gives it 2 s more
    // to be reaped.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(2000);
    }
}

QStringList LoopbackMailServer::Received() const {
    QDir mails(dir_.filePath(QStringLiteral("mails")));
    QStringList out;
    for (const QString& name : mails.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        out << mails.filePath(name);
    return out;
}

QJsonObject LoopbackMailServer::Envelope(const QString& eml) const {
    // Drops the last four characters, so "003.eml" maps to "003.json". An unreadable file or
    // invalid JSON yields an empty object.
    QFile f(eml.left(eml.size() - 4) + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QStringList LoopbackMailServer::Events() const {
    QFile f(dir_.filePath(QStringLiteral("events.log")));
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        out << QString::fromUtf8(line).section(QLatin1Char(' '), 1);  // drop the clock reading
    }
    return out;
}

QJsonObject ParseMail(const QString& eml, const QString& attachmentDir) {
    QProcess p;
    p.start(kPython,
            {SourceFile(QStringLiteral("tests/devices/read_mail.py")), eml, attachmentDir});
    // A timeout or a nonzero exit returns an object whose only key is "error", holding the
    // script's stderr.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QString RecordArgsScript() { return SourceFile(QStringLiteral("tests/devices/record_args.py")); }

}  // namespace quorvin::test
