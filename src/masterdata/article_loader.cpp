/*
 * Reads articles for a query, either synchronously into a callback or a vector, or in a worker
 * thread through ArticleLoader. The loader hands rows back in chunks as signals. Each Start
 * cancels the previous load, bumps a generation counter, and opens its own database connection
 * inside the thread. Queued results are checked against the generation, so rows from a superseded
 * load never reach the receiver. Chunk may fire several times, followed by one Finished or one
 * Failed.
 */
#include "masterdata/article_loader.h"

#include <QMetaObject>
#include <QSqlQuery>

namespace quorvin::masterdata {

namespace {

// A small first chunk gets the first rows out early; later chunks are larger.
constexpr int kFirstChunk = 200;
constexpr int kChunk = 5000;

}  // namespace

void ReadArticles(store::Database& db, const ArticleQuery& query,
                  const std::function<bool(Article&&)>& take) {
    QString sql =
        QStringLiteral("SELECT %1 FROM artikel ORDER BY %2").arg(ArticleColumns(), query.orderBy);
    // Ties keep the newest first so that a sorted list is stable between reloads.
    if (!query.orderBy.startsWith(QStringLiteral("ID "))) sql += QStringLiteral(", ID DESC");
    // A limit of 0 or less reads every row.
    if (query.limit > 0) sql += db.dialect().Limit(query.limit);
    QSqlQuery q = db.Query(sql);
    while (q.next()) {
        // A callback answering false stops the read early.
        if (!take(ReadArticle(q))) return;
    }
}

std::vector<Article> ReadArticles(store::Database& db, const ArticleQuery& query) {
    std::vector<Article> rows;
    ReadArticles(db, query, [&](Article&& a) {
        rows.push_back(std::move(a));
        return true;
    });
    return rows;
}

ArticleLoader::ArticleLoader(store::Location where, QObject* parent)
    : QObject(parent), where_(std::move(where)) {}

ArticleLoader::~ArticleLoader() { Cancel(); }

void ArticleLoader::Cancel() {
    // Tells a running thread to stop at its next row.
    if (cancel_) cancel_->store(true);
    // Bumping the generation makes results still queued from the old thread be dropped.
    ++generation_;
    running_ = false;
    if (thread_) {
        // Blocks until the thread has ended, so at most one loader thread runs at a time.
        thread_->wait();
        thread_.reset();
    }
}

void ArticleLoader::Start(const ArticleQuery& query) {
    Cancel();
    const quint64 generation = generation_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    running_ = true;
    // Results travel back as queued calls on this object: they run in its thread, and are dropped
    // with it when it goes away first, or when a newer load has started.
    const auto post = [this, generation](auto fn) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, fn = std::move(fn)]() mutable {
                if (generation == generation_) fn();
            },
            Qt::QueuedConnection);
    };
    thread_.reset(QThread::create([=, this, path = where_]() {
        try {
            // Each load opens its own connection from the stored location, inside the worker
            // thread.
            auto db = store::Database::Open(path);
            std::vector<Article> chunk;
            size_t size = kFirstChunk;
            ReadArticles(*db, query, [&](Article&& a) {
                if (cancel->load()) return false;
                chunk.push_back(std::move(a));
                // For example, 200 rows go out first, then chunks of 5000; the remainder goes out
                // just before Finished.
                if (chunk.size() >= size) {
                    post([this, rows = std::move(chunk)] { emit Chunk(rows); });
                    chunk = {};
                    size = kChunk;
                }
                return true;
            });
            // A cancelled load posts nothing more, not even Finished.
            if (cancel->load()) return;
            post([this, rows = std::move(chunk)] {
                if (!rows.empty()) emit Chunk(rows);
                running_ = false;
                emit Finished();
            });
        } catch (const store::DbError& e) {
            post([this, message = e.Message()] {
                running_ = false;
                emit Failed(message);
            });
        }
    }));
    thread_->start();
}

}  // namespace quorvin::masterdata
