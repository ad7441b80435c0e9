#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

#include "common/program_folder.h"
#include "common/settings.h"
#include "store/database.h"

namespace quorvin::test {

// A file's bytes, empty when it cannot be read; and writing them whole (the test fails when the
// file cannot be written).
QByteArray FileBytes(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

// The text of a PDF as pdftotext lays it out; PdfWords the same with runs of white space made one.
QString PdfText(const QString& path);
QString PdfWords(const QString& path);

// The engine company tests run on. With QUORVIN_TEST_ENGINE=postgres every CompanyFile lives in
// a fresh database of the test server named by the file in QUORVIN_PG_TEST_SERVER (started by
// scripts/pg-test-server), and path() is that database's postgresql:// address.
bool TestsOnServer();
// The test server's address (superuser, database "postgres"); empty when no server runs.
QString TestServerAddress();
// A new empty database on the test server; its address. The test fails when there is none.
QString NewServerDatabase(const QString& templateDatabase = {});
// Removes a database made by NewServerDatabase, closing its remaining connections.
void DropServerDatabase(const QString& address);

// The first column of every row joined with ","; the first row's columns joined with ";"
// (numbers as QVariant writes them, the same on both engines).
QString JoinedColumn(store::Database& db, const QString& sql);
QString JoinedRow(store::Database& db, const QString& sql);

// The base tables of a new company (before the upgrade ladder): a file "data.qvd" in `dir`, or
// on the server engine a new database.
std::unique_ptr<store::Database> NewBaseCompany(const QTemporaryDir& dir);

// A trigger named `name` that refuses every `event` ("INSERT", "UPDATE", "DELETE") on `table`
// with `message`, in the engine's own form; DropRefusal removes it again.
// `when`: a condition on the row (NEW.column = 'x') that must hold for the refusal.
void RefuseWrites(store::Database& db, const QString& name, const QString& event,
                  const QString& table, const QString& message, const QString& when = {});
void DropRefusal(store::Database& db, const QString& name, const QString& table);

// For a test of what only an SQLite file has (its bytes, its journal, its file name).
#define QUORVIN_SQLITE_ONLY()                                                       \
    do {                                                                           \
        if (::quorvin::test::TestsOnServer()) GTEST_SKIP() << "only for company files"; \
    } while (false)

// A fresh program folder in a temporary directory with the shipped data/ and Vorlagen/ files;
// QUORVIN_HOME points at it while it lives.
class TestProgramFolder {
  public:
    TestProgramFolder();
    ~TestProgramFolder();

    const ProgramFolder& folder() const { return folder_; }
    const Settings& settings() const { return settings_; }
    QString Path(const QString& relative) const { return folder_.File(relative); }

  private:
    QTemporaryDir dir_;
    ProgramFolder folder_;
    Settings settings_;
    QByteArray previousHome_;
};

// A company file at the current stand in its own program folder (data/data.qvd), copied from a
// file built once per test process; on the server engine a database copied from a template
// database built once per process, with config.ini's company 1 pointing at it.
class CompanyFile {
  public:
    CompanyFile();
    ~CompanyFile();

    store::Database& db() { return *db_; }
    const TestProgramFolder& home() const { return home_; }
    const Settings& settings() const { return home_.settings(); }
    QString path() const { return path_; }

    // Inserts a row with the given columns and returns its key.
    qint64 Insert(const QString& table, const QVariantMap& columns);
    qint64 AddCustomer(const QVariantMap& columns = {});
    qint64 AddArticle(const QVariantMap& columns = {});
    // Count of rows, optionally with a condition of fixed text.
    int Count(const QString& table, const QString& where = {});
    QVariant Value(const QString& sql);

    // Closes and reopens the connection (to check what another instance would see).
    void Reopen();
    void Close() { db_.reset(); }

  private:
    TestProgramFolder home_;
    QString path_;
    std::unique_ptr<store::Database> db_;
};

}  // namespace quorvin::test
