#pragma once

#include <QDate>
#include <QString>
#include <QUrl>
#include <memory>

#include "update/package_file.h"

namespace quorvin {
class Settings;
class Ui;
}  // namespace quorvin

namespace quorvin::update {

// What a check needs from the build and the machine. Production uses DefaultUpdateConfig();
// tests put their own server, certificate and key in.
struct UpdateConfig {
    QUrl infoUrl;
    QString caFile;  // empty: the system's certificates
    QByteArray publicKey;
    QString programVersion;
    QString tempRoot;  // where the private download folder is made
};
UpdateConfig DefaultUpdateConfig();

// The update window as the check sees it.
class UpdateView {
  public:
    virtual ~UpdateView() = default;
    virtual void ShowDetails(const QString& product, const QString& email, const QString& available,
                             const QString& yours) = 0;
    virtual void ShowProgress(int percent) = 0;
    virtual void BringToFront() = 0;
    virtual void CloseWindow() = 0;
    // The information window with the page; false when cancelled.
    virtual bool ShowInformation(const QString& page) = 0;
};

enum class CheckOutcome {
    Failed,         // no information, or the download failed
    NoUpdate,       // the available version is not newer
    Declined,       // the user said no or cancelled the information
    NotVerified,    // the package's signature is missing or wrong: deleted
    InstallerReady  // downloaded and verified; the program ends and installs it
};

struct CheckResult {
    CheckOutcome outcome = CheckOutcome::Failed;
    std::unique_ptr<DownloadedPackage> package;  // with InstallerReady
};

// The update window's result when a verified package waits: the main window closes, and the
// package is installed after the shutdown.
constexpr int kInstallerReadyResult = 2;

QString ServerUnreachableText();
QString NotVerifiedText();

// One run of "Update starten": reminder date, information, question, download, signature.
CheckResult RunUpdateCheck(const UpdateConfig& config, const Settings& settings, Ui& ui,
                           UpdateView& view, const QDate& today);

// Hands a verified package to the package manager. The package tool itself must not run in
// tests, so it sits behind this interface.
class PackageInstaller {
  public:
    virtual ~PackageInstaller() = default;
    // The tool is there at all.
    virtual bool Available() const = 0;
    // Runs it on the file and waits; false and `error` when it did not start or failed.
    virtual bool Install(const QString& path, QString* error) = 0;
};

// pkexec apt-get install -y /tmp/…/file.deb
class AptInstaller : public PackageInstaller {
  public:
    bool Available() const override;
    bool Install(const QString& path, QString* error) override;
};

// The last step, after the shutdown: install the package, or tell the user where it lies.
// Every failure is told before the program ends; the file stays then for a manual install.
void InstallPackage(DownloadedPackage& package, PackageInstaller& installer, Ui& ui);

}  // namespace quorvin::update
