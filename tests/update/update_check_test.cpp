/*
 * Tests the update check end to end against a loopback HTTPS server. An info page with mx tags
 * names the product, version and download, and the package is served beside it with its detached
 * Ed25519 signature. RunUpdateCheck runs with a fixed date, a scripted FakeUi and a recording
 * view. UpdateSetup wires the server's certificate and a freshly generated trusted key into
 * UpdateConfig, and the cases then vary versions, answers, redirects, certificates and signatures.
 * Further tests cover HttpsFetch redirects, InstallPackage with a recording installer and with a
 * swapped file, and acceptance of a signature made with openssl.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "fake_ui.h"
#include "https_server_fixture.h"
#include "test_folder.h"
#include "update/https_client.h"

using namespace quorvin;
using namespace quorvin::update;
using test::FakeUi;
using test::LoopbackHttpsServer;

namespace {

const QString kInfoPath = QStringLiteral("/updatefiles/update_usb_2011_SPF.html");
const QString kPackagePath = QStringLiteral("/files/quorvin_8.25.deb");

// Each KeyPair is a new random libsodium key pair. sodium_init returns 0 or 1 when the library is
// ready and a negative value on failure.
struct KeyPair {
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, 0};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, 0};
    KeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray Sign(const QByteArray& content) const {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()),
                             content.size(),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return sig;
    }
};

// The generator is seeded with `size`, so the same size always yields the same bytes. The 300 KiB
// package is therefore identical in every run.
QByteArray RandomBytes(int size) {
    QByteArray b(size, 0);
    QRandomGenerator gen(size);
    for (char& c : b) c = char(gen.bounded(256));
    return b;
}

// An empty product or version leaves out its tag, which is how the failure cases build incomplete
// pages. "Schnellere Suche" is the text the information view is later checked for.
QByteArray Page(const QString& version, const QString& download,
                const QString& product = QStringLiteral("Quorvin Rechnungen")) {
    QString page = QStringLiteral("<html><body><h1>Was ist neu</h1><p>Schnellere Suche.</p>");
    if (!product.isEmpty()) page += QStringLiteral("<mxProduct>%1</mxProduct>").arg(product);
    if (!version.isEmpty()) page += QStringLiteral("<mxVersion>%1</mxVersion>").arg(version);
    page += QStringLiteral(
                "<mxEmail>support@quorvin.de</mxEmail><mxDownload>%1</mxDownload>"
                "<mxClientSideName>quorvin_8.25.deb</mxClientSideName>"
                "<mxRunParameters>/VERYSILENT</mxRunParameters></body></html>")
                .arg(download);
    return page.toUtf8();
}

class RecordingView : public UpdateView {
  public:
    void ShowDetails(const QString& product, const QString& email, const QString& available,
                     const QString& yours) override {
        details = {product, email, available, yours};
    }
    void ShowProgress(int percent) override { progress << percent; }
    void BringToFront() override { ++fronts; }
    void CloseWindow() override { closed = true; }
    // Returns acceptInformation, so a test can cancel at the information page.
    bool ShowInformation(const QString& page) override {
        pages << page;
        return acceptInformation;
    }
    QStringList details;
    QList<int> progress;
    int fronts = 0;
    bool closed = false;
    QStringList pages;
    bool acceptInformation = true;
};

// Stands in for the package manager, which must not install anything here.
class RecordingInstaller : public PackageInstaller {
  public:
    bool Available() const override { return available; }
    // The file is read during the call, so the test sees what was on disk at handover. On failure
    // the error text carries code 100.
    bool Install(const QString& path, QString* error) override {
        calls << path;
        contentSeen = test::FileBytes(path);
        if (!succeed) *error = QStringLiteral("apt-get endete mit dem Fehlercode 100.");
        return succeed;
    }
    bool available = true;
    bool succeed = true;
    QStringList calls;
    QByteArray contentSeen;
};

// A server with a package signed by the key the program trusts, and the check's surroundings.
struct UpdateSetup {
    // The server starts first because it is declared first. A start error is a non-fatal
    // expectation, so the checks that follow still report what happened.
    explicit UpdateSetup(const QStringList& redirects = {}) : server(redirects) {
        EXPECT_EQ(server.startError(), QString());
        config = UpdateConfig{.infoUrl = server.Url(kInfoPath),
                              .caFile = server.certificate(),
                              .publicKey = trusted.publicKey,
                              .programVersion = QStringLiteral("8.24.3.0"),
                              .tempRoot = temp.path()};
    }
    // A null signature means no .sig file is put, which is how the missing-signature case is made.
    void Publish(const QString& version, const QByteArray& signature) {
        server.Put(kInfoPath, Page(version, server.Url(kPackagePath).toString()));
        server.Put(kPackagePath, package);
        if (!signature.isNull()) server.Put(kPackagePath + QStringLiteral(".sig"), signature);
    }
    // The date is fixed at 2027-01-31. The tests expect the reminder to read 2027.03.02, which is
    // 30 days later.
    CheckResult Run() {
        return RunUpdateCheck(config, home.settings(), ui, view, QDate(2027, 1, 31));
    }
    QStringList LeftInTemp() const {
        // Hidden entries are listed too, so a leftover dot-file also counts as something left
        // behind.
        return QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    LoopbackHttpsServer server;
    KeyPair trusted;
    QByteArray package = RandomBytes(300 * 1024);
    QTemporaryDir temp;
    test::TestProgramFolder home;
    UpdateConfig config;
    FakeUi ui;
    RecordingView view;
};

QString Reminder(const Settings& s) {
    return s.ReadSetting(QStringLiteral("User"), QStringLiteral("Update"));
}

}  // namespace

TEST(UpdateCheck, NewerVersionIsDownloadedVerifiedAndHandedToTheInstaller) {
    UpdateSetup s;
    s.Publish(QStringLiteral("8.25.0.0"), s.trusted.Sign(s.package));
    s.ui.AnswerYes();
    CheckResult r = s.Run();

    ASSERT_EQ(r.outcome, CheckOutcome::InstallerReady) << s.ui.shown.join('|').toStdString();
    EXPECT_EQ(Reminder(s.home.settings()), QStringLiteral("2027.03.02"));
    EXPECT_EQ(s.ui.waiting, QStringList{QStringLiteral("Updatestatus wird geprüft!")});
    EXPECT_EQ(s.ui.waitingClosed, 1);
    EXPECT_EQ(
        s.view.details,
        QStringList({QStringLiteral("Quorvin Rechnungen"), QStringLiteral("support@quorvin.de"),
                     QStringLiteral("8.25.0.0"), QStringLiteral("8.24.3.0")}));
    EXPECT_EQ(s.ui.questions,
              QStringList{QStringLiteral("Sie nutzen die Version 8.24.3.0, die Version "
                                         "8.25.0.0\r\nist die aktuell verfügbare.\r\nWollen Sie "
                                         "jetzt das Update durchführen?")});
    ASSERT_EQ(s.view.pages.size(), 1);
    EXPECT_TRUE(s.view.pages[0].contains(QStringLiteral("Schnellere Suche")));
    // Progress climbs through the download and ends full.
    ASSERT_GE(s.view.progress.size(), 3);
    EXPECT_TRUE(std::is_sorted(s.view.progress.begin(), s.view.progress.end()));
    EXPECT_TRUE(std::any_of(s.view.progress.begin(), s.view.progress.end(),
                            [](int p) { return p > 0 && p < 100; }));
    EXPECT_EQ(s.view.progress.last(), 100);
    EXPECT_EQ(s.ui.notices, QStringList{QStringLiteral("Der Download des Updates ist "
                                                       "abgeschlossen! Die Installation wird nun "
                                                       "begonnen!")});
    EXPECT_TRUE(s.ui.messages.isEmpty());

    // A private folder, the file under the page's name, nothing run yet.
    ASSERT_TRUE(r.package);
    EXPECT_EQ(QFileInfo(r.package->Path()).fileName(), QStringLiteral("quorvin_8.25.deb"));
    // The download folder must have mode 0700, so only the owner can read or enter it.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(r.package->Folder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    RecordingInstaller installer;
    InstallPackage(*r.package, installer, s.ui);
    EXPECT_EQ(installer.calls, QStringList{r.package->Path()});
    EXPECT_EQ(installer.contentSeen, s.package);
    EXPECT_EQ(s.ui.messages, QStringList());
    // Releasing the package after a successful install removes its folder, so temp ends up empty.
    r.package.reset();
    EXPECT_EQ(s.LeftInTemp(), QStringList());  // installed: the download is gone
}

TEST(UpdateCheck, SameVersionSaysNoUpdateAndDownloadsNothing) {
    UpdateSetup s;
    s.Publish(QStringLiteral("8.24.3.0"), s.trusted.Sign(s.package));
    const CheckResult r = s.Run();
    EXPECT_EQ(r.outcome, CheckOutcome::NoUpdate);
    EXPECT_EQ(s.ui.notices, QStringList{QStringLiteral("Zur Zeit ist kein Update verfügbar!")});
    EXPECT_TRUE(s.view.closed);
    EXPECT_TRUE(s.ui.questions.isEmpty());
    // Only the info page was requested, so an equal version downloads neither the package nor its
    // signature.
    EXPECT_EQ(s.server.Requests(), QStringList{kInfoPath});
    EXPECT_EQ(Reminder(s.home.settings()), QStringLiteral("2027.03.02"));
}

TEST(UpdateCheck, SayingNoOrCancellingTheInformationEndsWithTheReminderMoved) {
    // With false, the user answers no to the question and never sees the information page. With
    // true, the user answers yes and then cancels that page. Both end before any download.
    for (const bool cancelInformation : {false, true}) {
        UpdateSetup s;
        s.Publish(QStringLiteral("9.0.0.0"), s.trusted.Sign(s.package));
        if (cancelInformation) {
            s.ui.AnswerYes();
            s.view.acceptInformation = false;
        } else {
            s.ui.AnswerNo();
        }
        const CheckResult r = s.Run();
        EXPECT_EQ(r.outcome, CheckOutcome::Declined);
        EXPECT_EQ(s.view.pages.size(), cancelInformation ? 1 : 0);
        EXPECT_EQ(s.server.Requests(), QStringList{kInfoPath});
        EXPECT_TRUE(s.ui.messages.isEmpty());
        EXPECT_EQ(Reminder(s.home.settings()), QStringLiteral("2027.03.02"));
        EXPECT_EQ(s.LeftInTemp(), QStringList());
    }
}

// Whatever goes wrong, the user is told, nothing is handed on and no file is left behind.
TEST(UpdateCheck, FailuresAreToldAndLeaveNothingBehind) {
    enum Setup {
        MissingVersion,
        MissingProduct,
        RedirectToHttp,
        RedirectToOtherHost,
        UntrustedCertificate,
        PackageMissing,
        SignatureMissing,
        SignatureOfOtherKey,
        PackageChangedAfterSigning
    };
    struct Case {
        const char* name;
        Setup setup;
        CheckOutcome outcome;
        bool notVerified;
    };
    const Case cases[] = {
        {"missing version", MissingVersion, CheckOutcome::Failed, false},
        {"missing product", MissingProduct, CheckOutcome::Failed, false},
        {"redirect to http", RedirectToHttp, CheckOutcome::Failed, false},
        {"redirect to another host", RedirectToOtherHost, CheckOutcome::Failed, false},
        {"certificate not trusted", UntrustedCertificate, CheckOutcome::Failed, false},
        {"package missing", PackageMissing, CheckOutcome::Failed, false},
        {"signature missing", SignatureMissing, CheckOutcome::NotVerified, true},
        {"signature of another key", SignatureOfOtherKey, CheckOutcome::NotVerified, true},
        {"package changed after signing", PackageChangedAfterSigning, CheckOutcome::NotVerified,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList redirects;
        if (c.setup == RedirectToHttp)
            redirects << kInfoPath + QStringLiteral("=http://localhost:{port}/plain.html");
        if (c.setup == RedirectToOtherHost)
            redirects << kInfoPath + QStringLiteral("=https://127.0.0.1:{port}/other.html");
        UpdateSetup s(redirects);
        const QByteArray good = s.trusted.Sign(s.package);
        s.Publish(QStringLiteral("8.25.0.0"), c.setup == SignatureMissing ? QByteArray() : good);
        if (c.setup == MissingVersion)
            s.server.Put(kInfoPath, Page({}, s.server.Url(kPackagePath).toString()));
        if (c.setup == MissingProduct)
            s.server.Put(kInfoPath, Page(QStringLiteral("8.25.0.0"),
                                         s.server.Url(kPackagePath).toString(), QString()));
        // The targets of the refused redirects would offer an update.
        s.server.Put(QStringLiteral("/plain.html"),
                     Page(QStringLiteral("9.0.0.0"), s.server.Url(kPackagePath).toString()));
        s.server.Put(QStringLiteral("/other.html"),
                     Page(QStringLiteral("9.0.0.0"), s.server.Url(kPackagePath).toString()));
        // Without the CA file, the server's throw-away certificate is not trusted.
        if (c.setup == UntrustedCertificate) s.config.caFile.clear();
        if (c.setup == SignatureOfOtherKey)
            s.server.Put(kPackagePath + QStringLiteral(".sig"), KeyPair().Sign(s.package));
        if (c.setup == PackageChangedAfterSigning) {
            QByteArray changed = s.package;
            // Flips the lowest bit of one byte after signing, so the signature no longer matches.
            changed[1000] = char(changed[1000] ^ 1);
            s.server.Put(kPackagePath, changed);
        }
        if (c.setup == PackageMissing)
            s.server.Put(kInfoPath,
                         Page(QStringLiteral("8.25.0.0"),
                              s.server.Url(QStringLiteral("/files/gone.deb")).toString()));
        // This relies on enum order: setups from PackageMissing on get past the page and ask, so a
        // yes is scripted. Earlier ones fail before any question, and ExpectAllAnswersUsed would
        // flag an unused answer.
        const bool offered = c.setup >= PackageMissing;
        if (offered) s.ui.AnswerYes();

        const CheckResult r = s.Run();
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_FALSE(r.package);
        // Signature problems must give the not-verified text; every other failure gives the
        // unreachable text.
        EXPECT_EQ(s.ui.messages,
                  QStringList{c.notVerified ? NotVerifiedText() : ServerUnreachableText()});
        EXPECT_TRUE(s.ui.notices.isEmpty()) << s.ui.notices.join('|').toStdString();
        EXPECT_EQ(s.ui.waitingClosed, 1);
        EXPECT_EQ(s.LeftInTemp(), QStringList());
        EXPECT_FALSE(s.server.Requests().contains(QStringLiteral("/plain.html")));
        EXPECT_FALSE(s.server.Requests().contains(QStringLiteral("/other.html")));
        EXPECT_EQ(Reminder(s.home.settings()), QStringLiteral("2027.03.02"));
        s.ui.ExpectAllAnswersUsed();
    }
}

TEST(UpdateCheck, NoServerAtAllIsTheUnreachableMessage) {
    UpdateSetup s;
    // Nothing is expected to listen on port 1, so the connection fails.
    s.config.infoUrl = QUrl(QStringLiteral("https://localhost:1/update.html"));
    EXPECT_EQ(s.Run().outcome, CheckOutcome::Failed);
    EXPECT_EQ(s.ui.messages, QStringList{ServerUnreachableText()});
    // The view still received the program's own version as its fourth detail, even though no page
    // was read.
    EXPECT_EQ(s.view.details.value(3), QStringLiteral("8.24.3.0"));
}

// A redirect on the same server is followed: moving the page on the server stays possible.
TEST(HttpsClient, FollowsRedirectsOnTheSameHostOnly) {
    LoopbackHttpsServer server({QStringLiteral("/old.html=/new.html"),
                                QStringLiteral("/away.html=https://127.0.0.1:{port}/new.html")});
    ASSERT_EQ(server.startError(), QString());
    server.Put(QStringLiteral("/new.html"), "neu");
    const HttpsOptions options{.caFile = server.certificate()};
    QByteArray body;
    EXPECT_TRUE(HttpsFetch(server.Url(QStringLiteral("/old.html")), options, body).ok);
    EXPECT_EQ(body, QByteArray("neu"));
    const HttpsResult refused = HttpsFetch(server.Url(QStringLiteral("/away.html")), options, body);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("redirect refused")));
    EXPECT_TRUE(body.isEmpty());
    // Plain http is refused outright.
    EXPECT_FALSE(HttpsFetch(QUrl(QStringLiteral("http://localhost/x")), options, body).ok);
}

TEST(InstallPackage, WithoutPackageManagerOrWhenItFailsTheFileStaysAndTheUserIsTold) {
    // With false, the installer is never called; with true, it is called and fails. In both cases
    // the file must remain and its path must appear in what the user is shown.
    for (const bool available : {false, true}) {
        QTemporaryDir temp;
        QString error;
        auto package = DownloadedPackage::Create(temp.path(), QStringLiteral("q.deb"), &error);
        ASSERT_TRUE(package) << error.toStdString();
        ASSERT_TRUE(package->Append("deb", 3));
        RecordingInstaller installer;
        installer.available = available;
        installer.succeed = false;
        FakeUi ui;
        InstallPackage(*package, installer, ui);
        const QString path = package->Path();
        package.reset();
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(installer.calls.size(), available ? 1 : 0);
        EXPECT_TRUE(ui.shown.join('|').contains(path)) << ui.shown.join('|').toStdString();
        if (available) EXPECT_TRUE(ui.messages.value(0).contains(QStringLiteral("Fehlercode 100")));
    }
}

// A file put in place of the verified one is not handed on.
TEST(InstallPackage, RefusesAFileSwappedAfterTheCheck) {
    QTemporaryDir temp;
    QString error;
    auto package = DownloadedPackage::Create(temp.path(), QStringLiteral("q.deb"), &error);
    ASSERT_TRUE(package);
    ASSERT_TRUE(package->Append("good", 4));
    // Removing the file and writing it again puts different content at the same path.
    // InstallPackage must refuse it with the not-verified text.
    QFile::remove(package->Path());
    test::WriteFile(package->Path(), "evil");
    RecordingInstaller installer;
    FakeUi ui;
    InstallPackage(*package, installer, ui);
    EXPECT_TRUE(installer.calls.isEmpty());
    EXPECT_EQ(ui.messages, QStringList{NotVerifiedText()});
}

// The release is signed with the openssl command: such a signature is what the program accepts.
TEST(PackageSignature, AcceptsASignatureMadeWithOpenssl) {
    QTemporaryDir temp;
    const QString key = temp.filePath(QStringLiteral("key.pem"));
    const QString file = temp.filePath(QStringLiteral("q.deb"));
    test::WriteFile(file, RandomBytes(70000));
    auto run = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
         QStringLiteral("-out"), key});
    const QByteArray der =
        run({QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
             QStringLiteral("-outform"), QStringLiteral("DER")});
    run({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"),
         QStringLiteral("-inkey"), key, QStringLiteral("-in"), file, QStringLiteral("-out"),
         file + QStringLiteral(".sig")});
    // The DER form of an Ed25519 public key ends with the 32 raw key bytes, which is the form
    // VerifyPackage takes.
    const QByteArray publicKey = der.right(32);

    QString error;
    auto package = DownloadedPackage::Create(temp.path(), QStringLiteral("copy.deb"), &error);
    ASSERT_TRUE(package);
    const QByteArray content = test::FileBytes(file);
    ASSERT_TRUE(package->Append(content.constData(), size_t(content.size())));
    const QByteArray signature = test::FileBytes(file + QStringLiteral(".sig"));
    EXPECT_TRUE(VerifyPackage(*package, signature, publicKey));
    // The same signature must fail with a fresh key and with the built-in key.
    EXPECT_FALSE(VerifyPackage(*package, signature, KeyPair().publicKey));
    EXPECT_FALSE(VerifyPackage(*package, signature, BuiltInPublicKey()));
    EXPECT_EQ(BuiltInPublicKey().size(), 32);
}
