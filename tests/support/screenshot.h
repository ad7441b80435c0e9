#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace quorvin::test {

// Saves a picture of the window when QUORVIN_SCREENSHOT_DIR names a folder, so that a person can
// look at what the tests showed. Does nothing otherwise.
inline void SaveScreenshot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("QUORVIN_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace quorvin::test
