// The real program, started as its own process against a prepared program folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/access.h"
#include "store/database.h"
#include "test_folder.h"

using namespace quorvin;

namespace {

// A program folder whose start needs no answer: the company file at the current stand with the
// own address filled, backup and update not due.
struct PreparedHome {
    QTemporaryDir dir;
    QString Path(const QString& rel) const { return dir.filePath(rel); }

    explicit PreparedHome(const QString& protectedBy = {}) {
        test::CompanyFile file;
        file.db().Execute(QStringLiteral(
            "UPDATE adresse SET a1='Prozess GmbH', a5='10115 Berlin', a8='chef@example.org' "
            "WHERE id=1"));
        file.AddCustomer();
        if (!protectedBy.isEmpty()) {
            file.db().Execute(QStringLiteral("UPDATE zutritt SET passwort=:p, status=1 WHERE id=1"),
                              {{QStringLiteral(":p"), app::HashPassword(protectedBy)}});
        }
        file.Close();
        QDir().mkpath(Path(QStringLiteral("data")));
        EXPECT_TRUE(QFile::copy(file.path(), Path(QStringLiteral("data/data.qvd"))));
        QFile::setPermissions(Path(QStringLiteral("data/data.qvd")),
                              QFile::ReadOwner | QFile::WriteOwner);
        QFile ini(Path(QStringLiteral("config.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[User]\nactual=1\nBackup=2099.12.31\nUpdate=2099.12.31\n");
        ini.close();
        QFile screens(Path(QStringLiteral("screens.json")));
        EXPECT_TRUE(screens.open(QIODevice::WriteOnly));
        screens.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,)"
                      R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }

    QString ShadowCopy() const { return Path(QStringLiteral("data/data_sv.qvd")); }

    void Start(QProcess& p, const QString& platform,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const {
        env.insert(QStringLiteral("QUORVIN_HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(QUORVIN_BINARY), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
};

void ExpectValidShadowCopy(const PreparedHome& home) {
    ASSERT_TRUE(QFileInfo::exists(home.ShadowCopy()));
    auto copy = store::Database::Open(home.ShadowCopy());
    EXPECT_EQ(copy->Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt(), 1);
    EXPECT_EQ(copy->Scalar(QStringLiteral("SELECT a1 FROM adresse WHERE id=1")).toString(),
              QStringLiteral("Prozess GmbH"));
}

}  // namespace

TEST(ProgramProcess, TerminationSignalClosesNormallyAndWritesTheShadowCopy) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        PreparedHome home;
        QProcess p;
        home.Start(
            p, QStringLiteral("offscreen:configfile=") + home.Path(QStringLiteral("screens.json")));
        // Splash (at least a second), then the main window and its start timer.
        EXPECT_FALSE(p.waitForFinished(3500)) << "the program ended by itself";
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        ExpectValidShadowCopy(home);
        EXPECT_FALSE(QFileInfo::exists(home.Path(QStringLiteral("quorvin_fehlerbericht.txt"))));
    }
}

namespace {

// An X server of our own, so that the real dialogs can be typed into.
class VirtualDisplay {
  public:
    bool Start() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return false;
        for (int n = 90 + (::getpid() % 50); n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            display_ = QStringLiteral(":%1").arg(n);
            server_.start(QStringLiteral("Xvfb"),
                          {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp")});
            if (!server_.waitForStarted(5000)) return false;
            for (int i = 0; i < 100; ++i) {
                if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) return true;
                if (server_.state() != QProcess::Running) break;
                QThread::msleep(50);
            }
            server_.kill();
            server_.waitForFinished();
        }
        return false;
    }
    ~VirtualDisplay() {
        if (server_.state() == QProcess::Running) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    const QString& Name() const { return display_; }

    // Runs xdotool; its standard output.
    QString Tool(const QStringList& args, int timeoutMs = 20000) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("timeout"),
                QStringList{QString::number(timeoutMs / 1000), QStringLiteral("xdotool")} + args);
        p.waitForFinished(timeoutMs + 5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Waits for a window of that title, gives it the keyboard and types.
    bool TypeInto(const QString& title, const QStringList& keys, const QString& text = {}) const {
        const QString id = Tool({QStringLiteral("search"), QStringLiteral("--sync"),
                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^%1$").arg(title)})
                               .section(QLatin1Char('\n'), 0, 0);
        if (id.isEmpty()) return false;
        QThread::msleep(300);  // let the dialog finish showing
        Tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        if (!text.isEmpty())
            Tool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
        for (const QString& key : keys) Tool({QStringLiteral("key"), key});
        return true;
    }

  private:
    QString display_;
    QProcess server_;
};

void StartOnDisplay(const PreparedHome& home, QProcess& p, const VirtualDisplay& x) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Name());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    home.Start(p, QStringLiteral("xcb"), env);
}

}  // namespace

TEST(ProgramProcess, PasswordPromptOfTheRealProgram) {
    VirtualDisplay x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup installs them)";
    const QString prompt = QStringLiteral("Passwortgeschützter Zugang");
    const QString title = QStringLiteral("Quorvin Rechnungsprogramm");
    {
        SCOPED_TRACE("wrong case refused, then cancelled: exit code 1, no shadow copy");
        PreparedHome home(QStringLiteral("Geheim"));
        QProcess p;
        StartOnDisplay(home, p, x);
        ASSERT_TRUE(x.TypeInto(prompt, {QStringLiteral("Return")}, QStringLiteral("geheim")));
        ASSERT_TRUE(x.TypeInto(title, {QStringLiteral("Return")}));  // "Passwort falsch …"
        ASSERT_TRUE(x.TypeInto(prompt, {QStringLiteral("Escape")}));
        ASSERT_TRUE(
            x.TypeInto(QStringLiteral("Vorgang abgebrochen ..."), {QStringLiteral("Return")}));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_FALSE(QFileInfo::exists(home.ShadowCopy()));
    }
    {
        SCOPED_TRACE("exact password: the program runs and shuts down normally");
        PreparedHome home(QStringLiteral("Geheim"));
        QProcess p;
        StartOnDisplay(home, p, x);
        ASSERT_TRUE(x.TypeInto(prompt, {QStringLiteral("Return")}, QStringLiteral("Geheim")));
        ASSERT_FALSE(x.Tool({QStringLiteral("search"), QStringLiteral("--sync"),
                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^%1$").arg(title)})
                         .isEmpty());
        EXPECT_FALSE(p.waitForFinished(2500));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        ExpectValidShadowCopy(home);
    }
}

TEST(ProgramProcess, UnusableCompanyFileEndsTheStartWithoutTouchingIt) {
    VirtualDisplay x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup installs them)";
    PreparedHome home;
    QFile f(home.Path(QStringLiteral("data/data.qvd")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    QProcess p;
    StartOnDisplay(home, p, x);
    ASSERT_TRUE(
        x.TypeInto(QStringLiteral("Quorvin Rechnungsprogramm"), {QStringLiteral("Return")}));
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'x'));
    EXPECT_FALSE(QFileInfo::exists(home.ShadowCopy()));
    EXPECT_FALSE(QFileInfo::exists(home.Path(QStringLiteral("data/data.qvd-wal"))));
}
