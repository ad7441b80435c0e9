#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include "store/location.h"
#include <atomic>
#include <memory>

#include "masterdata/customers.h"

namespace quorvin::masterdata {

// Reads customer list rows on a worker thread with its own connection to the company file and
// hands them to the caller's thread in chunks, so that a large list never blocks the window.
// Starting a new load abandons the one still running; its rows are never delivered.
class CustomerLoader : public QObject {
    Q_OBJECT
  public:
    explicit CustomerLoader(store::Location where, QObject* parent = nullptr);
    ~CustomerLoader() override;

    void Start(const CustomerListQuery& query);
    void Cancel();
    bool Running() const { return running_; }
    void SetChunkSize(int rows) { chunkSize_ = rows; }

  signals:
    void Started(qint64 expected);
    void Chunk(const CustomerRows& rows, qint64 arrived, qint64 expected);
    void Finished(qint64 arrived);
    void Failed(const QString& error);

  private:
    void Join();

    store::Location where_;
    int chunkSize_ = 1000;
    quint64 generation_ = 0;
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace quorvin::masterdata
