/*
 * Checks ConfiguredMailModule, which reads its account from the Mailmodul settings group. It
 * either sends a mail itself over SMTP (modes 1 and 3) or hands it to a desktop mail program
 * (modes 0 and 2). SMTP cases run against LoopbackMailServer, whose stored mails, envelopes and
 * event log are parsed back. Program cases run a recording script as the mail program and read the
 * arguments it saved. Results are judged by MailResult, by what FakeUi recorded, and by whether
 * attachments still exist: SMTP sending deletes them on success and failure, program modes keep
 * them.
 */
#include "devices/mail_module.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "fake_ui.h"
#include "mail_server_fixture.h"
#include "platform/smtp_transport.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::devices;
using quorvin::test::FakeUi;
using quorvin::test::LoopbackMailServer;

namespace {

// Settings group under which every mail option in these tests is written.
const QString M = QStringLiteral("Mailmodul");
// These texts are compared whole with what FakeUi recorded, so any change of wording in the module
// must be made here as well.
const QString kSent =
    QStringLiteral("Emailmodul-Statusmitteilung: Die Email wurde erfolgreich verschickt!");
const QString kFailedContext =
    QStringLiteral("Die Email konnte nicht verschickt werden - bitte nochmals probieren!");
const QString kNoClient = QStringLiteral(
    "Keinen E-Mail-Client gefunden! \r\n\r\nSollte trotzdem ein Mailprogramm installiert sein, "
    "hilft es Quorvin Rechnungsprogramm als Administrator zu starten!\r\n\r\nDrucken Sie nun das "
    "Dokument aus!");
const QString kComposeFailed = QStringLiteral(
    "Die Kommunikation mit Outlook ist nicht möglich.\r\n\r\nFalls Outlook schon gestartet ist, "
    "bitte Outlook beenden und den Mailversand wiederholen.");

// A port on loopback whose connections the kernel accepts while nobody ever answers.
class SilentPort {
  public:
    // Port 0 lets the kernel choose a free port, which getsockname reads back. If socket, bind,
    // listen or getsockname fails, port() stays 0, which callers check.
    explicit SilentPort(int port = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t len = sizeof addr;
        // With a listen backlog of 8 the kernel completes connections without accept, so a client
        // connects and then waits for a greeting that never comes.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() { close(fd_); }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Returns an empty array when the file cannot be opened, so a missing file never equals real
// content.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MailModuleTest : public ::testing::Test {
  protected:
    // A real PDF as the invoice export makes one, with umlauts in its text.
    QString MakePdf(const QString& name = QStringLiteral("Rechnung_2026-17.pdf")) {
        // QPdfWriter writes an A4 page with a title, and the text holds umlauts, an en dash and
        // the euro sign.
        const QString path = work_.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setTitle(QStringLiteral("Rechnung 2026-17"));
        QPainter painter(&writer);
        painter.drawText(200, 400, QStringLiteral("Rechnung für Jürgen Größe – Summe 119,00 €"));
        painter.end();
        return path;
    }

    // Writes into the fixture's program folder, whose settings the module reads.
    void Set(const QString& key, const QString& value) { settings().WriteSetting(M, key, value); }
    const Settings& settings() { return home_.settings(); }

    // SMTP account of `server`, mode `mode`, no POP step.
    void UseServer(const LoopbackMailServer& server, const QString& mode, const QString& host) {
        // popbefore "0" keeps POP out unless a test turns it on; the sender name and address are
        // what the From header and the envelope are checked against.
        Set(QStringLiteral("setting"), mode);
        Set(QStringLiteral("smtp"), host);
        Set(QStringLiteral("port"), QString::number(server.smtpPort()));
        Set(QStringLiteral("popbefore"), QStringLiteral("0"));
        Set(QStringLiteral("sender"), QStringLiteral("Müller & Söhne Büroservice"));
        Set(QStringLiteral("sendermail"), QStringLiteral("rechnung@mueller-soehne.example"));
    }

    MailMessage Message(const QString& pdf) {
        // Default message: one recipient, a subject, a body with umlauts, and the PDF as the only
        // attachment.
        return {QStringLiteral("kunde@example.org"),
                QStringLiteral("Rechnung 2026-17 vom 14.12.2026"),
                QStringLiteral("Sehr geehrte Damen und Herren\n\nanbei die Rechnung.\n\nMit "
                               "freundlichen Grüßen,"),
                QStringList{pdf}};
    }

    MailResult Send(const MailMessage& m, MailModuleOptions options = {}) {
        // The opener only records the path, so a fallback that opens the PDF never starts a
        // viewer.
        options.openDocument = [this](const QString& path) {
            opened_ << path;
            return true;
        };
        // A new module per call, so no state from an earlier send carries over.
        ConfiguredMailModule module(settings(), ui_, options);
        return module.Send(m);
    }

    test::TestProgramFolder home_;
    QTemporaryDir work_;
    FakeUi ui_;
    QStringList opened_;
};

TEST_F(MailModuleTest, SmtpDeliversUmlautsAndTheAttachmentByteForByte) {
    // The password holds a non-ASCII letter; the send succeeds only if the log-in carries it
    // correctly.
    LoopbackMailServer server(
        {.user = QStringLiteral("buero"), .password = QStringLiteral("Kennwört-7")});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    UseServer(server, QStringLiteral("1"), QStringLiteral("127.0.0.1"));
    Set(QStringLiteral("user"), QStringLiteral("buero"));
    // The password goes through WriteProtected, apart from the plain settings.
    settings().WriteProtected(M, QStringLiteral("pass"), QStringLiteral("Kennwört-7"));

    const QString pdf = MakePdf(QStringLiteral("Rechnung Jürgen Größe 17.pdf"));
    const QByteArray original = ReadBytes(pdf);
    // Guards that a real PDF was written before its bytes are compared after the round trip.
    ASSERT_GT(original.size(), 500);
    MailMessage m = Message(pdf);
    // A long subject full of non-ASCII letters must come back unchanged from the parsed header.
    m.subject = QStringLiteral(
        "Rechnung 2026-17 vom 14.12.2026 für Größenänderungen – Übersicht "
        "aller Positionen im Dezember");
    // A line of only a dot, a long line and trailing blanks are where a mail body breaks first.
    m.body = QStringLiteral("Sehr geehrter Herr Jürgen Größe\n\n.\nÄrger über Öl: ") +
             QString(120, QLatin1Char('x')) + QStringLiteral("  \nEnde");

    // Exactly one waiting notice is opened and closed around the transfer, the success text is
    // shown, and no error is recorded.
    EXPECT_EQ(Send(m), MailResult::Sent);
    EXPECT_TRUE(ui_.shown.contains(kSent)) << ui_.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ui_.errors.isEmpty()) << ui_.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ui_.waiting.size(), 1);
    EXPECT_EQ(ui_.waitingClosed, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "the PDF is deleted after sending";

    // Received lists the stored mails; Envelope gives the SMTP sender, the recipients, and whether
    // the server saw TLS and a log-in.
    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject envelope = server.Envelope(received[0]);
    EXPECT_EQ(envelope[QStringLiteral("mail_from")].toString(),
              QStringLiteral("rechnung@mueller-soehne.example"));
    EXPECT_EQ(envelope[QStringLiteral("rcpt_tos")].toArray().at(0).toString(), m.to);
    EXPECT_TRUE(envelope[QStringLiteral("authenticated")].toBool());

    QTemporaryDir out;
    // ParseMail writes attachments into out and lists parse defects; an "error" key means the mail
    // could not be parsed at all.
    const QJsonObject mail = test::ParseMail(received[0], out.path());
    ASSERT_FALSE(mail.contains(QStringLiteral("error")))
        << mail[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), m.subject);
    EXPECT_EQ(mail[QStringLiteral("from_name")].toString(),
              QStringLiteral("Müller & Söhne Büroservice"));
    EXPECT_EQ(mail[QStringLiteral("from_address")].toString(),
              QStringLiteral("rechnung@mueller-soehne.example"));
    EXPECT_EQ(mail[QStringLiteral("to")].toString(), m.to);
    EXPECT_TRUE(mail[QStringLiteral("date_parses")].toBool());
    // The Message-ID takes its domain from the sender address.
    EXPECT_TRUE(mail[QStringLiteral("message_id")].toString().endsWith(
        QStringLiteral("@mueller-soehne.example>")));
    EXPECT_EQ(mail[QStringLiteral("body_charset")].toString(), QStringLiteral("utf-8"));
    // The body must come back unchanged, so nothing added for transport, such as wrapping or
    // doubled dots, may survive decoding.
    EXPECT_EQ(mail[QStringLiteral("body")].toString().toStdString(), m.body.toStdString());
    EXPECT_TRUE(mail[QStringLiteral("defects")].toArray().isEmpty())
        << QJsonDocument(mail[QStringLiteral("defects")].toArray()).toJson().toStdString();
    const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    const QString name = attachments[0].toObject()[QStringLiteral("filename")].toString();
    EXPECT_EQ(name, QStringLiteral("Rechnung Jürgen Größe 17.pdf"));
    EXPECT_EQ(attachments[0].toObject()[QStringLiteral("content_type")].toString(),
              QStringLiteral("application/pdf"));
    // The decoded attachment must equal the file as read before sending, byte for byte.
    EXPECT_EQ(ReadBytes(out.filePath(name)), original);

