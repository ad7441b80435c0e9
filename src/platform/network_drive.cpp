#include "platform/network_drive.h"

#include <sys/vfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace quorvin::platform {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// f_type numbers of network file systems (linux/magic.h and the file systems' own headers).
// smbfs, cifs and smb3 each have their own number, as have OpenAFS and kAFS.
QString NameOfMagic(quint64 type) {
    static const QHash<quint64, QString> kNames = {
        {0x6969, S("NFS")},           {0x517B, S("SMB/CIFS")},   {0xFF534D42, S("SMB/CIFS")},
        {0xFE534D42, S("SMB/CIFS")},  {0x73757245, S("Coda")},   {0x5346414F, S("AFS")},
        {0x6B414653, S("AFS")},       {0x01021997, S("9P")},     {0x00C36400, S("Ceph")},
        {0x564C, S("NetWare (NCP)")}, {0x0BD00BD0, S("Lustre")}, {0x47504653, S("GPFS")},
        {0x13661366, S("OrangeFS")},  {0x19830326, S("BeeGFS")},
    };
    return kNames.value(type);
}

// Mount types of network file systems, without a "fuse." in front. FUSE file systems share one
// f_type, so for them only the mount type tells.
QString NameOfMountType(const QString& mountType) {
    static const QHash<QString, QString> kNames = {
        {S("nfs"), S("NFS")},
        {S("nfs4"), S("NFS")},
        {S("cifs"), S("SMB/CIFS")},
        {S("smb3"), S("SMB/CIFS")},
        {S("smbfs"), S("SMB/CIFS")},
        {S("smbnetfs"), S("SMB/CIFS")},
        {S("sshfs"), S("SSHFS")},
        {S("glusterfs"), S("GlusterFS")},
        {S("ceph"), S("Ceph")},
        {S("ceph-fuse"), S("Ceph")},
        {S("9p"), S("9P")},
        {S("afs"), S("AFS")},
        {S("coda"), S("Coda")},
        {S("ncpfs"), S("NetWare (NCP)")},
        {S("lustre"), S("Lustre")},
        {S("gpfs"), S("GPFS")},
        {S("beegfs"), S("BeeGFS")},
        {S("orangefs"), S("OrangeFS")},
        {S("pvfs2"), S("OrangeFS")},
        {S("davfs"), S("WebDAV")},
        {S("curlftpfs"), S("FTP")},
        {S("s3fs"), S("S3")},
        {S("goofys"), S("S3")},
        {S("rclone"), S("rclone")},
        {S("mfs"), S("MooseFS")},
        {S("moosefs"), S("MooseFS")},
        {S("lizardfs"), S("LizardFS")},
        {S("juicefs"), S("JuiceFS")},
    };
    QString type = mountType.toLower();
    if (type.startsWith(QLatin1String("fuse."))) type = type.mid(5);
    return kNames.value(type);
}

// The GNOME desktop mounts its network places through one FUSE file system; the first folder
// below it names the kind of place ("smb-share:server=nas,share=daten").
QString NameOfGvfsPlace(const FileSystemReading& reading) {
    const QString mountPoint =
        reading.mountPoint == QLatin1String("/") ? QString() : reading.mountPoint;
    if (!reading.canonicalPath.startsWith(mountPoint + QLatin1Char('/'))) return {};
    const QString place =
        reading.canonicalPath.mid(mountPoint.size() + 1).section(QLatin1Char('/'), 0, 0);
    static const QHash<QString, QString> kNames = {
        {S("smb-share"), S("SMB/CIFS")},
        {S("sftp"), S("SFTP")},
        {S("dav"), S("WebDAV")},
        {S("davs"), S("WebDAV")},
        {S("ftp"), S("FTP")},
        {S("ftps"), S("FTP")},
        {S("nfs"), S("NFS")},
        {S("afp-volume"), S("AFP")},
        {S("google-drive"), S("Google Drive")},
        {S("onedrive"), S("OneDrive")},
    };
    return kNames.value(place.section(QLatin1Char(':'), 0, 0).toLower());
}

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
QString Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                        (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

bool Contains(const QString& mountPoint, const QString& path) {
    if (mountPoint == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const QByteArray& text) {
    std::vector<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional fields…] - type source options
        if (fields.size() < 9) continue;
        qsizetype separator = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 1 >= fields.size()) continue;
        mounts.push_back({Unescape(fields[4]), QString::fromUtf8(fields[separator + 1])});
    }
    return mounts;
}

MountEntry MountOf(const std::vector<MountEntry>& mounts, const QString& canonicalPath) {
    MountEntry best;
    for (const MountEntry& m : mounts) {
        if (!Contains(m.mountPoint, canonicalPath)) continue;
        if (best.mountPoint.isEmpty() || m.mountPoint.size() >= best.mountPoint.size()) best = m;
    }
    return best;
}

FileSystemReading ReadFileSystem(const QString& path) {
    FileSystemReading reading;
    // A company file that is still to be made lies where its folder (or the first one above
    // that exists) lies.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) return reading;
        existing = parent;
    }
    reading.canonicalPath = QFileInfo(existing).canonicalFilePath();
    if (reading.canonicalPath.isEmpty()) return reading;
    struct statfs fs {};
    if (statfs(QFile::encodeName(reading.canonicalPath).constData(), &fs) == 0) {
        reading.ok = true;
        // f_type is signed on some architectures; the magic numbers are 32 bits wide.
        reading.type = static_cast<quint32>(fs.f_type);
    }
    QFile info(S("/proc/self/mountinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        const MountEntry mount = MountOf(ParseMountInfo(info.readAll()), reading.canonicalPath);
        reading.mountPoint = mount.mountPoint;
        reading.mountType = mount.type;
    }
    return reading;
}

QString NetworkFileSystemName(const FileSystemReading& reading) {
    if (reading.ok) {
        if (const QString name = NameOfMagic(reading.type); !name.isEmpty()) return name;
    }
    if (reading.mountType.compare(QLatin1String("fuse.gvfsd-fuse"), Qt::CaseInsensitive) == 0)
        return NameOfGvfsPlace(reading);
    // Without a known number the mount type decides: for FUSE it is all there is.
    return NameOfMountType(reading.mountType);
}

QString NetworkFileSystemOf(const QString& path, const FileSystemProbe& probe) {
    return NetworkFileSystemName(probe(path));
}

}  // namespace quorvin::platform
