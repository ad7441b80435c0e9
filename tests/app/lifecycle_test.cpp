/*
 * Tests what the program does before it starts, at start and at shutdown. It covers start
 * maintenance of the free-number pool and the logo, the company panel text, shadow copies and
 * compaction at shutdown, and the gate that stops on an unusable company file. Each test builds a
 * company file or a bare program folder, runs one step and then inspects files and tables. FakeUi
 * collects the messages a user would see.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "fake_ui.h"
#include "store/database.h"
#include "store/sender_data.h"
#include "test_folder.h"

using namespace quorvin;

TEST(StartMaintenance, PlaceholderNumberLandsInThePoolExactlyOnce) {
    // With zero, one or two pool entries for 17 already present, maintenance must leave exactly
    // one. The bare row with rn 17 must stay in the invoices.
    for (int before : {0, 1, 2}) {
        SCOPED_TRACE(before);
        test::CompanyFile file;
        file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 17}});
        file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 16},
                                                   {QStringLiteral("kunde"), 3},
                                                   {QStringLiteral("r1"), QDate(2026, 2, 1)}});
        for (int i = 0; i < before; ++i)
            file.Insert(QStringLiteral("FREIE_RN"), {{QStringLiteral("RN"), 17}});
        app::RunStartMaintenance(file.db(), file.home().folder());
        EXPECT_EQ(file.Count(QStringLiteral("FREIE_RN")), 1);
        EXPECT_EQ(file.Count(QStringLiteral("FREIE_RN"), QStringLiteral("RN = 17")), 1);
        EXPECT_EQ(file.Count(QStringLiteral("rechnungen"), QStringLiteral("rn = 17")), 1);
    }
}

TEST(StartMaintenance, LogoIsExportedAndABrokenOneIgnored) {
    test::CompanyFile file;
    const QString target = file.home().Path(QStringLiteral("data/Firmenlogo.jpg"));
    // The address row has no logo yet, so nothing is exported and the call reports false.
    EXPECT_FALSE(app::ExportLogo(file.db(), target));  // no logo: nothing written
    EXPECT_FALSE(QFileInfo::exists(target));

    // Bytes that do not decode as an image are likewise refused without writing a file.
    file.db().Execute(QStringLiteral("UPDATE adresse SET logo = :l WHERE id = 1"),
                      {{QStringLiteral(":l"), QByteArray("kein Bild")}});
    EXPECT_FALSE(app::ExportLogo(file.db(), target));
    EXPECT_FALSE(QFileInfo::exists(target));

    // JPEG is lossy, so the exported image is checked by its 40×20 size rather than its pixels.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    file.db().Execute(QStringLiteral("UPDATE adresse SET logo = :l WHERE id = 1"),
                      {{QStringLiteral(":l"), jpeg}});
    // The logo is exported as part of start maintenance, to data/Firmenlogo.jpg under the program
    // folder.
    app::RunStartMaintenance(file.db(), file.home().folder());
    const QImage written(target);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(40, 20));
}

TEST(StartMaintenance, CompanyPanelText) {
    store::SenderData s;
    s.companyName = QStringLiteral("Müller & Söhne");
    s.firstName = QStringLiteral("Eva");
    s.lastName = QStringLiteral("Müller");
    // The panel joins company name, first name and last name with single spaces after "Firma: ".
    EXPECT_EQ(app::CompanyPanelText(s), QStringLiteral("Firma: Müller & Söhne Eva Müller"));
}

TEST(Shutdown, ShadowCopyOfEveryExistingCompanyFile) {
    QUORVIN_SQLITE_ONLY();  // about company files
    test::CompanyFile file;
    file.AddCustomer();
    const ProgramFolder& folder = file.home().folder();
    file.Close();  // a plain file copy only sees what is checkpointed
    // Slot 3 gets a copy taken while the file held one customer. The second customer, added after
    // reopening, exists only in the test's own file.
    ASSERT_TRUE(QFile::copy(file.path(), folder.CompanyFile(QStringLiteral("3"))));
    QFile::setPermissions(folder.CompanyFile(QStringLiteral("3")),
                          QFile::ReadOwner | QFile::WriteOwner);
    file.Reopen();
    file.AddCustomer({{QStringLiteral("k1"), QStringLiteral("10002")}});  // only in data.qvd
    // A stale copy is replaced, not kept.
    QFile stale(folder.ShadowCopyFile(QStringLiteral("1")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("alt");
    stale.close();

    // The return value counts the copies written. Only the two slots that have a company file get
    // one, and slots without a file get no copy.
    EXPECT_EQ(app::WriteShadowCopies(folder, Settings(folder.ConfigIni())), 2);
    auto copy1 = store::Database::Open(folder.ShadowCopyFile(QStringLiteral("1")));
    EXPECT_EQ(copy1->Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt(), 2);
    auto copy3 = store::Database::Open(folder.ShadowCopyFile(QStringLiteral("3")));
    EXPECT_EQ(copy3->Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt(), 1);
    for (const char* n : {"2", "4", "5", "6", "7", "8"})
        EXPECT_FALSE(QFileInfo::exists(folder.ShadowCopyFile(QString::fromLatin1(n)))) << n;
}

TEST(Shutdown, BackupDateDecidesOverCompaction) {
    QUORVIN_SQLITE_ONLY();  // about company files
    const QDate today(2026, 12, 14);
    struct Case {
        QString backup;
        bool due;
    };
    // The backup setting is a year.month.day date. An empty date or a date before today makes the
    // step due, while today or any later date does not.
    for (const Case& c :
         {Case{QString(), true}, Case{QStringLiteral("2026.12.13"), true},
          Case{QStringLiteral("2026.12.14"), false}, Case{QStringLiteral("2027.01.01"), false}}) {
        SCOPED_TRACE(c.backup.toStdString());
        test::CompanyFile file;
        file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Backup"), c.backup);
        EXPECT_EQ(app::DateSettingDue(file.settings(), QStringLiteral("Backup"), today), c.due);

        // Free pages that only a compaction gives back.
        for (int i = 0; i < 300; ++i)
            file.AddCustomer({{QStringLiteral("bemerkung"), QString(2000, QLatin1Char('x'))}});
        file.db().Execute(QStringLiteral("DELETE FROM kunden"));
        file.Close();
        // The size is taken after Close, so it is the file's size on disk.
        const qint64 before = QFileInfo(file.path()).size();
        app::RunShutdownSteps(file.home().folder(), file.settings(), today);
        const qint64 after = QFileInfo(file.path()).size();
        // A due backup date makes the shutdown steps compact the file, so it shrinks. Otherwise
        // its size stays exactly the same.
        if (c.due)
            EXPECT_LT(after, before);
        else
            EXPECT_EQ(after, before);
        // The shadow copy is written whether or not compaction ran.
        EXPECT_TRUE(QFileInfo::exists(file.home().folder().ShadowCopyFile(QString())));
    }
}

TEST(StartGate, UnopenableCompanyFileStopsWithItsNameAndStaysUntouched) {
    test::TestProgramFolder home;
    const QString path = home.folder().CompanyFile(QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 8192 bytes of one letter are not a database, so the gate cannot open the file.
    const QByteArray junk(8192, 'Q');
    f.write(junk);
    f.close();
    test::FakeUi ui;
    const std::optional<int> stop = app::RunAccessGate(home.folder(), home.settings(), ui);
    ASSERT_TRUE(stop.has_value());
    // The gate stops the start with its own exit code and one message naming data.qvd.
    EXPECT_EQ(*stop, app::kExitCompanyFileUnusable);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("data.qvd")));
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("kann nicht geöffnet werden")));
    // The junk is unchanged and no write-ahead log appears beside it, so the gate left the file as
    // it found it.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}
