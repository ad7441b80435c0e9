#include "app/qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWindow>

#include "app/message_window.h"
#include "app/notice_dialog.h"

namespace quorvin::app {

namespace {
const QString kTitle = QStringLiteral("Quorvin Rechnungsprogramm");

// A window that stays on top (the splash) would cover a dialog it owns on some window managers:
// it gives up staying on top while the dialog is open. The native window's flags change in
// place, so the splash neither flickers nor loses its place.
class LoweredOwner {
  public:
    explicit LoweredOwner(QWidget* owner) {
        QWindow* window = owner && owner->isVisible() ? owner->windowHandle() : nullptr;
        if (window && window->flags().testFlag(Qt::WindowStaysOnTopHint)) {
            window_ = window;
            window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
        }
    }
    ~LoweredOwner() {
        if (window_) window_->setFlags(window_->flags() | Qt::WindowStaysOnTopHint);
    }
    LoweredOwner(const LoweredOwner&) = delete;
    LoweredOwner& operator=(const LoweredOwner&) = delete;

  private:
    QPointer<QWindow> window_;
};

// Texts keep their Windows line breaks ("\r\n", a lone "\r"); a label wants "\n".
QString Lines(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
}  // namespace

QtUi::~QtUi() { delete message_; }

QWidget* QtUi::Owner() const {
    // A modal window opened over the main window owns its questions; owned by the main window,
    // they would bring it up over that window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    // A hidden owner would hide its dialogs' task bar entry: use the active window instead.
    if (owner_ && owner_->isVisible()) return owner_;
    return QApplication::activeWindow();
}

void QtUi::Abort() {
    aborted_ = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->isModal()) dialog->reject();
    }
}

void QtUi::ShowNotice(const QString& text) {
    if (aborted_) return;
    QWidget* owner = Owner();
    LoweredOwner lowered(owner);
    ShowNoticeDialog(Lines(text), helpFile_, owner);
}

void QtUi::ShowErrorNotice(const QString& context, const QString& error) {
    ShowNotice(ErrorNoticeText(context, error));
}

void QtUi::Message(const QString& text, const QString& caption, MessageKind kind) {
    if (aborted_) return;
    const auto icon = kind == MessageKind::Error     ? QMessageBox::Critical
                      : kind == MessageKind::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
    QWidget* owner = Owner();
    LoweredOwner lowered(owner);
    QMessageBox box(icon, caption.isEmpty() ? kTitle : caption, Lines(text), QMessageBox::Ok,
                    owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtUi::AskYesNo(const QString& text, const QString& caption) {
    if (aborted_) return false;
    QWidget* owner = Owner();
    LoweredOwner lowered(owner);
    QMessageBox box(QMessageBox::Question, caption.isEmpty() ? kTitle : caption, Lines(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUi::AskText(const QString& caption, const QString& prompt,
                                     const QString& proposal, bool masked) {
    if (aborted_) return std::nullopt;
    QWidget* owner = Owner();
    LoweredOwner lowered(owner);
    QInputDialog dialog(owner);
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
    if (aborted_) return std::nullopt;
    QWidget* owner = Owner();
    LoweredOwner lowered(owner);
    const QString path = QFileDialog::getOpenFileName(owner, title, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtUi::ChooseSaveFile(const QString& title, const QString& filter,
                                            const QString& proposal) {
    if (aborted_) return std::nullopt;
    QWidget* owner = Owner();
    LoweredOwner lowered(owner);
    const QString path = QFileDialog::getSaveFileName(owner, title, proposal, filter);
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
