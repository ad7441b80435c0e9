// Several program instances on one company file, as separate processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "store/database.h"
#include "store/instance_lock.h"
#include "workstation_home.h"

using namespace quorvin;

namespace {

// A workstation process of the worker program on a prepared program folder.
class Workstation {
  public:
    // QUORVIN_HOME points the worker at the prepared folder; offscreen lets it run without a
    // display.
    Workstation(const QString& home, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVIN_HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p_.setProcessEnvironment(env);
        p_.start(QStringLiteral(WORKSTATION_WORKER), args);
    }
    // Kills a worker still running, for example after a failed ASSERT, so it does not keep holding
    // the instance lock.
    ~Workstation() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }

    // Waits for a report line starting with `word`; its fields.
    QStringList WaitFor(const QString& word, int timeoutMs = 60000) {
        // Lines already read are searched first, so a line read earlier, for example by Finish, is
        // found at once. After the timeout or the process's end, one last read picks up trailing
        // output. An empty list means not found, so callers check its size.
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (const QString& line : lines_) {
                if (line.section(QLatin1Char(' '), 0, 0) == word)
                    return line.split(QLatin1Char(' '));
            }
            if (t.elapsed() > timeoutMs || p_.state() == QProcess::NotRunning) {
                Read();
                for (const QString& line : lines_) {
                    if (line.section(QLatin1Char(' '), 0, 0) == word)
                        return line.split(QLatin1Char(' '));
                }
                return {};
            }
            p_.waitForReadyRead(100);
            Read();
        }
    }
    // Waits at most 300 ms for new output, so false only means not yet reported.
    bool Reported(const QString& word) {
        p_.waitForReadyRead(300);
        Read();
        for (const QString& line : lines_) {
            if (line.section(QLatin1Char(' '), 0, 0) == word) return true;
        }
        return false;
    }
    // -1 stands for an abnormal exit, such as the worker's SIGKILL.
    int Finish() {
        EXPECT_TRUE(p_.waitForFinished(60000));
        Read();
        return p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -1;
    }
    QString Output() const { return lines_.join(QLatin1Char('\n')) + QLatin1Char('\n') + errors_; }
    QProcess& process() { return p_; }

  private:
    // Only complete lines move to lines_. A partial last line waits in buffer_ for its newline.
    void Read() {
        buffer_ += QString::fromUtf8(p_.readAllStandardOutput());
        errors_ += QString::fromUtf8(p_.readAllStandardError());
        while (buffer_.contains(QLatin1Char('\n'))) {
            lines_ << buffer_.section(QLatin1Char('\n'), 0, 0);
            buffer_ = buffer_.section(QLatin1Char('\n'), 1);
        }
    }
    QProcess p_;
    QString buffer_;
    QString errors_;
    QStringList lines_;
};

class WorkstationsTest : public ::testing::Test {
  protected:
    // Four customers are enough; EXPECT is used because an ASSERT cannot stop a constructor.
    WorkstationsTest() {
        customers = test::PrepareWorkstationHome(dir.path(), 4);
        EXPECT_EQ(customers.size(), 4u);
    }
    QString Home() const { return dir.path(); }
    QString CompanyFile() const { return ProgramFolder(dir.path()).CompanyFile(QString()); }
    QStringList Args(int customer, int invoices, const QString& tag,
                     const QStringList& more = {}) const {
        // customer is an index into customers, not a key.
        return QStringList{QString::number(customers[customer]), QString::number(invoices), tag} +
               more;
    }
    // The position names of an invoice row, sorted.
    QStringList PositionsOf(store::Database& db, qint64 key) {
        QStringList names;
        QSqlQuery q = db.Query(QStringLiteral("SELECT Art_Name FROM rechnungen_artikel WHERE "
                                              "RGID = :k ORDER BY Art_Name"),
                               {{QStringLiteral(":k"), key}});
        while (q.next()) names << q.value(0).toString();
        return names;
    }

    QTemporaryDir dir;
    std::vector<qint64> customers;
};

// The first worker holds invoice 1 open for 6 s after OPEN. The second runs its whole start,
// booking and shutdown meanwhile. One invoice means 1 + 1 % 3 = 2 positions each.
TEST_F(WorkstationsTest, OneEditsWhileAnotherStartsAndWritesItsOwnInvoice) {
    Workstation editing(Home(), Args(0, 1, QStringLiteral("A"), {QStringLiteral("hold-ms=6000")}));
    const QStringList open = editing.WaitFor(QStringLiteral("OPEN"));
    ASSERT_EQ(open.size(), 4) << editing.Output().toStdString();

    Workstation second(Home(), Args(1, 1, QStringLiteral("B")));
    ASSERT_EQ(second.Finish(), 0) << second.Output().toStdString();
    ASSERT_EQ(editing.Finish(), 0) << editing.Output().toStdString();
    const QStringList a = editing.WaitFor(QStringLiteral("BOOKED"));
    const QStringList b = second.WaitFor(QStringLiteral("BOOKED"));
    ASSERT_EQ(a.size(), 5) << editing.Output().toStdString();
    ASSERT_EQ(b.size(), 5) << second.Output().toStdString();
    // Field 1 is the number; it is the same in OPEN and BOOKED.
    EXPECT_EQ(a[1], open[1]) << "the editing workstation keeps its number";
    EXPECT_NE(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);

    auto db = store::Database::Open(CompanyFile());
    // Names follow tag-invoice-position; for example, the second position of invoice 1 under tag A
    // is A-1-2.
    EXPECT_EQ(PositionsOf(*db, a[2].toLongLong()), (QStringList{"A-1-1", "A-1-2"}));
    EXPECT_EQ(PositionsOf(*db, b[2].toLongLong()), (QStringList{"B-1-1", "B-1-2"}));
    for (const QStringList& booked : {a, b}) {
        EXPECT_EQ(
            db->Scalar(
                  QStringLiteral("SELECT count(*) FROM steuer WHERE rg_id = %1").arg(booked[2]))
                .toInt(),
            1);
    }
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT kunde FROM rechnungen WHERE id = %1").arg(a[2]))
                  .toLongLong(),
              customers[0]);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT kunde FROM rechnungen WHERE id = %1").arg(b[2]))
                  .toLongLong(),
              customers[1]);
}

