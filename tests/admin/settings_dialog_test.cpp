/*
 * Drives the settings dialog TForm8 and the maintenance console through their named child widgets,
 * then checks what reached config.ini, the company database and the fake UI. Each test builds a
 * TestContext whose ctx the dialog reads. show() loads stored values into the widgets, and
 * accept() or reject() writes them back, so tests change widgets between those two calls and
 * inspect storage afterwards. A second show(), on the same or a new dialog, reloads from storage,
 * which is how round trips are checked. Answers to prompts and file choices are queued on the fake
 * UI before the click that asks for them.
 */
#include "admin/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "admin/maintenance_console.h"
#include "admin/maintenance_console_window.h"
#include "admin/settings_values.h"
#include "recording_windows.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::admin {
namespace {

using test::TestContext;

// Looks a widget up by type and object name. A miss records a non-fatal failure that names the
// widget, so a renamed control is easy to spot, and the null result is returned to the caller as
// is.
template <class W>
W* Child(QWidget& w, const char* name) {
    W* child = w.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Reads the stored text of a key without any of the dialog's conversion. An absent key becomes the
// marker "<fehlt>", so a failed comparison prints something readable instead of an empty optional.
QString Raw(const Settings& s, const char* section, const char* key) {
    return s.ReadRaw(QString::fromLatin1(section), QString::fromLatin1(key)).value_or("<fehlt>");
}

// Sets every control to a value other than its default.
void ChangeEverything(TForm8& d) {
    // These box names double as the ini keys they are stored under, in the sections listed in the
    // round-trip table below.
    for (const char* box : {"Kleinunternehmer", "Sub", "GEOLOC", "Anzeige", "Anrede", "Edit", "LS",
                            "RG_Kopie", "Postenauswahl"})
        Child<QCheckBox>(d, box)->setChecked(true);
    // popbefore is the one box turned off, because the defaults test shows it starts checked.
    Child<QCheckBox>(d, "popbefore")->setChecked(false);
    // click() rather than setChecked() makes the dialog's click handler run. The port test shows
    // that handler proposes 587 for this way, which the setText on port below then overrides with
    // 2525.
    Child<QRadioButton>(d, "mailWay3")->click();
    Child<QLineEdit>(d, "smtp")->setText("smtp.example.de");
    Child<QLineEdit>(d, "pop3")->setText("pop.example.de");
    Child<QLineEdit>(d, "user")->setText("rechnung@example.de");
    Child<QLineEdit>(d, "pass")->setText("Geheim 42!");
    // Umlauts and an ampersand check that the ini file stores the sender name unchanged.
    Child<QLineEdit>(d, "sender")->setText("Müller & Söhne");
    Child<QLineEdit>(d, "sendermail")->setText("info@example.de");
    Child<QLineEdit>(d, "port")->setText("2525");
    // These radio names end in the digit that gets stored: Ansicht2 is stored as Design/Ansicht
    // "2", Logo0 as "0" and DesignSetting2 as Design/Setting "2". MGTYP1 differs and is stored as
    // the word "pro".
    Child<QRadioButton>(d, "Ansicht2")->setChecked(true);
    Child<QRadioButton>(d, "Logo0")->setChecked(true);
    Child<QRadioButton>(d, "DesignSetting2")->setChecked(true);
    Child<QSpinBox>(d, "RE")->setValue(10);
    Child<QSpinBox>(d, "ZE")->setValue(7);
    Child<QSpinBox>(d, "M1")->setValue(5);
    Child<QSpinBox>(d, "M2")->setValue(3);
    Child<QRadioButton>(d, "MGTYP1")->setChecked(true);
    // Decimal values use a comma and are stored exactly as typed, not reformatted as numbers.
    Child<QLineEdit>(d, "MGZE")->setText("2,50");
    Child<QLineEdit>(d, "MG1M")->setText("5");
    Child<QLineEdit>(d, "MG2M")->setText("7,5");
    Child<QLineEdit>(d, "Angebot")->setText("45");
    Child<QLineEdit>(d, "WV")->setText("60");
    // At index 0 the Zusatz field is hidden and the defaults test finds "Year" stored for it.
    // Index 1 shows the field, so the typed "RE-" is what gets stored.
    Child<QComboBox>(d, "ZusatzArt")->setCurrentIndex(1);
    Child<QLineEdit>(d, "Zusatz")->setText("RE-");
    // The combo's index is what gets stored, not its text: index 1 becomes User/Bruttopreise "1".
    Child<QComboBox>(d, "Bruttopreise")->setCurrentIndex(1);
    Child<QLineEdit>(d, "RGText")->setText("Steuerfrei nach § 4 Nr. 1b UStG");
}

// Sets every control, accepts, then checks three things: the raw ini values, the effect on the
// running context, and that a fresh dialog shows the same values again.
TEST(SettingsDialog, EveryKeyRoundTripsThroughConfigIni) {
    TestContext t;
    TForm8 dialog(t.ctx);
    dialog.show();
    ChangeEverything(dialog);
    // accept() is the step that writes config.ini and updates t.ctx, so nothing is checked before
    // it.
    dialog.accept();

    const Settings& s = t.file.settings();
    // One expected ini entry. stored is UTF-8 source text and is compared after QString::fromUtf8,
    // so umlauts and § match.
    struct Key {
        const char *section, *key, *stored;
    };
    // Mailmodul/setting holds the digit of the chosen mailWay radio, here "3". The password is
    // left out because it is stored protected and checked separately below.
    const Key keys[] = {
        {"User", "Kleinunternehmer", "1"},
        {"User", "Sub", "1"},
        {"Setting", "GEOLOC", "1"},
        {"User", "Anzeige", "1"},
        {"Mailmodul", "setting", "3"},
        {"Mailmodul", "smtp", "smtp.example.de"},
        {"Mailmodul", "pop3", "pop.example.de"},
        {"Mailmodul", "user", "rechnung@example.de"},
        {"Mailmodul", "sender", "Müller & Söhne"},
        {"Mailmodul", "sendermail", "info@example.de"},
        {"Mailmodul", "port", "2525"},
        {"Mailmodul", "popbefore", "0"},
        {"Design", "Edit", "1"},
        {"Setting", "LS", "1"},
        {"Setting", "RG_Kopie", "1"},
        {"Setting", "Postenauswahl", "1"},
        {"Design", "Ansicht", "2"},
        {"Design", "Logo", "0"},
        {"Design", "Anrede", "1"},
        {"Design", "Setting", "2"},
        {"User", "RE", "10"},
        {"User", "ZE", "7"},
        {"User", "M1", "5"},
        {"User", "M2", "3"},
        {"User", "MGTYP", "pro"},
        {"User", "MGZE", "2,50"},
        {"User", "MG1M", "5"},
        {"User", "MG2M", "7,5"},
        {"User", "Angebot", "45"},
        {"User", "WV", "60"},
        {"Design", "Zusatz", "RE-"},
        {"User", "Bruttopreise", "1"},
        {"User", "RGText", "Steuerfrei nach § 4 Nr. 1b UStG"},
    };
    for (const Key& k : keys)
        EXPECT_EQ(Raw(s, k.section, k.key), QString::fromUtf8(k.stored))
            << k.section << "/" << k.key;
    // The mail password is kept protected, yet reads back as typed.
    EXPECT_NE(Raw(s, "Mailmodul", "pass"), QStringLiteral("Geheim 42!"));
    // Scanning the raw file bytes also rules out the plain text sitting under some other key.
    EXPECT_FALSE(test::FileBytes(s.Path()).contains("Geheim 42!"));
    EXPECT_EQ(s.ReadProtected("Mailmodul", "pass"), QStringLiteral("Geheim 42!"));
    // The running program uses the new mail way and template mode at once.
    EXPECT_EQ(t.ctx.mailMode, QStringLiteral("3"));
    EXPECT_TRUE(t.ctx.designerMode);

    // A second dialog (as after a restart) shows what the file holds.
    TForm8 again(t.ctx);
    again.show();
    for (const char* box : {"Kleinunternehmer", "Sub", "GEOLOC", "Anzeige", "Anrede", "Edit", "LS",
                            "RG_Kopie", "Postenauswahl"})
        EXPECT_TRUE(Child<QCheckBox>(again, box)->isChecked()) << box;
    EXPECT_FALSE(Child<QCheckBox>(again, "popbefore")->isChecked());
    for (const char* radio : {"mailWay3", "Ansicht2", "Logo0", "DesignSetting2", "MGTYP1"})
        EXPECT_TRUE(Child<QRadioButton>(again, radio)->isChecked()) << radio;
    // The password field shows the plain text again, so the protected value is turned back into
    // readable text when the dialog loads.
    const std::pair<const char*, const char*> texts[] = {
        {"smtp", "smtp.example.de"},
        {"pop3", "pop.example.de"},
        {"user", "rechnung@example.de"},
        {"pass", "Geheim 42!"},
        {"sender", "Müller & Söhne"},
        {"sendermail", "info@example.de"},
        {"port", "2525"},
        {"MGZE", "2,50"},
        {"MG1M", "5"},
        {"MG2M", "7,5"},
        {"Angebot", "45"},
        {"WV", "60"},
        {"Zusatz", "RE-"},
        {"RGText", "Steuerfrei nach § 4 Nr. 1b UStG"},
    };
    for (const auto& [name, value] : texts)
        EXPECT_EQ(Child<QLineEdit>(again, name)->text(), QString::fromUtf8(value)) << name;
    EXPECT_EQ(Child<QSpinBox>(again, "RE")->value(), 10);
    EXPECT_EQ(Child<QSpinBox>(again, "ZE")->value(), 7);
    EXPECT_EQ(Child<QSpinBox>(again, "M1")->value(), 5);
    EXPECT_EQ(Child<QSpinBox>(again, "M2")->value(), 3);
    EXPECT_EQ(Child<QComboBox>(again, "ZusatzArt")->currentIndex(), 1);
    // Visibility of Zusatz follows the restored ZusatzArt index 1; at index 0 the defaults test
    // finds the field hidden.
    EXPECT_FALSE(Child<QLineEdit>(again, "Zusatz")->isHidden());
    EXPECT_EQ(Child<QComboBox>(again, "Bruttopreise")->currentIndex(), 1);
    again.accept();
}

// Only three keys exist before the dialog opens. Every other control must show its default, and
// closing must write those defaults to the file.
TEST(SettingsDialog, MissingKeysShowTheirDefaultsAndCloseWritesThem) {
    TestContext t;
    const Settings& s = t.file.settings();
    // These keys are present in the file, so they must win over any default: 21 and 9 appear in
    // the fields.
    s.WriteSetting("User", "Angebot", "21");
    s.WriteSetting("User", "WV", "9");
    s.WriteSetting("Mailmodul", "pass", "klartext");  // as an older version wrote it
    TForm8 dialog(t.ctx);
    dialog.show();
    // All four spin boxes show 14 when their keys are missing.
    for (const char* spin : {"RE", "ZE", "M1", "M2"})
        EXPECT_EQ(Child<QSpinBox>(dialog, spin)->value(), 14) << spin;
    EXPECT_TRUE(Child<QRadioButton>(dialog, "mailWay0")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "port")->text(), QStringLiteral("25"));
    EXPECT_TRUE(Child<QCheckBox>(dialog, "popbefore")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "Ansicht1")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "Logo1")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "MGTYP0")->isChecked());
    EXPECT_EQ(Child<QComboBox>(dialog, "ZusatzArt")->currentIndex(), 0);
    EXPECT_TRUE(Child<QLineEdit>(dialog, "Zusatz")->isHidden());
    EXPECT_EQ(Child<QLineEdit>(dialog, "Angebot")->text(), QStringLiteral("21"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "WV")->text(), QStringLiteral("9"));
    dialog.accept();
    // The defaults are persisted, not only shown: after accept the missing keys exist with the
    // values the controls displayed.
    for (const char* key : {"RE", "ZE", "M1", "M2"}) EXPECT_EQ(Raw(s, "User", key), "14") << key;
    EXPECT_EQ(Raw(s, "User", "Angebot"), "21");
    EXPECT_EQ(Raw(s, "User", "WV"), "9");
    // With ZusatzArt at index 0 and the Zusatz field hidden, "Year" is stored for it.
    EXPECT_EQ(Raw(s, "Design", "Zusatz"), "Year");
    EXPECT_EQ(Raw(s, "Mailmodul", "setting"), "0");
    // Closing rewrites the earlier plain password in protected form, while ReadProtected still
    // returns "klartext".
    EXPECT_NE(Raw(s, "Mailmodul", "pass"), "klartext");
    EXPECT_EQ(s.ReadProtected("Mailmodul", "pass"), "klartext");

    // Emptied day fields are written as 30.
    dialog.show();
    Child<QLineEdit>(dialog, "Angebot")->clear();
    Child<QLineEdit>(dialog, "WV")->clear();
    // reject() also writes the values. Here the two emptied day fields are stored as 30.
    dialog.reject();
    EXPECT_EQ(Raw(s, "User", "Angebot"), "30");
    EXPECT_EQ(Raw(s, "User", "WV"), "30");
}

