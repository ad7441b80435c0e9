/*
 * Drives the collection window, the debtor list window and the portal access dialog through their
 * real widgets against a test company file. AddClaim inserts claims straight into the inkasso
 * table. Each test then shows a window, answers its prompts through answers queued on tc.ui, and
 * checks the widget models and what ends up in the collection file, the inkasso table or the
 * settings. Answers must be queued before the action that asks for them, and ExpectAllAnswersUsed
 * then checks that every queued answer was consumed.
 */
#include "receivables/collection_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "common/secret_box.h"
#include "receivables/collection.h"
#include "receivables/debtor_list_window.h"
#include "receivables/portal_access_dialog.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Inserts one claim with fixed dates and amounts and returns the new row's key; only rn, the
// multi-line text r3 and the state r7 vary. The debtor list test below shows r7 "1" as "Im
// Inkasso", "2" as "Erledigt" and "0" as "unbearbeitet".
qint64 AddClaim(test::CompanyFile& file, const QString& rn, const QString& r3, const QString& r7) {
    return file.Insert(S("inkasso"), {{S("r1"), S("03.02.2026")},
                                      {S("r3"), r3},
                                      {S("r4"), S("0")},
                                      {S("r5"), S("238,00")},
                                      {S("r6"), S("07.04.2026")},
                                      {S("r7"), r7},
                                      {S("rn"), rn},
                                      {S("mahn"), S("12,50")}});
}

TEST(CollectionWindow, ExportsOnceFillsTheGridAndWritesEditsBackOnClose) {
    test::TestContext tc;
    AddClaim(tc.file, S("4711"), S("Muster GmbH\nErika Mustermann\nWeg 1\n12345 Köln"), S("0"));
    AddClaim(tc.file, S("4712"), S("Nord KG\nMax Nord\nStraße 2\n20095 Hamburg"), S("0"));
    Tinkassohaupt window(tc.ctx);
    window.show();
    // Nothing is loaded before the export, so the grid starts empty even though two claims exist.
    EXPECT_EQ(window.Model()->rowCount(), 0);

    // Queued before the click because the export asks a yes/no question and takes this answer.
    tc.ui.AnswerYes();
    QTest::mouseClick(window.ExportButton(), Qt::LeftButton);
    ASSERT_EQ(window.Model()->rowCount(), 2);
    // The export is offered once: afterwards the button stays disabled, and the fees field already
    // shows the first record's mahn value.
    EXPECT_FALSE(window.ExportButton()->isEnabled());
    EXPECT_EQ(window.FeesField()->text(), S("12,50"));

    // The second record gets its salutation, fees and reason through the panel.
    window.Grid()->setCurrentIndex(window.Model()->index(1, 0));
    window.SalutationField()->setCurrentText(S("Herr"));
    window.FeesField()->clear();
    QTest::keyClicks(window.FeesField(), S("17,50"));
    QTest::keyClicks(window.ReasonField(), S("Lieferung Pc-Hardware; Montage"));
    test::SaveScreenshot(&window, S("inkassobereich"));
    // Accepting writes the panel edits of the current record back to the collection file that is
    // read below.
    window.accept();

    const CollectionFile file = ReadCollectionFile(window.FilePath());
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[1][kRechnungsnummer], S("4712"));
    EXPECT_EQ(file.records[1][kGeschlecht], S("Herr"));
    EXPECT_EQ(file.records[1][kMahnkosten], S("17,50"));
    EXPECT_EQ(file.records[1][kForderungsgrund], S("Lieferung Pc-Hardware; Montage"));
    // The first record was never edited, so it keeps an empty salutation and the fees exported
    // from its claim.
    EXPECT_EQ(file.records[0][kGeschlecht], S(""));
    EXPECT_EQ(file.records[0][kMahnkosten], S("12,50"));

    // Shown again in the same run: the file's records are back and no second export is offered.
    window.show();
    EXPECT_EQ(window.Model()->rowCount(), 2);
    EXPECT_FALSE(window.ExportButton()->isEnabled());
    // Fails if the confirmation queued above was never asked for.
    tc.ui.ExpectAllAnswersUsed();
}

