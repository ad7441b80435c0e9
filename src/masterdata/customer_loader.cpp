/*
 * Runs one customer list query at a time on a worker thread with its own database connection and
 * posts the results back as queued calls: Started with the expected count, Chunk for each full
 * batch, then the remainder and Finished, or Failed with the error text. Each run carries a
 * generation number and its own cancel flag. Cancel raises the flag, advances generation_ so
 * results already queued are dropped, and waits for the thread to end.
 */
#include "masterdata/customer_loader.h"

#include <QMetaObject>

#include "store/database.h"

namespace quorvin::masterdata {

CustomerLoader::CustomerLoader(store::Location where, QObject* parent)
    : QObject(parent), where_(std::move(where)) {}

CustomerLoader::~CustomerLoader() { Cancel(); }

void CustomerLoader::Join() {
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
}

void CustomerLoader::Cancel() {
    if (cancel_) cancel_->store(true);
    ++generation_;
    running_ = false;
    Join();
}

void CustomerLoader::Start(const CustomerListQuery& query) {
    Cancel();
    const quint64 generation = generation_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    running_ = true;
    // The worker gets copies of the location and chunk size, so later changes to the members do
    // not reach a running read.
    const store::Location path = where_;
    const int chunkSize = chunkSize_;
    // Results travel back as queued calls on this object: they run in its thread, and are dropped
    // with it when it goes away first.
    const auto post = [this, generation](auto fn) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, fn = std::move(fn)]() mutable {
                if (generation == generation_) fn();
            },
            Qt::QueuedConnection);
    };
    thread_.reset(QThread::create([=, this]() {
        try {
            auto db = store::Database::Open(path);
            qint64 expected = CountCustomers(*db);
            // The count is capped by the query limit: 50,000 customers with a limit of 500 expect
            // 500.
            if (query.limit) expected = std::min<qint64>(expected, *query.limit);
            post([this, expected] { emit Started(expected); });
            CustomerRows chunk;
            chunk.reserve(static_cast<size_t>(chunkSize));
            qint64 arrived = 0;
            ReadCustomerList(*db, query, [&](CustomerListRow&& row) {
                // Returning false stops the read as soon as Cancel has raised this run's flag.
                if (cancel->load()) return false;
                chunk.push_back(std::move(row));
                ++arrived;
                if (static_cast<int>(chunk.size()) >= chunkSize) {
                    post([this, rows = std::move(chunk), arrived, expected]() {
                        // The reported total never falls below the rows already delivered, in case
                        // more rows arrive than were counted.
                        emit Chunk(rows, arrived, std::max(arrived, expected));
                    });
                    chunk = CustomerRows();
                    chunk.reserve(static_cast<size_t>(chunkSize));
                }
                return true;
            });
            // A cancelled run posts neither the remainder nor Finished.
            if (cancel->load()) return;
            post([this, rows = std::move(chunk), arrived, expected]() {
                if (!rows.empty()) emit Chunk(rows, arrived, std::max(arrived, expected));
                running_ = false;
                emit Finished(arrived);
            });
        } catch (const store::DbError& e) {
            const QString message = e.Message();
            post([this, message] {
                running_ = false;
                emit Failed(message);
            });
        }
    }));
    thread_->start();
}

}  // namespace quorvin::masterdata
