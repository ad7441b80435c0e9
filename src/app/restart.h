#pragma once

#include <QString>

class QWidget;

namespace quorvin {
class ProgramFolder;
}

namespace quorvin::app {

// Starts a new, visible instance of this program (without arguments, as the start always is)
// and closes the main window on its normal path, so the shutdown runs. The new instance waits
// until this process has ended (after its shutdown: shadow copies, compaction, settings) before
// it touches any file: the two never work on the files side by side. False when the new
// instance could not be started; then nothing is closed.
bool RestartProgram(QWidget* mainWindow);

// The same for a given program: starts it so that it waits for this process to end. This
// process stays marked as running until its QCoreApplication is destroyed.
bool StartAfterThisProcess(const QString& program, const ProgramFolder& folder);

// The first step of a start: when RestartProgram started this process, waits until the program
// that started it has ended. Returns at once for any other start.
void WaitForRestartingProgram(const ProgramFolder& folder);

// The environment variable that carries the starting program's mark to the new instance.
inline constexpr char kRestartAfterVariable[] = "QUORVIN_RESTART_AFTER";

}  // namespace quorvin::app
