/*
 * Starts a private cupsd in a temporary folder for printing tests, plus helpers to check what gets
 * printed. The constructor writes both config files and a shell backend, starts cupsd in the
 * foreground and waits for its socket. It then points libcups and any later child processes at
 * that socket through cupsSetServer and CUPS_SERVER, and the destructor undoes both before
 * stopping the daemon. Queues added through lpadmin print into out/, where JobFile and
 * WaitForJobFile look. The remaining functions wrap pdfinfo, a validator script, pdftoppm and
 * zbarimg to inspect the PDFs produced.
 */
#include "scratch_cups.h"

#include <cups/cups.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace quorvin::test {

namespace {

// Errors are ignored here. A failed write shows up later, when cupsd does not start or a job file
// never appears.
void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
}

}  // namespace

ScratchCups::ScratchCups() {
    const QString root = dir_.path();
    // cupsd hands jobs to its backends as the lp user when it runs as root.
    QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
    for (const char* sub : {"spool", "tmp", "log", "state", "cache", "out", "bin/backend"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // out/ is writable by everyone so the backend, running as lp, can create job files there.
    QFile::setPermissions(root + "/out", QFileDevice::Permissions(0x7777));
    // These links give ServerBin the system's own daemon and filter programs, while bin/backend
    // holds only the test backend.
    QFile::link("/usr/lib/cups/daemon", root + "/bin/daemon");
    QFile::link("/usr/lib/cups/filter", root + "/bin/filter");
    // With no arguments the backend lists itself as a device. Otherwise it takes the folder from
    // DEVICE_URI after "labelfile:" and copies the file named in $6 (or stdin) to job-<id>.tmp. It
    // then renames that to .pdf, so a .pdf file only ever appears complete.
    Write(root + "/bin/backend/labelfile",
          "#!/bin/sh\n"
          "[ $# -eq 0 ] && { echo 'direct labelfile \"Unknown\" \"Etikettendrucker (Test)\"'; "
          "exit 0; }\n"
          "dir=${DEVICE_URI#labelfile:}\n"
          "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$dir/job-$1.tmp\" || exit 1\n"
          "mv \"$dir/job-$1.tmp\" \"$dir/job-$1.pdf\"\n");
    QFile::setPermissions(root + "/bin/backend/labelfile", QFileDevice::Permissions(0x7755));
    const QString socket = root + "/cups.sock";
    Write(root + "/cupsd.conf", ("Listen " + socket.toUtf8() +
                                 "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                 "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow "
                                 "all\n</Location>\n<Policy default>\n<Limit All>\nOrder "
                                 "deny,allow\nAllow all\n</Limit>\n</Policy>\n"));
    QByteArray files = "ServerRoot " + root.toUtf8() + "\nStateDir " + root.toUtf8() +
                       "/state\nCacheDir " + root.toUtf8() + "/cache\nRequestRoot " +
                       root.toUtf8() + "/spool\nTempDir " + root.toUtf8() + "/tmp\nErrorLog " +
                       root.toUtf8() + "/log/error_log\nAccessLog " + root.toUtf8() +
                       "/log/access_log\nPageLog " + root.toUtf8() + "/log/page_log\nPrintcap " +
                       root.toUtf8() + "/printcap\nFileDevice No\nServerBin " + root.toUtf8() +
                       "/bin\nDataDir /usr/share/cups\n";
    // Only when running as root does cupsd switch to the lp user and group; otherwise it keeps the
    // test's user.
    if (geteuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
    Write(root + "/cups-files.conf", files);

    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground so QProcess owns it and can stop it. -c and -s name the two
    // config files written above.
    cupsd_.start(QStringLiteral("/usr/sbin/cupsd"),
                 {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    if (!cupsd_.waitForStarted(5000)) {
        error_ = QStringLiteral("cupsd startet nicht: ") + cupsd_.errorString();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms for up to 10 s for the socket to appear, and stops early if cupsd has
    // already exited.
    while (!QFile::exists(socket) && clock.elapsed() < 10000) {
        if (cupsd_.state() != QProcess::Running) break;
        QThread::msleep(50);
    }
    if (!QFile::exists(socket)) {
        // Because of MergedChannels, this output includes cupsd's own error messages.
        error_ = QStringLiteral("cupsd antwortet nicht: ") + QString::fromUtf8(cupsd_.readAll());
        return;
    }
    // libcups calls in this process go to the socket, and the environment variable reaches
    // programs started later.
    cupsSetServer(socket.toUtf8().constData());
    qputenv("CUPS_SERVER", socket.toUtf8());
    running_ = true;
}

ScratchCups::~ScratchCups() {
    // Resetting the server first means later code in the same process does not keep aiming at the
    // socket of a stopped daemon.
    cupsSetServer(nullptr);
    qunsetenv("CUPS_SERVER");
    if (cupsd_.state() == QProcess::Running) {
        cupsd_.terminate();
        // If cupsd has not ended 5 s after the terminate, it is killed, then reaped with a short
        // wait.
        if (!cupsd_.waitForFinished(5000)) cupsd_.kill();
        cupsd_.waitForFinished(2000);
    }
}

bool ScratchCups::Admin(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The socket is passed explicitly in lpadmin's own environment, so this works even before the
    // constructor has called qputenv.
    env.insert("CUPS_SERVER", dir_.path() + "/cups.sock");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/usr/sbin/lpadmin"), args);
    // Returns false on a timeout or a non-zero exit code.
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

bool ScratchCups::AddQueue(const QString& name) {
    // -E enables the queue and lets it accept jobs. The raw model hands the document to the
    // backend unfiltered, and the device URI names out/ as the target folder.
    return Admin({"-p", name, "-E", "-v", "labelfile:" + dir_.path() + "/out", "-m", "raw"});
}

bool ScratchCups::StopQueue(const QString& name) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", dir_.path() + "/cups.sock");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/usr/sbin/cupsdisable"), {name});
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

QString ScratchCups::JobFile(int id) const {
    return dir_.path() + QStringLiteral("/out/job-%1.pdf").arg(id);
}

bool ScratchCups::WaitForJobFile(int id, int ms) const {
    QElapsedTimer clock;
    clock.start();
    // Because the backend renames the file only after writing it, its existence means the job is
    // complete.
    while (!QFile::exists(JobFile(id))) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

QString ScratchCups::Log() const {
    QFile f(dir_.path() + "/log/error_log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Returns empty on a timeout or a crash. A tool that exits normally with an error code still
    // returns its output.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return {};
    return p.readAllStandardOutput();
}

PdfPages PdfPageInfo(const QString& pdf) {
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    PdfPages pages;
    const auto count = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    if (count.hasMatch()) pages.count = count.captured(1).toInt();
    const auto size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    if (size.hasMatch()) {
        // Converts points to millimetres at 72 pt and 25.4 mm per inch, so 595.28 pts becomes 210
        // mm.
        pages.widthMm = size.captured(1).toDouble() * 25.4 / 72;
        pages.heightMm = size.captured(2).toDouble() * 25.4 / 72;
    }
    return pages;
}

QString PdfaProblems(const QStringList& pdfs) {
    const QString validator = QStringLiteral(QUORVIN_SOURCE_DIR "/../shared/pdfa/validate-pdfa1b");
    // Returning a message instead of an empty string makes a missing validator count as a failure.
    if (!QFile::exists(validator)) return QStringLiteral("validator missing: ") + validator;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Through bash: the shared folder may be laid out without execute bits.
    p.start(QStringLiteral("bash"), QStringList{validator} + pdfs);
    // Waits up to five minutes. Its result is ignored because the exit status and exit code decide
    // the outcome.
    p.waitForFinished(300000);
    const QString out = QString::fromUtf8(p.readAll());
    // Empty only when the script exited normally with code 0; otherwise the whole merged report is
    // returned.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : out;
}

QStringList DecodeBarcodes(const QString& pdf) {
    QTemporaryDir dir;
    // Renders only the first page at 300 dpi. pdftoppm adds a page suffix to "page", so the PNG is
    // found by pattern rather than by name.
    RunTool(QStringLiteral("pdftoppm"),
            {"-png", "-r", "300", "-f", "1", "-l", "1", pdf, dir.filePath("page")});
    const QStringList pngs = QDir(dir.path()).entryList({"*.png"});
    if (pngs.isEmpty()) return {};
    const QString out = QString::fromUtf8(
        RunTool(QStringLiteral("zbarimg"), {"--raw", "-q", dir.filePath(pngs.first())}));
    // With --raw, zbarimg prints one decoded code per line.
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace quorvin::test
