#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvin {
class Settings;
class Ui;
}  // namespace quorvin

namespace quorvin::update {

// The remote-support program: `Fernwartung`/`Programm` in config.ini (a command with its
// arguments, "krfb" when empty), run from where it is installed.
QStringList RemoteSupportCommand(const Settings& settings);

enum class RemoteSupportResult { Finished, AlreadyRunning, NotInstalled, StartFailed };

// Starts the remote-support program and waits until it ends while the program keeps answering
// (a local event loop). Only one runs at a time; a second start while it runs is refused with a
// message. `running` is told true when it started and false when it ended, so that commands can
// be disabled meanwhile.
RemoteSupportResult StartRemoteSupport(const Settings& settings, Ui& ui,
                                       const std::function<void(bool running)>& running = {});

}  // namespace quorvin::update