    // Nothing about the account may leak into what the server stored.
    EXPECT_FALSE(ReadBytes(received[0]).contains("Kennw"));
}

// The e-invoice mail: the PDF and the XRechnung XML, each its own part with its own type.
TEST_F(MailModuleTest, SmtpSendsEveryAttachmentAsItsOwnPartAndDeletesThemAll) {
    // Default server: no log-in and no STARTTLS.
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    UseServer(server, QStringLiteral("1"), QStringLiteral("127.0.0.1"));
    const QString pdf = MakePdf();
    const QString xml = work_.filePath(QStringLiteral("Rechnung_2026-17.xml"));
    {
        QFile f(xml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Long enough for several base64 lines, with bytes outside ASCII.
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>" +
                QStringLiteral("Größe ").repeated(40).toUtf8() + "</r>\n");
    }
    // Bytes are read before sending because the module deletes both files afterwards; the XML text
    // adds 40 × 8 = 320 bytes of UTF-8 between its tags.
    const QByteArray pdfBytes = ReadBytes(pdf), xmlBytes = ReadBytes(xml);
    MailMessage m = Message(pdf);
    // The XML follows the PDF, and the parts must arrive in that order.
    m.attachments << xml;
    EXPECT_EQ(Send(m), MailResult::Sent) << ui_.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(xml));

    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir out;
    const QJsonObject mail = test::ParseMail(received[0], out.path());
    EXPECT_TRUE(mail[QStringLiteral("defects")].toArray().isEmpty());
    EXPECT_EQ(mail[QStringLiteral("body")].toString(), m.body);
    const QJsonArray parts = mail[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(parts.size(), 2);
    // Name, content type and bytes expected of each part, in attachment order.
    const struct {
        QString name, type;
        QByteArray bytes;
    } expected[] = {
        {QStringLiteral("Rechnung_2026-17.pdf"), QStringLiteral("application/pdf"), pdfBytes},
        {QStringLiteral("Rechnung_2026-17.xml"), QStringLiteral("application/xml"), xmlBytes}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject part = parts[i].toObject();
        EXPECT_EQ(part[QStringLiteral("filename")].toString(), expected[i].name);
        EXPECT_EQ(part[QStringLiteral("content_type")].toString(), expected[i].type);
        EXPECT_EQ(ReadBytes(out.filePath(expected[i].name)), expected[i].bytes);
    }
}

