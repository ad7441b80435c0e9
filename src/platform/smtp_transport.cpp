/*
 * Sends a finished message over SMTP and checks a POP3 login, both through libcurl's easy
 * interface. Each attempt builds a Session whose handle, resolve list and error buffer live as
 * long as the transfer; Prepare sets the options every connection shares, then SendOnce or
 * PopLogin add their own and run it. SendSmtp checks host and port, and when a login would travel
 * over merely opportunistic TLS it first insists on TLS and, if the server offers none, retries
 * once without credentials. Failures come back as German texts built from curl's code and its
 * error buffer, with the password masked.
 */
#include "platform/smtp_transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace quorvin::platform {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// A function-local static, so curl_global_init runs once, on the first connection, and C++
// initialises it only once even with several threads.
void EnsureCurl() { static CurlGlobal once; }

// Lets unique_ptr free the handle and lists with curl's own functions.
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A read cursor over the message; it does not own the bytes, which must outlive the transfer.
struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

// Copies as much as fits in curl's buffer and advances the offset; returning 0 tells curl the
// upload is complete. A 10000-byte message with 4096 bytes of room goes out as 4096, 4096, 1808,
// then 0.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = std::min(room, up->data->size() - up->offset);
    if (n <= 0) return 0;
    std::memcpy(buffer, up->data->constData() + up->offset, static_cast<size_t>(n));
    up->offset += n;
    return static_cast<size_t>(n);
}

// Reports every byte as taken so the transfer goes on; the POP3 answer is thrown away instead of
// going to curl's default output, stdout.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// The detail prefixes are checked before the code because curl reports both refusals with the same
// send error code; any code not listed gets the generic refusal text.
QString Reason(CURLcode code, const QString& detail) {
    // curl reports refused envelope addresses as send errors; its text tells which one.
    if (detail.startsWith(QLatin1String("RCPT failed")))
        return QStringLiteral("Der Mailserver hat die Empfängeradresse abgelehnt.");
    if (detail.startsWith(QLatin1String("MAIL failed")))
        return QStringLiteral("Der Mailserver hat die Absenderadresse abgelehnt.");
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("Der Mailserver wurde nicht gefunden.");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Keine Verbindung zum Mailserver möglich.");
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("Der Mailserver hat nicht rechtzeitig geantwortet.");
        case CURLE_LOGIN_DENIED:
            return QStringLiteral(
                "Die Anmeldung am Mailserver wurde abgelehnt "
                "(Benutzername oder Passwort falsch).");
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("Der Mailserver bietet keine verschlüsselte Verbindung an.");
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("Das Zertifikat des Mailservers konnte nicht geprüft werden.");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("Die verschlüsselte Verbindung zum Mailserver ist gescheitert.");
        case CURLE_SSL_CACERT_BADFILE:
            return QStringLiteral("Die Zertifikatsdatei (Mailmodul/cafile) ist nicht lesbar.");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return QStringLiteral("Die Verbindung zum Mailserver wurde unterbrochen.");
        default:
            return QStringLiteral("Der Mailserver hat die Email nicht angenommen.");
    }
}

