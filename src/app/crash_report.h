#pragma once

#include <QString>
#include <functional>

namespace quorvin::app {

// An error nobody caught (an exception reaching std::terminate, or a fatal signal) writes a crash
// report into the program folder; nothing is sent anywhere.
void InstallCrashHandler(const QString& programFolder);
// The company e-mail address, written as the report's sender (and user) field.
void SetCrashSender(const QString& email);
QString CrashReportPath();
// Called after an uncaught exception's report is written, with its path, to tell the user.
// (A fatal signal can only write to the terminal.)
void SetCrashNotifier(std::function<void(const QString& reportPath)> notify);

}  // namespace quorvin::app
