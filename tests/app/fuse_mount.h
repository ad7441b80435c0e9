#pragma once

// A folder shown at another place through FUSE (bindfs) under the mount type of a network file
// system ("fuse.sshfs"): the kernel's statfs and mountinfo then report what a real network
// drive of that kind reports.

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace quorvin::test {

class FuseMount {
  public:
    // `subtype` empty: bindfs's own type, a local file system.
    FuseMount(const QString& source, const QString& target, const QString& subtype = {})
        : target_(target) {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")) ||
            QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()) {
            why_ =
                QStringLiteral("bindfs and /dev/fuse are needed (scripts/setup installs bindfs)");
            return;
        }
        QStringList args;
        if (!subtype.isEmpty())
            args << QStringLiteral("-o") << QStringLiteral("subtype=") + subtype;
        QProcess p;
        p.start(QStringLiteral("bindfs"), args << source << target);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            why_ = QStringLiteral("bindfs could not mount here: ") +
                   QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            return;
        }
        mounted_ = true;
    }
    ~FuseMount() {
        if (!mounted_) return;
        // root unmounts itself; others through fuse3's helper; a mount still busy goes lazily.
        if (Run(QStringLiteral("umount"), {target_})) return;
        if (Run(QStringLiteral("fusermount3"), {QStringLiteral("-u"), target_})) return;
        Run(QStringLiteral("umount"), {QStringLiteral("-l"), target_});
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool Mounted() const { return mounted_; }
    const QString& Why() const { return why_; }

  private:
    static bool Run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QString target_;
    QString why_;
    bool mounted_ = false;
};

}  // namespace quorvin::test