TEST(CollectionWindow, EditsThatCannotBeWrittenKeepTheWindowOpenUntilTheUserLetsThemGo) {
    test::TestContext tc;
    AddClaim(tc.file, S("4711"), S("Muster GmbH\nErika Mustermann"), S("0"));
    Tinkassohaupt window(tc.ctx);
    window.show();
    tc.ui.AnswerYes();
    // ExportAll is called directly instead of through the button; the queued Yes answers its
    // confirmation.
    window.ExportAll();
    ASSERT_EQ(window.Model()->rowCount(), 1);
    // The file's place is taken by a folder, so that writing it fails.
    ASSERT_TRUE(QFile::remove(window.FilePath()));
    ASSERT_TRUE(QDir().mkpath(window.FilePath()));
    // The edit lands only in the model; it is written when the window closes, which is the write
    // that fails below.
    QTest::keyClicks(window.ReasonField(), S("Beratung"));

    // A No to the question raised by the failed write keeps the window open, reports exactly one
    // error and leaves the typed reason in the model.
    tc.ui.AnswerNo();
    window.reject();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(tc.ui.errors.size(), 1);
    EXPECT_EQ(window.Model()->Value(0, kForderungsgrund), S("Beratung"));

    // A Yes to the same question lets the window close with the edit unwritten.
    tc.ui.AnswerYes();
    window.reject();
    EXPECT_FALSE(window.isVisible());
    tc.ui.ExpectAllAnswersUsed();
}

TEST(DebtorListWindow, MarksDoneAndCtrlF12ResetsTheSelectedClaim) {
    test::TestContext tc;
    // r3 here uses CRLF line ends; the list joins the first two lines with " - ", as checked for
    // row 1. Both claims start in state "1".
    AddClaim(tc.file, S("1"), S("A GmbH\r\nAnna A"), S("1"));
    const qint64 second = AddClaim(tc.file, S("2"), S("B GmbH\r\nBernd B"), S("1"));
    Tschuldnerhaupt window(tc.ctx);
    window.show();
    ASSERT_EQ(window.Model()->rowCount(), 2);
    EXPECT_EQ(window.Model()->index(1, 1).data().toString(), S("Im Inkasso"));
    EXPECT_EQ(window.Model()->index(1, 3).data().toString(), S("B GmbH - Bernd B"));
    // Reads the second claim's r7 straight from the table, so the checks below see what was stored
    // and not only what the grid shows.
    const auto state = [&] {
        return tc.file.Value(S("SELECT r7 FROM inkasso WHERE id = %1").arg(second)).toString();
    };

    window.Grid()->setCurrentIndex(window.Model()->index(1, 1));
    QAction* done = nullptr;
    // The action is found by its visible text, so renaming it breaks this lookup.
    for (QAction* a : window.Grid()->actions())
        if (a->text() == S("Status \"Erledigt\" setzen")) done = a;
    ASSERT_NE(done, nullptr);
    done->trigger();
    EXPECT_EQ(state(), S("2"));
    EXPECT_EQ(window.Model()->index(1, 1).data().toString(), S("Erledigt"));

    // Ctrl+F12 is a keyboard shortcut, so the window must be active and the grid focused before
    // the key press reaches it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.Grid()->setFocus();
    QTest::keyClick(window.Grid(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(state(), S("0"));
    EXPECT_EQ(window.Model()->index(1, 1).data().toString(), S("unbearbeitet"));
    // Only the selected claim is reset; the first claim keeps its state.
    EXPECT_EQ(window.Model()->index(0, 1).data().toString(), S("Im Inkasso"));
    test::SaveScreenshot(&window, S("schuldnerverwaltung"));
}

TEST(AccessDataDialog, ShowsTheOlderPasswordAndStoresBothProtectedOnClose) {
    test::TestContext tc;
    const Settings& settings = tc.file.settings();
    settings.WriteSetting(S("Inkasso"), S("user"), S("alt"));
    settings.WriteSetting(S("Inkasso"), S("pass"), S("616263"));  // "abc" in the older form
    // The dialog reads both settings when it is built and converts the older password form for
    // display.
    Tinkassozugang dialog(tc.ctx);
    dialog.show();
    EXPECT_EQ(dialog.UserField()->text(), S("alt"));
    EXPECT_EQ(dialog.PasswordField()->text(), S("abc"));

    dialog.UserField()->setText(S("kunde17"));
    dialog.PasswordField()->setText(S("neu geheim"));
    dialog.reject();  // closing by any way stores the values
    EXPECT_EQ(settings.ReadSetting(S("Inkasso"), S("user")), S("kunde17"));
    // The password is not stored as typed but in protected form, and ReadProtected turns it back
    // into the entered text.
    EXPECT_TRUE(IsProtectedForm(settings.ReadSetting(S("Inkasso"), S("pass"))));
    EXPECT_EQ(settings.ReadProtected(S("Inkasso"), S("pass")), S("neu geheim"));
}

}  // namespace
}  // namespace quorvin::receivables