// A CRASH line has three fields, number and key. Finish gives -1 because the worker killed itself.
// The next start's repair returns the number, so B reuses both the number and the row key.
TEST_F(WorkstationsTest, ACrashedWorkstationsNumberReturnsAtTheNextStart) {
    Workstation crashing(Home(), Args(0, 1, QStringLiteral("A"), {QStringLiteral("crash")}));
    const QStringList crash = crashing.WaitFor(QStringLiteral("CRASH"));
    ASSERT_EQ(crash.size(), 3) << crashing.Output().toStdString();
    EXPECT_EQ(crashing.Finish(), -1);

    Workstation next(Home(), Args(1, 1, QStringLiteral("B")));
    ASSERT_EQ(next.Finish(), 0) << next.Output().toStdString();
    const QStringList b = next.WaitFor(QStringLiteral("BOOKED"));
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b[1], crash[1]) << "no gap: the abandoned number is written again";
    EXPECT_EQ(b[2], crash[2]);
}

TEST_F(WorkstationsTest, AStartDuringTheShutdownCompactionWaitsAndOpensTheNewFile) {
    const QString file = CompanyFile();
    {
        // What the compaction holds while it replaces the file.
        auto alone =
            store::FileLock::Take(store::InstanceLockFile(QFileInfo(file).absolutePath()),
                                  store::FileLock::Mode::Exclusive, std::chrono::milliseconds(0));
        ASSERT_TRUE(alone);
        // It keeps its invoice open for a while, so that it is still at work when the file is
        // replaced if it did not wait.
        Workstation starting(Home(),
                             Args(0, 1, QStringLiteral("S"), {QStringLiteral("hold-ms=2500")}));
        ASSERT_TRUE(starting.process().waitForStarted());
        // Gives the worker time to reach STARTED if it did not wait for the lock.
        QThread::msleep(1500);
        EXPECT_FALSE(starting.Reported(QStringLiteral("STARTED")))
            << "the start must wait while the file is being replaced";

        // The compacted copy takes the old file's place.
        const QString fresh = file + QStringLiteral(".neu");
        {
            auto db = store::Database::Open(file);
            db->Execute(QStringLiteral("VACUUM INTO :t"), {{QStringLiteral(":t"), fresh}});
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        ASSERT_EQ(
            std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()),
            0);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        ASSERT_NE(before.st_ino, after.st_ino);
        // Releasing the lock lets the waiting start go on; it can only find its positions later if
        // it opened the renamed file.
        alone.reset();

        ASSERT_EQ(starting.Finish(), 0) << starting.Output().toStdString();
        const QStringList s = starting.WaitFor(QStringLiteral("BOOKED"));
        ASSERT_EQ(s.size(), 5) << starting.Output().toStdString();
        auto db = store::Database::Open(file);
        EXPECT_EQ(PositionsOf(*db, s[2].toLongLong()), (QStringList{"S-1-1", "S-1-2"}));
    }
}

// Runs the harness for 8 s with 3 workers and the real program. The 300 s limit leaves room for
// the 90 s hang limit and the shutdowns. The printed counts are checked as well as the exit code,
// so a failure shows which count was off.
TEST(Workstations, StartingBookingAndEndingTogetherForAFewSeconds) {
    QProcess harness;
    harness.setProcessChannelMode(QProcess::MergedChannels);
    harness.start(
        QStringLiteral(WORKSTATIONS_STRESS),
        {QStringLiteral("--seconds"), QStringLiteral("8"), QStringLiteral("--workers"),
         QStringLiteral("3"), QStringLiteral("--program"), QStringLiteral(QUORVIN_BINARY)});
    ASSERT_TRUE(harness.waitForFinished(300000));
    const QString out = QString::fromUtf8(harness.readAll());
    EXPECT_EQ(harness.exitCode(), 0) << out.toStdString();
    for (const char* count : {"Doppelt gebuchte Nummern: 0", "Verlorene Buchungen: 0",
                              "Abgewiesene Starts: 0", "Fehler beim Arbeiten: 0"}) {
        EXPECT_TRUE(out.contains(QString::fromUtf8(count))) << out.toStdString();
    }
}

}  // namespace