TEST(SettingsDialog, ChoosingAMailWayProposesItsPort) {
    TestContext t;
    TForm8 dialog(t.ctx);
    dialog.show();
    QLineEdit* port = Child<QLineEdit>(dialog, "port");
    // Each way proposes its own port: way 3 gives 587, way 1 gives 25, and ways 0 and 2 clear the
    // field.
    const std::pair<const char*, const char*> ways[] = {
        {"mailWay3", "587"}, {"mailWay0", ""}, {"mailWay1", "25"}, {"mailWay2", ""}};
    // Starting with way 3 means the empty expectation that follows proves the field is actively
    // cleared, not merely left empty; likewise way 2 clears the 25 that way 1 put there.
    for (const auto& [radio, expected] : ways) {
        Child<QRadioButton>(dialog, radio)->click();
        EXPECT_EQ(port->text(), QString::fromLatin1(expected)) << radio;
    }
    Child<QRadioButton>(dialog, "mailWay3")->click();
    // A typed port overrides the proposal and is the value that gets stored.
    port->setText("465");
    dialog.accept();
    EXPECT_EQ(Raw(t.file.settings(), "Mailmodul", "port"), "465");
    EXPECT_EQ(Raw(t.file.settings(), "Mailmodul", "setting"), "3");
    // Loading the stored way proposes nothing: the typed port stays.
    dialog.show();
    EXPECT_EQ(port->text(), QStringLiteral("465"));
    dialog.accept();
}

