#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "store/dialect.h"
#include "store/location.h"

struct sqlite3;

namespace quorvin::store {

class OwnerMark;

// A statement the engine rejected, with the engine's message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& statement = {});
    const QString& Message() const { return message_; }
    const QString& Statement() const { return statement_; }

private:
    QString message_;
    QString statement_;
};

// Named parameters (":name", value). Values typed by users always travel this way.
using Params = std::vector<std::pair<QString, QVariant>>;

// One connection to a company file. WAL and a busy timeout let several program instances share
// the file. Not thread-safe: a worker thread opens its own Database on the same path.
class Database {
public:
  // Opens an existing file (or creates an empty one when `create`); throws DbError when the file
  // is missing, not a database or unreadable. A file that another program holds busy for the
  // moment is tried again for a few seconds before that. A "postgresql://" address (see
  // Location::Address) opens that server database instead.
  static std::unique_ptr<Database> Open(const QString& path, bool create = false);
  // An SQLite file as above, or a connection to a PostgreSQL server (throws DbError with the
  // server's reason when it cannot be reached or refuses the login).
  static std::unique_ptr<Database> Open(const Location& location, bool create = false);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The file, or the server connection's description (no password) for messages.
  const QString& Path() const { return path_; }
  // Where this connection leads: Open(Where()) opens another one to the same company.
  const Location& Where() const { return location_; }
  Engine engine() const { return location_.engine; }
  const Dialect& dialect() const { return dialect_; }

  // Runs a statement that returns no rows; the number of rows it changed.
  int Execute(const QString& sql, const Params& params = {});
  // Runs an INSERT and returns the new row's key.
  qint64 Insert(const QString& sql, const Params& params = {});
  // Runs a query; the result is positioned before the first row (forward only).
  QSqlQuery Query(const QString& sql, const Params& params = {});
  // The first column of the first row, or an invalid QVariant when there is no row.
  QVariant Scalar(const QString& sql, const Params& params = {});
  bool TableExists(const QString& table);
  bool ColumnExists(const QString& table, const QString& column);

  // A statement prepared once and run many times (bulk imports).
  QSqlQuery Prepare(const QString& sql);
  static void Run(QSqlQuery& query, const Params& params = {});

  bool InTransaction() const { return depth_ > 0; }

  // This connection as the holder of reservations (invoice numbers): an id that stays alive
  // while the connection is open, seen from any process, and dies with it, also in a crash.
  const QString& OwnerId();
  // On the server: every top-level transaction first takes the company's write lock, so that
  // writers follow each other as they do on one SQLite file; false for SQLite, which has
  // its own. Waits up to the lock timeout for another workstation's booking.
  bool LocksOnBegin() const { return location_.engine == Engine::Postgres; }
  // Whether the connection that took `ownerId` is still open.
  bool OwnerAlive(const QString& ownerId);
  // Forgets the files of holders that ended in a crash.
  void RemoveDeadOwners();
  QSqlDatabase& Connection() { return db_; }
  // The engine's own handle, for bulk work that binds values directly; nullptr when unavailable.
  sqlite3* NativeHandle();

private:
    friend class Transaction;
    Database(QString path, QString connectionName);
    static std::unique_ptr<Database> OpenOnce(const QString& path);
    static std::unique_ptr<Database> OpenServer(const Location& location);
    QSqlQuery Exec(const QString& sql, const Params& params);
    // The key column the server hands out for `table`, or empty.
    QString IdentityColumn(const QString& table);
    // After an INSERT that set the key itself: the server's next key follows it.
    void FollowExplicitKey(const QString& sql);
    QString OwnerFolder() const;
    void Begin();
    void CommitLevel();
    void RollbackLevel();

    QString path_;
    Location location_;
    QString connectionName_;
    QSqlDatabase db_;
    Dialect dialect_;
    int depth_ = 0;
    bool aborted_ = false;
    std::unique_ptr<OwnerMark> owner_;
    QString serverOwner_;
    std::map<QString, QString> identity_;
};

// The names of a query's columns as SQLite gives them: as the statement spells them, else as the
// table declares them. The server folds unquoted names to lower case; the templates and the
// report fields use the company file's spelling ("Satz1_Betrag").
QStringList ColumnNames(const QSqlQuery& query);

// Rolls back unless committed. Nested scopes use savepoints.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    // Ends it at once, before a message is shown, instead of when the scope ends.
    void Rollback();

  private:
    Database& db_;
    bool open_ = true;
};

}  // namespace quorvin::store
