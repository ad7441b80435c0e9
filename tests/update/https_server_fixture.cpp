#include "https_server_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace quorvin::test {

LoopbackHttpsServer::LoopbackHttpsServer(const QStringList& redirects) {
    QDir(dir_.path()).mkpath(QStringLiteral("root"));
    QStringList args{QStringLiteral(QUORVIN_SOURCE_DIR "/tests/update/https_server.py"),
                     QStringLiteral("--root"),
                     dir_.filePath(QStringLiteral("root")),
                     QStringLiteral("--log"),
                     dir_.filePath(QStringLiteral("requests.log")),
                     QStringLiteral("--certdir"),
                     dir_.path()};
    for (const QString& r : redirects) args << QStringLiteral("--redirect") << r;
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.err")));
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    QElapsedTimer clock;
    clock.start();
    // Lines before the READY line are skipped. For example, "READY port=40123 cert=/tmp/x/c.pem"
    // sets port_ to 40123 and the certificate to that path. The loop ends early if the process
    // exits, and waits at most 200 ms per turn for more output.
    while (clock.elapsed() < 30000) {
        if (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("READY "))) continue;
            for (const QString& part : line.mid(6).split(QLatin1Char(' '))) {
                if (part.startsWith(QLatin1String("port="))) port_ = part.mid(5).toInt();
                if (part.startsWith(QLatin1String("cert="))) certificate_ = part.mid(5);
            }
            return;
        }
        if (process_.state() == QProcess::NotRunning) break;
        process_.waitForReadyRead(200);
    }
    QFile err(dir_.filePath(QStringLiteral("server.err")));
    err.open(QIODevice::ReadOnly);
    startError_ = QStringLiteral("https server did not start: ") + QString::fromUtf8(err.readAll());
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    // Asks the process to end, kills it after 10 s, then waits briefly for it to be gone.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(2000);
    }
}

QUrl LoopbackHttpsServer::Url(const QString& path) const {
    return QUrl(QStringLiteral("https://localhost:%1%2").arg(port_).arg(path));
}

// `path` must start with "/" because it is appended straight to "root"; for example,
// "/files/a.deb" becomes root/files/a.deb. Missing folders are created.
void LoopbackHttpsServer::Put(const QString& path, const QByteArray& content) {
    const QString name = dir_.filePath(QStringLiteral("root") + path);
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

// A missing log gives an empty list. Each non-blank line is one request.
QStringList LoopbackHttpsServer::Requests() const {
    QFile f(dir_.filePath(QStringLiteral("requests.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace quorvin::test
