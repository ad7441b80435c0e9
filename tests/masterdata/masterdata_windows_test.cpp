/*
 * Drives the own address, country picker and bank data dialogs through real widgets and keystrokes
 * against a test company file. Each test builds its own TestContext and seeds or blocks the stored
 * row directly through the database. It then works the window by object name or button caption.
 * Saved results are checked through a second Database handle, so they come from the file and not
 * from the window. Errors, notices and messages are read from the lists the test UI records, not
 * from real message boxes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "masterdata/bank_data.h"
#include "masterdata/bank_window.h"
#include "masterdata/country_picker_window.h"
#include "masterdata/own_address.h"
#include "masterdata/own_address_window.h"
#include "screenshot.h"
#include "store/sender_data.h"
#include "test_context.h"

namespace quorvin::masterdata {
namespace {

// Like a caption search over all buttons, but only QPushButton children are considered; returns
// nullptr when no caption matches.
QPushButton* ButtonNamed(QWidget* window, const QString& caption) {
    for (auto* b : window->findChildren<QPushButton*>()) {
        if (b->text() == caption) return b;
    }
    return nullptr;
}

TEST(OwnAddressWindow, LoadsOnShowRefusesTheLongFooterAndSavesAsTyped) {
    test::TestContext t;
    OwnAddress stored;
    stored.a1 = QStringLiteral("Alte Firma");
    stored.a5 = QStringLiteral("12345 Altstadt");
    SaveOwnAddress(t.file.db(), stored);

    Tadressehaupt window(t.ctx);
    auto* a1 = window.findChild<QLineEdit*>(QStringLiteral("a1"));
    auto* a5 = window.findChild<QLineEdit*>(QStringLiteral("a5"));
    auto* frei = window.findChild<QLineEdit*>(QStringLiteral("frei"));
    auto* land = window.findChild<QComboBox*>(QStringLiteral("land"));
    ASSERT_TRUE(a1 && a5 && frei && land);
    // The first value comes from the constructor, before the window is ever shown.
    EXPECT_EQ(a1->text(), QStringLiteral("Alte Firma"));  // loaded when created

    // Another window changed the row in the meantime: showing reads it again.
    stored.a1 = QStringLiteral("Neue Firma");
    SaveOwnAddress(t.file.db(), stored);
    // The row was changed after construction, and showing the window must read it again.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(a1->text(), QStringLiteral("Neue Firma"));
    // The country box offers four entries, and the fourth is checked by its text.
    EXPECT_EQ(land->count(), 4);
    EXPECT_EQ(land->itemText(3), QStringLiteral("Kanarische Inseln"));

    frei->clear();
    // 141 keystrokes leave 140 characters, so the field's input limit drops the last one.
    QTest::keyClicks(frei, QString(141, QLatin1Char('f')));
    EXPECT_EQ(frei->text().size(), 140);

    land->setFocus();
    // Selecting all first makes the typed name replace the current country instead of being
    // appended to it.
    land->lineEdit()->selectAll();
    QTest::keyClicks(land->lineEdit(), QStringLiteral("Liechtenstein"));
    // Cleared so the save stores an empty postcode/town, which the sender data check at the end
    // expects empty.
    a5->clear();
    QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("paypal")),
                     QStringLiteral("kasse@example.de"));
    test::SaveScreenshot(&window, QStringLiteral("Tadressehaupt"));

    QPushButton* save = ButtonNamed(&window, QStringLiteral("Speichern und Schließen"));
    ASSERT_TRUE(save);
    save->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // A successful save raises no dialog at all; on failure the joined texts are printed.
    EXPECT_TRUE(t.ui.shown.isEmpty()) << t.ui.shown.join(QLatin1Char('\n')).toStdString();

    // A fresh handle reads what was committed to the file rather than anything cached by the
    // window.
    auto next = store::Database::Open(t.file.path());
    const OwnAddress saved = LoadOwnAddress(*next);
    EXPECT_EQ(saved.a1, QStringLiteral("Neue Firma"));
    EXPECT_EQ(saved.land, QStringLiteral("Liechtenstein"));
    EXPECT_EQ(saved.frei, QString(140, QLatin1Char('f')));
    EXPECT_EQ(saved.paypal, QStringLiteral("kasse@example.de"));
    EXPECT_TRUE(store::LoadSenderData(*next).postcodeTown.isEmpty());
}

TEST(OwnAddressWindow, FailedSaveShowsTheErrorAndKeepsWhatWasTyped) {
    test::TestContext t;
    Tadressehaupt window(t.ctx);
    window.show();
    auto* a1 = window.findChild<QLineEdit*>(QStringLiteral("a1"));
    QTest::keyClicks(a1, QStringLiteral("Neue Firma"));
    // Another instance has the file in a state where the update fails.
    {
        // The second handle installs the refusal for UPDATE on adresse and is dropped before the
        // save. The window's own save then fails with the given text "gesperrt".
        auto other = store::Database::Open(t.file.path());
        test::RefuseWrites(*other, QStringLiteral("block"), QStringLiteral("UPDATE"),
                           QStringLiteral("adresse"), QStringLiteral("gesperrt"));
    }
    ButtonNamed(&window, QStringLiteral("Speichern und Schließen"))->click();
    // After a failed save the window stays open and keeps the typed text, and exactly one error
    // naming the refusal is shown.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(a1->text(), QStringLiteral("Neue Firma"));
    ASSERT_EQ(t.ui.errors.size(), 1);
    EXPECT_TRUE(t.ui.errors[0].contains(QStringLiteral("gesperrt")));
    EXPECT_TRUE(t.ui.Showed(QStringLiteral("Adressdaten speichern")));
}

TEST(OwnAddressWindow, LongerFooterFromOlderDataIsNotCutSilently) {
    test::TestContext t;
    // Writes 150 characters straight into the row, past the 140-character limit that the field and
    // SaveOwnAddress enforce.
    t.file.db().Execute(QStringLiteral("UPDATE adresse SET frei = :f WHERE id = 1"),
                        {{QStringLiteral(":f"), QString(150, QLatin1Char('z'))}});
    Tadressehaupt window(t.ctx);
    window.show();
    // The stored footer is loaded in full, not truncated to the field's limit.
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("frei"))->text().size(), 150);
    ButtonNamed(&window, QStringLiteral("Speichern und Schließen"))->click();
    // Saving is refused with one notice naming both lengths, 150 and 140, the window stays open,
    // and the stored footer still has 150 characters.
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(t.ui.notices.size(), 1);
    EXPECT_TRUE(t.ui.notices[0].contains(QStringLiteral("150 Zeichen")));
    EXPECT_TRUE(t.ui.notices[0].contains(QStringLiteral("140 Zeichen")));
    EXPECT_EQ(LoadOwnAddress(t.file.db()).frei.size(), 150);
}

TEST(OwnAddressWindow, CountryFromThePickerGoesIntoTheLandField) {
    test::TestContext t;
    // The language setting "en" makes the picker list English country names.
    t.file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"),
                                   QStringLiteral("en"));
    Tadressehaupt window(t.ctx);
    window.show();
    auto* land = window.findChild<QComboBox*>(QStringLiteral("land"));
    QToolButton* pick = nullptr;
    for (auto* b : window.findChildren<QToolButton*>()) {
        if (b->accessibleName().contains(QStringLiteral("EU-Länder"))) pick = b;
    }
    ASSERT_TRUE(pick && land);

    bool picked = false;
    // The picker runs modally, so pick->click() blocks inside its event loop. This zero-delay
    // timer fires within that loop, finds the picker as the active modal widget, clicks "Austria"
    // and takes it. A failed ASSERT here only leaves the lambda, and the check of picked then
    // fails.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<Tlaender*>(QApplication::activeModalWidget());
        ASSERT_TRUE(picker);
        auto* list = picker->findChild<QListWidget*>();
        auto items = list->findItems(QStringLiteral("Austria"), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.first()).center());
        ButtonNamed(picker, QStringLiteral("Übernehmen"))->click();
        picked = true;
    });
    pick->click();
    // True only if the timer ran while the picker was open.
    EXPECT_TRUE(picked);
    EXPECT_EQ(land->currentText(), QStringLiteral("Austria"));
}

TEST(CountryPicker, ListsByLanguageAndTakesTheClickedEntry) {
    test::TestContext t;
    t.file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"),
                                   QStringLiteral("en"));
    Tlaender picker(t.ctx);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto* list = picker.findChild<QListWidget*>();
    QPushButton* take = ButtonNamed(&picker, QStringLiteral("Übernehmen"));
    ASSERT_TRUE(list && take);
    // The take button stays disabled and nothing is selected until an entry is clicked.
    EXPECT_FALSE(take->isEnabled());
    EXPECT_FALSE(list->findItems(QStringLiteral("Germany"), Qt::MatchExactly).isEmpty());
    // With "en", the list holds English names and not German ones.
    EXPECT_TRUE(list->findItems(QStringLiteral("Deutschland"), Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(picker.SelectedCountry());
    test::SaveScreenshot(&picker, QStringLiteral("Tlaender"));

    QListWidgetItem* item = list->findItems(QStringLiteral("Belgium"), Qt::MatchExactly).first();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    EXPECT_TRUE(take->isEnabled());
    take->click();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.SelectedCountry(), QStringLiteral("Belgium"));

    // Shown again in German, nothing selected and the button off until the next click; an entry
    // selected and the window closed with its close box counts as chosen too.
    t.file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"), QString());
    picker.show();
    EXPECT_FALSE(take->isEnabled());
    EXPECT_FALSE(picker.SelectedCountry());
    item = list->findItems(QStringLiteral("Belgien"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    picker.close();
    EXPECT_EQ(picker.SelectedCountry(), QStringLiteral("Belgien"));

    // With "fr", the list is empty and no country is selected.
    t.file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"),
                                   QStringLiteral("fr"));
    picker.show();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(picker.SelectedCountry());
}

TEST(BankWindow, WarnsAboutTypedNumbersAndSavesThemAsTyped) {
    test::TestContext t;
    BankData stored;
    // This value sits in b[3] but is shown in field b4; see the field mapping below.
    stored.b[3] = QStringLiteral("DE00 kaputt");  // a stored bad IBAN is not complained about
    SaveBankData(t.file.db(), stored);

    Tbankhaupt window(t.ctx);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Field n has the object name "b<n>" and holds b[n-1]; for example, field(4) shows b[3] and
    // field(10) shows b[9].
    auto field = [&](int n) { return window.findChild<QLineEdit*>(QStringLiteral("b%1").arg(n)); };
    EXPECT_EQ(field(4)->text(), QStringLiteral("DE00 kaputt"));
    // Loading the stored bad value raises no message.
    EXPECT_TRUE(t.ui.messages.isEmpty());

    QTest::keyClicks(field(3), QStringLiteral("Sparkasse Musterstadt"));
    field(4)->clear();
    QTest::keyClicks(field(4), QStringLiteral("DE89 3704 0044 0532 0130 01"));
    // Return in the IBAN field runs the check and leaves one message mentioning IBAN.
    QTest::keyClick(field(4), Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());  // Return checks the field, it does not close the window
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_TRUE(t.ui.messages[0].contains(QStringLiteral("IBAN")));

    QTest::keyClicks(field(5), QStringLiteral("COBADEFFXXX"));
    QTest::keyClick(field(5), Qt::Key_Return);
    QTest::keyClicks(field(10), QStringLiteral("COB"));
    QTest::keyClick(field(10), Qt::Key_Return);
    // "COBADEFFXXX" in field 5 adds no message, while "COB" in field 10 adds the second one, about
    // SWIFT BIC.
    ASSERT_EQ(t.ui.messages.size(), 2);
    EXPECT_TRUE(t.ui.messages[1].contains(QStringLiteral("SWIFT BIC")));
    QTest::keyClicks(field(6), QStringLiteral("0815"));
    test::SaveScreenshot(&window, QStringLiteral("Tbankhaupt"));

    // The save stores the values exactly as typed, including the ones that were warned about.
    ButtonNamed(&window, QStringLiteral("Speichern und Schließen"))->click();
    EXPECT_FALSE(window.isVisible());

    auto next = store::Database::Open(t.file.path());
    const BankData saved = LoadBankData(*next);
    EXPECT_EQ(saved.b[2], QStringLiteral("Sparkasse Musterstadt"));
    EXPECT_EQ(saved.b[3], QStringLiteral("DE89 3704 0044 0532 0130 01"));
    EXPECT_EQ(saved.b[4], QStringLiteral("COBADEFFXXX"));
    EXPECT_EQ(saved.b[5], QStringLiteral("0815"));
    EXPECT_EQ(saved.b[9], QStringLiteral("COB"));
    // The print data read their first IBAN from the same b[3] column.
    EXPECT_EQ(store::LoadSenderData(*next).iban1, saved.b[3]);

    // The hidden reload command reads the row without showing the window.
    BankData changed = saved;
    changed.b[2] = QStringLiteral("Volksbank");
    SaveBankData(t.file.db(), changed);
    window.Reload();
    // field(3) shows b[2], which was changed directly in the database.
    EXPECT_EQ(field(3)->text(), QStringLiteral("Volksbank"));
}

}  // namespace
}  // namespace quorvin::masterdata