// Reads the status of the zutritt row with id 1. In these tests 1 goes with a checked Entry box
// and 0 with an unchecked one.
int Status(store::Database& db) {
    return db.Scalar("SELECT status FROM zutritt WHERE id = 1").toInt();
}

// Two company files share one config.ini: the box follows each file's own protection, and only
// a change by the user writes it.
TEST(SettingsDialog, OpeningAndClosingNeverSwitchesACompanysProtection) {
    // Two separate databases share one Settings object, so User/Entry written by one dialog is
    // what the other dialog's load sees in the ini.
    test::CompanyFile protectedFile, openFile;
    // Only the first file gets status 1 together with a password; ProtectionNeedsAPassword shows
    // the box does not stay on without a password.
    protectedFile.db().Execute("UPDATE zutritt SET status = 1, passwort = 'x' WHERE id = 1");
    const Settings& shared = protectedFile.settings();
    test::FakeUi ui;
    AppContext first{protectedFile.db(), shared, protectedFile.home().folder(), ui};
    // second also points at the first file's program folder; only its database differs.
    AppContext second{openFile.db(), shared, protectedFile.home().folder(), ui};

    TForm8 a(first);
    a.show();
    EXPECT_TRUE(Child<QCheckBox>(a, "Entry")->isChecked());
    a.accept();
    EXPECT_EQ(Raw(shared, "User", "Entry"), "1");

    TForm8 b(second);
    b.show();
    // The shared ini now says Entry is "1", yet this dialog shows the box off: the box follows the
    // status in its own database.
    EXPECT_FALSE(Child<QCheckBox>(b, "Entry")->isChecked());
    b.accept();
    // Accepting without a change leaves both databases as they were, even though the ini value
    // came from the other file.
    EXPECT_EQ(Status(protectedFile.db()), 1);
    EXPECT_EQ(Status(openFile.db()), 0);

    // Reopening the first dialog after the second one wrote the ini must not carry the off state
    // into the protected file.
    a.show();
    a.accept();
    EXPECT_EQ(Status(protectedFile.db()), 1);
    EXPECT_EQ(Status(openFile.db()), 0);

    // The user switches protection off in the first file: only that file changes.
    a.show();
    // A real click is the user's change, and only that writes the new status into this dialog's
    // own database.
    Child<QCheckBox>(a, "Entry")->click();
    a.accept();
    EXPECT_EQ(Status(protectedFile.db()), 0);
    EXPECT_EQ(Status(openFile.db()), 0);
}

