/*
 * Checks how the company slots of a program folder are read and switched. ReadCompanySlots sorts
 * eight numbered slots into company, missing or unreadable. ActiveSlot maps the stored "actual"
 * setting to a slot, and the TForm7 window lets the user pick one, which writes that setting and
 * asks the window registry for a restart. Installation builds a data folder with companies in
 * slots 1 and 3 and random bytes in slot 5, all closed, so FolderState can show that reading
 * leaves every file byte for byte as it was. Server slots are checked only when a test server
 * address is configured.
 */
#include "admin/company_switch.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>

#include "admin/company_switch_window.h"
#include "fake_ui.h"
#include "screenshot.h"
#include "store/company.h"
#include "store/location.h"
#include "test_folder.h"

namespace quorvin::admin {
namespace {

// Window registry that finds and opens nothing and only counts restart requests, so a switch can
// be observed without restarting the test process.
struct RestartCounter : WindowRegistry {
    QWidget* Find(const QString&) override { return nullptr; }
    int OpenWork(const QString&) override { return 0; }
    int OpenModal(const QString&) override { return 0; }
    void RestartProgram() override { ++restarts; }
    int restarts = 0;
};

// Every file of a folder with a digest of its bytes.
QMap<QString, QByteArray> FolderState(const QString& folder) {
    QMap<QString, QByteArray> state;
    // Hidden entries are included so that a journal or lock file created beside a company file
    // changes the map; directories map to a fixed marker instead of a digest.
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs |
                                                         QDir::NoDotAndDotDot | QDir::Hidden)) {
        state[f.fileName()] = f.isDir() ? QByteArray("dir")
                                        : QCryptographicHash::hash(test::FileBytes(f.filePath()),
                                                                   QCryptographicHash::Sha256);
    }
    return state;
}

// An installation with companies in found 1 and 3 (different access protection), random bytes
// in slot 5 and no file in the other found. Every connection is closed, as in a program folder
// of which only the running program has one company open.
struct Installation {
    test::CompanyFile first;  // its program folder is the installation's
    QString data;

    Installation() {
        first.db().Execute(QStringLiteral("UPDATE adresse SET a1='Erste Handels GmbH' WHERE id=1"));
        // Slot 1 gets protection status 1 and slot 3 below gets 0, so a switch that carried
        // protection from one file to the other would show in Protection.
        first.db().Execute(QStringLiteral("UPDATE zutritt SET status=1 WHERE id=1"));
        data = first.home().folder().DataFolder();
        {
            // Built as its own company file and copied in only after Close, so data3.qvd arrives
            // as a finished file with no open connection or journal beside it.
            test::CompanyFile third;
            third.db().Execute(QStringLiteral("UPDATE adresse SET a1='Dritte KG' WHERE id=1"));
            third.db().Execute(QStringLiteral("UPDATE zutritt SET status=0 WHERE id=1"));
            third.Close();
            EXPECT_TRUE(QFile::copy(third.path(), data + QStringLiteral("/data3.qvd")));
        }
        QByteArray noise(4096, '\0');
        // The fixed seed 5 gives the same noise on every run, and 4096 random bytes are not a
        // readable database file.
        QRandomGenerator gen(5);
        for (char& c : noise) c = char(gen.bounded(256));
        test::WriteFile(data + QStringLiteral("/data5.qvd"), noise);
        // Closed last, after the data folder path was taken from it, so the constructor leaves no
        // connection open.
        first.Close();
    }
    const ProgramFolder& folder() const { return first.home().folder(); }
    const Settings& settings() const { return first.settings(); }
    // Opens its own connection on each call and reads the status of row 1 of zutritt; the
    // connection ends when the function returns.
    int Protection(const QString& file) {
        auto db = store::Database::Open(data + QLatin1Char('/') + file);
        return db->Scalar(QStringLiteral("SELECT status FROM zutritt WHERE id=1")).toInt();
    }
};

TEST(CompanySwitch, ListsRealMissingAndUnreadableSlotsWithoutTouchingTheDataFolder) {
    QUORVIN_SQLITE_ONLY();  // company files in the data folder
    Installation inst;
    const auto before = FolderState(inst.data);

    const std::vector<CompanySlot> found = ReadCompanySlots(inst.folder());

    // Eight slots are listed although only three files exist; numbers run from 1 to 8 in list
    // order.
    ASSERT_EQ(found.size(), 8u);
    using S = CompanySlot::State;
    const S expected[] = {S::Company,    S::Missing, S::Company, S::Missing,
                          S::Unreadable, S::Missing, S::Missing, S::Missing};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(found[i].number, i + 1);
        EXPECT_EQ(found[i].state, expected[i]) << "slot " << i + 1;
    }
    EXPECT_EQ(found[0].name, QStringLiteral("Erste Handels GmbH"));
    EXPECT_EQ(found[2].name, QStringLiteral("Dritte KG"));
    // The unreadable slot carries a reason text.
    EXPECT_FALSE(found[4].detail.isEmpty());
    EXPECT_EQ(FolderState(inst.data), before);  // no journal, no new company file
}

