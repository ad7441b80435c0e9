#pragma once

class QWidget;

namespace quorvin::app {

// Starts a new, visible instance of this program (without arguments, as the start always is)
// and closes the main window on its normal path, so the shutdown runs. False when the new
// instance could not be started; then nothing is closed.
bool RestartProgram(QWidget* mainWindow);

}  // namespace quorvin::app
