#include "test_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>

#include "fake_ui.h"
#include "store/schema.h"
#include "store/upgrade.h"

namespace quorvin::test {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString PdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000)) << path.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfWords(const QString& path) { return PdfText(path).simplified(); }

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

TestProgramFolder::TestProgramFolder()
    : folder_(dir_.path()), settings_(folder_.ConfigIni()), previousHome_(qgetenv("QUORVIN_HOME")) {
    qputenv("QUORVIN_HOME", dir_.path().toUtf8());
    folder_.SeedFromShipped();
}

TestProgramFolder::~TestProgramFolder() { qputenv("QUORVIN_HOME", previousHome_); }

namespace {

// The current-stand file every CompanyFile starts from, built once per process.
QString TemplateCompanyFile() {
    static QMutex mutex;
    static QTemporaryDir* dir = nullptr;
    static QString path;
    QMutexLocker lock(&mutex);
    if (!path.isEmpty()) return path;
    dir = new QTemporaryDir();
    path = dir->filePath(QStringLiteral("template.qvd"));
    {
        auto db = store::CreateCompanyFile(path);
        FakeUi quiet;
        store::RunDatabaseLadder(*db, quiet, nullptr,
                                 ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
        store::EnsureIndexes(*db);
    }
    return path;
}

}  // namespace

CompanyFile::CompanyFile() {
    path_ = home_.folder().CompanyFile(QString());
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (!QFile::copy(TemplateCompanyFile(), path_)) ADD_FAILURE() << "cannot copy company file";
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    db_ = store::Database::Open(path_);
}

CompanyFile::~CompanyFile() = default;

void CompanyFile::Reopen() {
    db_.reset();
    db_ = store::Database::Open(path_);
}

qint64 CompanyFile::Insert(const QString& table, const QVariantMap& columns) {
    QStringList names, holders;
    store::Params params;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << QStringLiteral("[%1]").arg(it.key());
        holders << QStringLiteral(":p%1").arg(holders.size());
        params.emplace_back(holders.last(), it.value());
    }
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(table, names.join(QLatin1Char(',')),
                                                   holders.join(QLatin1Char(',')));
    return db_->Insert(sql, params);
}

qint64 CompanyFile::AddCustomer(const QVariantMap& columns) {
    QVariantMap c{{QStringLiteral("k1"), QStringLiteral("10001")},
                  {QStringLiteral("k2"), QStringLiteral("Herr")},
                  {QStringLiteral("k4"), QStringLiteral("Max Mustermann")},
                  {QStringLiteral("k5"), QStringLiteral("Hauptstraße 1")},
                  {QStringLiteral("PLZ"), QStringLiteral("10115")},
                  {QStringLiteral("k6"), QStringLiteral("Berlin")},
                  {QStringLiteral("k7"), QStringLiteral("Deutschland")},
                  {QStringLiteral("konto"), 0.0},
                  {QStringLiteral("preisgruppe"), QStringLiteral("1")}};
    for (auto it = columns.begin(); it != columns.end(); ++it) c[it.key()] = it.value();
    return Insert(QStringLiteral("kunden"), c);
}

qint64 CompanyFile::AddArticle(const QVariantMap& columns) {
    QVariantMap a{{QStringLiteral("artikelnummer"), QStringLiteral("A-1")},
                  {QStringLiteral("artikelname"), QStringLiteral("Schraube")},
                  {QStringLiteral("beschreibung"), QString()},
                  {QStringLiteral("ve"), QStringLiteral("19")},
                  {QStringLiteral("preis"), 1.0},
                  {QStringLiteral("preis2"), 0.0},
                  {QStringLiteral("ekpreis"), 0.0},
                  {QStringLiteral("da"), QString()},
                  {QStringLiteral("mindest"), QString()},
                  {QStringLiteral("warengruppe"), QStringLiteral("Allgemein")}};
    for (auto it = columns.begin(); it != columns.end(); ++it) a[it.key()] = it.value();
    return Insert(QStringLiteral("artikel"), a);
}

int CompanyFile::Count(const QString& table, const QString& where) {
    return db_
        ->Scalar(QStringLiteral("SELECT count(*) FROM %1%2")
                     .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

QVariant CompanyFile::Value(const QString& sql) { return db_->Scalar(sql); }

}  // namespace quorvin::test
