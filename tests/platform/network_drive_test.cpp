// Telling whether a folder lies on a network file system.
#include "platform/network_drive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace quorvin::platform;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// A reading carries, in order, ok, the statfs number, the mount type, the mount point and the
// canonical path. The name comes from the number or the mount type; for FUSE from the subtype
// after "fuse." in any case; for gvfs from the first path part below the mount point.
TEST(NetworkDrive, NamesNetworkFileSystemsByNumberOrMountType) {
    struct Case {
        const char* name;
        FileSystemReading reading;
        QString expected;
    };
    // The FUSE number names nothing by itself, so those cases are decided by the mount type alone.
    const quint64 fuse = 0x65735546;
    const quint64 ext4 = 0xEF53;
    const QString gvfs = S("/run/user/1000/gvfs");
    // Local file systems, local FUSE mounts, gvfs phone mounts, the bare gvfs mount point and a
    // reading with nothing set all give an empty name.
    const std::vector<Case> cases = {
        {"nfs", {true, 0x6969, S("nfs4"), S("/srv/buero"), S("/srv/buero/data")}, S("NFS")},
        {"smbfs", {true, 0x517B, {}, {}, {}}, S("SMB/CIFS")},
        {"cifs", {true, 0xFF534D42, S("cifs"), {}, {}}, S("SMB/CIFS")},
        {"smb3", {true, 0xFE534D42, S("smb3"), {}, {}}, S("SMB/CIFS")},
        {"9p", {true, 0x01021997, S("9p"), {}, {}}, S("9P")},
        {"ceph", {true, 0x00C36400, S("ceph"), {}, {}}, S("Ceph")},
        {"coda", {true, 0x73757245, {}, {}, {}}, S("Coda")},
        {"openafs", {true, 0x5346414F, {}, {}, {}}, S("AFS")},
        {"kafs", {true, 0x6B414653, S("afs"), {}, {}}, S("AFS")},
        {"sshfs", {true, fuse, S("fuse.sshfs"), {}, {}}, S("SSHFS")},
        {"glusterfs", {true, fuse, S("fuse.glusterfs"), {}, {}}, S("GlusterFS")},
        {"ceph-fuse", {true, fuse, S("fuse.ceph-fuse"), {}, {}}, S("Ceph")},
        {"fuse type in capitals", {true, fuse, S("FUSE.SSHFS"), {}, {}}, S("SSHFS")},
        {"gvfs samba share",
         {true, fuse, S("fuse.gvfsd-fuse"), gvfs, gvfs + S("/smb-share:server=nas,share=daten/q")},
         S("SMB/CIFS")},
        {"gvfs sftp",
         {true, fuse, S("fuse.gvfsd-fuse"), gvfs, gvfs + S("/sftp:host=srv")},
         S("SFTP")},
        {"gvfs phone over mtp",
         {true, fuse, S("fuse.gvfsd-fuse"), gvfs, gvfs + S("/mtp:host=x")},
         {}},
        {"gvfs mount point itself", {true, fuse, S("fuse.gvfsd-fuse"), gvfs, gvfs}, {}},
        {"statfs failed, mount type known", {false, 0, S("nfs"), {}, {}}, S("NFS")},
        {"local disk", {true, ext4, S("ext4"), S("/"), S("/home/buero")}, {}},
        {"ntfs through fuse", {true, fuse, S("fuseblk"), {}, {}}, {}},
        {"local fuse", {true, fuse, S("fuse.bindfs"), {}, {}}, {}},
        {"fuse without a type", {true, fuse, S("fuse"), {}, {}}, {}},
        {"tmpfs", {true, 0x01021994, S("tmpfs"), {}, {}}, {}},
        {"nothing read", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkFileSystemName(c.reading), c.expected);
    }
}

