/*
 * Helpers for tests that need a company database, either on SQLite files or on a PostgreSQL test
 * server, as chosen by QUORVIN_TEST_ENGINE. CompanyFile first builds its TestProgramFolder,
 * because that member is declared first; the folder points QUORVIN_HOME at a temporary directory.
 * CompanyFile then copies a current-stand template that is built once per process: on SQLite a
 * file is copied, and on the server a database is created with TEMPLATE from one built under an
 * advisory lock. Free functions read files and PDFs, create and drop throwaway server databases,
 * flatten query results into strings, and install triggers that make writes fail, written in each
 * engine's own syntax.
 */
#include "test_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <QCoreApplication>
#include <QRandomGenerator>

#include "fake_ui.h"
#include "store/location.h"
#include "store/schema.h"
#include "store/upgrade.h"

namespace quorvin::test {

// A missing or unreadable file gives an empty array, which cannot be told apart from an empty
// file.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The output argument "-" sends the text to standard output, where it is read once the process
// ends. If the 60 s timeout passes, the test gets a non-fatal failure and whatever output was read
// is still returned.
QString PdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000)) << path.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfWords(const QString& path) { return PdfText(path).simplified(); }

// An ASSERT here returns only from this helper. The calling test keeps running unless it checks
// for a fatal failure itself.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
}

// Only the exact value "postgres" selects the server. Any other value, or no value, means SQLite
// company files.
bool TestsOnServer() { return qgetenv("QUORVIN_TEST_ENGINE") == "postgres"; }

// The variable names a file that holds the address, not the address itself. The file's trailing
// newline is trimmed. A missing file gives an empty string through FileBytes, and callers treat
// that as no server.
QString TestServerAddress() {
    const QString file = qEnvironmentVariable("QUORVIN_PG_TEST_SERVER");
    if (file.isEmpty()) return {};
    return QString::fromUtf8(FileBytes(file)).trimmed();
}

namespace {

// Only the database part of the parsed Location is replaced, so everything else from the admin
// address carries over into the new address.
QString WithDatabase(const QString& address, const QString& database) {
    store::Location l = store::Location::FromAddress(address);
    l.server.database = database;
    return l.Address();
}

}  // namespace

QString NewServerDatabase(const QString& templateDatabase) {
    const QString admin = TestServerAddress();
    if (admin.isEmpty()) {
        ADD_FAILURE() << "no test server: QUORVIN_PG_TEST_SERVER names no address file";
        return {};
    }
    // The name joins the process id and a random 64-bit number written in base 36, for example
    // t4242_ followed by letters and digits, so parallel test processes do not collide. The
    // leading "t" keeps the name from starting with a digit.
    const QString name = QStringLiteral("t%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 36);
    auto db = store::Database::Open(admin);
    // With a template, the new database starts as a copy of it. PostgreSQL refuses that copy while
    // another session is connected to the template, which is why the template builder closes its
    // connection before anything copies it.
    db->Execute(QStringLiteral("CREATE DATABASE %1%2")
                    .arg(name, templateDatabase.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" TEMPLATE ") + templateDatabase));
    return WithDatabase(admin, name);
}

// The drop runs over a fresh admin connection, because a database cannot drop itself. IF EXISTS
// makes a second drop harmless, and WITH (FORCE) ends other sessions first. Database errors are
// swallowed so that the CompanyFile destructor calling this does not throw.
void DropServerDatabase(const QString& address) {
    const QString name = store::Location::FromAddress(address).server.database;
    try {
        auto db = store::Database::Open(TestServerAddress());
        db->Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const store::DbError&) {
        // the cluster goes at the end of the run anyway
    }
}

// The result has the base tables only, because no upgrade ladder runs. That is unlike the
// templates below, which are brought to the current stand.
std::unique_ptr<store::Database> NewBaseCompany(const QTemporaryDir& dir) {
    if (!TestsOnServer()) return store::CreateCompanyFile(dir.filePath(QStringLiteral("data.qvd")));
    auto db = store::Database::Open(NewServerDatabase());
    store::CreateCompanyTables(*db);
    return db;
}

QString JoinedColumn(store::Database& db, const QString& sql) {
    QSqlQuery q = db.Query(sql);
    QStringList values;
    while (q.next()) values << q.value(0).toString();
    return values.join(QLatin1Char(','));
}

// Only the first row is read. No rows gives an empty string. The column count comes from the
// result's record, so every selected column is included.
QString JoinedRow(store::Database& db, const QString& sql) {
    QSqlQuery q = db.Query(sql);
    QStringList values;
    if (q.next()) {
        for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
    }
    return values.join(QLatin1Char(';'));
}

