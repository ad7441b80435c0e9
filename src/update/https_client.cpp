/*
 * Performs blocking GET requests over HTTPS with libcurl and follows redirects by hand. HttpsGet
 * creates a fresh easy handle for each hop, sets certificate checks and timeouts, and passes each
 * received piece to OnBody through a Transfer record holding the sinks and a byte count. On a 3xx
 * answer, SameOriginHttps checks the target before the next hop, and at most six requests are
 * made. HttpsFetch wraps HttpsGet to collect a size-limited body into a QByteArray.
 */
#include "update/https_client.h"

#include <curl/curl.h>

#include <memory>

namespace quorvin::update {

namespace {

// Set up once while the program starts, single-threaded: transfers later run on worker threads.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
const CurlGlobal kCurlGlobal;

// Per-hop state that HttpsGet shares with OnBody through CURLOPT_WRITEDATA. stoppedBySink tells a
// sink's refusal apart from a network error, because curl reports both as a failed perform.
struct Transfer {
    CURL* curl = nullptr;
    const BodySink* body = nullptr;
    const ProgressSink* progress = nullptr;
    bool stoppedBySink = false;
    qint64 received = 0;
};

// Any return value other than n makes curl abort with a write error. Returning n for a non-2xx
// body drops it while curl still reads the whole response, so the status and the Location stay
// available.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    const size_t n = size * count;
    if (status < 200 || status >= 300) return n;  // a redirect's or an error's body is dropped
    // Returning 0 here makes curl_easy_perform fail, and HttpsGet then reports "transfer stopped"
    // instead of curl's message.
    if (!(*t->body)(data, n)) {
        t->stoppedBySink = true;
        return 0;
    }
    // Reported per piece received: the progress callback of curl runs too seldom on a fast line.
    t->received += qint64(n);
    if (*t->progress) {
        // Stays -1 when the server sent no Content-Length, and is passed on as 0. The count lives
        // in the per-hop Transfer, but only 2xx bodies are counted.
        curl_off_t total = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        (*t->progress)(t->received, total > 0 ? qint64(total) : 0);
    }
    return n;
}

int DefaultPort(const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

}  // namespace

// The scheme of `from` is not checked: HttpsGet only passes addresses that already passed the
// https test.
bool SameOriginHttps(const QUrl& from, const QUrl& to) {
    return to.isValid() && to.scheme() == QLatin1String("https") &&
           to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           DefaultPort(to) == DefaultPort(from);
}

HttpsResult HttpsGet(const QUrl& start, const HttpsOptions& options, const BodySink& body,
                     const ProgressSink& progress) {
    HttpsResult result;
    if (!start.isValid() || start.scheme() != QLatin1String("https")) {
        result.error = QStringLiteral("not an https address: %1").arg(start.toString());
        return result;
    }
    QUrl url = start;
    // Hop 0 is the first request, so up to five redirects are followed; a sixth 3xx falls out of
    // the loop.
    for (int hop = 0; hop <= 5; ++hop) {
        // The unique_ptr frees the handle on every return and at the end of each hop.
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            result.error = QStringLiteral("curl_easy_init failed");
            return result;
        }
        CURL* c = curl.get();
        Transfer t{c, &body, &progress};
        char errorBuffer[CURL_ERROR_SIZE] = {};
        const QByteArray address = url.toEncoded();
        const QByteArray caFile = options.caFile.toLocal8Bit();
        curl_easy_setopt(c, CURLOPT_URL, address.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // Without FOLLOWLOCATION a 3xx ends perform with CURLE_OK, which is what lets the check
        // below run.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is checked below
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        // Together with LOW_SPEED_TIME, a transfer averaging under 1 byte per second for
        // stallSeconds is aborted.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
        // Keeps curl from using signals for its timeouts, which would not work on worker threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Quorvin-Update");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

        const CURLcode code = curl_easy_perform(c);
        // Read even after a failure, so the result carries the last status seen, or 0 when no
        // response came.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        if (code != CURLE_OK) {
            result.error =
                t.stoppedBySink
                    ? QStringLiteral("transfer stopped")
                    : QString::fromUtf8(*errorBuffer ? errorBuffer : curl_easy_strerror(code));
            return result;
        }
        if (result.status >= 300 && result.status < 400) {
            char* location = nullptr;
            // Gives the absolute target curl would have followed, or null without a Location. A
            // null yields an invalid QUrl, which SameOriginHttps refuses.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            const QUrl next = location ? QUrl::fromEncoded(location) : QUrl();
            if (!SameOriginHttps(url, next)) {
                result.error = QStringLiteral("redirect refused: %1").arg(next.toString());
                return result;
            }
            url = next;
            continue;
        }
        if (result.status < 200 || result.status >= 300) {
            result.error = QStringLiteral("HTTP status %1").arg(result.status);
            return result;
        }
        result.ok = true;
        return result;
    }
    result.error = QStringLiteral("too many redirects");
    return result;
}

// Collects the body into `out`. A piece that would take `out` past `limit` (4194304 bytes by
// default) stops the transfer. On any failure `out` is cleared, so no partial body is returned.
HttpsResult HttpsFetch(const QUrl& url, const HttpsOptions& options, QByteArray& out,
                       qint64 limit) {
    out.clear();
    HttpsResult r = HttpsGet(url, options, [&](const char* data, size_t n) {
        if (out.size() + qint64(n) > limit) return false;
        out.append(data, qsizetype(n));
        return true;
    });
    if (!r.ok) out.clear();
    return r;
}

}  // namespace quorvin::update
