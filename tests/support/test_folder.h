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
// file built once per test process.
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
