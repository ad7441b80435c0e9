/*
 * Sends a document by e-mail through the transport named by Mailmodul/setting, which Send reads
 * again on every call. "1" and "3" go through SMTP, with opportunistic or required TLS. "2" opens
 * a compose window through the client2 command, and "0" hands the mail to the desktop program
 * through client0; any other value is reported as an error. The SMTP path deletes the attachments
 * whatever the outcome, while the desktop paths leave them for the program that reads them later.
 * WaitingNotice keeps the "being sent" notice up while a transport runs and closes it before any
 * outcome message is shown.
 */
#include "devices/mail_module.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <stdexcept>

#include "common/settings.h"
#include "common/ui.h"
#include "platform/mail_program.h"
#include "platform/mime_message.h"
#include "platform/smtp_transport.h"

namespace quorvin::devices {

namespace {

// Every mail setting below is read from this section.
const QString kSection = QStringLiteral("Mailmodul");
const QString kSentText = QStringLiteral("Die Email wurde erfolgreich verschickt!");
const QString kSentCaption = QStringLiteral("Emailmodul-Statusmitteilung");
const QString kFailedContext =
    QStringLiteral("Die Email konnte nicht verschickt werden - bitte nochmals probieren!");
const QString kNoClientText = QStringLiteral(
    "Keinen E-Mail-Client gefunden! \r\n\r\nSollte trotzdem ein Mailprogramm installiert sein, "
    "hilft es Quorvin Rechnungsprogramm als Administrator zu starten!\r\n\r\nDrucken Sie nun das "
    "Dokument aus!");
const QString kComposeFailedText = QStringLiteral(
    "Die Kommunikation mit Outlook ist nicht möglich.\r\n\r\nFalls Outlook schon gestartet ist, "
    "bitte Outlook beenden und den Mailversand wiederholen.");
const QString kWaitingText = QStringLiteral("Die Email wird verschickt ...");

// Pairs a header value with the German name that the refusal text uses for it.
struct Field {
    QString label;  // as the refusal names it
    QString value;
};

// A line break in a header value would start a header of its own; such a mail is refused.
std::optional<QString> LineBreakRefusal(const QList<Field>& fields) {
    // Fields are checked in list order, and the first one with a line break names the refusal;
    // nullopt means none has one.
    for (const Field& f : fields) {
        if (platform::HasLineBreak(f.value)) {
            return QStringLiteral(
                       "Die Email wird nicht verschickt: %1 enthält einen "
                       "Zeilenumbruch.\r\n\r\nBitte korrigieren Sie die Angabe und "
                       "versuchen Sie es erneut.")
                .arg(f.label);
        }
    }
    return std::nullopt;
}

// Empty paths are skipped, and the result of QFile::remove is ignored, so a file that is already
// gone is no error.
void DeleteAttachments(const QStringList& paths) {
    for (const QString& path : paths)
        if (!path.isEmpty()) QFile::remove(path);
}

// Shows the notice on construction and closes it at the latest on destruction; clearing open_
// makes a second Close do nothing.
class WaitingNotice {
  public:
    WaitingNotice(Ui& ui, const QString& text) : ui_(ui) { ui_.ShowWaitingNotice(text); }
    ~WaitingNotice() { Close(); }
    void Close() {
        if (open_) ui_.CloseWaitingNotice();
        open_ = false;
    }

  private:
    Ui& ui_;
    bool open_ = true;
};

}  // namespace

ConfiguredMailModule::ConfiguredMailModule(const Settings& settings, Ui& ui,
                                           MailModuleOptions options)
    : settings_(settings), ui_(ui), options_(std::move(options)) {
    // With this default in place, openDocument can always be called on the no-client path.
    if (!options_.openDocument) {
        options_.openDocument = [](const QString& path) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        };
    }
}

MailResult ConfiguredMailModule::Send(const MailMessage& message) {
    const QString mode = settings_.MailMode();
    // The mode is compared as text; for example, "3" leads to SendSmtp with TLS required.
    if (mode == QLatin1String("1")) return SendSmtp(message, false);
    if (mode == QLatin1String("3")) return SendSmtp(message, true);
    if (mode == QLatin1String("2")) return ShowInComposeWindow(message);
    if (mode == QLatin1String("0")) return SendWithMailProgram(message);
    // Covers an empty value or anything else, such as "4".
    ui_.ShowErrorNotice(
        kFailedContext,
        QStringLiteral("Die Versandart \"%1\" (Mailmodul/setting) ist unbekannt.").arg(mode));
    return MailResult::Failed;
}