// curl's own words add the server's answer; a password that slipped into them is blotted out.
QString ErrorText(CURLcode code, const char* detailBuffer, const QString& password) {
    // curl's error buffer usually holds the server's own reply; when empty, curl's generic text
    // for the code stands in. The result reads as the German reason followed by that detail in
    // parentheses.
    QString detail = QString::fromUtf8(detailBuffer).trimmed();
    if (detail.isEmpty()) detail = QString::fromUtf8(curl_easy_strerror(code));
    if (!password.isEmpty()) detail.replace(password, QStringLiteral("***"));
    return Reason(code, detail) + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QByteArray HostPart(const QString& host) {
    const QString h = host.trimmed();
    // An IPv6 literal needs brackets in a URL.
    if (h.count(QLatin1Char(':')) > 1 && !h.startsWith(QLatin1Char('[')))
        return "[" + h.toUtf8() + "]";
    return h.toUtf8();
}

// The error buffer lives in the session because curl writes into it during the whole transfer and
// needs CURL_ERROR_SIZE bytes.
struct Session {
    std::unique_ptr<CURL, EasyDeleter> curl;
    std::unique_ptr<curl_slist, ListDeleter> resolve;
    char error[CURL_ERROR_SIZE] = {};
};

// Options every connection shares: account, TLS, verification and time limits.
bool Prepare(Session& s, const MailAccount& account, const QByteArray& url,
             TransportResult* failure) {
    EnsureCurl();
    s.curl.reset(curl_easy_init());
    if (!s.curl) {
        failure->error = QStringLiteral("Die Mailbibliothek konnte nicht gestartet werden.");
        return false;
    }
    CURL* c = s.curl.get();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.error);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Keeps curl from using signals for its timeouts, which matters when it runs outside the main
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(account.connectTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(account.totalTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // Value 2 makes curl check that the certificate names the host; 1 alone would not.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // With CURLUSESSL_ALL a server without TLS makes the transfer fail with CURLE_USE_SSL_FAILED
    // before anything is sent; with CURLUSESSL_TRY curl goes on unencrypted.
    curl_easy_setopt(
        c, CURLOPT_USE_SSL,
        static_cast<long>(account.tls == TlsPolicy::Required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    for (const QString& entry : account.resolve)
        s.resolve.reset(curl_slist_append(s.resolve.release(), entry.toUtf8().constData()));
    if (s.resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, s.resolve.get());
    if (!account.caFile.isEmpty()) {
        // curl copies string options, so the temporary byte arrays may end with the statement.
        curl_easy_setopt(c, CURLOPT_CAINFO, account.caFile.toLocal8Bit().constData());
    }
    if (!account.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, account.user.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.toUtf8().constData());
    }
    return true;
}

}  // namespace

namespace {

// The password goes out only over TLS unless the account allows otherwise: anyone between the
// program and a server that merely offers STARTTLS could strip the offer and read it.
bool LoginNeedsTls(const MailAccount& account) {
    // True only with a user name, opportunistic TLS, plain login not allowed and a host that is
    // not loopback; Required already enforces TLS, and loopback traffic does not leave the
    // machine.
    return !account.user.isEmpty() && account.tls == TlsPolicy::Opportunistic &&
           !account.allowPlainLogin && !IsLoopbackHost(account.host);
}

// Keeps curl's code next to the result so SendSmtp can tell a missing TLS offer from any other
// failure.
struct Attempt {
    CURLcode code = CURLE_OK;
    TransportResult result;
};

Attempt SendOnce(const MailAccount& account, const QString& fromAddress, const QString& recipient,
                 const QByteArray& message) {
    Attempt a;
    // Implicit TLS only for Required on port 465; Required on another port, such as 587, uses
    // STARTTLS, made mandatory by CURLUSESSL_ALL.
    const bool implicitTls = account.tls == TlsPolicy::Required && account.port == 465;
    const QByteArray url = QByteArray(implicitTls ? "smtps://" : "smtp://") +
                           HostPart(account.host) + ":" + QByteArray::number(account.port);
    Session s;
    if (!Prepare(s, account, url, &a.result)) {
        // FAILED_INIT differs from USE_SSL_FAILED, so a setup failure never leads to the
        // unencrypted retry.
        a.code = CURLE_FAILED_INIT;
        return a;
    }
    CURL* c = s.curl.get();

    // Envelope addresses go in angle brackets; the recipient list holds the one address.
    const QByteArray from = "<" + fromAddress.trimmed().toUtf8() + ">";
    const QByteArray to = "<" + recipient.trimmed().toUtf8() + ">";
    std::unique_ptr<curl_slist, ListDeleter> rcpt(curl_slist_append(nullptr, to.constData()));
    Upload upload{&message};
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    // Tells curl the size in advance; the read callback then delivers exactly these bytes.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));

    // Blocks until the server has taken the message, refused it or a time limit ran out.
    a.code = curl_easy_perform(c);
    if (a.code == CURLE_OK) {
        a.result.ok = true;
    } else {
        a.result.error = ErrorText(a.code, s.error, account.password);
    }
    return a;
}

}  // namespace

bool IsLoopbackHost(const QString& host) {
    QString h = host.trimmed();
    // "[::1]:25", "127.0.0.1:110", "localhost:25": the host without its port.
    if (h.startsWith(QLatin1Char('['))) {
        h = h.mid(1, h.indexOf(QLatin1Char(']')) - 1);
    } else if (h.count(QLatin1Char(':')) == 1) {
        h = h.section(QLatin1Char(':'), 0, 0);
    }
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QByteArray text = h.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;  // 127.0.0.0/8
    in6_addr v6{};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

TransportResult SendSmtp(const MailAccount& account, const QString& fromAddress,
                         const QString& recipient, const QByteArray& message) {
    TransportResult result;
    if (account.host.trimmed().isEmpty()) {
        result.error = QStringLiteral("Es ist kein Postausgangsserver eingetragen.");
        return result;
    }
    if (account.port <= 0 || account.port > 65535) {
        result.error = QStringLiteral("Der SMTP-Port %1 ist ungültig.").arg(account.port);
        return result;
    }
    // No risk to the password here, so the account is used as it is in one attempt.
    if (!LoginNeedsTls(account)) return SendOnce(account, fromAddress, recipient, message).result;

    MailAccount secured = account;
    secured.tls = TlsPolicy::Required;
    const Attempt encrypted = SendOnce(secured, fromAddress, recipient, message);
    // Success and every failure other than a missing TLS offer are final; only
    // CURLE_USE_SSL_FAILED guarantees nothing, not even the password, has gone out.
    if (encrypted.code != CURLE_USE_SSL_FAILED) return encrypted.result;
    // No TLS on offer: nothing has been sent yet. The server may still take the mail unsigned.
    MailAccount anonymous = account;
    // The retry carries no credentials, so the password is never sent in the clear.
    anonymous.user.clear();
    anonymous.password.clear();
    const Attempt plain = SendOnce(anonymous, fromAddress, recipient, message);
    if (plain.result.ok) return plain.result;
    // The message embeds the anonymous attempt's error and tells how to allow plain login.
    result.error =
        QStringLiteral(
            "Der Mailserver bietet keine verschlüsselte Verbindung (STARTTLS) an. Das Passwort "
            "wird deshalb nicht gesendet, und ohne Anmeldung hat der Server die Email nicht "
            "angenommen (%1).\r\n\r\nWählen Sie den Versand über SMTP mit TLS/SSL oder einen "
            "Server mit Verschlüsselung. Nur wenn Sie dem Netz bis zum Server vertrauen, können "
            "Sie die unverschlüsselte Anmeldung mit Mailmodul/plainlogin=1 in der config.ini "
            "erlauben.")
            .arg(plain.result.error);
    return result;
}

TransportResult PopLogin(const MailAccount& account) {
    TransportResult result;
    if (account.host.trimmed().isEmpty()) {
        result.error = QStringLiteral("Es ist kein Posteingangsserver eingetragen.");
        return result;
    }
    // A bare "pop3" setting names only the host; curl's default POP3 port applies.
    const QByteArray url = "pop3://" + HostPart(account.host) + "/";
    MailAccount pop = account;
    if (LoginNeedsTls(account)) pop.tls = TlsPolicy::Required;
    Session s;
    // The TLS requirement is the same as for sending, but there is no unencrypted retry: a POP3
    // check without login would prove nothing.
    if (!Prepare(s, pop, url, &result)) return result;
    CURL* c = s.curl.get();
    // With the bare slash curl lists the mailbox after logging in; success means the login was
    // accepted.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.ok = true;
    } else {
        result.error = ErrorText(code, s.error, account.password);
    }
    return result;
}

}  // namespace quorvin::platform
