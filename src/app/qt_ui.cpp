#include "app/qt_ui.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace quorvin::app {

namespace {
const QString kTitle = QStringLiteral("Quorvin Rechnungsprogramm");
}

void QtUi::ShowNotice(const QString& text) {
    QMessageBox box(QMessageBox::Information, kTitle, text, QMessageBox::Ok, owner_);
    box.exec();
}

void QtUi::ShowErrorNotice(const QString& context, const QString& error) {
    ShowNotice(ErrorNoticeText(context, error));
}

void QtUi::Message(const QString& text, const QString& caption, MessageKind kind) {
    const auto icon = kind == MessageKind::Error     ? QMessageBox::Critical
                      : kind == MessageKind::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Information;
    QMessageBox box(icon, caption.isEmpty() ? kTitle : caption, text, QMessageBox::Ok, owner_);
    box.exec();
}

bool QtUi::AskYesNo(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption.isEmpty() ? kTitle : caption, text,
                    QMessageBox::Yes | QMessageBox::No, owner_);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUi::AskText(const QString& caption, const QString& prompt,
                                     const QString& proposal, bool masked) {
    bool ok = false;
    const QString text = QInputDialog::getText(owner_, caption, prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal,
                                               proposal, &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QString> QtUi::ChooseOpenFile(const QString& title, const QString& filter,
                                            const QString& folder) {
    const QString path = QFileDialog::getOpenFileName(owner_, title, folder, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtUi::ChooseSaveFile(const QString& title, const QString& filter,
                                            const QString& proposal) {
    const QString path = QFileDialog::getSaveFileName(owner_, title, proposal, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace quorvin::app