MailResult ConfiguredMailModule::SendSmtp(const MailMessage& message, bool tlsRequired) {
    const QString sender = settings_.ReadSetting(kSection, QStringLiteral("sender"));
    const QString senderMail = settings_.ReadSetting(kSection, QStringLiteral("sendermail"));
    // Unlike the desktop paths, this also checks the sender name and address, because they go into
    // the message headers.
    if (const auto refusal =
            LineBreakRefusal({{QStringLiteral("Die Empfängeradresse"), message.to},
                              {QStringLiteral("Der Betreff"), message.subject},
                              {QStringLiteral("Der Absendername"), sender},
                              {QStringLiteral("Die Absenderadresse"), senderMail}})) {
        // Deleted here just as after a send, so the caller never keeps the files on this path.
        DeleteAttachments(message.attachments);
        ui_.ShowNotice(*refusal);
        return MailResult::NotSent;
    }

    platform::MailAccount account;
    account.host = settings_.ReadSetting(kSection, QStringLiteral("smtp")).trimmed();
    account.user = settings_.ReadSetting(kSection, QStringLiteral("user")).trimmed();
    // Unlike the other account values, the password is read protected and is not trimmed.
    account.password = settings_.ReadProtected(kSection, QStringLiteral("pass"));
    account.caFile = settings_.ReadSetting(kSection, QStringLiteral("cafile")).trimmed();
    account.tls = tlsRequired ? platform::TlsPolicy::Required : platform::TlsPolicy::Opportunistic;
    account.allowPlainLogin =
        settings_.ReadSettingBool(kSection, QStringLiteral("plainlogin"), false);
    account.connectTimeoutSeconds = options_.connectTimeoutSeconds;
    account.totalTimeoutSeconds = options_.totalTimeoutSeconds;
    account.resolve = options_.resolve;
    const QString portText = settings_.ReadSetting(kSection, QStringLiteral("port")).trimmed();
    // Starts true because toInt is not called for an empty text, which then leaves port 25 valid.
    bool portOk = true;
    account.port = portText.isEmpty() ? 25 : portText.toInt(&portOk);
    // For example, "587" gives 587, an empty text gives 25, and "abc" fails toInt, so the port
    // becomes -1.
    if (!portOk) account.port = -1;

    platform::TransportResult result;
    {
        // The block scope closes the notice before the success or error message below is shown.
        WaitingNotice waiting(ui_, kWaitingText);
        // POP-before-SMTP only runs with opportunistic TLS and with popbefore set; it reuses the
        // whole account except the host.
        if (!tlsRequired && settings_.ReadSettingBool(kSection, QStringLiteral("popbefore"))) {
            platform::MailAccount pop = account;
            pop.host = settings_.ReadSetting(kSection, QStringLiteral("pop3")).trimmed();
            // The outcome does not matter: a refused log-in shows up as the SMTP server's refusal.
            platform::PopLogin(pop);
        }
        // Exceptions from building or sending the MIME message become result.error, so they are
        // shown like a server refusal.
        try {
            const QByteArray mime =
                platform::BuildMimeMessage({senderMail, sender, message.to, message.subject,
                                            message.body, message.attachments});
            // A blank sender address fails without contacting the server.
            if (senderMail.trimmed().isEmpty()) {
                result.error = QStringLiteral("Es ist keine Absenderadresse eingetragen.");
            } else {
                result = platform::SendSmtp(account, senderMail, message.to, mime);
            }
        } catch (const std::exception& e) {
            result.error = QString::fromStdString(e.what());
        }
    }
    DeleteAttachments(message.attachments);
    if (result.ok) {
        ui_.Message(kSentText, kSentCaption, MessageKind::Information);
        return MailResult::Sent;
    }
    ui_.ShowErrorNotice(kFailedContext, result.error);
    return MailResult::Failed;
}

// Only the recipient and subject are checked, because the desktop program gets no sender. On
// refusal the attachments stay in place. The waiting notice lasts while RunMailProgram waits up to
// programWaitMs and closes on return.
std::optional<platform::ProgramRun> ConfiguredMailModule::RunDesktopProgram(
    const MailMessage& message, const QString& commandKey,
    QStringList (*arguments)(const platform::ComposeRequest&)) {
    if (const auto refusal = LineBreakRefusal({{QStringLiteral("Die Empfängeradresse"), message.to},
                                               {QStringLiteral("Der Betreff"), message.subject}})) {
        ui_.ShowNotice(*refusal);
        return std::nullopt;
    }
    const QString command = settings_.ReadSetting(kSection, commandKey);
    WaitingNotice waiting(ui_, kWaitingText);
    return platform::RunMailProgram(
        command, arguments({message.to, message.subject, message.body, message.attachments}),
        options_.programWaitMs);
}

// A program still running after the wait counts as showing its own window; a finished one counts
// only with exit code 0.
bool ConfiguredMailModule::TookTheMail(const platform::ProgramRun& run) {
    return run.outcome == platform::ProgramRun::Outcome::StillRunning ||
           (run.outcome == platform::ProgramRun::Outcome::Finished && run.exitCode == 0);
}

MailResult ConfiguredMailModule::SendWithMailProgram(const MailMessage& message) {
    const auto run =
        RunDesktopProgram(message, QStringLiteral("client0"), &platform::XdgEmailArguments);
    if (!run) return MailResult::NotSent;
    // The desktop program reads the attachment only when the user sends the mail, after this call
    // has returned: the file has to stay.
    if (TookTheMail(*run)) return MailResult::Displayed;
    ui_.Message(kNoClientText, QString(), MessageKind::Warning);
    // The first attachment is the document's PDF, and whether it opened is not checked.
    if (!message.attachments.isEmpty()) options_.openDocument(message.attachments.first());
    return MailResult::NoClient;
}

MailResult ConfiguredMailModule::ShowInComposeWindow(const MailMessage& message) {
    const auto run = RunDesktopProgram(message, QStringLiteral("client2"),
                                       &platform::ThunderbirdComposeArguments);
    if (!run) return MailResult::NotSent;
    if (TookTheMail(*run)) return MailResult::Displayed;
    // The program's error text follows after a blank line.
    ui_.Message(kComposeFailedText + QStringLiteral("\r\n\r\n") + run->error, QString(),
                MessageKind::Error);
    return MailResult::Failed;
}

}  // namespace quorvin::devices
