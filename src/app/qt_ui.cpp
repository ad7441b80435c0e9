#include "app/qt_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app/message_window.h"
#include "app/notice_dialog.h"

namespace quorvin::app {

namespace {
const QString kTitle = QStringLiteral("Quorvin Rechnungsprogramm");

// Texts keep their Windows line breaks ("\r\n", a lone "\r"); a label wants "\n".
QString Lines(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
}  // namespace

QtUi::~QtUi() { delete message_; }

QWidget* QtUi::Owner() const {
    // A hidden owner would hide its dialogs' task bar entry: use the active window instead.
    if (owner_ && owner_->isVisible()) return owner_;
    return QApplication::activeWindow();
}

void QtUi::ShowNotice(const QString& text) { ShowNoticeDialog(Lines(text), helpFile_, Owner()); }

void QtUi::ShowErrorNotice(const QString& context, const QString& error) {
    ShowNotice(ErrorNoticeText(context, error));
}

void QtUi::Message(const QString& text, const QString& caption, MessageKind kind) {
    const auto icon = kind == MessageKind::Error     ? QMessageBox::Critical
                      : kind == MessageKind::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
    QMessageBox box(icon, caption.isEmpty() ? kTitle : caption, Lines(text), QMessageBox::Ok,
                    Owner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtUi::AskYesNo(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption.isEmpty() ? kTitle : caption, Lines(text),
                    QMessageBox::Yes | QMessageBox::No, Owner());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUi::AskText(const QString& caption, const QString& prompt,
                                     const QString& proposal, bool masked) {
    QInputDialog dialog(Owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(Lines(prompt));
    dialog.setTextValue(proposal);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setAccessibleName(caption);
        if (masked) edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        edit->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtUi::ChooseOpenFile(const QString& title, const QString& filter,
                                            const QString& folder) {
    const QString path = QFileDialog::getOpenFileName(Owner(), title, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtUi::ChooseSaveFile(const QString& title, const QString& filter,
                                            const QString& proposal) {
    const QString path = QFileDialog::getSaveFileName(Owner(), title, proposal, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

Tform_Message* QtUi::MessageWindow() {
    if (!message_) message_ = new Tform_Message;
    return message_;
}

void QtUi::ShowWaitingNotice(const QString& text) { MessageWindow()->ShowText(text); }

void QtUi::CloseWaitingNotice() {
    if (message_) message_->hide();
}

}  // namespace quorvin::app
