/*
 * Runs the update window end to end against a loopback HTTPS server. The server serves an
 * information page, a package and the package's detached signature. The test signs a generated
 * package with a fresh key pair and gives the public key, the server certificate and an older
 * program version to the window through SetConfig. It then runs the window's modal loop. Timers
 * queued before exec click Start and answer the information dialog once it shows. After exec
 * returns, the checks cover the labels, the progress, the number of page requests, and that the
 * package can be taken exactly once.
 */
#include "update/update_window.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include "https_server_fixture.h"
#include "screenshot.h"
#include "test_context.h"

using namespace quorvin;
using namespace quorvin::update;

namespace {

// Returns the first visible top-level widget with that object name, or null if none is showing
// yet.
QWidget* VisibleTopLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name) return w;
    return nullptr;
}

}  // namespace

// The window against a loopback server: the check fills the labels, shows the information window,
// downloads with progress and ends with the verified package; a second start meanwhile is ignored.
TEST(UpdateWindow, ChecksDownloadsAndEndsWithTheVerifiedPackage) {
    // sodium_init returns a negative value only on failure; 0 and 1 both mean it is ready.
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The package is 204800 bytes, and the signature is a detached Ed25519 signature over all of
    // them.
    QByteArray package(200 * 1024, 'q');
    QByteArray sig(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(package.constData()),
                         package.size(), sk);

    test::LoopbackHttpsServer server;
    ASSERT_EQ(server.startError(), QString());
    // The page carries a script and the item tags, and later checks confirm that neither reaches
    // the shown text. The signature is served at the package path plus .sig.
    server.Put(QStringLiteral("/info.html"),
               QStringLiteral("<h2>Version 9</h2><p>Neu: XRechnung</p><script>alert(1)</script>"
                              "<mxProduct>Quorvin</mxProduct><mxVersion>9.0.0.0</mxVersion>"
                              "<mxEmail>hilfe@quorvin.de</mxEmail>"
                              "<mxDownload>/q_9.deb</mxDownload>"
                              "<mxClientSideName>q_9.deb</mxClientSideName>")
                   .toUtf8());
    server.Put(QStringLiteral("/q_9.deb"), package);
    server.Put(QStringLiteral("/q_9.deb.sig"), sig);

    test::TestContext t;
    Tform_MainWindow w(t.ctx);
    QTemporaryDir temp;
    w.SetConfig({.infoUrl = server.Url(QStringLiteral("/info.html")),
                 .caFile = server.certificate(),
                 .publicKey = QByteArray(reinterpret_cast<const char*>(pk), sizeof pk),
                 .programVersion = QStringLiteral("8.24.3.0"),
                 .tempRoot = temp.path()});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Internet-Update"));
    t.ui.AnswerYes();

    QString informationText, keepShowing;
    bool startEnabledMeanwhile = true;
    // The callback is held in a std::function so it can reschedule itself. It polls every 20 ms
    // because the dialog opens only after the page has arrived.
    std::function<void()> answerInformation = [&] {
        QWidget* info = VisibleTopLevel(QStringLiteral("UpdateInformation"));
        if (!info) {
            QTimer::singleShot(20, answerInformation);
            return;
        }
        informationText = info->findChild<QTextBrowser*>()->toPlainText();
        keepShowing = info->findChild<QCheckBox*>()->text();
        startEnabledMeanwhile = w.StartButton()->isEnabled();
        w.StartButton()->click();  // ignored: a check is running
        test::SaveScreenshot(info, QStringLiteral("update-information"));
        // Accepting the dialog lets the window go on to the download.
        static_cast<QDialog*>(info)->accept();
    };
    // Both zero-delay timers fire once exec starts its event loop. The answer callback runs first,
    // finds no dialog and keeps polling.
    QTimer::singleShot(0, answerInformation);
    QTimer::singleShot(0, [&] { w.StartButton()->click(); });
    const int result = w.exec();

    // The streamed text lists the messages recorded during the run, to explain a wrong result.
    EXPECT_EQ(result, kInstallerReadyResult) << t.ui.shown.join('|').toStdString();
    EXPECT_TRUE(informationText.contains(QStringLiteral("Neu: XRechnung")));
    EXPECT_FALSE(informationText.contains(QStringLiteral("alert")));
    EXPECT_FALSE(informationText.contains(QStringLiteral("q_9.deb")));
    EXPECT_EQ(keepShowing, QStringLiteral("W&eiterhin anzeigen"));
    EXPECT_FALSE(startEnabledMeanwhile);
    // A single request shows that the second Start click did not start another check.
    EXPECT_EQ(server.Requests().count(QStringLiteral("/info.html")), 1);
    // The labels hold, in order, the product, the contact address, the offered version and the
    // installed version.
    EXPECT_EQ(w.Value(0)->text(), QStringLiteral("Quorvin"));
    EXPECT_EQ(w.Value(1)->text(), QStringLiteral("hilfe@quorvin.de"));
    EXPECT_EQ(w.Value(2)->text(), QStringLiteral("9.0.0.0"));
    EXPECT_EQ(w.Value(3)->text(), QStringLiteral("8.24.3.0"));
    EXPECT_EQ(w.Progress()->value(), 100);
    test::SaveScreenshot(&w, QStringLiteral("update-window"));
    // TakePackage hands over ownership, so a second call returns null.
    const std::unique_ptr<DownloadedPackage> ready = w.TakePackage();
    ASSERT_TRUE(ready);
    EXPECT_EQ(test::FileBytes(ready->Path()), package);
    EXPECT_FALSE(w.TakePackage());
}
