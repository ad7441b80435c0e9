#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace quorvin::test {

// https_server.py on loopback for one test: serves the files put into it, with a throw-away
// certificate that only the test trusts (through certificate()).
class LoopbackHttpsServer {
  public:
    // `redirects`: "PATH=LOCATION", "{port}" in LOCATION is the server's port.
    explicit LoopbackHttpsServer(const QStringList& redirects = {});
    ~LoopbackHttpsServer();

    QString startError() const { return startError_; }
    QString certificate() const { return certificate_; }
    QUrl Url(const QString& path) const;
    void Put(const QString& path, const QByteArray& content);
    // The request paths, in order.
    QStringList Requests() const;

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString startError_;
    QString certificate_;
    int port_ = 0;
};

}  // namespace quorvin::test