TEST(SettingsDialog, ProtectionNeedsAPassword) {
    TestContext t;
    TForm8 dialog(t.ctx);
    dialog.show();
    // No password stored and no password window in this program: the box does not stay on.
    Child<QCheckBox>(dialog, "Entry")->click();
    EXPECT_FALSE(Child<QCheckBox>(dialog, "Entry")->isChecked());
    // The refusal is reported through the fake UI's list of shown texts.
    EXPECT_TRUE(t.ui.Showed("kein Passwort festgelegt"));
    dialog.accept();
    EXPECT_EQ(Status(t.file.db()), 0);

    // Once a password exists, the same click keeps the box on and accept writes status 1.
    t.file.db().Execute("UPDATE zutritt SET passwort = 'x' WHERE id = 1");
    dialog.show();
    Child<QCheckBox>(dialog, "Entry")->click();
    dialog.accept();
    EXPECT_EQ(Status(t.file.db()), 1);
}

TEST(SettingsDialog, LogoPageTakesAJpegAndShowsIt) {
    TestContext t;
    const QString picture = t.file.home().Path("gross.jpg");
    // 1400x400 is larger than the size the logo is scaled to. The stored file ends up 700x200,
    // half of each side, keeping the 7:2 ratio.
    QImage image(1400, 400, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture, "JPEG"));
    TForm8 dialog(t.ctx);
    // ShowPage before show selects the logo page, index 5, which the tree test also maps to
    // "Logo".
    dialog.ShowPage(5);
    dialog.show();
    EXPECT_EQ(Child<QStackedWidget>(dialog, "pages")->currentIndex(), 5);
    // The file choice is queued before the click that opens the file prompt.
    t.ui.AnswerFile(picture);
    Child<QPushButton>(dialog, "changeLogo")->click();
    EXPECT_TRUE(t.ui.Showed("Idealerweise sollte das Logo folgende Merkmale haben"));
    EXPECT_TRUE(t.ui.Showed("Das gewählte Logo ist zu groß - es wird jetzt angepasst!"));
    QImage stored;
    ASSERT_TRUE(stored.load(t.file.home().Path("data/Firmenlogo.jpg"), "JPEG"));
    EXPECT_EQ(stored.size(), QSize(700, 200));
    // A non-null pixmap on the logo label shows the page displays the new logo straight away.
    EXPECT_FALSE(Child<QLabel>(dialog, "logo")->pixmap().isNull());
    test::SaveScreenshot(&dialog, QStringLiteral("einstellungen-logo"));

    const QString text = t.file.home().Path("text.jpg");
    // A file with a .jpg name but text content; the name alone does not get it accepted.
    test::WriteFile(text, "kein Bild");
    t.ui.AnswerFile(text);
    Child<QPushButton>(dialog, "changeLogo")->click();
    EXPECT_TRUE(t.ui.Showed("kein lesbares JPG-Bild"));
    // The 700x200 logo from before is still on disk, so a failed load leaves the stored logo
    // untouched.
    ASSERT_TRUE(stored.load(t.file.home().Path("data/Firmenlogo.jpg"), "JPEG"));
    EXPECT_EQ(stored.size(), QSize(700, 200));
    dialog.accept();
}

