#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvin::test {

// scripts/mail_server.py run on loopback for one test: SMTP on a free port, optionally with AUTH,
// STARTTLS (a throw-away certificate) and a POP3 server; stopped when this object goes.
class LoopbackMailServer {
  public:
    struct Options {
        QString user;
        QString password;
        bool starttls = false;
        bool pop3 = false;
        bool implicitTls = false;  // smtps: TLS from the first byte
        int port = 0;              // 0: a free one
        QString certificateName;   // a further name the certificate is valid for
    };

    explicit LoopbackMailServer(const Options& options);
    ~LoopbackMailServer();

    // Empty when the server runs, else what went wrong.
    QString startError() const { return startError_; }
    int smtpPort() const { return smtpPort_; }
    int pop3Port() const { return pop3Port_; }
    QString certificate() const { return certificate_; }

    // The stored messages (NNN.eml), oldest first.
    QStringList Received() const;
    // The envelope stored beside message `eml`: mail_from, rcpt_tos, tls, authenticated.
    QJsonObject Envelope(const QString& eml) const;
    // "POP3 LOGIN ok user", "SMTP EHLO host", "SMTP AUTH ok", "SMTP DATA 001.eml" … in order.
    QStringList Events() const;

  private:
    QTemporaryDir dir_;
    QProcess process_;
    QString startError_;
    int smtpPort_ = 0;
    int pop3Port_ = 0;
    QString certificate_;
};

// The message as Python's mail parser reads it (see read_mail.py); attachments are written to
// `attachmentDir`.
QJsonObject ParseMail(const QString& eml, const QString& attachmentDir);

// The script that stands in for a desktop mail program.
QString RecordArgsScript();

}  // namespace quorvin::test
