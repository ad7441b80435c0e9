/*
 * Tests the collection-portal browser window against a local server that a Python script runs on
 * one HTTPS port and one plain HTTP port. Settings in the Inkasso section name the log-in and
 * logged-out pages, the field ids, the button and the CA file. Tportal must fill in credentials
 * only on the configured https host, and it reports every loaded page through PageHandled.
 * PortalServer makes a self-signed certificate for localhost with openssl, starts the script and
 * reads both ports from its first line. The script appends each submitted form to a log as one
 * JSON line.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "receivables/portal_window.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The portal stand-in of portal_server.py with a throw-away certificate for localhost.
class PortalServer {
  public:
    PortalServer() {
        const QString cert = dir_.filePath(S("cert.pem"));
        const QString key = dir_.filePath(S("key.pem"));
        QProcess openssl;
        // -nodes leaves the key unencrypted, so the script loads it without a passphrase.
        openssl.start(S("openssl"), {S("req"), S("-x509"), S("-newkey"), S("rsa:2048"), S("-nodes"),
                                     S("-days"), S("2"), S("-subj"), S("/CN=localhost"),
                                     S("-addext"), S("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                                     S("-keyout"), key, S("-out"), cert});
        EXPECT_TRUE(openssl.waitForFinished(60000));
        EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        server_.start(
            S("/usr/bin/python3"),
            {S(QUORVIN_SOURCE_DIR "/tests/receivables/portal_server.py"), cert, key, LogPath()});
        // The whole line of ports: under load it may come after other output or in pieces.
        QElapsedTimer waited;
        waited.start();
        // Waits for a complete line, up to 60 seconds, and stops early if the server has exited.
        while (!server_.canReadLine() && server_.state() != QProcess::NotRunning &&
               waited.elapsed() < 60000)
            server_.waitForReadyRead(1000);
        EXPECT_TRUE(server_.canReadLine()) << server_.readAllStandardError().toStdString();
        // The line holds the HTTPS port, a space and the HTTP port. trimmed drops the newline, and
        // value() yields 0 for a missing part, which the test's ASSERT_GT catches.
        const QStringList ports = QString::fromUtf8(server_.readLine()).split(QLatin1Char(' '));
        EXPECT_EQ(ports.size(), 2) << server_.readAllStandardError().toStdString();
        httpsPort = ports.value(0).trimmed().toInt();
        httpPort = ports.value(1).trimmed().toInt();
        certPath = cert;
    }
    ~PortalServer() {
        server_.kill();
        server_.waitForFinished();
    }
    QString LogPath() const { return dir_.filePath(S("forms.log")); }
    // The forms the server received, in order.
    std::vector<QJsonObject> Forms() const {
        std::vector<QJsonObject> forms;
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly)) return forms;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (!line.isEmpty()) forms.push_back(QJsonDocument::fromJson(line).object());
        }
        return forms;
    }

    int httpsPort = 0;
    int httpPort = 0;
    QString certPath;

  private:
    QTemporaryDir dir_;
    QProcess server_;
};

// runJavaScript answers asynchronously, so this spins the event loop for up to 20 seconds. On
// timeout it records a failure and returns an invalid QVariant.
QVariant Evaluate(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& r) {
        result = r;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    return result;
}

// Joins both field values with '|', so "|" means both fields are empty.
QString FieldValues(QWebEngineView* view) {
    return Evaluate(view, S("document.getElementById('benutzer').value + '|' + "
                            "document.getElementById('kennwort').value"))
        .toString();
}

TEST(Portal, LogsInOnlyOnTheConfiguredHttpsHostAndHandlesUploadAndLoggedOutPages) {
    PortalServer server;
    ASSERT_GT(server.httpsPort, 0);
    test::TestContext tc;
    const Settings& settings = tc.file.settings();
    const QString portal = S("https://localhost:%1").arg(server.httpsPort);
    settings.WriteSetting(S("Inkasso"), S("links"), portal + S("/login"));
    settings.WriteSetting(S("Inkasso"), S("loginseite"), portal + S("/login"));
    settings.WriteSetting(S("Inkasso"), S("abmeldeseite"), portal + S("/abgemeldet"));
    settings.WriteSetting(S("Inkasso"), S("loginfeld"), S("benutzer"));
    settings.WriteSetting(S("Inkasso"), S("loginpasswort"), S("kennwort"));
    settings.WriteSetting(S("Inkasso"), S("loginbutton"), S("Einloggen"));
    settings.WriteSetting(S("Inkasso"), S("cafile"), server.certPath);
    settings.WriteSetting(S("Inkasso"), S("user"), S("kunde17"));
    // The older hexadecimal form of a password that would break out of a script string:
    // Ge"h\'ei</script>m
    const QString password = S("Ge\"h\\'ei</script>m");
    // Stores the password in its older hexadecimal form, to check that Tportal still reads it.
    settings.WriteSetting(S("Inkasso"), S("pass"),
                          QString::fromLatin1(password.toLatin1().toHex()));

    Tportal window(tc.ctx);
    QList<QUrl> handled;
    // Every page Tportal finishes handling is recorded, so that a test can wait for one particular
    // URL.
    QObject::connect(&window, &Tportal::PageHandled, [&](const QUrl& url) { handled << url; });
    const auto waitFor = [&](const QUrl& url) {
        return QTest::qWaitFor([&] { return handled.contains(url); }, 30000);
    };
    window.show();
    // Access data are present, so the start page must load with no notice, with Login and Connect
    // enabled and Register disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handled.isEmpty(); }, 30000)) << "no start page";
    EXPECT_TRUE(tc.ui.notices.isEmpty()) << tc.ui.notices.join(S("\n")).toStdString();
    EXPECT_TRUE(window.LoginAction()->isEnabled());
    EXPECT_TRUE(window.ConnectAction()->isEnabled());
    EXPECT_FALSE(window.RegisterAction()->isEnabled());

    // Connecting opens the log-in page, which logs in at once and leads to the upload page.
    window.ConnectAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tc.ui.Showed(S("Sie finden die Inkassodatei unter")); }, 60000))
        << "the upload page was never reached";
    const auto forms = server.Forms();
    // Exactly one form reached the server. It came over https to the configured host, with the
    // user and the unchanged password, including its quote, backslash and closing script tag.
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0][S("scheme")].toString(), S("https"));
    EXPECT_EQ(forms[0][S("host")].toString(), S("localhost:%1").arg(server.httpsPort));
    EXPECT_EQ(forms[0][S("fields")].toObject()[S("benutzer")].toString(), S("kunde17"));
    EXPECT_EQ(forms[0][S("fields")].toObject()[S("kennwort")].toString(), password);
    EXPECT_TRUE(forms[0][S("agent")].toString().contains(S("Quorvin_Rechnungen_")));
    EXPECT_TRUE(tc.ui.Showed(tc.file.home().Path(S("inkasso.csv"))));
    // The upload page's claim_type selection must stand at index 3 once it is handled.
    EXPECT_EQ(
        Evaluate(window.View(), S("document.getElementById('claim_type').selectedIndex")).toInt(),
        3);
    EXPECT_EQ(window.windowTitle(), S("Datei hochladen"));
    EXPECT_EQ(window.SecurityPanel()->text(), S("Sichere Verbindung (SSL)"));
    // The old hexadecimal password has been stored protected on its first use.
    EXPECT_FALSE(test::FileBytes(settings.Path()).contains(password.toLatin1().toHex()));
    test::SaveScreenshot(&window, S("inkasso-portal-upload"));

    // The same form on another host, and on the portal's host over plain http: nothing is filled.
    struct Case {
        QUrl url;
        const char* security;
    };
    for (const Case& c : {Case{QUrl(S("https://127.0.0.1:%1/login").arg(server.httpsPort)),
                               "Sichere Verbindung (SSL)"},
                          Case{QUrl(S("http://localhost:%1/login").arg(server.httpPort)),
                               "Unsichere Verbindung"}}) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // Cleared first, so that waitFor sees this load and not an earlier one.
        handled.clear();
        window.View()->load(c.url);
        ASSERT_TRUE(waitFor(c.url));
        window.LoginAction()->trigger();
        EXPECT_EQ(FieldValues(window.View()), S("|"));
        EXPECT_EQ(server.Forms().size(), 1u);
        EXPECT_EQ(window.SecurityPanel()->text(), S(c.security));
    }

    // The logged-out page stops and shows the start page again.
    handled.clear();
    const QUrl loggedOut(portal + S("/abgemeldet"));
    window.View()->load(loggedOut);
    ASSERT_TRUE(waitFor(loggedOut));
    // The logged-out page ends the session, and the start page offering "Verbindung aufbauen"
    // appears again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Evaluate(window.View(), S("document.body ? document.body.innerText : ''"))
                .toString()
                .contains(S("Verbindung aufbauen"));
        },
        20000));
}

// With no access data in the settings, the window asks for them. Only Register is enabled.
TEST(Portal, WithoutAccessDataOnlyRegistrationIsOffered) {
    test::TestContext tc;
    Tportal window(tc.ctx);
    window.show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return tc.ui.Showed(
                S("Bitte geben Sie Ihre Zugangsdaten ein - oder führen eine Neuanmeldung durch!"));
        },
        30000));
    EXPECT_FALSE(window.LoginAction()->isEnabled());
    EXPECT_FALSE(window.ConnectAction()->isEnabled());
    EXPECT_TRUE(window.RegisterAction()->isEnabled());
}

}  // namespace
}  // namespace quorvin::receivables
