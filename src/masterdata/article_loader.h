#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include "store/location.h"
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "masterdata/articles.h"

namespace quorvin::masterdata {

// Which articles a list reads: the order ("artikelname ASC", a column of `artikel` and a
// direction, never typed text) and how many of the first, 0 for all.
struct ArticleQuery {
    QString orderBy = QStringLiteral("ID DESC");
    int limit = 0;
    bool operator==(const ArticleQuery&) const = default;
};

// Reads the articles of `query` one by one; `take` returns false to stop early.
void ReadArticles(store::Database& db, const ArticleQuery& query,
                  const std::function<bool(Article&&)>& take);
std::vector<Article> ReadArticles(store::Database& db, const ArticleQuery& query);

// Reads articles on a worker thread with its own connection to the company file and hands them
// to the caller's thread in chunks: the first few at once, so that a list of 100,000 articles
// shows its top rows without delay and the window answers while the rest arrive. Starting again
// or cancelling abandons the load still running; its rows are never delivered.
class ArticleLoader : public QObject {
    Q_OBJECT
  public:
    explicit ArticleLoader(store::Location where, QObject* parent = nullptr);
    ~ArticleLoader() override;

    void Start(const ArticleQuery& query);
    void Cancel();
    bool Running() const { return running_; }

  signals:
    void Chunk(const std::vector<quorvin::masterdata::Article>& rows);
    void Finished();
    void Failed(const QString& error);

  private:
    store::Location where_;
    quint64 generation_ = 0;
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace quorvin::masterdata
