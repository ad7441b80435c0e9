#pragma once

#include <QString>

namespace quorvin::devices {

struct MailMessage {
    QString to;
    QString subject;
    QString body;
    QString attachmentPath;  // a PDF the caller made
};

enum class MailResult {
    Sent,       // delivered to the server or the mail program took it
    NotSent,    // the transport declined without an error
    Failed,     // an error, shown to the user with its reason
    NoClient,   // no desktop mail program answered; the PDF was opened instead
    Displayed,  // the compose window was shown to the user; the PDF stays
};

// The one way documents leave by e-mail: the transport of Mailmodul/setting, read at each send.
// It tells the user the outcome and deletes the attachment where the transport says so.
class MailModule {
public:
    virtual ~MailModule() = default;
    virtual MailResult Send(const MailMessage& message) = 0;
};

}  // namespace quorvin::devices
