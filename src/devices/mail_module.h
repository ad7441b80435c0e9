#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/mail_program.h"

namespace quorvin::devices {

struct MailMessage {
    QString to;
    QString subject;
    QString body;
    // Files the caller made: the document's PDF first, then any file that goes with it (the
    // XRechnung XML).
    QStringList attachments;
};

enum class MailResult {
    Sent,       // delivered to the server or the mail program took it
    NotSent,    // the transport declined without an error
    Failed,     // an error, shown to the user with its reason
    NoClient,   // no desktop mail program answered; the PDF was opened instead
    Displayed,  // the compose window was shown to the user; the PDF stays
};

// The one way documents leave by e-mail: the transport of Mailmodul/setting, read at each send.
// It tells the user the outcome and deletes the attachments where the transport says so.
class MailModule {
  public:
    virtual ~MailModule() = default;
    virtual MailResult Send(const MailMessage& message) = 0;
};

}  // namespace quorvin::devices

namespace quorvin {
class Settings;
class Ui;
}  // namespace quorvin

namespace quorvin::devices {

struct MailModuleOptions {
    // Bounds for a mail server that does not answer.
    int connectTimeoutSeconds = 30;
    int totalTimeoutSeconds = 120;
    // How long a desktop mail program may take to hand the mail on before it counts as showing
    // its own window.
    int programWaitMs = 5000;
    // Fixed addresses for server names, as curl's "host:port:address" (for tests).
    QStringList resolve;
    // Opens a document with the desktop's "open" action; QDesktopServices when empty.
    std::function<bool(const QString& path)> openDocument;
};

// The mail module of the program: the transport of Mailmodul/setting with the account of the
// Mailmodul section, both read at each send; outcomes are told through the Ui.
class ConfiguredMailModule final : public MailModule {
  public:
    ConfiguredMailModule(const Settings& settings, Ui& ui, MailModuleOptions options = {});
    MailResult Send(const MailMessage& message) override;

  private:
    MailResult SendSmtp(const MailMessage& message, bool tlsRequired);
    MailResult SendWithMailProgram(const MailMessage& message);
    MailResult ShowInComposeWindow(const MailMessage& message);
    // Hands the mail to the desktop program named by `commandKey`; nullopt when refused.
    std::optional<platform::ProgramRun> RunDesktopProgram(
        const MailMessage& message, const QString& commandKey,
        QStringList (*arguments)(const platform::ComposeRequest&));
    // Still showing its window, or finished without error.
    static bool TookTheMail(const platform::ProgramRun& run);

    const Settings& settings_;
    Ui& ui_;
    MailModuleOptions options_;
};

}  // namespace quorvin::devices
