/*
 * Drives the dunning window over a seeded DunningWorld with a fixed today and letter clock. It
 * checks which overdue invoices are listed and in what order, the count and total labels, and the
 * step proposed for a clicked row. It also checks what dunning a row or handing it over does to
 * the list and to the rechnungen table. Each AnswerNo or AnswerYes queued on w.ui() is consumed by
 * the next question a click raises, so it must be queued before that click.
 */
#include "receivables/dunning_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>

#include "dunning_fixture.h"
#include "recording_windows.h"
#include "screenshot.h"

namespace quorvin::test {
namespace {

// Finds the model row whose column 2 text equals the invoice number, so clicks do not depend on
// the sort order; returns -1 when no row matches.
int RowOfNumber(QStandardItemModel* m, int rn) {
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->item(r, 2)->text() == QString::number(rn)) return r;
    return -1;
}

using OpenedWindows = test::RecordingWindows;

TEST(DunningWindow, ListsOverdueInvoicesProposesTheStepAndDunsIt) {
    DunningWorld w;
    // With these three user settings, clicking invoice 11 below proposes a fee of 10,00 and a new
    // due date ten days after today.
    w.Setting(QStringLiteral("User"), QStringLiteral("MGTYP"), QStringLiteral("pro"));
    w.Setting(QStringLiteral("User"), QStringLiteral("MG1M"), QStringLiteral("5"));
    w.Setting(QStringLiteral("User"), QStringLiteral("M1"), QStringLiteral("10"));
    w.Add({.rn = 11, .due = kToday.addDays(-3), .amount = 200, .level = 1});
    w.Add({.rn = 12, .due = kToday.addDays(-30), .amount = 50.5, .level = 3});
    // Only 11 and 12 are overdue, so 13, due today, is not listed, yet its 99 still counts in the
    // total label: 200 + 50,50 + 99 = 349,50.
    w.Add({.rn = 13, .due = kToday, .amount = 99});
    receivables::Tform_mahnlauf window(w.ctx());
    // Today and the letter clock are fixed so that due-date comparisons and the proposed due date
    // come out the same on every run.
    window.SetToday([] { return kToday; });
    window.Letters().SetClock([] { return QDateTime(kToday, QTime(9, 15)); });
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    QStandardItemModel* m = window.Model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->item(0, 2)->text(), QStringLiteral("12"));  // earliest due date first
    EXPECT_EQ(m->item(0, 1)->text(), QStringLiteral("2. Mahnung erfolgt"));
    EXPECT_EQ(m->item(1, 1)->text(), QStringLiteral("Zahlungserinnerung erfolgt"));
    EXPECT_EQ(window.CountLabel()->text(), QStringLiteral("2 überfällige Rechnungen"));
    EXPECT_EQ(window.TotalLabel()->text(), QStringLiteral("Insgesamt Außenstände: 349,50 €"));
    EXPECT_FALSE(window.DunButton()->isEnabled());
    auto* settingsButton = window.findChild<QToolButton*>(QStringLiteral("Einstellungen ändern"));
    ASSERT_NE(settingsButton, nullptr);
    ASSERT_TRUE(settingsButton->isEnabled());
    // The registry is set only around the settings click and cleared again, so the later "Zum
    // Inkasso" click finds no windows and has to report that instead.
    OpenedWindows windows;
    w.ctx().windows = &windows;
    settingsButton->click();
    EXPECT_EQ(windows.opened, QStringList({QStringLiteral("TForm8")}));
    w.ctx().windows = nullptr;

    // The last letter is out: answering No keeps it listed and not dunnable.
    w.ui().AnswerNo();
    // Invoice 12 is at level 3, so the click warns and asks; the queued No keeps the row listed
    // and leaves the dun button off.
    window.ClickRow(RowOfNumber(m, 12));
    EXPECT_TRUE(w.ui().Showed(QStringLiteral("Diese Rechnung wurde schon 3 Mal angemahnt!!")));
    EXPECT_FALSE(window.DunButton()->isEnabled());
    EXPECT_EQ(m->rowCount(), 2);

    // Invoice 11 is at level 1, so clicking it enables dunning and fills the proposed fee and due
    // date.
    window.ClickRow(RowOfNumber(m, 11));
    EXPECT_TRUE(window.DunButton()->isEnabled());
    EXPECT_EQ(window.NewFeeField()->text(), QStringLiteral("10,00"));
    EXPECT_EQ(window.NewDueField()->date(), kToday.addDays(10));
    SaveScreenshot(&window, QStringLiteral("mahnlauf"));

    QTemporaryDir dir;
    PreviewResult seen;
    // DunSelected runs inside WithPreview with a PDF path in the temporary folder; seen.shown
    // records that a preview appeared.
    WithPreview(
        [&] {
            window.DunSelected();
            return true;
        },
        dir.filePath(QStringLiteral("m.pdf")), &seen);
    EXPECT_TRUE(seen.shown);
    // Dunning copies the recipient's name lines to the clipboard, one per line.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Meier Bau KG\nMeier"));
    EXPECT_EQ(m->rowCount(), 1);  // due again only in ten days
    EXPECT_FALSE(window.DunButton()->isEnabled());
    // The level in r7 moves from 1 to 2, and the fee written to mahn is the proposed 10,00.
    EXPECT_EQ(w.file().Value(QStringLiteral("SELECT r7 FROM rechnungen WHERE rn = 11")).toInt(), 2);
    EXPECT_DOUBLE_EQ(
        w.file().Value(QStringLiteral("SELECT mahn FROM rechnungen WHERE rn = 11")).toDouble(),
        10.0);

    // "Zum Inkasso" without the collection window says so.
    window.findChild<QToolButton*>(QStringLiteral("Zum Inkasso"))->click();
    EXPECT_TRUE(w.ui().Showed(QStringLiteral("Inkassobereich")));
}

// Answering Yes for an invoice dunned three times hands it over: one inkasso row for rn 12, r7 set
// to 4, and the row leaves the list.
TEST(DunningWindow, HandOverAfterTheLastLetterEmptiesTheList) {
    DunningWorld w;
    w.Add({.rn = 12, .due = kToday.addDays(-30), .amount = 50.5, .level = 3});
    receivables::Tform_mahnlauf window(w.ctx());
    window.SetToday([] { return kToday; });
    window.show();
    QApplication::processEvents();
    w.ui().AnswerYes();
    window.ClickRow(0);
    EXPECT_EQ(window.Model()->rowCount(), 0);
    EXPECT_EQ(w.file().Count(QStringLiteral("inkasso"), QStringLiteral("rn = '12'")), 1);
    EXPECT_EQ(w.file().Value(QStringLiteral("SELECT r7 FROM rechnungen WHERE rn = 12")).toInt(), 4);
}

}  // namespace
}  // namespace quorvin::test