// One file that cannot be read refuses the whole mail: half an e-invoice never leaves.
TEST_F(MailModuleTest, AnUnreadableSecondAttachmentSendsNothing) {
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty());
    UseServer(server, QStringLiteral("1"), QStringLiteral("127.0.0.1"));
    // The second attachment does not exist, so the whole send fails with one error naming it and
    // the server stores nothing.
    MailMessage m = Message(MakePdf());
    m.attachments << work_.filePath(QStringLiteral("fehlt.xml"));
    EXPECT_EQ(Send(m), MailResult::Failed);
    ASSERT_EQ(ui_.errors.size(), 1);
    EXPECT_TRUE(ui_.errors[0].contains(QStringLiteral("fehlt.xml"))) << ui_.errors[0].toStdString();
    EXPECT_TRUE(server.Received().isEmpty());
}

TEST_F(MailModuleTest, WrongPasswordIsAnErrorWithItsReasonButNeverThePassword) {
    LoopbackMailServer server(
        {.user = QStringLiteral("buero"), .password = QStringLiteral("richtig")});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    UseServer(server, QStringLiteral("1"), QStringLiteral("127.0.0.1"));
    Set(QStringLiteral("user"), QStringLiteral("buero"));
    // The wrong password contains "Passwört", the text searched for in every shown message below.
    const QString wrong = QStringLiteral("Falsch-Passwört-913");
    settings().WriteProtected(M, QStringLiteral("pass"), wrong);
    const QString pdf = MakePdf();

    EXPECT_EQ(Send(Message(pdf)), MailResult::Failed);
    ASSERT_EQ(ui_.errors.size(), 1);
    // The error gives the failed log-in as reason, and the last shown text adds the general retry
    // advice.
    EXPECT_TRUE(ui_.errors[0].contains(QStringLiteral("Anmeldung"))) << ui_.errors[0].toStdString();
    EXPECT_TRUE(ui_.shown.last().contains(kFailedContext));
    for (const QString& text : ui_.shown) {
        EXPECT_FALSE(text.contains(QStringLiteral("Passwört"))) << text.toStdString();
    }
    EXPECT_FALSE(ui_.shown.contains(kSent));
    EXPECT_TRUE(server.Received().isEmpty());
    // The event log proves the server saw the log-in and refused it.
    EXPECT_TRUE(server.Events().contains(QStringLiteral("SMTP AUTH denied")));
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "the PDF is deleted after an error as well";
}

