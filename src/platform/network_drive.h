#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace quorvin::platform {

// What the kernel tells about the file system a path lies on.
struct FileSystemReading {
    bool ok = false;        // statfs(2) answered
    quint64 type = 0;       // its f_type magic number
    QString mountType;      // the mount's type in /proc/self/mountinfo ("nfs4", "fuse.sshfs", …)
    QString mountPoint;     // where that mount is
    QString canonicalPath;  // the path with its links resolved
};

// statfs(2) on the path (the nearest existing folder above it when it does not exist yet) and
// the mount it belongs to.
FileSystemReading ReadFileSystem(const QString& path);

// The raw reading, replaceable in tests.
using FileSystemProbe = std::function<FileSystemReading(const QString& path)>;

// The name of the network file system of the reading ("NFS", "SMB/CIFS", "SSHFS", …), empty for
// a local one or when nothing could be read.
QString NetworkFileSystemName(const FileSystemReading& reading);

// The name of the network file system `path` lies on; empty when it is local.
QString NetworkFileSystemOf(const QString& path, const FileSystemProbe& probe = ReadFileSystem);

struct MountEntry {
    QString mountPoint;
    QString type;
};
// The lines of /proc/self/mountinfo, in their order.
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);
// The mount a canonical path belongs to: the longest mount point that contains it (of equal
// ones the last, which covers those before it). Empty when none does.
MountEntry MountOf(const std::vector<MountEntry>& mounts, const QString& canonicalPath);

}  // namespace quorvin::platform
