/*
 * Drives SaveFirstStartData and the first-start wizard window against a fresh test context. It
 * checks that the typed company data lands in the settings file and in the adresse and bank rows,
 * and that the typed start number becomes the next invoice number, placed at most once.
 * SaveFirstStartData takes the database, the settings, the UI sink, the form data, a currency and
 * a year, and any notice it raises shows up in t.ui.notices. The window tests reach pages by
 * calling next() and press the wizard's own buttons. They read the result code the caller acts on,
 * including the hand-off to the backup window through a WindowRegistry the test supplies.
 */
#include "backup/first_start.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "backup/backup_archive.h"
#include "backup/wizard_window.h"
#include "invoicing/numbering.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::backup {
namespace {

// Converts explicitly from UTF-8, so literals with umlauts and € compare exactly with what the
// code stores.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns the first result row with every column turned into text, so a NULL and an empty string
// both compare as ""; with no row the list is empty.
QVariantList Row(store::Database& db, const QString& sql) {
    QSqlQuery q = db.Query(sql);
    QVariantList values;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
    return values;
}

// Every wizard field is filled in, while startNumber stays at its default; the tests below see
// that default place invoice number 1000. The quotes and ampersand in the company name check that
// text reaches the database as typed.
FirstStartData Filled() {
    FirstStartData d;
    d.company = S("Müller & Söhne \"GmbH\"");
    d.firstName = "Anna";
    d.name = S("Müller");
    d.street = S("Hauptstraße 1");
    d.postcodeTown = S("12345 Musterstadt");
    d.phone = "030 1";
    d.fax = "030 2";
    d.homepage = "www.example.de";
    d.email = "info@example.de";
    d.taxNumber = "12/345/67890";
    d.vatId = "DE123456789";
    d.smallBusiness = true;
    d.bankName = "Sparkasse";
    d.iban = "DE02120300000000202051";
    d.bic = "BYLADEM1001";
    d.bankName2 = "Volksbank";
    d.iban2 = "DE02100100100006820101";
    d.bic2 = "PBNKDEFF";
    d.design = 2;
    d.logo = 0;
    d.ownPrefix = true;
    d.prefix = "RE";
    d.priceFormat = 1;
    d.geolocation = true;
    return d;
}

TEST(FirstStartSave, WritesSettingsOwnAddressAndBankAsTyped) {
    test::TestContext t;
    auto& db = t.file.db();
    // These columns have no wizard field and are set beforehand, to see which ones the save
    // empties (land, frei) and which it keeps (paypal).
    db.Execute(
        "UPDATE adresse SET land = 'Deutschland', frei = 'Fußtext', paypal = 'pp@example.de' WHERE "
        "id = 1");
    // Bank columns outside the wizard's two accounts; the expected row below shows the save
    // emptying them.
    db.Execute(
        "UPDATE bank SET b1 = '123', b2 = '10010010', b6 = '456', b7 = '20020020' WHERE id = 1");

    SaveFirstStartData(db, t.file.settings(), t.ui, Filled(), S("€"), 2024);

    const Settings& s = t.file.settings();
    // Entries are written as Section/Key=value; the surname becomes Client/Bearbeiter and the
    // typed prefix becomes Design/Zusatz.
    const QStringList expected{"User/Kleinunternehmer=1",
                               "User/Sub=0",
                               "Design/Zusatz=RE",
                               S("Setting/currence=€"),
                               S("Client/Bearbeiter=Müller"),
                               "Setting/GEOLOC=1",
                               "Design/Ansicht=1",
                               "Design/Setting=2",
                               "Design/Logo=0",
                               "User/Bruttopreise=1",
                               "User/Anzeige=0"};
    // Entries ending in =1 or =0 are read as booleans with default true, so a missing key would
    // read 1 and each =0 entry proves a 0 was written. Other entries are compared as text:
    // "Design/Setting=2" splits into section Design and key Setting and must read back "2".
    for (const QString& entry : expected) {
        const QString key = entry.section('=', 0, 0);
        const bool flag = entry.endsWith("=1") || entry.endsWith("=0");
        const QString read =
            flag
                ? (s.ReadSettingBool(key.section('/', 0, 0), key.section('/', 1), true) ? "1" : "0")
                : s.ReadSetting(key.section('/', 0, 0), key.section('/', 1));
        EXPECT_EQ(key + "=" + read, entry);
    }
    // Company, first name, name, street, postcode/town, phone and fax go to a1..a7; then email
    // goes to a8 ahead of the homepage in a9, the tax number to a10 and the VAT id to ust.
    EXPECT_EQ(
        Row(db,
            "SELECT a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, ust, land, frei, paypal FROM adresse "
            "WHERE id = 1"),
        (QVariantList{S("Müller & Söhne \"GmbH\""), "Anna", S("Müller"), S("Hauptstraße 1"),
                      S("12345 Musterstadt"), "030 1", "030 2", "info@example.de", "www.example.de",
                      "12/345/67890", "DE123456789", "", "", "pp@example.de"}));
    // The first account fills b3..b5 and the second fills b8..b10, each as bank name, IBAN, BIC.
    EXPECT_EQ(Row(db, "SELECT b1, b2, b3, b4, b5, b6, b7, b8, b9, b10 FROM bank WHERE id = 1"),
              (QVariantList{"", "", "Sparkasse", "DE02120300000000202051", "BYLADEM1001", "", "",
                            "Volksbank", "DE02100100100006820101", "PBNKDEFF"}));

    // "Aktuelles Jahr" writes "Year", whatever own prefix was typed before.
    FirstStartData year = Filled();
    year.ownPrefix = false;
    SaveFirstStartData(db, s, t.ui, year, S("€"), 2024);
    EXPECT_EQ(s.ReadSetting("Design", "Zusatz"), "Year");
    // An empty notice list shows that the default start number passed the check in both saves.
    EXPECT_TRUE(t.ui.notices.isEmpty());
}

TEST(FirstStartSave, StartNumberBecomesTheNextInvoiceNumber) {
    struct Case {
        QString typed;
        qint64 next;  // 0: refused, nothing placed
    };
    // A year with - or / in front is dropped and only the number after it counts ("2024/17" gives
    // 17); an empty field or 0 gives 1; an eleven-digit number or one containing letters is
    // refused.
    for (const Case& c :
         {Case{"1000", 1000}, Case{"2024-1000", 1000}, Case{"2024/17", 17}, Case{"0", 1},
          Case{"", 1}, Case{"120245", 120245}, Case{"99999999999", 0}, Case{"12a", 0}}) {
        // Puts the typed text into any failure message, since the loop runs eight cases.
        SCOPED_TRACE(qPrintable(c.typed));
        // A fresh context per case, so a number placed by an earlier case cannot shift the result.
        test::TestContext t;
        FirstStartData d = Filled();
        d.startNumber = c.typed;
        const auto result =
            SaveFirstStartData(t.file.db(), t.file.settings(), t.ui, d, S("€"), 2024);
        EXPECT_EQ(result.placedStartNumber, c.next != 0);
        if (c.next == 0) {
            EXPECT_EQ(t.file.Count("rechnungen"), 0);
            // A refusal leaves no invoice row and raises exactly one notice, worded by
            // InvalidStartNumberText for the typed text.
            EXPECT_EQ(t.ui.notices, QStringList{InvalidStartNumberText(c.typed)});
            // The pages were saved all the same.
            EXPECT_EQ(t.file.Value("SELECT a5 FROM adresse WHERE id = 1").toString(),
                      S("12345 Musterstadt"));
            continue;
        }
        // The placed number is what the first reservation hands out: for "1000" it returns 1000.
        const auto first = invoicing::ReserveInvoiceNumber(t.file.db());
        EXPECT_EQ(first.number, c.next);
        // Booking it makes the following invoice take the number after it.
        t.file.db().Execute("UPDATE rechnungen SET kunde = 1, r1 = '2024-05-02' WHERE id = :id",
                            {{":id", first.key}});
        // For example, a typed "2024/17" reserves 17 first and 18 after the booking.
        EXPECT_EQ(invoicing::ReserveInvoiceNumber(t.file.db()).number, c.next + 1);
    }
}

TEST(FirstStartSave, ClosingAgainNeverPlacesASecondNumber) {
    test::TestContext t;
    FirstStartData d = Filled();
    d.postcodeTown.clear();  // the wizard comes back at the next start
    // The first save places the default start number 1000.
    SaveFirstStartData(t.file.db(), t.file.settings(), t.ui, d, S("€"), 2024);
    // A start number typed on a later pass is ignored: the one placed row keeps rn 1000 and
    // FREIE_RN holds one entry, which the next reservation hands out as 1000.
    d.startNumber = "5000";
    SaveFirstStartData(t.file.db(), t.file.settings(), t.ui, d, S("€"), 2024);
    SaveFirstStartData(t.file.db(), t.file.settings(), t.ui, d, S("€"), 2024);
    EXPECT_EQ(t.file.Count("rechnungen"), 1);
    EXPECT_EQ(t.file.Value("SELECT rn FROM rechnungen").toLongLong(), 1000);
    EXPECT_EQ(t.file.Count("FREIE_RN"), 1);
    EXPECT_EQ(invoicing::ReserveInvoiceNumber(t.file.db()).number, 1000);
}

TEST(FirstStartSave, AddressBankAndStartNumberAreOneTransaction) {
    test::TestContext t;
    auto& db = t.file.db();
    // The address is changed first, so a1 shows whether the save's address update was rolled back.
    db.Execute("UPDATE adresse SET a1 = 'Vorher' WHERE id = 1");
    // Makes UPDATE statements on bank fail, so the save must throw store::DbError partway through.
    test::RefuseWrites(db, "refuse", "UPDATE", "bank", "abgelehnt");
    EXPECT_THROW(SaveFirstStartData(db, t.file.settings(), t.ui, Filled(), S("€"), 2024),
                 store::DbError);
    // The failure must leave no transaction open and undo the address update, the invoice row and
    // the FREIE_RN entry together.
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(t.file.Value("SELECT a1 FROM adresse WHERE id = 1").toString(), "Vorher");
    EXPECT_EQ(t.file.Count("rechnungen"), 0);
    EXPECT_EQ(t.file.Count("FREIE_RN"), 0);
}

// The backup window as the registry opens it; what it does is up to the test.
struct BackupRegistry : WindowRegistry {
    // Answers only for the name Tbackupform; every other name gives nullptr.
    QWidget* Find(const QString& name) override {
        return name == "Tbackupform" ? &stand_in : nullptr;
    }
    int OpenWork(const QString&) override { return 0; }
    // Records each modal opening and returns what run returns. With no run set it returns 0, which
    // is QDialog::Rejected, and the wizard then stays open as if the backup window had closed
    // without a restore.
    int OpenModal(const QString& name) override {
        opened << name;
        return run ? run() : 0;
    }
    QWidget stand_in;
    std::function<int()> run;
    QStringList opened;
};

// The wizard's button for the given role; CustomButton1 shows the help text and CustomButton2
// opens the backup window in the tests below.
QAbstractButton* WizardButton(Twizard_form& w, QWizard::WizardButton which) {
    return w.button(which);
}

// Every way out saves; only the user's own ways out ask the caller for the restart, not the
// close that a program ending (termination signal, session end) sends to every window.
TEST(WizardWindow, EveryWayOutSavesThePagesButOnlyTheUsersRestarts) {
    // NoButton means a plain close(), the path a program ending takes; Cancel and Finish are the
    // user's buttons.
    for (const auto which : {QWizard::CancelButton, QWizard::FinishButton, QWizard::NoButton}) {
        test::TestContext t;
        Twizard_form wizard(t.ctx);
        wizard.show();
        EXPECT_EQ(wizard.windowTitle(), S("Quorvin Startassistent"));
        // The title bar has no close button, so the user leaves only by the wizard's own buttons.
        EXPECT_FALSE(wizard.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(wizard.currentPage()->objectName(), "start");
        wizard.SetData(Filled());
        // QWizard shows Finish only on the last page, so the loop first steps to Ende.
        if (which == QWizard::FinishButton) {
            while (wizard.currentPage()->objectName() != "Ende") wizard.next();
            test::SaveScreenshot(&wizard, "startassistent-ende");
        }
        if (which == QWizard::NoButton)
            wizard.close();
        else
            WizardButton(wizard, which)->click();
        EXPECT_FALSE(wizard.isVisible());
        // Cancel is Accepted as well, since it is one of the user's own ways out.
        EXPECT_EQ(wizard.result(),
                  which == QWizard::NoButton ? QDialog::Rejected : QDialog::Accepted);
        // Whatever the way out, the pages are saved: the address, the default start number 1000
        // and the own prefix RE.
        EXPECT_EQ(t.file.Value("SELECT a5 FROM adresse WHERE id = 1").toString(),
                  S("12345 Musterstadt"));
        EXPECT_EQ(t.file.Value("SELECT rn FROM rechnungen").toLongLong(), 1000);
        EXPECT_EQ(t.file.settings().ReadSetting("Design", "Zusatz"), "RE");
        EXPECT_TRUE(t.ui.errors.isEmpty()) << qPrintable(t.ui.errors.join('\n'));
    }
}

TEST(WizardWindow, RestPageRefusesAnUnusableStartNumberAndHelpsOnRequest) {
    test::TestContext t;
    Twizard_form wizard(t.ctx);
    wizard.show();
    while (wizard.currentPage()->objectName() != "rest") wizard.next();
    test::SaveScreenshot(&wizard, "startassistent-rest");
    auto* number = wizard.currentPage()->findChild<QLineEdit*>();
    ASSERT_TRUE(number);
    // The rest page offers 1000 by default.
    EXPECT_EQ(number->text(), "1000");
    number->setText("99999999999");
    // next() is refused while the number is too large: the page stays on rest and one notice names
    // the typed text.
    wizard.next();
    EXPECT_EQ(wizard.currentPage()->objectName(), "rest");
    EXPECT_EQ(t.ui.notices, QStringList{InvalidStartNumberText("99999999999")});
    number->setText("1000");
    wizard.next();
    EXPECT_EQ(wizard.currentPage()->objectName(), "Import");

    // The first custom button shows a help text through the UI sink.
    WizardButton(wizard, QWizard::CustomButton1)->click();
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_TRUE(t.ui.messages[0].startsWith(S("Im Startassistenten können Sie schnell")));
}

TEST(WizardWindow, ChosenLogoIsStoredScaledAndShown) {
    test::TestContext t;
    QTemporaryDir dir;
    const QString big = dir.filePath("gross.jpg");
    // At 1400 by 400 pixels the picture is too big for a logo, and its 7:2 ratio must survive the
    // scaling.
    QImage picture(1400, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(big, "JPG"));
    const QString text = dir.filePath("text.jpg");
    // A .jpg that holds text, to check that an unreadable picture is refused.
    test::WriteFile(text, "kein Bild");

    Twizard_form wizard(t.ctx);
    wizard.show();
    while (wizard.currentPage()->objectName() != "logo") wizard.next();
    QPushButton* choose = nullptr;
    for (auto* b : wizard.currentPage()->findChildren<QPushButton*>())
        if (b->text() == S("Logo auswählen")) choose = b;
    ASSERT_TRUE(choose);
    auto* preview = wizard.findChild<QLabel*>("logoPreview");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->pixmap().isNull());

    // Queues the file that the next choice of logo receives.
    t.ui.AnswerFile(text);
    choose->click();
    // The unreadable file gives one notice and stores no logo.
    EXPECT_EQ(t.ui.notices.size(), 1);
    EXPECT_TRUE(t.file.Value("SELECT logo FROM adresse WHERE id = 1").toByteArray().isEmpty());

    t.ui.AnswerFile(big);
    choose->click();
    EXPECT_EQ(t.ui.messages,
              QStringList{S("Das gewählte Logo ist zu groß - es wird jetzt angepasst!")});
    QImage stored;
    ASSERT_TRUE(
        stored.loadFromData(t.file.Value("SELECT logo FROM adresse WHERE id = 1").toByteArray()));
    // 1400x400 is halved to 700x200, so the 7:2 ratio is kept; the copy in data/Firmenlogo.jpg has
    // the same size.
    EXPECT_EQ(stored.size(), QSize(700, 200));
    EXPECT_EQ(QImage(t.file.home().Path("data/Firmenlogo.jpg")).size(), QSize(700, 200));
    EXPECT_FALSE(preview->pixmap().isNull());
    test::SaveScreenshot(&wizard, "startassistent-logo");
    // Fails if a queued file answer was never asked for.
    t.ui.ExpectAllAnswersUsed();
}

TEST(WizardWindow, ARestoreFromTheWizardKeepsTheRestoredData) {
    QUORVIN_SQLITE_ONLY();  // restores company files
    test::TestContext t;
    // Root of the program folder that the archive takes in, holding the company file and the
    // settings.
    const QString root = t.file.home().folder().Root();
    // The archive: the company as it was saved earlier.
    t.file.db().Execute(
        S("UPDATE adresse SET a1 = 'Archivfirma', a5 = '99999 Archivstadt' WHERE id = 1"));
    t.file.settings().WriteSetting("Design", "Zusatz", "ARCH");
    QTemporaryDir dir;
    const QString archive = dir.filePath("sicherung.zip");
    // Writes the folder as a password-protected archive, then records the settings bytes exactly
    // as archived.
    ASSERT_TRUE(WriteBackupArchive(root, archive, "geheim", "test").ok);
    const QByteArray archivedConfig = test::FileBytes(t.file.settings().Path());
    // Changes made after the archive, which the restore must undo.
    t.file.db().Execute(S("UPDATE adresse SET a1 = 'Heute', a5 = '' WHERE id = 1"));
    t.file.settings().WriteSetting("Design", "Zusatz", "HEUTE");

    BackupRegistry registry;
    // When the backup window opens, it restores the archive and reports Accepted.
    registry.run = [&] {
        const ArchiveResult r = RestoreBackupArchive(t.file.home().folder(), archive, {"geheim"});
        EXPECT_TRUE(r.ok) << qPrintable(r.error);
        return int(QDialog::Accepted);
    };
    t.ctx.windows = &registry;
    Twizard_form wizard(t.ctx);
    wizard.show();
    // Filled wizard data that must not be saved over the restored files.
    wizard.SetData(Filled());
    WizardButton(wizard, QWizard::CustomButton2)->click();

    // After an accepted restore the wizard hides and saves nothing: the settings file equals the
    // archived bytes, the address is the archived one and no start number was placed.
    EXPECT_EQ(registry.opened, QStringList{"Tbackupform"});
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), kWizardLeftToBackup);
    EXPECT_EQ(test::FileBytes(t.file.settings().Path()), archivedConfig);
    // Opens the file anew, so the check reads what the restore left on disk.
    auto restored = store::Database::Open(t.file.path());
    EXPECT_EQ(Row(*restored, "SELECT a1, a5 FROM adresse WHERE id = 1"),
              (QVariantList{"Archivfirma", "99999 Archivstadt"}));
    EXPECT_EQ(restored->Scalar("SELECT COUNT(*) FROM rechnungen").toInt(), 0);

    // Closing the backup window without a restore leaves the wizard open.
    test::TestContext other;
    BackupRegistry closed;
    other.ctx.windows = &closed;
    Twizard_form second(other.ctx);
    second.show();
    // OpenModal returns 0 here, as no run is set.
    WizardButton(second, QWizard::CustomButton2)->click();
    EXPECT_TRUE(second.isVisible());
}

}  // namespace
}  // namespace quorvin::backup
