#pragma once

class QApplication;

namespace quorvin::app {

// The whole run: splash and access gate, building the main window, the message loop, and the
// shutdown once the main window has closed. Returns the process exit code.
int Start(QApplication& app);

// Loads Qt's own German texts and makes German the default locale.
void UseGerman(QApplication& app);

}  // namespace quorvin::app
