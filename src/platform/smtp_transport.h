#pragma once

#include <QByteArray>
#include <QString>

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
    QString caFile;  // empty: the system's certificate store
    int connectTimeoutSeconds = 30;
    int totalTimeoutSeconds = 120;
};

struct TransportResult {
    bool ok = false;
    QString error;  // German, with the library's reason; empty when ok
};

// Hands one finished message to the SMTP server of the account.
TransportResult SendSmtp(const MailAccount& account, const QString& fromAddress,
                         const QString& recipient, const QByteArray& message);

// Logs in to the POP3 server of the account and out again, which some providers require before
// they accept mail from an address (POP before SMTP).
TransportResult PopLogin(const MailAccount& account);

}  // namespace quorvin::platform