TEST(SettingsDialog, TreeSelectsPagesAndSupportPageShowsTheSystem) {
    TestContext t;
    TForm8 dialog(t.ctx);
    dialog.show();
    auto* tree = Child<QTreeWidget>(dialog, "pageTree");
    auto* pages = Child<QStackedWidget>(dialog, "pages");
    std::map<QString, int> shown;
    // Walks every tree item, children included. Any item with children must be expanded so all
    // pages are visible without clicking.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        EXPECT_TRUE((*it)->childCount() == 0 || (*it)->isExpanded())
            << (*it)->text(0).toStdString();
        tree->setCurrentItem(*it);
        // Records, for each item's label, the page index that selecting it brings up in the stack.
        shown[(*it)->text(0)] = pages->currentIndex();
        test::SaveScreenshot(&dialog,
                             QStringLiteral("einstellungen-%1").arg(pages->currentIndex()));
    }
    EXPECT_EQ(shown.at("Grundeinstellungen"), 1);
    EXPECT_EQ(shown.at("E-Mail-Modul"), 2);
    EXPECT_EQ(shown.at("erweiterte Einstellungen"), 10);
    EXPECT_EQ(shown.at("Logo"), 5);
    EXPECT_EQ(shown.at("sonstige Einstellungen"), 8);
    EXPECT_EQ(shown.at("Supportseite"), 9);
    EXPECT_EQ(shown.at("Import aus Version 7"), 11);
    EXPECT_EQ(shown.at("Aussehen"), 0);
    const QString info = Child<QPlainTextEdit>(dialog, "systemInfo")->toPlainText();
    // Native separators matter where the folder is shown with backslashes.
    EXPECT_TRUE(info.contains(QDir::toNativeSeparators(t.file.home().folder().Root())));
    EXPECT_TRUE(info.contains("Programmversion"));
    EXPECT_TRUE(info.contains(QString(37, '-')));
    // "Import starten" reads the chosen old file; one without the old tables changes nothing.
    t.file.AddArticle();
    // The chosen file lacks the artikel table, as the expected message states.
    t.ui.AnswerFile(QStringLiteral(QUORVIN_JET_SAMPLES "/jet4-sample.mdb"));
    Child<QPushButton>(dialog, "importStart")->click();
    EXPECT_TRUE(t.ui.Showed("Fehler beim Import der Daten"));
    EXPECT_TRUE(t.ui.Showed("Die Tabelle „artikel“ fehlt"));
    EXPECT_EQ(t.file.Count("artikel"), 1);
    // remoteSupport is visible on this page, while dsgvoButton is not; the window-list test shows
    // that button is hidden yet still works when clicked.
    EXPECT_FALSE(Child<QPushButton>(dialog, "remoteSupport")->isHidden());
    EXPECT_FALSE(Child<QPushButton>(dialog, "dsgvoButton")->isVisible());
    dialog.accept();
}

}  // namespace
}  // namespace quorvin::admin

