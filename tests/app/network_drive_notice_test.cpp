// The start's notice for a company file on a network drive.
#include "app/network_drive_notice.h"

#include <gtest/gtest.h>

#include <QDir>

#include "fake_ui.h"
#include "store/location.h"
#include "test_folder.h"

using namespace quorvin;

namespace {

// Decodes as UTF-8 so that the umlauts and arrows in the expected notice text compare equal.
QString S(const char* text) { return QString::fromUtf8(text); }

// A probe that reports one file system for every path and keeps the paths it was asked about.
struct ScriptedProbe {
    platform::FileSystemReading reading;
    QStringList asked;
    // The returned probe captures this, so the ScriptedProbe must outlive every call made through
    // it.
    platform::FileSystemProbe Probe() {
        return [this](const QString& path) {
            asked << path;
            return reading;
        };
    }
};

constexpr quint64 kNfs = 0x6969;
constexpr quint64 kSmb2 = 0xFE534D42;
constexpr quint64 kFuse = 0x65735546;

}  // namespace

TEST(NetworkDriveNotice, CompanyFileOnANetworkDriveGetsOneNoticeNamingIt) {
    struct Case {
        const char* name;
        QString actual;
        platform::FileSystemReading reading;
        QString expected;  // the file system's name in the notice; empty: no notice
    };
    // The mount type text decides the outcome: fuse.sshfs is named SSHFS, while fuseblk with the
    // same kFuse number gets no notice. A default reading, as in the unreadable case, gets no
    // notice either.
    const std::vector<Case> cases = {
        {"nfs, company 1", S("1"), {true, kNfs, S("nfs4")}, S("NFS")},
        {"smb3, company 3", S("3"), {true, kSmb2, S("smb3")}, S("SMB/CIFS")},
        {"sshfs", S("8"), {true, kFuse, S("fuse.sshfs")}, S("SSHFS")},
        {"local disk", S("1"), {true, 0xEF53, S("ext4")}, {}},
        {"local fuse", S("2"), {true, kFuse, S("fuseblk")}, {}},
        {"unreadable", S("1"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestProgramFolder home;
        home.settings().WriteSetting(S("User"), S("actual"), c.actual);
        ScriptedProbe probe{c.reading};
        test::FakeUi ui;
        app::WarnAboutNetworkDrive(home.folder(), home.settings(), ui, probe.Probe());

        const QString file = home.folder().CompanyFile(c.actual);
        // The probe is asked exactly once, and only about the active slot's company file.
        EXPECT_EQ(probe.asked, QStringList{file});
        if (c.expected.isEmpty()) {
            EXPECT_EQ(ui.shown, QStringList());
            continue;
        }
        // Exactly one thing is shown, and it is the notice.
        ASSERT_EQ(ui.shown.size(), 1);
        ASSERT_EQ(ui.notices.size(), 1);
        const QString& text = ui.notices[0];
        // The notice names the file system, gives the path with native separators, and points to
        // the menu entries for moving the company to the server.
        EXPECT_TRUE(text.contains(S("auf einem Netzlaufwerk (%1)").arg(c.expected)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file))) << text.toStdString();
        EXPECT_TRUE(text.contains(S("nur von einem Arbeitsplatz")));
        EXPECT_TRUE(
            text.contains(S("\"Einstellungen ändern\" → \"Datenbank\" → \"Firma auf den "
                            "Server verschieben\"")));
        EXPECT_TRUE(text.contains(S("\"Mehrere Arbeitsplätze\"")));
    }
}

TEST(NetworkDriveNotice, ServerCompanyAndLocalFolderGetNone) {
    {
        SCOPED_TRACE("the active company lives on a PostgreSQL server");
        test::TestProgramFolder home;
        home.settings().WriteSetting(S("User"), S("actual"), S("2"));
        store::ServerAddress server;
        server.host = S("db.buero.lan");
        server.database = S("quorvin_firma2");
        server.user = S("quorvin");
        store::WriteCompanyLocation(home.settings(), S("2"), store::Location::Server(server));
        ScriptedProbe probe{{true, kNfs, S("nfs4")}};
        test::FakeUi ui;
        app::WarnAboutNetworkDrive(home.folder(), home.settings(), ui, probe.Probe());
        // Slot 2's company lives on a server, so even an NFS reading brings no notice.
        EXPECT_EQ(ui.shown, QStringList());

        SCOPED_TRACE("another slot's server does not spare the active file");
        home.settings().WriteSetting(S("User"), S("actual"), S("1"));
        // Slot 1 has only its file, so the notice appears. The same FakeUi showed nothing before,
        // so this call added exactly one.
        app::WarnAboutNetworkDrive(home.folder(), home.settings(), ui, probe.Probe());
        EXPECT_EQ(ui.notices.size(), 1);
    }
    {
        SCOPED_TRACE("the machine's own temporary folder, read for real");
        test::TestProgramFolder home;
        test::FakeUi ui;
        // Without a probe argument the function reads the real file system. The machine's
        // temporary folder is expected not to count as a network drive.
        app::WarnAboutNetworkDrive(home.folder(), home.settings(), ui);
        EXPECT_EQ(ui.shown, QStringList());
    }
}
