/*
 * Builds a frameless, always-on-top start window of fixed size, centred on the primary screen,
 * showing the name, the major version, and a progress caption and bar that stay hidden until
 * needed. As a ProgressReporter it reveals the bar with a range, moves it one step per call and
 * hides it again. Each visible change is painted at once and pending events run without user
 * input, so the bar is drawn while the caller is still busy and clicks or keys are not handled.
 */
#include "app/splash_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace quorvin::app {

namespace {
constexpr double kOpacity = 239 / 255.0;
}  // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TfrmSplash"));
    setWindowTitle(QStringLiteral("Quorvin Startbild"));
    setFixedSize(480, 240);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x79));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setWindowOpacity(kOpacity);  // ignored where the window system has no translucency

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(QStringLiteral("Quorvin"));
    QFont big = title->font();
    big.setPointSize(28);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto* version = new QLabel(VersionText());
    version->setObjectName(QStringLiteral("splashVersion"));
    QFont medium = version->font();
    medium.setPointSize(13);
    version->setFont(medium);
    layout->addWidget(version);
    layout->addStretch();
    progressCaption_ =
        new QLabel(QStringLiteral("Updates werden eingespielt, einen Moment Geduld bitte ..."));
    progress_ = new QProgressBar;
    progress_->setAccessibleName(progressCaption_->text());
    progressCaption_->setVisible(false);
    progress_->setVisible(false);
    layout->addWidget(progressCaption_);
    layout->addWidget(progress_);

    // Centring uses rect(), which is already final because the size was fixed above.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Keeps the part before the first dot: version 3.2.1 gives standard 3.
QString TfrmSplash::VersionText() {
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("Quorvin Rechnungen standard ") + version.section(QLatin1Char('.'), 0, 0);
}

void TfrmSplash::ProgressShow(int maximum) {
    progress_->setRange(0, maximum);
    progress_->setValue(0);
    progressCaption_->setVisible(true);
    progress_->setVisible(true);
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::ProgressAdvance() {
    progress_->setValue(progress_->value() + 1);
    // Painting every line of a long import would cost more than the import itself.
    const int step = std::max(1, progress_->maximum() / 100);
    if (progress_->value() % step == 0) {
        progress_->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TfrmSplash::ProgressHide() {
    progressCaption_->setVisible(false);
    progress_->setVisible(false);
}

}  // namespace quorvin::app