void RefuseWrites(store::Database& db, const QString& name, const QString& event,
                  const QString& table, const QString& message, const QString& when) {
    // Single quotes are doubled so the message can sit inside an SQL string literal; for example,
    // can't becomes can''t.
    QString quoted = message;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    // SQLite aborts from inside the trigger body, and the condition follows as a bare WHEN clause.
    if (db.engine() == store::Engine::Sqlite) {
        db.Execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, "
                                  "'%5'); END")
                       .arg(name, event, table,
                            when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, quoted));
        return;
    }
    // PostgreSQL triggers must call a function, so one named <name>_refuse raises the message.
    // Dollar quoting around the body leaves the quoted message untouched.
    db.Execute(QStringLiteral("CREATE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                              "$q$ BEGIN RAISE EXCEPTION '%2'; END $q$")
                   .arg(name, quoted));
    // The trigger fires per row, and its WHEN condition must be in parentheses, unlike SQLite's.
    db.Execute(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION "
                              "%1_refuse()")
                   .arg(name, event, table,
                        when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
}

void DropRefusal(store::Database& db, const QString& name, const QString& table) {
    if (db.engine() == store::Engine::Sqlite) {
        db.Execute(QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    // PostgreSQL names a trigger together with its table. The function can be dropped only after
    // the trigger that uses it is gone.
    db.Execute(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
    db.Execute(QStringLiteral("DROP FUNCTION %1_refuse()").arg(name));
}

// Member order matters: dir_ must exist before folder_ takes its path, and settings_ then opens
// folder_'s config.ini. The old QUORVIN_HOME is read before it is overwritten, so the destructor
// can put it back.
TestProgramFolder::TestProgramFolder()
    : folder_(dir_.path()), settings_(folder_.ConfigIni()), previousHome_(qgetenv("QUORVIN_HOME")) {
    qputenv("QUORVIN_HOME", dir_.path().toUtf8());
    folder_.SeedFromShipped();
}

TestProgramFolder::~TestProgramFolder() { qputenv("QUORVIN_HOME", previousHome_); }

namespace {

// The current-stand file every CompanyFile starts from, built once per process.
QString TemplateCompanyFile() {
    // The mutex makes concurrent callers in one process build the template only once. The
    // QTemporaryDir is allocated and never deleted, so its folder stays for the whole process.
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
        // Brings the new base file up to the current stand with the shipped PLZ.dat. Questions and
        // messages from the ladder go to a scripted user.
        store::RunDatabaseLadder(*db, quiet, nullptr,
                                 ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
        store::EnsureIndexes(*db);
    }
    return path;
}

}  // namespace

namespace {

// The current-stand database every server CompanyFile is copied from: built once per server
// (every test is a process of its own), by whichever test comes first.
QString TemplateServerDatabase() {
    // The static name only saves work within one process. Across processes, the advisory lock on a
    // fixed key serialises the check-and-build, so a second test process waits until the first has
    // renamed the finished template.
    static QMutex mutex;
    static QString name;
    QMutexLocker lock(&mutex);
    if (!name.isEmpty()) return name;
    const QString wanted = QStringLiteral("quorvin_template_%1").arg(store::kCurrentStand);
    auto admin = store::Database::Open(TestServerAddress());
    admin->Execute(QStringLiteral("SELECT pg_advisory_lock(4711)"));
    // The name contains kCurrentStand, so after the stand changes a template of an older stand is
    // not found and a new one is built.
    if (admin->Scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = :n"),
                      {{QStringLiteral(":n"), wanted}})
            .toInt() == 0) {
        // The template is built under a random name first, then renamed below.
        const QString address = NewServerDatabase();
        {
            auto db = store::Database::Open(address);
            FakeUi quiet;
            // Built like the file template: the copies start alike on both engines.
            store::CreateCompanyTables(*db);
            store::RunDatabaseLadder(*db, quiet, nullptr,
                                     ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
            store::EnsureIndexes(*db);
        }
        // Renamed only when complete, so that no test copies a half-built template.
        admin->Execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                           .arg(store::Location::FromAddress(address).server.database, wanted));
    }
    admin->Execute(QStringLiteral("SELECT pg_advisory_unlock(4711)"));
    name = wanted;
    return name;
}

}  // namespace

// On the server, the copy is made with CREATE DATABASE ... TEMPLATE. This program folder's
// config.ini then gets its location, passed with an empty company name. On SQLite, the template is
// copied to the folder's company file path, again asked for with an empty name.
CompanyFile::CompanyFile() {
    if (TestsOnServer()) {
        path_ = NewServerDatabase(TemplateServerDatabase());
        const store::Location where = store::Location::FromAddress(path_);
        store::WriteCompanyLocation(home_.settings(), QString(), where);
        db_ = store::Database::Open(path_);
        return;
    }
    path_ = home_.folder().CompanyFile(QString());
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // QFile::copy does not overwrite, so a file already at the target path makes the test fail.
    if (!QFile::copy(TemplateCompanyFile(), path_)) ADD_FAILURE() << "cannot copy company file";
    // Leaves read and write for the owner only, so the copy is writable whatever permissions the
    // template carries.
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    db_ = store::Database::Open(path_);
}

CompanyFile::~CompanyFile() {
    // Closes this connection before the drop, so the drop does not have to end this test's own
    // session.
    db_.reset();
    if (TestsOnServer()) DropServerDatabase(path_);
}

// Resetting before opening means two connections of this object to the same path never exist at
// once.
void CompanyFile::Reopen() {
    db_.reset();
    db_ = store::Database::Open(path_);
}

// Column names are put in brackets and the values are bound as :p0, :p1, … in key order, because
// QVariantMap sorts its keys. For example, {b:2, a:1} gives INSERT INTO t ([a],[b]) VALUES
// (:p0,:p1) with :p0 = 1. An empty map inserts DEFAULT VALUES.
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
    // Defaults make a complete row; entries in `columns` override them or add new ones. For
    // example, {"k6": "Hamburg"} changes only that column.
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
    // As with customers, a given column replaces the default and any other column is added.
    for (auto it = columns.begin(); it != columns.end(); ++it) a[it.key()] = it.value();
    return Insert(QStringLiteral("artikel"), a);
}

// `where` is pasted into the SQL as text, not bound. For example, Count("kunden", "k6='Berlin'")
// runs SELECT count(*) FROM kunden WHERE k6='Berlin'.
int CompanyFile::Count(const QString& table, const QString& where) {
    return db_
        ->Scalar(QStringLiteral("SELECT count(*) FROM %1%2")
                     .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

QVariant CompanyFile::Value(const QString& sql) { return db_->Scalar(sql); }

}  // namespace quorvin::test