TEST(NetworkDrive, MountInfoGivesTheLongestMountPointHoldingThePath) {
    const QByteArray mountinfo =
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 28 0:40 / /mnt/a rw,relatime shared:5 master:2 - nfs4 srv:/export rw,vers=4.2\n"
        "41 28 0:41 / /mnt/ab rw - fuse.sshfs user@srv: rw\n"
        "42 28 0:42 / /mnt/Firma\\040Daten rw - cifs //nas/daten rw\n"
        "43 40 0:43 / /mnt/a/sub rw - ext4 /dev/vdb rw\n"
        "44 40 0:44 / /mnt/a/sub rw - cifs //nas/ueber rw\n"
        "kaputte Zeile\n"
        "45 28 0:45 / /mnt/ohne rw keine-trennung ext4 x rw\n";
    const std::vector<MountEntry> mounts = ParseMountInfo(mountinfo);
    // Nine lines give seven entries: the line of two words and the line without the " - "
    // separator are dropped.
    ASSERT_EQ(mounts.size(), 7u);
    // The mountinfo escape \040 is turned back into a blank.
    EXPECT_EQ(mounts[4].mountPoint, S("/mnt/Firma Daten"));

    struct Case {
        QString path;
        QString mountPoint;
        QString type;
    };
    // /mnt/abc falls back to / because a mount point has to match whole path parts, not a text
    // prefix like /mnt/ab.
    for (const Case& c : {
             Case{S("/mnt/a/data"), S("/mnt/a"), S("nfs4")},
             Case{S("/mnt/a"), S("/mnt/a"), S("nfs4")},
             Case{S("/mnt/ab/data"), S("/mnt/ab"), S("fuse.sshfs")},
             Case{S("/mnt/abc"), S("/"), S("ext4")},
             Case{S("/mnt/Firma Daten/data"), S("/mnt/Firma Daten"), S("cifs")},
             // The later of two mounts on one point covers the earlier one.
             Case{S("/mnt/a/sub/x"), S("/mnt/a/sub"), S("cifs")},
             Case{S("/proc/self"), S("/proc"), S("proc")},
             Case{S("/home"), S("/"), S("ext4")},
         }) {
        SCOPED_TRACE(c.path.toStdString());
        const MountEntry m = MountOf(mounts, c.path);
        EXPECT_EQ(m.mountPoint, c.mountPoint);
        EXPECT_EQ(m.type, c.type);
    }
    // Without any entries, the result is an empty entry.
    EXPECT_EQ(MountOf({}, S("/home")).mountPoint, QString());
}

TEST(NetworkDrive, MachinesOwnFoldersAreReadAndLocal) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The canonical path resolves links, so it can differ from temp.path(); it is what the reading
    // must report.
    const QString canonical = QFileInfo(temp.path()).canonicalFilePath();

    const FileSystemReading here = ReadFileSystem(temp.path());
    EXPECT_TRUE(here.ok);
    EXPECT_EQ(here.canonicalPath, canonical);
    EXPECT_FALSE(here.mountType.isEmpty());
    // The mount point found must contain the folder, and a local temporary folder must give no
    // network name.
    EXPECT_TRUE(canonical.startsWith(here.mountPoint)) << here.mountPoint.toStdString();
    EXPECT_EQ(NetworkFileSystemOf(temp.path()), QString());

    // A company file still to be made is judged by the folder it will be made in.
    const FileSystemReading missing =
        ReadFileSystem(temp.filePath(S("data/noch/nicht/da/data.qvd")));
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.canonicalPath, canonical);
    EXPECT_EQ(missing.type, here.type);

    // A link to the folder is read where it points.
    ASSERT_TRUE(QFile::link(temp.path(), temp.filePath(S("verweis"))));
    EXPECT_EQ(ReadFileSystem(temp.filePath(S("verweis/data.qvd"))).canonicalPath, canonical);

    // /proc is read through its own mount, with its own statfs number and mount type "proc", and
    // it counts as local.
    const FileSystemReading proc = ReadFileSystem(S("/proc/self"));
    EXPECT_TRUE(proc.ok);
    EXPECT_EQ(proc.type, 0x9FA0u);
    EXPECT_EQ(proc.mountType, S("proc"));
    EXPECT_EQ(NetworkFileSystemName(proc), QString());
}
