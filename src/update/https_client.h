#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

namespace quorvin::update {

struct HttpsOptions {
    // Certificates to trust instead of the system's; empty in a normal installation.
    QString caFile;
    long connectTimeoutSeconds = 20;
    // A transfer that stalls this long (below 1 byte per second) is given up.
    long stallSeconds = 60;
};

struct HttpsResult {
    bool ok = false;
    long status = 0;  // the last HTTP status
    QString error;    // why it failed, for the log and the tests
};

// Receives the body in pieces; returns false to stop the transfer.
using BodySink = std::function<bool(const char* data, size_t size)>;
// Bytes so far and the total (0 while unknown); may be called on the transferring thread.
using ProgressSink = std::function<void(qint64 now, qint64 total)>;

// GET over https only, certificate and host name verified. Redirects are followed only to https
// on the same host and port; anything else ends the transfer with an error. Blocks; only a 2xx
// body reaches the sink.
HttpsResult HttpsGet(const QUrl& url, const HttpsOptions& options, const BodySink& body,
                     const ProgressSink& progress = {});

// The body of a small page, at most `limit` bytes.
HttpsResult HttpsFetch(const QUrl& url, const HttpsOptions& options, QByteArray& out,
                       qint64 limit = 4 * 1024 * 1024);

// A redirect target is acceptable: https, and the host and port of `from`.
bool SameOriginHttps(const QUrl& from, const QUrl& to);

}  // namespace quorvin::update