TEST(CompanySwitch, ReadsTheNameOfAFileAnotherProgramHasOpenThroughItsJournal) {
    QUORVIN_SQLITE_ONLY();  // company files in the data folder
    Installation inst;
    auto running = store::Database::Open(inst.data + QStringLiteral("/data.qvd"));
    // Not yet written back into the file itself: only a reader of the journal sees it.
    running->Execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    // With automatic checkpoints off, the rename stays only in the write-ahead journal while this
    // connection lives, so a reader must go through the journal to see it.
    running->Execute(QStringLiteral("UPDATE adresse SET a1='Umbenannt AG' WHERE id=1"));

    EXPECT_EQ(ReadCompanyName(inst.data + QStringLiteral("/data.qvd")),
              QStringLiteral("Umbenannt AG"));
    // Also checked through the slot list, whose first entry is read from data.qvd.
    EXPECT_EQ(ReadCompanySlots(inst.folder())[0].name, QStringLiteral("Umbenannt AG"));
}

TEST(CompanySwitch, ActiveSlotFollowsTheStartRule) {
    test::TestProgramFolder home;
    struct Case {
        const char* actual;
        int slot;
    };
    // Empty, non-numeric or out-of-range values (9 against eight slots) fall back to slot 1;
    // values from 1 to 8 are taken as they are.
    for (const Case c :
         {Case{"", 1}, Case{"1", 1}, Case{"3", 3}, Case{"8", 8}, Case{"9", 1}, Case{"abc", 1}}) {
        home.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("actual"),
                                     QString::fromLatin1(c.actual));
        EXPECT_EQ(ActiveSlot(home.settings()), c.slot) << c.actual;
    }
}

// Slot radio buttons are found by object name, built from slot plus the number.
QRadioButton* Slot(TForm7& w, int n) {
    return w.findChild<QRadioButton*>(QStringLiteral("slot%1").arg(n));
}

// Found by visible label; with no button carrying that text the result is null.
QPushButton* ChooseButton(TForm7& w) {
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Firma wählen")) return b;
    }
    return nullptr;
}

TEST(CompanySwitchWindow, ShowsTheSlotsAndChoosingTheThirdRestartsIntoIt) {
    QUORVIN_SQLITE_ONLY();  // company files in the data folder
    Installation inst;
    // Slot 1 is made active so the window marks and checks it.
    inst.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("actual"),
                                 QStringLiteral("1"));
    const auto before = FolderState(inst.data);
    // This connection stands for the running program's open company.
    auto db = store::Database::Open(inst.data + QStringLiteral("/data.qvd"));
    test::FakeUi ui;
    RestartCounter registry;
    AppContext ctx{*db, inst.settings(), inst.folder(), ui, &registry};
    TForm7 w(ctx);
    w.show();

    EXPECT_EQ(w.windowTitle(), QStringLiteral("Firma wechseln"));
    EXPECT_EQ(Slot(w, 1)->text(), QStringLiteral("Erste Handels GmbH (aktiv)"));
    EXPECT_TRUE(Slot(w, 1)->isChecked());
    EXPECT_EQ(Slot(w, 3)->text(), QStringLiteral("Dritte KG"));
    // The unreadable slot 5 is shown but cannot be picked, while a missing slot stays pickable and
    // is offered as a new company.
    EXPECT_FALSE(Slot(w, 5)->isEnabled());
    EXPECT_TRUE(Slot(w, 2)->isEnabled());
    EXPECT_TRUE(Slot(w, 2)->text().contains(QStringLiteral("Neue Firma")));
    test::SaveScreenshot(&w, QStringLiteral("firma-wechseln"));
    // Closed first so that only files the window itself created could differ from the earlier
    // state.
    db.reset();
    EXPECT_EQ(FolderState(inst.data), before);

    // Choosing stores the slot number, shows the message and requests exactly one restart.
    Slot(w, 3)->click();
    ChooseButton(w)->click();

    EXPECT_EQ(inst.settings().ReadSetting(QStringLiteral("User"), QStringLiteral("actual")),
              QStringLiteral("3"));
    EXPECT_TRUE(ui.Showed(QStringLiteral("Die Firma Dritte KG steht gleich zur Verfügung!")));
    EXPECT_EQ(registry.restarts, 1);
    // Slot 3 resolves to data3.qvd beside data.qvd.
    EXPECT_EQ(inst.folder().CompanyFile(QStringLiteral("3")),
              inst.data + QStringLiteral("/data3.qvd"));
    // Switching leaves each company's own protection as it was.
    EXPECT_EQ(inst.Protection(QStringLiteral("data.qvd")), 1);
    EXPECT_EQ(inst.Protection(QStringLiteral("data3.qvd")), 0);

    // Shown again after the switch: the third company is now the active one.
    w.hide();
    // Showing the window again rereads the setting, so the active mark moves from slot 1 to slot
    // 3.
    w.show();
    EXPECT_EQ(Slot(w, 3)->text(), QStringLiteral("Dritte KG (aktiv)"));
    EXPECT_TRUE(Slot(w, 3)->isChecked());
    EXPECT_EQ(Slot(w, 1)->text(), QStringLiteral("Erste Handels GmbH"));
}

