// The real program, started as its own process against a prepared program folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/access.h"
#include "fake_ui.h"
#include "fuse_mount.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/upgrade.h"
#include "store/location.h"
#include "test_folder.h"

using namespace quorvin;

namespace {

// A program folder whose start needs no answer: the company file at the current stand with the
// own address filled, backup and update not due.
struct PreparedHome {
    // The program folder, handed to the program as QUORVIN_HOME in Start; every Path resolves
    // inside it, and the folder is deleted together with the home.
    QTemporaryDir dir;
    QTemporaryDir screenDir;  // the offscreen platform's screen, outside the program folder
    // Stays null for the Empty constructor, so an empty home has no company file at all.
    std::unique_ptr<test::CompanyFile> company;  // the server database lives as long as the home
    QString Path(const QString& rel) const { return dir.filePath(rel); }

    // An empty program folder, as on the very first start.
    struct Empty {};
    // Writes only the screen file: no data folder, no config.ini and no company file, so the
    // program meets a bare folder as on a new installation.
    explicit PreparedHome(Empty) { WriteScreens(1920, 1080); }

    // With a non-empty protectedBy, access row 1 gets the hash of that password and status 1, so
    // the start asks for it; an empty string leaves the access row as the company file was
    // created.
    explicit PreparedHome(const QString& protectedBy = {}) {
        company = std::make_unique<test::CompanyFile>();
        test::CompanyFile& file = *company;
        // The name, postcode line and mail address of address row 1 are filled and one customer is
        // added; ExpectValidShadowCopy later counts that one customer and reads the name back.
        file.db().Execute(QStringLiteral(
            "UPDATE adresse SET a1='Prozess GmbH', a5='10115 Berlin', a8='chef@example.org' "
            "WHERE id=1"));
        file.AddCustomer();
        if (!protectedBy.isEmpty()) {
            file.db().Execute(QStringLiteral("UPDATE zutritt SET passwort=:p, status=1 WHERE id=1"),
                              {{QStringLiteral(":p"), app::HashPassword(protectedBy)}});
        }
        // Closed before the copy below, so the copied file is not still open in this process.
        file.Close();
        QDir().mkpath(Path(QStringLiteral("data")));
        // On the server engine the company stays in the test's database and nothing is copied;
        // otherwise the file becomes data/data.qvd, readable and writable by the owner only.
        if (!test::TestsOnServer()) {
            EXPECT_TRUE(QFile::copy(file.path(), Path(QStringLiteral("data/data.qvd"))));
            QFile::setPermissions(Path(QStringLiteral("data/data.qvd")),
                                  QFile::ReadOwner | QFile::WriteOwner);
        }
        QFile ini(Path(QStringLiteral("config.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        // Backup and Update are dated far ahead, so neither check is due at start, as the struct
        // comment requires.
        ini.write("[User]\nactual=1\nBackup=2099.12.31\nUpdate=2099.12.31\n");
        ini.close();
        // On the server engine the program starts with the company in the test's database.
        if (test::TestsOnServer())
            store::WriteCompanyLocation(Settings(Path(QStringLiteral("config.ini"))),
                                        QStringLiteral("1"),
                                        store::Location::FromAddress(file.path()));
        // Written last with a 1920x1080 screen; a test may replace it with WriteScreens before
        // calling Start.
        WriteScreens(1920, 1080);
    }

    // The offscreen platform's screen (outside the program folder's own files).
    void WriteScreens(int width, int height) const {
        // Truncate makes a second call, as in the small-screen case, replace the earlier screen
        // instead of appending a second JSON object.
        QFile screens(screenDir.filePath(QStringLiteral("screens.json")));
        EXPECT_TRUE(screens.open(QIODevice::WriteOnly | QIODevice::Truncate));
        screens.write(
            QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,)"
                           R"("height":%2,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                .arg(width)
                .arg(height)
                .toUtf8());
    }
    // The value for QT_QPA_PLATFORM: the offscreen platform pointed at the screens.json written
    // above.
    QString Offscreen() const {
        return QStringLiteral("offscreen:configfile=") +
               screenDir.filePath(QStringLiteral("screens.json"));
    }

    // Only a path; the tests check whether the program has left a file there after it ended.
    QString ShadowCopy() const { return Path(QStringLiteral("data/data_sv.qvd")); }

    // env defaults to this process's environment, and StartOnDisplay passes one with DISPLAY set.
    // The home folder and platform are inserted last, so they override any inherited values.
    // Standard error is forwarded so the program's messages show up in the test output.
    void Start(QProcess& p, const QString& platform,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const {
        env.insert(QStringLiteral("QUORVIN_HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // QUORVIN_BINARY is a compile-time string naming the program under test; it is started
        // with no arguments.
        p.start(QStringLiteral(QUORVIN_BINARY), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
};

// Checks the copy's content and not only its presence: one customer and the company name set by
// the constructor, so a copy of an empty or outdated file fails.
void ExpectValidShadowCopy(const PreparedHome& home) {
    // A company on the server gets no shadow copy beside the program.
    if (test::TestsOnServer()) {
        EXPECT_FALSE(QFileInfo::exists(home.ShadowCopy()));
        return;
    }
    // ASSERT stops here when the copy is missing, so Open is never called on an absent file.
    ASSERT_TRUE(QFileInfo::exists(home.ShadowCopy()));
    auto copy = store::Database::Open(home.ShadowCopy());
    EXPECT_EQ(copy->Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt(), 1);
    EXPECT_EQ(copy->Scalar(QStringLiteral("SELECT a1 FROM adresse WHERE id=1")).toString(),
              QStringLiteral("Prozess GmbH"));
}

}  // namespace

// Each signal gets a fresh home and a fresh process, so one run cannot leave files behind for the
// other.
TEST(ProgramProcess, TerminationSignalClosesNormallyAndWritesTheShadowCopy) {
    QUORVIN_SQLITE_ONLY();  // about company files
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        PreparedHome home;
        QProcess p;
        home.Start(p, home.Offscreen());
        // Splash (at least a second), then the main window and its start timer.
        EXPECT_FALSE(p.waitForFinished(3500)) << "the program ended by itself";
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000));
        // NormalExit with code 0 means the signal was handled and the program returned by itself;
        // a process killed by the signal would be reported as a crash exit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        ExpectValidShadowCopy(home);
        // No error report may be left in the program folder after a shutdown by signal.
        EXPECT_FALSE(QFileInfo::exists(home.Path(QStringLiteral("quorvin_fehlerbericht.txt"))));
    }
}

namespace {

// An X server of our own, so that the real dialogs can be typed into.
class VirtualDisplay {
  public:
    // With a window manager (openbox), as on a desktop: it stacks, focuses and keeps windows on
    // top as they ask.
    bool StartWithWindowManager() {
        // Start runs first; a missing openbox or xprop gives false, and the caller then skips the
        // test.
        if (!Start() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        wm_.setProcessEnvironment(env);
        // --sm-disable keeps openbox from trying to connect to a session manager.
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!wm_.waitForStarted(5000)) return false;
        // A busy machine may take a while to bring it up.
        for (int i = 0; i < 200; ++i) {
            // The window manager counts as ready once the root window names a supporting window by
            // a hex id. The loop gives up after 200 polls of 100 ms, about 20 s, or as soon as
            // openbox has exited.
            if (Root(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).contains(QLatin1String("0x")))
                return true;
            if (wm_.state() != QProcess::Running) return false;
            QThread::msleep(100);
        }
        return false;
    }

    // A property of the root window as xprop prints it.
    QString Root(const QString& property) const {
        return Xprop({QStringLiteral("-root"), property});
    }
    QString Xprop(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xprop"), args);
        // The output is read even if xprop did not finish within 10 s; it is then whatever was
        // printed so far, possibly nothing.
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The windows on screen, bottom to top (decimal ids, as xdotool prints them): the window
    // manager lists the mapped top-level windows, and only the program under test runs here.
    QStringList Stacking() const {
        QStringList ids;
        // xprop prints the ids after a '#', comma-separated in hex: '... # 0x400007, 0x600003'
        // gives {"4194311", "6291459"}. Parts that do not parse are dropped, so a missing property
        // gives an empty list.
        const QString line = Root(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
        for (QString hex : line.section(QLatin1Char('#'), 1).split(QLatin1Char(','))) {
            bool ok = false;
            const qulonglong id = hex.trimmed().toULongLong(&ok, 16);
            if (ok) ids << QString::number(id);
        }
        return ids;
    }

    QString Name(const QString& id) const { return Tool({QStringLiteral("getwindowname"), id}); }
    QSize Size(const QString& id) const {
        // Reads the 'Geometry: WxH' line of xdotool's output, so 'Geometry: 1200x800' gives
        // QSize(1200, 800); if that line is missing, both parts convert to 0.
        const QString out = Tool({QStringLiteral("getwindowgeometry"), id});
        const QString geometry =
            out.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('\n'), 0, 0);
        return QSize(geometry.section(QLatin1Char('x'), 0, 0).toInt(),
                     geometry.section(QLatin1Char('x'), 1, 1).toInt());
    }

    // Needs both Xvfb and xdotool on the path; false lets the caller skip the test.
    bool Start() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return false;
        // Xvfb picks a free display itself and names it on standard output: choosing a number
        // here raced with the other display tests running at the same time.
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // -displayfd 1 makes Xvfb write the number it chose to its standard output. Reading goes
        // on until a newline arrives, for at most 300 waits of 100 ms, and stops with false if the
        // server exits.
        if (!server_.waitForStarted(5000)) return false;
        QByteArray out;
        for (int i = 0; i < 300 && !out.contains('\n'); ++i) {
            if (server_.state() != QProcess::Running) return false;
            server_.waitForReadyRead(100);
            out += server_.readAllStandardOutput();
        }
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        // Output that is not a number means there is no usable display; the server is killed and
        // waited for, so it does not outlive this object.
        if (!ok) {
            server_.kill();
            server_.waitForFinished();
            return false;
        }
        // A printed '99' becomes ':99', the DISPLAY value every helper below passes on.
        display_ = QStringLiteral(":%1").arg(n);
        return true;
    }
    // The window manager is ended first, then the X server it runs on; each gets terminate and up
    // to 5 s.
    ~VirtualDisplay() {
        if (wm_.state() == QProcess::Running) {
            wm_.terminate();
            wm_.waitForFinished(5000);
        }
        if (server_.state() == QProcess::Running) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    // Without an argument this is the display name used by StartOnDisplay, while Name(id) gives a
    // window title.
    const QString& Name() const { return display_; }

    // Runs xdotool; its standard output.
    QString Tool(const QStringList& args, int timeoutMs = 20000) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        // Wrapped in timeout with whole seconds (20000 ms gives 20), so a hanging xdotool, such as
        // search --sync waiting for a window that never comes, is ended; QProcess waits 5 s longer
        // than that.
        p.start(QStringLiteral("timeout"),
                QStringList{QString::number(timeoutMs / 1000), QStringLiteral("xdotool")} + args);
        p.waitForFinished(timeoutMs + 5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Waits for a window of that title, gives it the keyboard and types.
    bool TypeInto(const QString& title, const QStringList& keys, const QString& text = {}) const {
        // --sync makes the search wait until a visible window with exactly this title exists,
        // since the pattern is anchored with ^ and $. Only the first id is used, and an empty id
        // means the timeout ended the search.
        const QString id = Tool({QStringLiteral("search"), QStringLiteral("--sync"),
                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^%1$").arg(title)})
                               .section(QLatin1Char('\n'), 0, 0);
        if (id.isEmpty()) return false;
        QThread::msleep(300);  // let the dialog finish showing
        // Focus is set and awaited before typing, so the keys reach this window and not whichever
        // had focus. The text is typed first, then each key is sent in its own xdotool call.
        Tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        if (!text.isEmpty())
            Tool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
        for (const QString& key : keys) Tool({QStringLiteral("key"), key});
        return true;
    }

  private:
    // Empty until Start succeeds.
    QString display_;
    // Xvfb, started by Start.
    QProcess server_;
    // openbox, started only by StartWithWindowManager.
    QProcess wm_;
};

// Removes WAYLAND_DISPLAY so nothing in the program's environment points at a Wayland session,
// then starts the program on the xcb platform of this display.
void StartOnDisplay(const PreparedHome& home, QProcess& p, const VirtualDisplay& x) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Name());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    home.Start(p, QStringLiteral("xcb"), env);
}

}  // namespace

// Both cases share one X server, and each gets its own home protected by the password 'Geheim'.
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
        // The lower-case entry differs from the stored password only in case, so the password must
        // be refused; the next Return closes the message that appears under the program's title.
        ASSERT_TRUE(x.TypeInto(prompt, {QStringLiteral("Return")}, QStringLiteral("geheim")));
        ASSERT_TRUE(x.TypeInto(title, {QStringLiteral("Return")}));  // "Passwort falsch …"
        // The prompt must come back after the message; Escape cancels it, and the confirmation is
        // answered before the exit is awaited.
        ASSERT_TRUE(x.TypeInto(prompt, {QStringLiteral("Escape")}));
        ASSERT_TRUE(
            x.TypeInto(QStringLiteral("Vorgang abgebrochen ..."), {QStringLiteral("Return")}));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A cancelled start must end with code 1 and leave no shadow copy.
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_FALSE(QFileInfo::exists(home.ShadowCopy()));
    }
    {
        SCOPED_TRACE("exact password: the program runs and shuts down normally");
        PreparedHome home(QStringLiteral("Geheim"));
        QProcess p;
        StartOnDisplay(home, p, x);
        ASSERT_TRUE(x.TypeInto(prompt, {QStringLiteral("Return")}, QStringLiteral("Geheim")));
        // A window with the program's title appearing within xdotool's timeout shows that the
        // exact password was accepted.
        ASSERT_FALSE(x.Tool({QStringLiteral("search"), QStringLiteral("--sync"),
                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("^%1$").arg(title)})
                         .isEmpty());
        // The program must still be running 2.5 s after the password before SIGTERM ends it.
        EXPECT_FALSE(p.waitForFinished(2500));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        ExpectValidShadowCopy(home);
    }
}

namespace {

// What a start showed on the way to its main window.
struct StartSeen {
    // xdotool id of the first window at least 1000 pixels wide; stays empty if none came up before
    // the timeout.
    QString mainWindow;
    int dialogs = 0;
    QStringList hidden;  // dialogs that were not the topmost window when they opened
};

// Answers every dialog of the start with Return until the main window (the one big window) is
// there; each dialog must be the topmost window of the screen while it waits.
StartSeen AnswerDialogsUntilMainWindow(const VirtualDisplay& x, int timeoutMs) {
    StartSeen seen;
    QStringList known;
    QElapsedTimer clock;
    clock.start();
    // Each round reads the stacking order again, since answering one dialog may open the next.
    while (clock.elapsed() < timeoutMs) {
        for (const QString& id : x.Stacking()) {
            // Width is the only test for the main window: dialogs and the splash are taken to be
            // narrower than 1000 pixels.
            if (x.Size(id).width() >= 1000) {
                seen.mainWindow = id;
                return seen;
            }
            // The splash is neither answered nor counted.
            if (x.Name(id) == QLatin1String("Quorvin Startbild")) continue;
            // A window is counted once, the first time it is seen. After 300 ms it must be last in
            // the bottom-to-top list, that is on top, or its title is recorded in hidden.
            if (!known.contains(id)) {
                QThread::msleep(300);  // let the window manager stack it
                known << id;
                ++seen.dialogs;
                const QStringList stacking = x.Stacking();
                if (stacking.value(stacking.size() - 1) != id) seen.hidden << x.Name(id);
            }
            // A window that has closed meanwhile is skipped. Otherwise it is focused, with xdotool
            // limited to 5 s, and answered with Return, again in later rounds while it stays open.
            if (!x.Stacking().contains(id)) continue;
            x.Tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}, 5000);
            x.Tool({QStringLiteral("key"), QStringLiteral("Return")});
            QThread::msleep(300);
        }
        QThread::msleep(200);
    }
    // On timeout the result has no main window but keeps the dialog count and hidden titles for
    // the failure message.
    return seen;
}

// The same ending as in the signal test: SIGTERM must lead to a normal exit with code 0.
void EndWithSignal(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

}  // namespace

// A new installation has no own address yet: after the main window has come up, the check two
// seconds later hides it behind the first-start wizard, the only window left.
TEST(ProgramProcess, FirstStartOnAnEmptyFolderEndsAtTheWizardAlone) {
    VirtualDisplay x;
    if (!x.StartWithWindowManager())
        GTEST_SKIP() << "Xvfb, xdotool, openbox and xprop are needed (scripts/setup installs them)";
    PreparedHome home{PreparedHome::Empty{}};
    QProcess p;
    StartOnDisplay(home, p, x);
    // No dialog may appear before the main window when the folder is empty.
    const StartSeen seen = AnswerDialogsUntilMainWindow(x, 60000);
    ASSERT_FALSE(seen.mainWindow.isEmpty()) << "no main window; dialogs: " << seen.dialogs;
    EXPECT_EQ(seen.dialogs, 0);
    QThread::msleep(3000);  // past the checks two seconds after the start
    const QStringList stacking = x.Stacking();
    // Exactly one window may remain: the main window is gone from the stacking list, and the
    // wizard is the only one left.
    ASSERT_EQ(stacking.size(), 1);
    EXPECT_NE(stacking.front(), seen.mainWindow);
    EXPECT_EQ(x.Name(stacking.front()), QStringLiteral("Quorvin Startassistent"));
    {
        // The start must have created data/data.qvd at the current stand, filled the postcode
        // table and set a default payment term.
        auto db = store::Database::Open(home.Path(QStringLiteral("data/data.qvd")));
        EXPECT_EQ(store::CurrentStand(*db), store::kCurrentStand);
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM PLZ")).toInt(), 16477);
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT bedingung FROM zahl_bedingungen")).toString(),
                  QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug."));
    }
    EndWithSignal(p);
}

TEST(ProgramProcess, NoticesOfTheStartOpenAboveTheSplash) {
    QUORVIN_SQLITE_ONLY();  // the cases change the company file
    VirtualDisplay x;
    if (!x.StartWithWindowManager())
        GTEST_SKIP() << "Xvfb, xdotool, openbox and xprop are needed (scripts/setup installs them)";
    struct Case {
        const char* name;
        std::function<void(const PreparedHome&)> prepare;
        int dialogs;
    };
    // dialogs is the number of windows AnswerDialogsUntilMainWindow must count before the main
    // window appears.
    const std::vector<Case> cases = {
        {"file of stand 2: three postcode imports and the customer split",
         [](const PreparedHome& home) {
             // The normal company file is replaced by a new one taken only up to stand 2 with the
             // postcode data; the program must raise it to the current stand at start.
             const QString path = home.Path(QStringLiteral("data/data.qvd"));
             QFile::remove(path);
             auto db = store::CreateCompanyFile(path);
             test::FakeUi quiet;
             store::RunDatabaseLadder(*db, quiet, nullptr,
                                      ShippedFolder() + QStringLiteral("/data/PLZ.dat"), 2);
             // Address 1 gets a postcode line here, so the start is not held up by a missing one.
             db->Execute(QStringLiteral("UPDATE adresse SET a5='10115 Berlin' WHERE id=1"));
         },
         8},
        {"empty file replaced by a new one",
         [](const PreparedHome& home) {
             // A zero-byte company file, which must lead to exactly one dialog before the main
             // window.
             test::WriteFile(home.Path(QStringLiteral("data/data.qvd")), {});
         },
         1},
    };
    // Each case gets a fresh home; prepare runs after the constructor has placed the normal
    // company file, so it replaces that file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedHome home;
        c.prepare(home);
        QProcess p;
        StartOnDisplay(home, p, x);
        const StartSeen seen = AnswerDialogsUntilMainWindow(x, 90000);
        EXPECT_FALSE(seen.mainWindow.isEmpty());
        EXPECT_EQ(seen.dialogs, c.dialogs);
        // Every counted dialog must have been on top when it opened.
        EXPECT_EQ(seen.hidden, QStringList());
        EndWithSignal(p);
    }
}

TEST(ProgramProcess, TerminationSignalEndsAStartWaitingOnAQuestion) {
    struct Case {
        const char* name;
        bool emptyFolder;
        QString password;
        QSize screen;
    };
    // Runs offscreen without a display, so no one answers the waiting question.
    for (const Case& c :
         {Case{"first start, the small-screen warning open", true, {}, {800, 600}},
          Case{"password prompt open", false, QStringLiteral("Geheim"), {1920, 1080}}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PreparedHome> home =
            c.emptyFolder ? std::make_unique<PreparedHome>(PreparedHome::Empty{})
                          : std::make_unique<PreparedHome>(c.password);
        // Overwrites the constructor's 1920x1080 screen, with 800x600 in the first case.
        home->WriteScreens(c.screen.width(), c.screen.height());
        QProcess p;
        home->Start(p, home->Offscreen());
        // With nobody answering, the program must still be waiting after 3 s.
        EXPECT_FALSE(p.waitForFinished(3000)) << "the start did not wait";
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // A start ended while waiting must leave no shadow copy, no data.qvd.neu and no error
        // report.
        EXPECT_FALSE(QFileInfo::exists(home->ShadowCopy()));
        EXPECT_FALSE(QFileInfo::exists(home->Path(QStringLiteral("data/data.qvd.neu"))));
        EXPECT_FALSE(QFileInfo::exists(home->Path(QStringLiteral("quorvin_fehlerbericht.txt"))));
    }
}

TEST(ProgramProcess, UnusableCompanyFileEndsTheStartWithoutTouchingIt) {
    QUORVIN_SQLITE_ONLY();  // about company files
    VirtualDisplay x;
    if (!x.Start()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup installs them)";
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases = {
        {"junk", [](const QString& path) { test::WriteFile(path, QByteArray(4096, 'x')); }},
        {"database of another program",
         [](const QString& path) {
             // The file is removed first, so Open creates a fresh database that holds only an
             // unrelated table.
             QFile::remove(path);
             auto other = store::Database::Open(path, true);
             other->Execute(QStringLiteral("CREATE TABLE notizen (id INTEGER, text TEXT)"));
             other->Execute(QStringLiteral("INSERT INTO notizen VALUES (1, 'Einkauf')"));
             // DELETE journal mode leaves no -wal file beside the database, so a -wal file found
             // at the end can only come from the program.
             other->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
         }},
        {"damaged pages",
         [](const QString& path) {
             // Starts from the prepared company file and adds 3000 customers, so the kunden table
             // spans many pages, then overwrites its root page with 'Z' bytes. Pages are numbered
             // from 1, so root page r starts at byte (r-1)*pageSize: root 5 with 4096-byte pages
             // starts at 16384.
             int root = 0, pageSize = 0;
             {
                 auto db = store::Database::Open(path);
                 store::Transaction tx(*db);
                 for (int i = 0; i < 3000; ++i) {
                     db->Execute(QStringLiteral("INSERT INTO kunden (k4) VALUES (:n)"),
                                 {{QStringLiteral(":n"), QStringLiteral("Kundin %1").arg(i)}});
                 }
                 root = db->Scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE "
                                                  "name='kunden'"))
                            .toInt();
                 pageSize = db->Scalar(QStringLiteral("PRAGMA page_size")).toInt();
                 // Committed, and the database closed at the end of the block, before the file's
                 // bytes are read and changed.
                 tx.Commit();
             }
             QByteArray bytes = test::FileBytes(path);
             bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, 'Z'));
             test::WriteFile(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedHome home;
        const QString path = home.Path(QStringLiteral("data/data.qvd"));
        c.make(path);
        // The bytes before the start; the program must leave them exactly as they are.
        const QByteArray before = test::FileBytes(path);
        QProcess p;
        StartOnDisplay(home, p, x);
        // The one message shown under the program's title is confirmed with Return, after which
        // the program must end with code 2.
        ASSERT_TRUE(
            x.TypeInto(QStringLiteral("Quorvin Rechnungsprogramm"), {QStringLiteral("Return")}));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(test::FileBytes(path), before);
        EXPECT_FALSE(QFileInfo::exists(home.ShadowCopy()));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    }
}

// The company folder seen through FUSE under a network file system's mount type: the real start
// reads it as such and shows its one notice before the main window; the same mount under a
// local type shows nothing.
TEST(ProgramProcess, CompanyFileOnANetworkDriveGetsOneNoticeAtStart) {
    QUORVIN_SQLITE_ONLY();  // about company files
    VirtualDisplay x;
    if (!x.StartWithWindowManager())
        GTEST_SKIP() << "Xvfb, xdotool, openbox and xprop are needed (scripts/setup installs them)";
    // sshfs as the mount subtype must give one notice, while an empty subtype mounts under a local
    // type and must give none; bindfs is only the label for the trace.
    for (const auto& [subtype, dialogs] :
         {std::pair{QStringLiteral("sshfs"), 1}, std::pair{QString(), 0}}) {
        SCOPED_TRACE(subtype.isEmpty() ? "bindfs" : subtype.toStdString());
        PreparedHome home;
        const QString data = home.Path(QStringLiteral("data"));
        const QString source = home.Path(QStringLiteral("data_quelle"));
        // The real data folder is moved to data_quelle and mounted through FUSE onto an empty data
        // folder, so the program reaches the same files only through the mount.
        ASSERT_TRUE(QDir().rename(data, source));
        ASSERT_TRUE(QDir().mkpath(data));
        test::FuseMount mount(source, data, subtype);
        // GTEST_SKIP ends the whole test, including any case not yet run.
        if (!mount.Mounted()) GTEST_SKIP() << mount.Why().toStdString();
        QProcess p;
        StartOnDisplay(home, p, x);
        const StartSeen seen = AnswerDialogsUntilMainWindow(x, 60000);
        EXPECT_FALSE(seen.mainWindow.isEmpty());
        EXPECT_EQ(seen.dialogs, dialogs);
        EXPECT_EQ(seen.hidden, QStringList());
        EndWithSignal(p);
        // The shadow copy written through the mount must land in the source folder.
        EXPECT_TRUE(QFileInfo::exists(source + QStringLiteral("/data_sv.qvd")));
    }
}
