/*
 * Drives the texts window and the payment-term window through their widgets against a test company
 * file, checking what reaches the database and when. The helpers find a push button by caption, a
 * tree item by group and child text, and the open cell editor of a grid; Text reads one column of
 * row 1 of texte. Each test builds a TestContext and inspects its file and its ui recorder between
 * clicks and key presses. Database reads placed between steps pin down the moment each edit is
 * written: on closing, on row change, on post, or at once for deletes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "documents/payment_terms_window.h"
#include "documents/record_navigator.h"
#include "documents/table_edit_model.h"
#include "documents/texts.h"
#include "documents/texts_window.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::documents {
namespace {

// Returns the first push button below parent, at any depth, whose caption matches exactly, or
// null; callers dereference the result directly, so a renamed caption crashes the test instead of
// failing it.
QPushButton* ButtonIn(QWidget* parent, const QString& caption) {
    for (auto* b : parent->findChildren<QPushButton*>()) {
        if (b->text() == caption) return b;
    }
    return nullptr;
}

// Looks only at top-level items and column 0; an empty child returns the group itself, and a group
// without the child lets the search go on to a later group of the same name before giving null.
QTreeWidgetItem* TreeEntry(QTreeWidget* tree, const QString& group, const QString& child = {}) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        if (g->text(0) != group) continue;
        if (child.isEmpty()) return g;
        for (int j = 0; j < g->childCount(); ++j) {
            if (g->child(j)->text(0) == child) return g->child(j);
        }
    }
    return nullptr;
}

// The column name is pasted into the SQL, so callers pass only fixed column names such as "t8";
// row id 1 holds the fixed texts.
QString Text(test::CompanyFile& file, const QString& column) {
    return file.db()
        .Scalar(QStringLiteral("SELECT %1 FROM texte WHERE id = 1").arg(column))
        .toString();
}

TEST(TextWindow, TreeShowsThePagesAndMemosAreWrittenOnClosing) {
    test::TestContext t;
    // Seeded before the window opens, so the memo must show stored content and typing later
    // appends to it.
    t.file.db().Execute(QStringLiteral("UPDATE texte SET t8 = 'Anbei die Rechnung.' WHERE id = 1"));
    TForm5 window(t.ctx);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget* tree = window.Tree();
    QStackedWidget* pages = window.Pages();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        EXPECT_TRUE(group->isExpanded()) << group->text(0).toStdString();
        // Selecting a child first and then the group shows that choosing a group switches the
        // stack back to page 0 rather than leaving the previous page up.
        tree->setCurrentItem(group->child(0));
        tree->setCurrentItem(group);
        EXPECT_EQ(pages->currentIndex(), 0) << group->text(0).toStdString();
    }
    test::SaveScreenshot(&window, QStringLiteral("TForm5_picture"));

    // page is the expected stack index; column is the object name of the page's memo, empty where
    // none is checked; label is a fragment that some label on the page must contain.
    struct Case {
        QString group, child;
        int page;
        QString column, label;
    };
    // The two Rechnungstexte pages name no memo column because they hold block lists (see the
    // block-list test); Gutschriftsmail is page 11 with column t3.
    const Case cases[] = {
        {"Angebotstexte", "Text nach der Anrede", 1, "t1", "Text nach der Anrede"},
        {"Angebotstexte", "Abschließender Text", 2, "t2", "Abschließender Text - Sie brauchen"},
        {"Rechnungstexte", "Text nach Anrede", 3, {}, {}},
        {"Rechnungstexte", "Abschließender Text", 4, {}, "nach den Kontoinformationen"},
        {"Mahnungstexte", "Zahlungserinnerung", 5, "t5", "Text bei Zahlungserinnerung"},
        {"Mahnungstexte", "1. Mahnung", 6, "t6", "Text bei der ersten Mahnung"},
        {"Mahnungstexte", "2. Mahnung", 7, "t7", "Text bei der zweiten Mahnung"},
        {"E-Mailtexte", "Rechnungsmail", 8, "t8", "Rechnungsemail - Sie brauchen"},
        {"E-Mailtexte", "Angebotsmail", 9, "t9", "Angebotsemail"},
        {"E-Mailtexte", "Zahlungserinnerungsmail", 10, "t10", "Zahlungserinnerungsemail"},
        {"E-Mailtexte", "Gutschriftsmail", 11, "t3", "Gutschriftsmail"},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* entry = TreeEntry(tree, c.group, c.child);
        ASSERT_TRUE(entry) << c.child.toStdString();
        tree->setCurrentItem(entry);
        EXPECT_EQ(pages->currentIndex(), c.page) << c.child.toStdString();
        QWidget* page = pages->currentWidget();
        if (!c.column.isEmpty()) {
            auto* memo = page->findChild<QPlainTextEdit*>(c.column);
            EXPECT_TRUE(memo) << c.column.toStdString();
        }
        if (!c.label.isEmpty()) {
            bool found = false;
            // Every label is scanned with contains, so a label whose text is longer than the
            // fragment still matches.
            for (auto* l : page->findChildren<QLabel*>()) found |= l->text().contains(c.label);
            EXPECT_TRUE(found) << c.label.toStdString();
        }
    }

    tree->setCurrentItem(
        TreeEntry(tree, QStringLiteral("E-Mailtexte"), QStringLiteral("Rechnungsmail")));
    auto* memo = pages->currentWidget()->findChild<QPlainTextEdit*>(QStringLiteral("t8"));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Anbei die Rechnung."));
    memo->moveCursor(QTextCursor::End);
    // The single quotes check that writing the memo survives quote characters.
    QTest::keyClicks(memo, QStringLiteral(" Bitte 'sofort' zahlen."));
    test::SaveScreenshot(&window, QStringLiteral("TForm5_memo"));
    // Typing alone writes nothing; the stored text is still the seeded one.
    EXPECT_EQ(Text(t.file, QStringLiteral("t8")), QStringLiteral("Anbei die Rechnung."));

    // Beenden both hides the window and writes the memos.
    ButtonIn(&window, QStringLiteral("Beenden"))->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Text(t.file, QStringLiteral("t8")),
              QStringLiteral("Anbei die Rechnung. Bitte 'sofort' zahlen."));

    // The page last shown stays selected; closing with the close box writes too.
    window.show();
    // Page 8 is the Rechnungsmail page selected before closing.
    EXPECT_EQ(pages->currentIndex(), 8);
    memo->setPlainText(QStringLiteral("Neu"));
    window.close();
    EXPECT_EQ(Text(t.file, QStringLiteral("t8")), QStringLiteral("Neu"));
    // shown collects every message the window displayed; it is joined into the failure text when
    // not empty.
    EXPECT_TRUE(t.ui.shown.isEmpty()) << t.ui.shown.join(QLatin1Char('\n')).toStdString();
}

TEST(TextWindow, FailedWriteOnClosingKeepsTheWindowAndTheEdits) {
    test::TestContext t;
    TForm5 window(t.ctx);
    window.show();
    window.Tree()->setCurrentItem(
        TreeEntry(window.Tree(), QStringLiteral("Mahnungstexte"), QStringLiteral("1. Mahnung")));
    auto* memo = window.Pages()->currentWidget()->findChild<QPlainTextEdit*>(QStringLiteral("t6"));
    ASSERT_TRUE(memo);
    QTest::keyClicks(memo, QStringLiteral("Bitte zahlen Sie umgehend."));
    // From here updates of texte fail; DropRefusal removes this by the same name "block".
    test::RefuseWrites(t.file.db(), QStringLiteral("block"), QStringLiteral("UPDATE"),
                       QStringLiteral("texte"), QStringLiteral("gesperrt"));
    window.close();
    // The refused write keeps the window open and the typed text in the memo, and exactly one
    // error is reported.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Bitte zahlen Sie umgehend."));
    EXPECT_EQ(t.ui.errors.size(), 1);

    test::DropRefusal(t.file.db(), QStringLiteral("block"), QStringLiteral("texte"));
    // With the refusal dropped the same close succeeds and writes the kept text.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Text(t.file, QStringLiteral("t6")), QStringLiteral("Bitte zahlen Sie umgehend."));
}

TEST(TextWindow, BlockListsWriteOnRowChangeAddAndDeleteAtOnce) {
    test::TestContext t;
    // Inserted in this order, so row 0 is Standard and row 1 Stammkunde, as the assertions below
    // expect.
    for (const char* name : {"Standard", "Stammkunde"}) {
        t.file.Insert(
            QStringLiteral("RG_TEXTE_VOR"),
            {{QStringLiteral("Beschr"), QString::fromUtf8(name)},
             {QStringLiteral("Inhalt"), QStringLiteral("Text %1").arg(QString::fromUtf8(name))}});
    }
    TForm5 window(t.ctx);
    window.show();
    window.Tree()->setCurrentItem(TreeEntry(window.Tree(), QStringLiteral("Rechnungstexte"),
                                            QStringLiteral("Text nach Anrede")));
    QWidget* page = window.Pages()->currentWidget();
    auto* view = page->findChild<QTableView*>(QStringLiteral("RG_TEXTE_VOR"));
    // The page has one line edit (the name) and one plain-text edit (the content), so the first of
    // each is taken.
    auto* name = page->findChild<QLineEdit*>();
    auto* content = page->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(view && name && content);
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Beschreibung"));
    EXPECT_EQ(name->text(), QStringLiteral("Standard"));
    EXPECT_EQ(content->toPlainText(), QStringLiteral("Text Standard"));

    // end(false) puts the cursor at the end without selecting, so " (alt)" is appended.
    name->end(false);
    QTest::keyClicks(name, QStringLiteral(" (alt)"));
    EXPECT_EQ(
        t.file.Count(QStringLiteral("RG_TEXTE_VOR"), QStringLiteral("Beschr = 'Standard (alt)'")),
        0);
    // Column 1 is the name column whose header reads Beschreibung.
    view->setCurrentIndex(view->model()->index(1, 1));  // moving on writes the row left
    EXPECT_EQ(
        t.file.Count(QStringLiteral("RG_TEXTE_VOR"), QStringLiteral("Beschr = 'Standard (alt)'")),
        1);
    EXPECT_EQ(name->text(), QStringLiteral("Stammkunde"));

    // A new entry goes where the current row is; only its text is typed.
    ButtonIn(page, QStringLiteral("Neuer Eintrag"))->click();
    // The new row takes the current position 1, pushing Stammkunde down to row 2, so the model
    // holds three rows.
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_TRUE(name->text().isEmpty());
    QTest::keyClicks(content, QStringLiteral("Ohne Namen"));
    test::SaveScreenshot(&window, QStringLiteral("TForm5_blocks"));
    // The new block is still only in the model; the table count stays 2 until closing.
    EXPECT_EQ(t.file.Count(QStringLiteral("RG_TEXTE_VOR")), 2);
    window.close();
    EXPECT_EQ(t.file.Count(QStringLiteral("RG_TEXTE_VOR")), 3);
    // COALESCE makes a NULL name and an empty name both count as nameless.
    EXPECT_EQ(t.file.Count(QStringLiteral("RG_TEXTE_VOR"),
                           QStringLiteral("COALESCE(Beschr, '') = '' AND Inhalt = 'Ohne Namen'")),
              1);

    // Reopened, the nameless block is listed; deleting takes a row away at once, without a
    // question.
    window.show();
    EXPECT_EQ(view->model()->rowCount(), 3);
    // Row 0 is now the renamed Standard (alt) block.
    view->setCurrentIndex(view->model()->index(0, 1));
    ButtonIn(page, QStringLiteral("Eintrag löschen"))->click();
    EXPECT_EQ(t.file.Count(QStringLiteral("RG_TEXTE_VOR")), 2);
    EXPECT_EQ(
        t.file.Count(QStringLiteral("RG_TEXTE_VOR"), QStringLiteral("Beschr = 'Standard (alt)'")),
        0);
    // Unlike the payment-term grid, deleting a block asks no question.
    EXPECT_TRUE(t.ui.questions.isEmpty());

    // An entry added and left empty is not written.
    ButtonIn(page, QStringLiteral("Neuer Eintrag"))->click();
    // The new row is left without name or text, so closing drops it: the count stays 2 and the
    // table RG_TEXTE also stays empty.
    window.close();
    EXPECT_EQ(t.file.Count(QStringLiteral("RG_TEXTE_VOR")), 2);
    EXPECT_EQ(t.file.Count(QStringLiteral("RG_TEXTE")), 0);
    EXPECT_TRUE(t.ui.shown.isEmpty()) << t.ui.shown.join(QLatin1Char('\n')).toStdString();
}

// The open cell editor (closed ones linger hidden until deleted).
QLineEdit* CellEditor(QTableView* grid) {
    // Takes the first visible line edit in the viewport, or null if no editor is open.
    for (auto* e : grid->viewport()->findChildren<QLineEdit*>()) {
        if (e->isVisible()) return e;
    }
    return nullptr;
}

// Selects the cell and opens its editor; returns null when the cell opens none.
QLineEdit* OpenEditor(QTableView* grid, int row, int column) {
    grid->setCurrentIndex(grid->model()->index(row, column));
    grid->edit(grid->currentIndex());
    return CellEditor(grid);
}

TEST(PaymentTermWindow, GridEditsAreWrittenByPostRowChangeAndClosing) {
    test::TestContext t;
    t.file.Insert(QStringLiteral("zahl_bedingungen"),
                  {{QStringLiteral("bedingung"), QStringLiteral("sofort")}});
    t.file.Insert(QStringLiteral("zahl_bedingungen"),
                  {{QStringLiteral("bedingung"), QStringLiteral("14 Tage")}});
    Tfrm_zahlbedingungen window(t.ctx);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* grid = window.Grid();
    // The grid is checked to never show a horizontal scroll bar.
    EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    RecordNavigator* nav = window.Navigator();

    // Insert, type, post.
    nav->Button(RecordNavigator::Last)->click();
    // Insert leaves a cell editor open by itself, since CellEditor finds one without calling
    // edit().
    nav->Button(RecordNavigator::Insert)->click();
    QLineEdit* editor = CellEditor(grid);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("30 Tage netto"));
    test::SaveScreenshot(&window, QStringLiteral("Tfrm_zahlbedingungen"));
    // Post writes the new row at once, before any row change.
    nav->Button(RecordNavigator::Post)->click();
    EXPECT_EQ(t.file.Count(QStringLiteral("zahl_bedingungen"),
                           QStringLiteral("bedingung = '30 Tage netto'")),
              1);

    // Typing into a row and moving to another one writes it.
    editor = OpenEditor(grid, 0, 1);
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("sofort ohne Abzug"));
    // Moving to the next row writes the row being left.
    nav->Button(RecordNavigator::Next)->click();
    EXPECT_EQ(t.file.Count(QStringLiteral("zahl_bedingungen"),
                           QStringLiteral("bedingung = 'sofort ohne Abzug'")),
              1);

    // Deleting asks first.
    const int before = t.file.Count(QStringLiteral("zahl_bedingungen"));
    // Answers are queued for the next question; No must leave the count unchanged, Yes removes one
    // row.
    t.ui.AnswerNo();
    nav->Button(RecordNavigator::Delete)->click();
    EXPECT_EQ(t.file.Count(QStringLiteral("zahl_bedingungen")), before);
    t.ui.AnswerYes();
    nav->Button(RecordNavigator::Delete)->click();
    EXPECT_EQ(t.file.Count(QStringLiteral("zahl_bedingungen")), before - 1);
    // Both deletes asked the same question; the first one recorded is checked.
    EXPECT_EQ(t.ui.questions.value(0), QStringLiteral("Datensatz löschen?"));

    // An edit still open in the grid is written when the window closes.
    editor = OpenEditor(grid, 0, 1);
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Vorkasse"));
    // reject() closes the dialog the way Escape does; the open editor's text must still be
    // written.
    window.reject();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(
        t.file.Count(QStringLiteral("zahl_bedingungen"), QStringLiteral("bedingung = 'Vorkasse'")),
        1);
    // Fails if a queued answer was never asked for.
    t.ui.ExpectAllAnswersUsed();
}

}  // namespace
}  // namespace quorvin::documents
