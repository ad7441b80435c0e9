#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvin::platform {

// A Jet file that cannot be opened or read; the text is the German message for the user.
class JetError : public std::runtime_error {
  public:
    explicit JetError(const QString& message);
    const QString& Message() const { return message_; }

  private:
    QString message_;
};

// One row: column name → value (text as QString, whole numbers as qlonglong, other numbers and
// currency as double, yes/no as bool, dates as QDateTime, OLE objects as QByteArray). An empty
// field is a null QVariant.
using JetRow = QVariantMap;

// Where the import of version-7 data reads its tables from; tests feed built rows through it.
class JetSource {
  public:
    virtual ~JetSource() = default;
    // The user tables, in the order the file lists them.
    virtual QStringList TableNames() = 0;
    // Every row of a table, table name matched without regard to case; throws JetError when the
    // table is missing or cannot be read.
    virtual std::vector<JetRow> Rows(const QString& table) = 0;
};

// A Jet 3/4 database (Access 97–2003 .mdb, the company files of version 7), read only.
class JetDatabase : public JetSource {
  public:
    // Throws JetError for a missing file, a file that is not a Jet database and a wrong database
    // password. A file without a database password opens with any password.
    static std::unique_ptr<JetDatabase> Open(const QString& path, const QString& password);
    ~JetDatabase() override;
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;

    QStringList TableNames() override;
    std::vector<JetRow> Rows(const QString& table) override;

  private:
    struct Handle;
    explicit JetDatabase(QString path);
    QString path_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace quorvin::platform
