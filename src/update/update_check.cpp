/*
 * Runs one update check from the information page to a verified package, and later installs that
 * package. FetchInformation follows the page's redirections and Download streams the package into
 * a DownloadedPackage, both on a worker thread through WhileResponsive while the GUI thread keeps
 * an event loop running. RunUpdateCheck drives the order: reminder date, information, version
 * comparison, question, information page, download, detached signature, verification; only a
 * verified package leaves it, with InstallerReady. InstallPackage runs after the shutdown, checks
 * the file again and hands it to a PackageInstaller, which AptInstaller implements with pkexec and
 * apt-get.
 */
#include "update/update_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>
#include <optional>
#include <thread>

#include "common/settings.h"
#include "common/ui.h"
#include "update/https_client.h"
#include "update/update_info.h"

namespace quorvin::update {

namespace {

const QString kCaption = QStringLiteral("Internet-Update");
constexpr int kMaxInformationHops = 3;

// Runs the transfer on a thread of its own while the window keeps painting and answering.
template <class Result>
Result WhileResponsive(const std::function<Result(QEventLoop&)>& work) {
    // The worker posts quit as a queued call only after storing its result, so exec returns with
    // the result set and join waits only for the thread to finish. ExcludeUserInputEvents lets
    // painting and queued calls run while clicks and keys are held back; `work` gets the loop so
    // it can post calls to the GUI thread. An exception escaping `work` would end the program,
    // since it leaves a std::thread function.
    QEventLoop loop;
    std::optional<Result> result;
    std::thread worker([&] {
        result = work(loop);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return std::move(*result);
}

// `fetched` is the status of the last request made and `info` the last page parsed, so on failure
// it may hold an earlier page's items.
struct Information {
    HttpsResult fetched;
    UpdateInfo info;
};

// The page, and where it points on to, the next one (same rules as a redirect).
Information FetchInformation(const UpdateConfig& config) {
    const HttpsOptions options{.caFile = config.caFile};
    return WhileResponsive<Information>([&](QEventLoop&) {
        Information out;
        QUrl url = config.infoUrl;
        // Three fetches at most: the configured page and two redirections; if the third page still
        // names a redirection, the chain ends with "too many redirections".
        for (int hop = 0; hop < kMaxInformationHops; ++hop) {
            QByteArray page;
            out.fetched = HttpsFetch(url, options, page);
            if (!out.fetched.ok) return out;
            out.info = ParseUpdateInfo(page);
            if (out.info.redirection.isEmpty()) return out;
            // Resolved against the page just fetched, so a relative redirection such as
            // "next/info.html" stays beside it.
            const QUrl next = url.resolved(QUrl(out.info.redirection));
            // A target that SameOriginHttps does not accept ends the chain with ok false and code
            // 0, before anything is fetched from it.
            if (!SameOriginHttps(url, next)) {
                out.fetched = {false, 0, QStringLiteral("redirection refused")};
                return out;
            }
            url = next;
        }
        out.fetched = {false, 0, QStringLiteral("too many redirections")};
        return out;
    });
}

HttpsResult Download(const QUrl& url, const UpdateConfig& config, DownloadedPackage& package,
                     UpdateView& view) {
    const HttpsOptions options{.caFile = config.caFile};
    return WhileResponsive<HttpsResult>([&](QEventLoop& loop) {
        // Starts at -1 so the first report, even 0 %, is shown; exchange returns the previous
        // percent, so many reports inside the same percent post only one call. Example: 512 of
        // 1024 bytes gives 50.
        std::atomic<int> shown{-1};
        return HttpsGet(
            url, options, [&](const char* d, size_t n) { return package.Append(d, n); },
            [&](qint64 now, qint64 total) {
                // An unknown or zero total gives no progress at all and avoids dividing by zero.
                if (total <= 0) return;
                const int percent = int(now * 100 / total);
                if (shown.exchange(percent) == percent) return;
                // This callback runs on the worker thread, so the view is touched only through a
                // queued call executed by the loop on the GUI thread.
                QMetaObject::invokeMethod(
                    &loop, [&view, percent] { view.ShowProgress(percent); }, Qt::QueuedConnection);
            });
    });
}

}  // namespace

UpdateConfig DefaultUpdateConfig() {
    return UpdateConfig{.infoUrl = QUrl(QStringLiteral(QUORVIN_UPDATE_URL)),
                        .caFile = QString(),
                        .publicKey = BuiltInPublicKey(),
                        .programVersion = QStringLiteral(QUORVIN_PROGRAM_VERSION),
                        .tempRoot = QDir::tempPath()};
}

QString ServerUnreachableText() {
    return QStringLiteral(
        "Derzeit ist der Updateserver nicht erreichbar - bitte versuchen Sie es zu einem "
        "späteren Zeitpunkt noch einmal!");
}

QString NotVerifiedText() {
    return QStringLiteral(
        "Das Update konnte nicht verifiziert werden: die Signatur des Herstellers fehlt oder ist "
        "ungültig.\n\nDie heruntergeladene Datei wurde gelöscht, es wurde nichts installiert.");
}

CheckResult RunUpdateCheck(const UpdateConfig& config, const Settings& settings, Ui& ui,
                           UpdateView& view, const QDate& today) {
    CheckResult result;
    // Brings the window forward, shows the error and hands back the result with whatever outcome
    // is set at that point: Failed before the question, Failed again after the download step
    // begins, NotVerified when set just before.
    auto fail = [&](const QString& text) {
        view.BringToFront();
        ui.Message(text, kCaption, MessageKind::Error);
        return std::move(result);
    };

    // Written before any network access, so even a failed check postpones the reminder by 30 days.
    settings.WriteSetting(QStringLiteral("User"), QStringLiteral("Update"),
                          NextReminderDate(today));
    ui.ShowWaitingNotice(QStringLiteral("Updatestatus wird geprüft!"));
    const Information got = FetchInformation(config);
    const UpdateInfo& info = got.info;
    // The fields are filled before the checks below, so partly empty values can show while the
    // failure message appears.
    view.ShowDetails(info.product, info.email, info.version, config.programVersion);
    ui.CloseWaitingNotice();
    if (!got.fetched.ok || info.product.isEmpty() || info.version.isEmpty()) {
        return fail(ServerUnreachableText());
    }
    const std::optional<int> order = CompareVersions(info.version, config.programVersion);
    if (!order) return fail(ServerUnreachableText());
    if (*order <= 0) {
        view.BringToFront();
        ui.ShowNotice(QStringLiteral("Zur Zeit ist kein Update verfügbar!"));
        view.CloseWindow();
        result.outcome = CheckOutcome::NoUpdate;
        return result;
    }

    view.BringToFront();
    // Set before the question, so both a no and a cancelled information window end as Declined.
    result.outcome = CheckOutcome::Declined;
    if (!ui.AskYesNo(QStringLiteral("Sie nutzen die Version %1, die Version %2\r\nist die aktuell "
                                    "verfügbare.\r\nWollen Sie jetzt das Update durchführen?")
                         .arg(config.programVersion, info.version),
                     kCaption))
        return result;
    if (!view.ShowInformation(info.page)) return result;

    result.outcome = CheckOutcome::Failed;
    // A relative download address is resolved against config.infoUrl; only an https result is
    // accepted.
    const QUrl download = config.infoUrl.resolved(QUrl(info.download));
    if (info.download.isEmpty() || download.scheme() != QLatin1String("https"))
        return fail(ServerUnreachableText());
    QString error;
    std::unique_ptr<DownloadedPackage> package = DownloadedPackage::Create(
        config.tempRoot, PackageFileName(info.clientSideName, info.download), &error);
    // The reason in `error` is not shown; the user gets the general server text.
    if (!package) return fail(ServerUnreachableText());
    view.BringToFront();
    // 0 and 100 are set here on the GUI thread; the values between come from the queued calls in
    // Download.
    view.ShowProgress(0);
    if (!Download(download, config, *package, view).ok) return fail(ServerUnreachableText());
    view.ShowProgress(100);

    // The detached signature lies beside the package: <address>.sig, 64 bytes.
    QUrl signatureUrl = download;
    signatureUrl.setPath(download.path() + QStringLiteral(".sig"));
    const HttpsOptions options{.caFile = config.caFile};
    QByteArray signature;
    WhileResponsive<HttpsResult>(
        [&](QEventLoop&) { return HttpsFetch(signatureUrl, options, signature, 4096); });
    // The package is reset before the message, so the file is already gone when the user reads
    // that it was deleted.
    if (!VerifyPackage(*package, signature, config.publicKey)) {
        package.reset();  // deletes the file and its folder
        result.outcome = CheckOutcome::NotVerified;
        return fail(NotVerifiedText());
    }
    view.BringToFront();
    ui.ShowNotice(QStringLiteral(
        "Der Download des Updates ist abgeschlossen! Die Installation wird nun begonnen!"));
    result.outcome = CheckOutcome::InstallerReady;
    // Ownership moves to the caller, which keeps the file until InstallPackage decides on it.
    result.package = std::move(package);
    return result;
}

bool AptInstaller::Available() const {
    // Both tools must be found on PATH; either missing makes InstallPackage keep the file and
    // explain a manual install.
    return !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("apt-get")).isEmpty();
}

bool AptInstaller::Install(const QString& path, QString* error) {
    QProcess apt;
    apt.setProcessChannelMode(QProcess::MergedChannels);
    // pkexec asks for authorisation and runs apt-get as root; the path is one argument and no
    // shell is involved. Merged channels let readAll return error and normal output together.
    apt.start(QStringLiteral("pkexec"),
              {QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"), path});
    if (!apt.waitForStarted()) {
        *error = apt.errorString();
        return false;
    }
    QEventLoop loop;
    QObject::connect(&apt, &QProcess::finished, &loop, &QEventLoop::quit);
    // Same state test as for the remote-support program: a process that has already ended would
    // never quit the loop.
    if (apt.state() != QProcess::NotRunning) loop.exec();
    // A crash counts as failure even when its exit code happens to be 0.
    if (apt.exitStatus() != QProcess::NormalExit || apt.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(apt.readAll()).trimmed();
        *error = apt.exitCode() == 126 || apt.exitCode() == 127
                     ? QStringLiteral("Die Berechtigung zur Installation wurde nicht erteilt.")
                     : QStringLiteral("apt-get endete mit dem Fehlercode %1.\n%2")
                           .arg(apt.exitCode())
                           .arg(output.right(800));
        return false;
    }
    return true;
}

void InstallPackage(DownloadedPackage& package, PackageInstaller& installer, Ui& ui) {
    // Time passes between verification and this call; a file that no longer matches is reported
    // with the not-verified text and not installed.
    if (!package.StillSameFile()) {
        ui.Message(NotVerifiedText(), kCaption, MessageKind::Error);
        return;  // the package removes itself
    }
    if (!installer.Available()) {
        package.Keep();
        ui.ShowNotice(QStringLiteral("Das Update wurde heruntergeladen und geprüft, kann aber hier "
                                     "nicht automatisch installiert werden.\n\nDie Datei liegt "
                                     "unter:\n%1\n\nBitte installieren Sie sie mit der "
                                     "Paketverwaltung, zum Beispiel mit:\nsudo apt install %1")
                          .arg(package.Path()));
        return;
    }
    QString error;
    // Success shows nothing here; only a failure keeps the file and names its path.
    if (!installer.Install(package.Path(), &error)) {
        package.Keep();
        ui.Message(QStringLiteral("Das Update konnte nicht installiert werden.\n\n%1\n\nDie Datei "
                                  "liegt unter:\n%2")
                       .arg(error, package.Path()),
                   kCaption, MessageKind::Error);
    }
}

}  // namespace quorvin::update