TEST(CompanySwitchWindow, EmptySettingMarksTheFirstAndAMissingSlotIsCreatedOnlyByTheRestart) {
    QUORVIN_SQLITE_ONLY();  // company files in the data folder
    Installation inst;
    {
        // The name of slot 3 is blanked in a closed scope so that this connection is gone before
        // the window reads the file.
        auto db = store::Database::Open(inst.data + QStringLiteral("/data3.qvd"));
        db->Execute(QStringLiteral("UPDATE adresse SET a1='' WHERE id=1"));
    }
    // An empty setting is treated like slot 1, as in the start rule.
    inst.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("actual"), QString());
    auto db = store::Database::Open(inst.data + QStringLiteral("/data.qvd"));
    test::FakeUi ui;
    RestartCounter registry;
    AppContext ctx{*db, inst.settings(), inst.folder(), ui, &registry};
    TForm7 w(ctx);
    w.show();

    EXPECT_TRUE(Slot(w, 1)->isChecked());
    EXPECT_EQ(Slot(w, 1)->text(), QStringLiteral("Erste Handels GmbH (aktiv)"));
    EXPECT_EQ(Slot(w, 3)->text(), QString());  // an empty name can still be chosen
    EXPECT_TRUE(Slot(w, 3)->isEnabled());

    // Slot 4 has no file; choosing it only stores 4 and requests the restart, leaving the file to
    // be created after the restart.
    Slot(w, 4)->click();
    ChooseButton(w)->click();
    EXPECT_EQ(inst.settings().ReadSetting(QStringLiteral("User"), QStringLiteral("actual")),
              QStringLiteral("4"));
    EXPECT_EQ(registry.restarts, 1);
    EXPECT_FALSE(QFile::exists(inst.data + QStringLiteral("/data4.qvd")));

    // The unreadable slot cannot be chosen, not even by the logic.
    const CompanySlot broken = ReadCompanySlots(inst.folder())[4];
    // Index 4 is slot 5, the random bytes; ChooseCompany returns an empty result for it and leaves
    // the setting at 4.
    EXPECT_TRUE(ChooseCompany(inst.settings(), broken).isEmpty());
    EXPECT_EQ(inst.settings().ReadSetting(QStringLiteral("User"), QStringLiteral("actual")),
              QStringLiteral("4"));
}

// A slot on the server is read there: its name, an empty database as a new company, and an
// unreachable one with the reason.
TEST(CompanySwitch, ServerSlotsAreReadOnTheServer) {
    // Skipped, not failed, when no server address is configured.
    if (test::TestServerAddress().isEmpty()) GTEST_SKIP() << "no test server";
    test::TestProgramFolder home;
    const store::Location named = store::Location::FromAddress(test::NewServerDatabase());
    {
        auto db = store::Database::Open(named);
        test::FakeUi quiet;
        // Prepared as a company so that it has an address row to rename; the second fresh
        // database, placed in slot 3, is left empty and counts as missing.
        store::PrepareServerCompany(*db, quiet, nullptr, home.Path(QStringLiteral("data/PLZ.dat")));
        db->Execute(QStringLiteral("UPDATE adresse SET a1 = 'Server GmbH' WHERE id = 1"));
    }
    store::WriteCompanyLocation(home.settings(), QStringLiteral("2"), named);
    store::WriteCompanyLocation(home.settings(), QStringLiteral("3"),
                                store::Location::FromAddress(test::NewServerDatabase()));
    // A copy of the named location with a database name the server does not have, so slot 4 fails
    // to open and its reason names that database.
    store::Location gone = named;
    gone.server.database = QStringLiteral("gibt_es_nicht");
    store::WriteCompanyLocation(home.settings(), QStringLiteral("4"), gone);

    // Passing the settings lets slots 2 to 4 resolve to the server locations written above.
    const std::vector<CompanySlot> found = ReadCompanySlots(home.folder(), home.settings());
    EXPECT_EQ(found[1].state, CompanySlot::State::Company);
    EXPECT_EQ(found[1].name, QStringLiteral("Server GmbH"));
    EXPECT_EQ(found[2].state, CompanySlot::State::Missing);
    EXPECT_EQ(found[3].state, CompanySlot::State::Unreadable);
    EXPECT_TRUE(found[3].detail.contains(QStringLiteral("gibt_es_nicht"))) << found[3].detail.toStdString();
}

}  // namespace
}  // namespace quorvin::admin