namespace quorvin::admin {
namespace {

TEST(SettingsDialog, MaintenanceAsksForASupportCodeSetOnFirstUse) {
    TestContext t;
    TForm8 dialog(t.ctx);
    dialog.ShowPage(9);
    dialog.show();
    QPushButton* maintenance = Child<QPushButton>(dialog, "maintenance");

    // Two different entries: no code is set, nothing opens.
    t.ui.Answer("Support-Code-1");
    t.ui.Answer("Support-Code-2");
    maintenance->click();
    EXPECT_FALSE(HasSupportCode(t.file.settings()));
    EXPECT_TRUE(t.ui.Showed("stimmen nicht überein"));

    QString opened;
    // The console opens as a modal window that would block click(). A zero-delay timer runs inside
    // that modal loop, records the window's object name and closes it, so click() returns.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = w->objectName();
            w->close();
        }
    });
    // Two matching entries set the code and open the console in the same click.
    t.ui.Answer("Support-Code-1");
    t.ui.Answer("Support-Code-1");
    maintenance->click();
    EXPECT_EQ(opened, QStringLiteral("MaintenanceConsole"));
    EXPECT_TRUE(SupportCodeMatches(t.file.settings(), "Support-Code-1"));

    // A wrong code ends silently; the right one opens the console.
    const int shown = t.ui.shown.size();
    // Once a code is set, a click asks only one question.
    t.ui.Answer("falsch");
    maintenance->click();
    EXPECT_EQ(t.ui.shown.size(), shown + 1);  // only the question itself
    opened.clear();
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened = w->objectName();
            w->close();
        }
    });
    t.ui.Answer("Support-Code-1");
    maintenance->click();
    EXPECT_EQ(opened, QStringLiteral("MaintenanceConsole"));
    // No queued answer may be left over, which confirms each click asked exactly as many questions
    // as answers were queued for it.
    t.ui.ExpectAllAnswersUsed();
    dialog.accept();
}

