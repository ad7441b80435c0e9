#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvin::platform {

enum class TlsPolicy {
    Opportunistic,  // STARTTLS whenever the server offers it, plain otherwise
    Required,       // implicit TLS on port 465, STARTTLS that must succeed on any other port
};

struct MailAccount {
    QString host;  // may carry ":port" for POP3
    int port = 25;
    QString user;      // no authentication when empty
    QString password;  // never written to a log or an error text
    TlsPolicy tls = TlsPolicy::Opportunistic;
    // Lets the password go out unencrypted to a server without TLS (Mailmodul/plainlogin). Off,
    // an opportunistic account logs in only over TLS; a server on loopback is always trusted.
    bool allowPlainLogin = false;
    QString caFile;  // empty: the system's certificate store
    int connectTimeoutSeconds = 30;
    int totalTimeoutSeconds = 120;
    // Fixed addresses for host names, as curl's "host:port:address" (a test reaches a loopback
    // server under a name that is not loopback's).
    QStringList resolve;
};

struct TransportResult {
    bool ok = false;
    QString error;  // German, with the library's reason; empty when ok
};

// "localhost" or a loopback address, with or without ":port".
bool IsLoopbackHost(const QString& host);

// Hands one finished message to the SMTP server of the account. With the opportunistic policy,
// a log-in to a server that is not loopback requires STARTTLS unless plain log-in is allowed; a
// server without it gets the mail without log-in, and when it refuses that, the error says why.
TransportResult SendSmtp(const MailAccount& account, const QString& fromAddress,
                         const QString& recipient, const QByteArray& message);

// Logs in to the POP3 server of the account and out again, which some providers require before
// they accept mail from an address (POP before SMTP). The password goes out under the same rule
// as for SMTP: a server without TLS gets no log-in.
TransportResult PopLogin(const MailAccount& account);

}  // namespace quorvin::platform
