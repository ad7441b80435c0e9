/*
 * Builds the waiting notice as a fixed 245 by 56 frame with a white palette and one bold, centred,
 * word-wrapped plain-text label. ShowText fills the label, centres the frame and paints it before
 * returning.
 */
#include "app/message_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvin::app {

Tform_Message::Tform_Message(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Tform_Message"));
    setFixedSize(245, 56);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    label_ = new QLabel;
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    layout->addWidget(label_);
}

void Tform_Message::ShowText(const QString& text) {
    label_->setText(text);
    setAccessibleName(text);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Subtracting the frame's own centre puts its middle on the screen's middle. Without a
        // primary screen the frame keeps its position.
        move(screen->geometry().center() - rect().center());
    }
    show();
    raise();
    repaint();
    // Runs pending paint and show events but no user input, so the notice appears even while the
    // caller keeps the loop busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString Tform_Message::Text() const { return label_->text(); }

}  // namespace quorvin::app