TEST(MaintenanceConsoleWindow, ShowsQueryRowsReadOnlyAndErrors) {
    TestContext t;
    // Two customers with k1 set; the UPDATE below therefore changes 2 rows.
    t.file.AddCustomer({{"k1", "Erika"}});
    t.file.AddCustomer({{"k1", "Max"}});
    MaintenanceConsole console(t.file.db());
    console.show();
    auto* statement = Child<QPlainTextEdit>(console, "statement");
    auto* log = Child<QPlainTextEdit>(console, "log");
    auto* grid = Child<QTableView>(console, "result");
    // Two statements separated by a semicolon: the UPDATE's row count goes to the log and the
    // SELECT's rows go to the grid, so both must run.
    statement->setPlainText("UPDATE kunden SET k2 = 'x'; SELECT k1 FROM kunden ORDER BY k1");
    Child<QPushButton>(console, "run")->click();
    EXPECT_TRUE(log->toPlainText().contains("Befehl ausgeführt! 2 Zeile(n) geändert"));
    test::SaveScreenshot(&console, QStringLiteral("befehlseingabe"));
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "k1");
    // Ordered by k1, Erika is row 0 and Max is row 1.
    EXPECT_EQ(grid->model()->index(1, 0).data().toString(), "Max");
    // Read-only is checked on both sides: the model's item flags and the view's edit triggers.
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A statement on an unknown table: the database's error, naming the table, is logged after
    // "Fehler: ", and the customer count stays at 2.
    statement->setPlainText("DELETE FROM gibtsnicht");
    Child<QPushButton>(console, "run")->click();
    EXPECT_TRUE(log->toPlainText().contains("Fehler: ")) << log->toPlainText().toStdString();
    EXPECT_TRUE(log->toPlainText().contains("gibtsnicht"));
    EXPECT_EQ(t.file.Count("kunden"), 2);
}

}  // namespace
}  // namespace quorvin::admin

namespace quorvin::admin {
namespace {

using OpenedWindows = test::RecordingWindows;

TEST(SettingsDialog, OpensPasswordTermsAndTheRegisterThroughTheWindowList) {
    TestContext t;
    OpenedWindows windows;
    // Windows opened from the dialog go through ctx.windows, which records their names in the
    // order they are opened.
    t.ctx.windows = &windows;
    TForm8 dialog(t.ctx);
    dialog.show();
    Child<QPushButton>(dialog, "passwordButton")->click();
    Child<QPushButton>(dialog, "paymentTerms")->click();
    // The register's button is never shown; its shortcut presses it.
    QPushButton* dsgvo = Child<QPushButton>(dialog, "dsgvoButton");
    EXPECT_TRUE(dsgvo->isHidden());
    dsgvo->click();
    // Each button adds the name of the window it opens, in click order; the hidden dsgvo button
    // opens its window too.
    EXPECT_EQ(windows.opened, QStringList({"Tfrm_passwort", "Tfrm_zahlbedingungen", "Tfrm_dsgvo"}));
    dialog.accept();
}

}  // namespace
}  // namespace quorvin::admin