// Mode 3 insists on encryption and on a certificate it can verify; mode 1 encrypts whenever the
// server offers it and verifies just the same.
TEST_F(MailModuleTest, TlsIsUsedWhenOfferedRequiredInModeThreeAndCertificatesAreVerified) {
    struct Case {
        const char* name;
        QString mode;
        bool starttls;
        bool trustCertificate;
        MailResult expected;
        QString reason;  // part of the error text
    };
    // Mode 3 needs STARTTLS and a trusted certificate. Mode 1 uses STARTTLS when offered and fails
    // on an untrusted certificate. Without STARTTLS it sends unencrypted.
    const Case cases[] = {
        {"mode 3, STARTTLS, trusted", QStringLiteral("3"), true, true, MailResult::Sent, {}},
        {"mode 3, plain server", QStringLiteral("3"), false, false, MailResult::Failed,
         QStringLiteral("keine verschlüsselte Verbindung")},
        {"mode 3, unknown certificate", QStringLiteral("3"), true, false, MailResult::Failed,
         QStringLiteral("Zertifikat")},
        {"mode 1, STARTTLS offered, trusted",
         QStringLiteral("1"),
         true,
         true,
         MailResult::Sent,
         {}},
        {"mode 1, STARTTLS offered, unknown certificate", QStringLiteral("1"), true, false,
         MailResult::Failed, QStringLiteral("Zertifikat")},
        {"mode 1, plain server", QStringLiteral("1"), false, false, MailResult::Sent, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUi ui;
        LoopbackMailServer server({.starttls = c.starttls});
        ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
        UseServer(server, c.mode, QStringLiteral("localhost"));
        // An empty cafile leaves the server's certificate unknown to the module.
        Set(QStringLiteral("cafile"), c.trustCertificate ? server.certificate() : QString());
        const QString pdf = MakePdf();
        // A FakeUi per case keeps error counts from adding up across cases.
        ConfiguredMailModule module(settings(), ui);
        EXPECT_EQ(module.Send(Message(pdf)), c.expected);
        EXPECT_FALSE(QFileInfo::exists(pdf));
        if (c.expected == MailResult::Sent) {
            ASSERT_EQ(server.Received().size(), 1);
            // On success the envelope shows TLS exactly when the server offered STARTTLS.
            EXPECT_EQ(server.Envelope(server.Received()[0])[QStringLiteral("tls")].toBool(),
                      c.starttls);
            EXPECT_TRUE(ui.shown.contains(kSent));
        } else {
            EXPECT_TRUE(server.Received().isEmpty());
            ASSERT_EQ(ui.errors.size(), 1);
            EXPECT_TRUE(ui.errors[0].contains(c.reason)) << ui.errors[0].toStdString();
        }
    }
}

// A server reached by a name that is not loopback's (mapped to the loopback server, as a
// provider's host would be). The password goes out only over TLS unless Mailmodul/plainlogin
// allows otherwise; without TLS the mail is sent without log-in, or refused with the reason.
TEST_F(MailModuleTest, ThePasswordTravelsOnlyEncryptedToAServerThatIsNotLoopback) {
    // This name resolves nowhere by itself; options.resolve below points it at the loopback
    // server.
    const QString host = QStringLiteral("mail.quorvin-test.example");
    struct Case {
        const char* name;
        bool starttls;
        bool serverWantsLogin;
        QString plainLogin;
        MailResult expected;
        bool authenticated;  // of the mail received
        bool passwordSent;   // the server saw an AUTH attempt
    };
    const Case cases[] = {
        {"STARTTLS offered", true, true, QString(), MailResult::Sent, true, true},
        {"no STARTTLS, log-in required", false, true, QString(), MailResult::Failed, false, false},
        {"no STARTTLS, no log-in needed", false, false, QString(), MailResult::Sent, false, false},
        {"no STARTTLS, plain log-in allowed", false, true, QStringLiteral("1"), MailResult::Sent,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server demands a log-in only when given a user; its certificate carries host, the
        // name the module connects to.
        LoopbackMailServer server({.user = c.serverWantsLogin ? QStringLiteral("buero") : QString(),
                                   .password = QStringLiteral("Geheim-42"),
                                   .starttls = c.starttls,
                                   .pop3 = true,
                                   .certificateName = host});
        ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
        UseServer(server, QStringLiteral("1"), host);
        Set(QStringLiteral("cafile"), c.starttls ? server.certificate() : QString());
        Set(QStringLiteral("user"), QStringLiteral("buero"));
        settings().WriteProtected(M, QStringLiteral("pass"), QStringLiteral("Geheim-42"));
        Set(QStringLiteral("plainlogin"), c.plainLogin);
        // The POP3 server offers no encryption either: no POP log-in without permission.
        Set(QStringLiteral("pop3"), QStringLiteral("%1:%2").arg(host).arg(server.pop3Port()));
        // popbefore is on in every case, so the plainlogin setting alone decides whether POP logs
        // in.
        Set(QStringLiteral("popbefore"), QStringLiteral("1"));
        MailModuleOptions options;
        options.resolve = {QStringLiteral("%1:%2:127.0.0.1").arg(host).arg(server.smtpPort()),
                           QStringLiteral("%1:%2:127.0.0.1").arg(host).arg(server.pop3Port())};
        FakeUi ui;
        const QString pdf = MakePdf();
        ConfiguredMailModule module(settings(), ui, options);
        EXPECT_EQ(module.Send(Message(pdf)), c.expected);
        EXPECT_FALSE(QFileInfo::exists(pdf));

        const QStringList events = server.Events();
        // Either AUTH outcome in the log means the password was sent.
        const bool authSeen = events.contains(QStringLiteral("SMTP AUTH ok")) ||
                              events.contains(QStringLiteral("SMTP AUTH denied"));
        EXPECT_EQ(authSeen, c.passwordSent) << events.join(QLatin1Char('|')).toStdString();
        // Even the STARTTLS case has no POP log-in, because SMTP encryption does not cover the
        // separate POP3 connection.
        const bool popLogin = !events.filter(QStringLiteral("POP3 LOGIN")).isEmpty();
        EXPECT_EQ(popLogin, !c.plainLogin.isEmpty()) << events.join(QLatin1Char('|')).toStdString();
        if (c.expected == MailResult::Sent) {
            ASSERT_EQ(server.Received().size(), 1);
            const QJsonObject envelope = server.Envelope(server.Received()[0]);
            EXPECT_EQ(envelope[QStringLiteral("tls")].toBool(), c.starttls);
            EXPECT_EQ(envelope[QStringLiteral("authenticated")].toBool(), c.authenticated);
            EXPECT_TRUE(ui.shown.contains(kSent));
        } else {
            EXPECT_TRUE(server.Received().isEmpty());
            ASSERT_EQ(ui.errors.size(), 1);
            // A refusal names both the missing encryption and the setting that would allow a plain
            // log-in.
            EXPECT_TRUE(ui.errors[0].contains(QStringLiteral("keine verschlüsselte Verbindung")))
                << ui.errors[0].toStdString();
            EXPECT_TRUE(ui.errors[0].contains(QStringLiteral("Mailmodul/plainlogin")))
                << ui.errors[0].toStdString();
        }
    }
}

// Only the machine itself counts as loopback; a name that merely starts like it does not.
TEST(LoopbackHost, OnlyTheMachineItselfIsTrustedWithAPlainLogin) {
    for (const char* host :
         {"localhost", "LocalHost:25", "127.0.0.1", " 127.1.2.3:110 ", "::1", "[::1]:587"}) {
        EXPECT_TRUE(platform::IsLoopbackHost(QString::fromUtf8(host))) << host;
    }
    for (const char* host : {"", "mail.example.org", "localhost.example.org", "10.0.0.1",
                             "128.0.0.1", "192.168.1.127", "::2", "[2001:db8::1]:25"}) {
        EXPECT_FALSE(platform::IsLoopbackHost(QString::fromUtf8(host))) << host;
    }
}

TEST_F(MailModuleTest, ModeThreeSpeaksTlsFromTheFirstByteOnPort465) {
    {
        // Probes whether 465 can be bound here; the probe's socket closes at the end of the block,
        // which frees the port for the server.
        SilentPort probe(465);
        if (probe.port() != 465) GTEST_SKIP() << "port 465 on loopback is taken or not allowed";
    }
    // This server speaks TLS at once instead of upgrading with STARTTLS.
    LoopbackMailServer server({.implicitTls = true, .port = 465});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    UseServer(server, QStringLiteral("3"), QStringLiteral("localhost"));
    Set(QStringLiteral("cafile"), server.certificate());
    EXPECT_EQ(Send(Message(MakePdf())), MailResult::Sent);
    ASSERT_EQ(server.Received().size(), 1);
    EXPECT_TRUE(server.Envelope(server.Received()[0])[QStringLiteral("tls")].toBool());
}

TEST_F(MailModuleTest, ARefusedRecipientIsNamedAsTheReason) {
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    UseServer(server, QStringLiteral("1"), QStringLiteral("127.0.0.1"));
    MailMessage m = Message(MakePdf());
    // The mail is expected to fail at this recipient, and the error must give the refused
    // recipient as reason.
    m.to = QStringLiteral("abgelehnt@example.org");
    EXPECT_EQ(Send(m), MailResult::Failed);
    ASSERT_EQ(ui_.errors.size(), 1);
    EXPECT_TRUE(ui_.errors[0].contains(QStringLiteral("Empfängeradresse abgelehnt")))
        << ui_.errors[0].toStdString();
    EXPECT_TRUE(server.Received().isEmpty());
}

TEST_F(MailModuleTest, PopLoginComesBeforeTheSmtpDialogueOnlyInModeOneWithPopBefore) {
    struct Case {
        QString mode;
        QString popbefore;
        bool expectPop;
    };
    // Only mode 1 with popbefore "1" logs in over POP3; mode 3 ignores popbefore.
    for (const Case& c : {Case{QStringLiteral("1"), QStringLiteral("1"), true},
                          Case{QStringLiteral("1"), QStringLiteral("0"), false},
                          Case{QStringLiteral("3"), QStringLiteral("1"), false}}) {
        SCOPED_TRACE(("mode " + c.mode + " popbefore " + c.popbefore).toStdString());
        LoopbackMailServer server({.user = QStringLiteral("konto"),
                                   .password = QStringLiteral("pop-Kennwort"),
                                   .starttls = true,
                                   .pop3 = true});
        ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
        UseServer(server, c.mode, QStringLiteral("localhost"));
        Set(QStringLiteral("cafile"), server.certificate());
        Set(QStringLiteral("user"), QStringLiteral("konto"));
        settings().WriteProtected(M, QStringLiteral("pass"), QStringLiteral("pop-Kennwort"));
        Set(QStringLiteral("pop3"), QStringLiteral("127.0.0.1:%1").arg(server.pop3Port()));
        Set(QStringLiteral("popbefore"), c.popbefore);
        FakeUi ui;
        ConfiguredMailModule module(settings(), ui);
        EXPECT_EQ(module.Send(Message(MakePdf())), MailResult::Sent);

        const QStringList events = server.Events();
        // indexOf with a regular expression finds the first EHLO event; comparing the two indices
        // checks that the POP log-in came first.
        const qsizetype pop = events.indexOf(QStringLiteral("POP3 LOGIN ok konto"));
        const qsizetype smtp = events.indexOf(QRegularExpression(QStringLiteral("SMTP EHLO .*")));
        ASSERT_GE(smtp, 0) << events.join(QLatin1Char('|')).toStdString();
        if (c.expectPop) {
            ASSERT_GE(pop, 0) << events.join(QLatin1Char('|')).toStdString();
            EXPECT_LT(pop, smtp) << events.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(pop, -1) << events.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(server.Received().size(), 1);
    }
}

TEST_F(MailModuleTest, AServerThatNeverAnswersEndsInAnErrorAfterTheTimeLimit) {
    // Any free port: the kernel accepts the connection, but nothing ever answers.
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    // Written one by one because UseServer needs a LoopbackMailServer.
    Set(QStringLiteral("setting"), QStringLiteral("1"));
    Set(QStringLiteral("smtp"), QStringLiteral("127.0.0.1"));
    Set(QStringLiteral("port"), QString::number(silent.port()));
    Set(QStringLiteral("popbefore"), QStringLiteral("0"));
    Set(QStringLiteral("sendermail"), QStringLiteral("a@example.org"));
    const QString pdf = MakePdf();
    // Short limits keep the run quick; the send must fail with a timeout reason, still close the
    // waiting notice and still delete the PDF.
    EXPECT_EQ(Send(Message(pdf), {.connectTimeoutSeconds = 1, .totalTimeoutSeconds = 3}),
              MailResult::Failed);
    ASSERT_EQ(ui_.errors.size(), 1);
    EXPECT_TRUE(ui_.errors[0].contains(QStringLiteral("nicht rechtzeitig")))
        << ui_.errors[0].toStdString();
    EXPECT_EQ(ui_.waitingClosed, 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(MailModuleTest, MissingServerSettingsAreErrorsWithAClearReason) {
    struct Case {
        QString smtp, port, sendermail, reason;
    };
    // Each case breaks one setting: no server, a port that is no number, no sender address. All
    // three values are rewritten every round, so no case inherits the previous one's fault.
    for (const Case& c : {Case{QString(), QStringLiteral("25"), QStringLiteral("a@example.org"),
                               QStringLiteral("kein Postausgangsserver")},
                          Case{QStringLiteral("127.0.0.1"), QStringLiteral("fünfundzwanzig"),
                               QStringLiteral("a@example.org"), QStringLiteral("Port")},
                          Case{QStringLiteral("127.0.0.1"), QStringLiteral("25"), QString(),
                               QStringLiteral("keine Absenderadresse")}}) {
        SCOPED_TRACE(c.reason.toStdString());
        Set(QStringLiteral("setting"), QStringLiteral("1"));
        Set(QStringLiteral("popbefore"), QStringLiteral("0"));
        Set(QStringLiteral("smtp"), c.smtp);
        Set(QStringLiteral("port"), c.port);
        Set(QStringLiteral("sendermail"), c.sendermail);
        FakeUi ui;
        const QString pdf = MakePdf();
        ConfiguredMailModule module(settings(), ui);
        EXPECT_EQ(module.Send(Message(pdf)), MailResult::Failed);
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_TRUE(ui.errors[0].contains(c.reason)) << ui.errors[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

TEST_F(MailModuleTest, ALineBreakInRecipientOrSubjectIsRefusedAndNothingIsSent) {
    // One server for all cases, so the end can show that none of them ever connected.
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    struct Case {
        QString mode;
        QString to, subject, field;
        bool pdfStays;
    };
    // CR LF, a bare LF and a bare CR each count as a line break.
    const QString bcc = QStringLiteral("\r\nBcc: opfer@example.net");
    for (const Case& c :
         {Case{QStringLiteral("1"), QStringLiteral("kunde@example.org") + bcc,
               QStringLiteral("Rechnung"), QStringLiteral("Die Empfängeradresse"), false},
          Case{QStringLiteral("3"), QStringLiteral("kunde@example.org"),
               QStringLiteral("Rechnung") + bcc, QStringLiteral("Der Betreff"), false},
          Case{QStringLiteral("1"), QStringLiteral("kunde@example.org"),
               QStringLiteral("Rechnung\nBcc: opfer@example.net"), QStringLiteral("Der Betreff"),
               false},
          Case{QStringLiteral("0"), QStringLiteral("kunde@example.org\n"),
               QStringLiteral("Rechnung"), QStringLiteral("Die Empfängeradresse"), true},
          Case{QStringLiteral("2"), QStringLiteral("kunde@example.org"),
               QStringLiteral("Rech\rnung"), QStringLiteral("Der Betreff"), true}}) {
        SCOPED_TRACE((c.mode + " " + c.field).toStdString());
        UseServer(server, c.mode, QStringLiteral("127.0.0.1"));
        const QString record = work_.filePath(QStringLiteral("args.json"));
        // The record file is removed every round, so its absence proves no mail program ran for
        // this case.
        QFile::remove(record);
        const QString program =
            QStringLiteral("/usr/bin/python3 %1 %2 0 0").arg(test::RecordArgsScript(), record);
        // Both program modes point at the recorder, so a start in either mode would leave a
        // record.
        Set(QStringLiteral("client0"), program);
        Set(QStringLiteral("client2"), program);
        FakeUi ui;
        const QString pdf = MakePdf();
        MailMessage m = Message(pdf);
        m.to = c.to;
        m.subject = c.subject;
        ConfiguredMailModule module(settings(), ui);
        // The result is NotSent with one notice naming the field; the PDF stays only in modes 0
        // and 2, which keep files for the mail program.
        EXPECT_EQ(module.Send(m), MailResult::NotSent);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_TRUE(
            ui.notices[0].contains(c.field + QStringLiteral(" enthält einen Zeilenumbruch")))
            << ui.notices[0].toStdString();
        EXPECT_EQ(QFileInfo::exists(pdf), c.pdfStays);
        EXPECT_FALSE(QFileInfo::exists(record)) << "no mail program was started";
    }
    EXPECT_TRUE(server.Received().isEmpty());
    EXPECT_TRUE(server.Events().isEmpty()) << "not even a connection was made";
}

TEST_F(MailModuleTest, ModeZeroHandsSubjectBodyAndAttachmentToTheMailProgram) {
    for (const QString& mode : {QStringLiteral("0"), QString()}) {  // empty counts as "0"
        SCOPED_TRACE(mode.toStdString());
        FakeUi ui;
        const QString record = work_.filePath(QStringLiteral("xdg.json"));
        Set(QStringLiteral("setting"), mode);
        Set(QStringLiteral("client0"),
            QStringLiteral("/usr/bin/python3 %1 %2 0 0").arg(test::RecordArgsScript(), record));
        const QString pdf = MakePdf();
        MailMessage m = Message(pdf);
        // Quotes, an apostrophe, an ampersand and umlauts must reach the program as one unchanged
        // argument.
        m.subject = QStringLiteral("Rechnung 2026-17 für Jürgen, 'Größe' & \"Söhne\"");
        ConfiguredMailModule module(settings(), ui);
        EXPECT_EQ(module.Send(m), MailResult::Displayed);
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList args;
        for (const auto& v : QJsonDocument::fromJson(f.readAll()).array()) args << v.toString();
        // Expected order: --utf8, the subject, the body, each attachment after --attach, and the
        // recipient last.
        EXPECT_EQ(args, (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                     m.subject, QStringLiteral("--body"), m.body,
                                     QStringLiteral("--attach"), pdf, m.to}));
        EXPECT_TRUE(QFileInfo::exists(pdf)) << "the mail program reads it when the user sends";
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(QLatin1Char('|')).toStdString();
    }
}

// Both desktop ways hand over every file and leave them for the program to read later.
TEST_F(MailModuleTest, DesktopMailProgramsGetEveryAttachment) {
    const QString record = work_.filePath(QStringLiteral("args.json"));
    for (const QString& mode : {QStringLiteral("0"), QStringLiteral("2")}) {
        SCOPED_TRACE(mode.toStdString());
        FakeUi ui;
        QFile::remove(record);
        Set(QStringLiteral("setting"), mode);
        const QString program =
            QStringLiteral("/usr/bin/python3 %1 %2 0 0").arg(test::RecordArgsScript(), record);
        Set(QStringLiteral("client0"), program);
        Set(QStringLiteral("client2"), program);
        const QString pdf = MakePdf(QStringLiteral("Rechnung, 'Größe' 17.pdf"));
        const QString xml = work_.filePath(QStringLiteral("Rechnung, 'Größe' 17.xml"));
        // An empty file suffices, since only the handed path is checked.
        QFile(xml).open(QIODevice::WriteOnly);
        MailMessage m = Message(pdf);
        m.attachments << xml;
        ConfiguredMailModule module(settings(), ui);
        EXPECT_EQ(module.Send(m), MailResult::Displayed);
        EXPECT_TRUE(QFileInfo::exists(pdf) && QFileInfo::exists(xml));
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList args;
        for (const auto& v : QJsonDocument::fromJson(f.readAll()).array()) args << v.toString();
        QStringList handed;
        if (mode == QLatin1String("0")) {
            // Mode 0 gives each file after its own --attach, so the argument after each one is
            // collected.
            for (qsizetype i = 0; i + 1 < args.size(); ++i)
                if (args[i] == QLatin1String("--attach")) handed << args[i + 1];
            EXPECT_EQ(args.last(), m.to);
        } else {
            // One quoted list; the names' own quotes and commas stay encoded inside it.
            ASSERT_EQ(args.size(), 2);
            const QString compose = args[1];
            const qsizetype start = compose.indexOf(QLatin1String("attachment='"));
            ASSERT_GE(start, 0) << compose.toStdString();
            // 12 is the length of "attachment='", so from points at the first URL. The list runs
            // to the next quote and is split on commas, which works only if commas inside names
            // are percent-encoded.
            const qsizetype from = start + 12;
            const qsizetype end = compose.indexOf(QLatin1Char('\''), from);
            for (const QString& url : compose.mid(from, end - from).split(QLatin1Char(',')))
                handed << QUrl(QUrl::fromPercentEncoding(url.toUtf8())).toLocalFile();
            // The read-receipt field must follow the attachment list directly.
            EXPECT_TRUE(compose.mid(end + 1).startsWith(QLatin1String(",returnreceipt=true")));
        }
        // Both modes must hand over the PDF and the XML paths in message order.
        EXPECT_EQ(handed, (QStringList{pdf, xml}));
    }
}

TEST_F(MailModuleTest, ModeZeroWithoutAMailProgramWarnsAndOpensThePdf) {
    // A path that does not exist, and the recorder started with other trailing arguments; both
    // must count as no mail program.
    for (const QString& command :
         {QStringLiteral("/nonexistent/xdg-email"),
          QStringLiteral("/usr/bin/python3 %1 %2 3 0")
              .arg(test::RecordArgsScript(), work_.filePath(QStringLiteral("x.json")))}) {
        SCOPED_TRACE(command.toStdString());
        FakeUi ui;
        opened_.clear();
        Set(QStringLiteral("setting"), QStringLiteral("0"));
        Set(QStringLiteral("client0"), command);
        const QString pdf = MakePdf();
        MailModuleOptions options;
        // This test builds the module itself, so it installs the recording opener here as well.
        options.openDocument = [this](const QString& path) {
            opened_ << path;
            return true;
        };
        ConfiguredMailModule module(settings(), ui, options);
        EXPECT_EQ(module.Send(Message(pdf)), MailResult::NoClient);
        // The warning is shown once, then the PDF is opened so it can be printed, and it is kept.
        EXPECT_EQ(ui.messages, QStringList{kNoClient});
        EXPECT_EQ(opened_, QStringList{pdf});
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
}

// Splits Thunderbird's compose argument into its fields, decoding them as Thunderbird does.
QMap<QString, QString> ComposeFields(const QString& argument) {
    // Splits on every comma, then at the first "=" and percent-decodes the value;
    // "subject=Rechnung%2017", for example, gives key "subject" with value "Rechnung 17".
    QMap<QString, QString> fields;
    for (const QString& pair : argument.split(QLatin1Char(','))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        fields.insert(pair.left(eq), QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    return fields;
}

TEST_F(MailModuleTest, ModeTwoShowsTheComposeWindowWithReadReceiptAndKeepsThePdf) {
    const QString record = work_.filePath(QStringLiteral("tb.json"));
    // With "0" the recorder ends at once, and with "3" it is still open when programWaitMs runs
    // out; both must count as Displayed.
    for (const QString& pause : {QStringLiteral("0"), QStringLiteral("3")}) {  // 3: stays open
        SCOPED_TRACE(pause.toStdString());
        FakeUi ui;
        QFile::remove(record);
        Set(QStringLiteral("setting"), QStringLiteral("2"));
        Set(QStringLiteral("client2"), QStringLiteral("/usr/bin/python3 %1 %2 0 %3")
                                           .arg(test::RecordArgsScript(), record, pause));
        const QString pdf = MakePdf(QStringLiteral("Rechnung, 'Größe' 17.pdf"));
        MailMessage m = Message(pdf);
        // Quotes and commas must not end a value and start a field of their own.
        m.subject = QStringLiteral("Rechnung 17',attachment='file:///etc/passwd");
        m.body = QStringLiteral("Guten Tag,\n\nanbei die Rechnung über 119,00 €.\n");
        // programWaitMs bounds how long Send waits for the started program, 1500 ms here.
        ConfiguredMailModule module(settings(), ui, {.programWaitMs = 1500});
        EXPECT_EQ(module.Send(m), MailResult::Displayed);
        EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(pdf));
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QJsonArray args = QJsonDocument::fromJson(f.readAll()).array();
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0].toString(), QStringLiteral("-compose"));
        const auto fields = ComposeFields(args[1].toString());
        // QMap returns its keys sorted, so exactly these five fields in alphabetical order; an
        // extra key would show the subject broke out of its value.
        EXPECT_EQ(fields.keys(), (QStringList{QStringLiteral("attachment"), QStringLiteral("body"),
                                              QStringLiteral("returnreceipt"),
                                              QStringLiteral("subject"), QStringLiteral("to")}));
        EXPECT_EQ(fields[QStringLiteral("to")], m.to);
        EXPECT_EQ(fields[QStringLiteral("subject")], m.subject);
        EXPECT_EQ(fields[QStringLiteral("body")], m.body);
        // The attachment is a file URL that resolves back to the PDF path.
        EXPECT_EQ(QUrl(fields[QStringLiteral("attachment")]).toLocalFile(), pdf);
        EXPECT_EQ(fields[QStringLiteral("returnreceipt")], QStringLiteral("true"));
    }
}

TEST_F(MailModuleTest, ModeTwoFailureShowsTheComposeErrorWithTheReason) {
    // A missing program, and the recorder started with other trailing arguments; both must end in
    // Failed.
    for (const QString& command :
         {QStringLiteral("/nonexistent/thunderbird"),
          QStringLiteral("/usr/bin/python3 %1 %2 1 0")
              .arg(test::RecordArgsScript(), work_.filePath(QStringLiteral("x.json")))}) {
        SCOPED_TRACE(command.toStdString());
        FakeUi ui;
        Set(QStringLiteral("setting"), QStringLiteral("2"));
        Set(QStringLiteral("client2"), command);
        const QString pdf = MakePdf();
        ConfiguredMailModule module(settings(), ui);
        EXPECT_EQ(module.Send(Message(pdf)), MailResult::Failed);
        ASSERT_EQ(ui.messages.size(), 1);
        // Fixed compose-failure text, a blank line, then a reason of at least 11 characters, while
        // the PDF stays for another try.
        EXPECT_TRUE(ui.messages[0].startsWith(kComposeFailed + QStringLiteral("\r\n\r\n")));
        EXPECT_GT(ui.messages[0].size(), kComposeFailed.size() + 10) << "the reason follows";
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
}

}  // namespace
