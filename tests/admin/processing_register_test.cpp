/*
 * Checks the processing register kept in table vvz. Loading lists the records newest first, saving
 * a record marked as standard clears the mark on every other record, a refused save changes
 * nothing, and any record can be deleted. RegisterWindow drives the Tfrm_dsgvo window over a fresh
 * company file through its navigation buttons, fields and question boxes. Marks reads the marks
 * through a separate connection, so only committed changes count. The window moves between Browse,
 * Edit and Insert, posts a pending change when the user moves to another record, and asks when it
 * is closed with a change pending.
 */
#include "admin/processing_register.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "admin/processing_register_window.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::admin {
namespace {

// id → standard mark, as another program reading the file sees them.
std::map<qint64, int> Marks(test::CompanyFile& file) {
    std::map<qint64, int> marks;
    // A separate connection sees only what the window's or the logic's connection has committed.
    auto db = store::Database::Open(file.path());
    QSqlQuery q = db->Query(QStringLiteral("SELECT id, ISTSTANDARD FROM vvz"));
    while (q.next()) marks[q.value(0).toLongLong()] = q.value(1).toInt();
    return marks;
}

TEST(ProcessingRegister, NewFileHoldsTheThreeStartingRecordsFirstMarkedAndListedLast) {
    test::CompanyFile file;
    const auto records = LoadRegister(file.db());
    ASSERT_EQ(records.size(), 3u);
    // Higher ids come first, so the oldest starting record is last, and it is the only one marked.
    EXPECT_GT(records[0].id, records[1].id);
    EXPECT_GT(records[1].id, records[2].id);
    EXPECT_TRUE(records[2].standard);
    EXPECT_FALSE(records[0].standard || records[1].standard);
    EXPECT_EQ(records[2].purpose, QStringLiteral("Belieferung mit Waren"));
    EXPECT_EQ(records[2].processing, QStringLiteral("per Post, per E-Mail"));
}

TEST(ProcessingRegister, OnlyAPostedStandardRecordTakesTheMarkFromTheOthers) {
    struct Case {
        const char* what;
        bool insert;  // a new record instead of an edit of the second starting record
        bool standard;
        bool firstKeepsMark;
    };
    for (const Case c :
         {Case{"edit without mark", false, false, true}, Case{"edit with mark", false, true, false},
          Case{"new without mark", true, false, true}, Case{"new with mark", true, true, false}}) {
        // Without the mark the first starting record keeps its mark; with it, the saved record
        // takes the mark, both when editing and when inserting.
        SCOPED_TRACE(c.what);
        test::CompanyFile file;
        const auto before = LoadRegister(file.db());
        const qint64 firstId = before[2].id;
        // A default record has no id, so saving it inserts; before[1] is the second starting
        // record in list order.
        ProcessingRecord r = c.insert ? ProcessingRecord{} : before[1];
        r.purpose = QStringLiteral("Newsletter an \"Stammkunden\"");
        r.standard = c.standard;

        // Returns the id of the saved record, whether new or edited.
        const qint64 id = SaveProcessingRecord(file.db(), r);

        const auto marks = Marks(file);
        EXPECT_EQ(marks.at(firstId), c.firstKeepsMark ? 1 : 0);
        EXPECT_EQ(marks.at(id), c.standard ? 1 : 0);
        int marked = 0;
        for (const auto& [key, mark] : marks) marked += mark != 0;
        // Exactly one record is marked in every case.
        EXPECT_EQ(marked, 1);
        const auto after = LoadRegister(file.db());
        EXPECT_EQ(after.size(), before.size() + (c.insert ? 1 : 0));
        for (const ProcessingRecord& a : after) {
            if (a.id != id) continue;
            EXPECT_EQ(a.purpose, r.purpose);
            // Never written here: empty for a new record, kept for an edited one.
            EXPECT_EQ(a.processing, c.insert ? QString() : before[1].processing);
        }
    }
}

TEST(ProcessingRegister, RefusedSaveChangesNothing) {
    test::CompanyFile file;
    const auto before = LoadRegister(file.db());
    const auto marksBefore = Marks(file);

    // Deleted at another workstation while it was being edited here, with the mark ticked.
    ProcessingRecord gone = before[0];
    gone.standard = true;
    // A second connection deletes the record, as another workstation would.
    store::Database::Open(file.path())
        ->Execute(QStringLiteral("DELETE FROM vvz WHERE id=:id"),
                  {{QStringLiteral(":id"), gone.id}});
    // Saving the deleted record with the mark throws, and the other records keep their marks, so
    // the clearing of the other marks does not remain after a failed save.
    EXPECT_THROW(SaveProcessingRecord(file.db(), gone), store::DbError);
    auto marksAfter = Marks(file);
    auto expected = marksBefore;
    expected.erase(gone.id);
    EXPECT_EQ(marksAfter, expected);

    ProcessingRecord tooLong;
    tooLong.standard = true;
    // One character over kCategoryLength makes the marked save throw; after chopping that
    // character, the same save goes through.
    tooLong.category = QString(kCategoryLength + 1, QLatin1Char('x'));
    EXPECT_THROW(SaveProcessingRecord(file.db(), tooLong), store::DbError);
    EXPECT_EQ(Marks(file), expected);
    tooLong.category.chop(1);
    EXPECT_NO_THROW(SaveProcessingRecord(file.db(), tooLong));
}

TEST(ProcessingRegister, EveryRecordCanBeDeletedTheStandardOneToo) {
    test::CompanyFile file;
    // The standard record is deleted like any other; nothing keeps at least one record in the
    // register.
    for (const ProcessingRecord& r : LoadRegister(file.db()))
        DeleteProcessingRecord(file.db(), r.id);
    EXPECT_TRUE(LoadRegister(file.db()).empty());
}

// The window over a fresh company file.
struct RegisterWindow : test::TestContext {
    // Shown at once so that focus and key input reach the fields.
    Tfrm_dsgvo w{ctx};
    RegisterWindow() { w.show(); }

    // Navigation buttons are found by object name, such as last, next, post, insert, cancel or
    // delete.
    QToolButton* Nav(const char* name) {
        return w.findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // Memo fields carry the names of their table columns, such as ZWECK or EMPF.
    QPlainTextEdit* Memo(const char* column) {
        return w.findChild<QPlainTextEdit*>(QString::fromLatin1(column));
    }
    QCheckBox* Standard() { return w.findChild<QCheckBox*>(QStringLiteral("ISTSTANDARD")); }
    QTableWidget* List() { return w.findChild<QTableWidget*>(); }
    // Column 0 holds the record id and column 1 the purpose.
    QString Cell(int row, int column) { return List()->item(row, column)->text(); }
    void Type(QWidget* field, const QString& text) {
        field->setFocus();
        // Typed at the end, as after a click behind the text.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) memo->moveCursor(QTextCursor::End);
        if (auto* line = qobject_cast<QLineEdit*>(field)) line->end(false);
        // Key clicks go through the widget, so the window notices the change and enters Edit, or
        // stays in Insert.
        QTest::keyClicks(field, text);
    }
    // Answers the next question box with the button of that text.
    void AnswerBox(const QString& button) {
        // The zero-delay timer fires inside the event loop of the modal box opened by the next
        // close or Escape and clicks the matching button, so this must be called before that
        // action.
        QTimer::singleShot(0, [button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), QStringLiteral("Änderungen speichern?"));
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == button) b->click();
            }
        });
    }
};

TEST(ProcessingRegisterWindow, ListsNewestFirstAndFollowsTheCurrentRecord) {
    RegisterWindow t;
    auto* list = t.List();
    ASSERT_EQ(list->rowCount(), 3);
    const QStringList headers = {QStringLiteral("Datensatz"), QStringLiteral("Zweck"),
                                 QStringLiteral("Empfänger"), QStringLiteral("Grundlage"),
                                 QStringLiteral("Verarbeitung")};
    // Five columns in this order: id, purpose, recipients, basis and processing.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(list->horizontalHeaderItem(c)->text(), headers[c]);
    EXPECT_EQ(t.Cell(2, 1), QStringLiteral("Belieferung mit Waren"));
    // Row 0 is the newest record, and it is current after opening.
    EXPECT_EQ(t.Cell(0, 1), QStringLiteral("Erbringen von Dienstleistungen"));
    EXPECT_EQ(t.Memo("ZWECK")->toPlainText(), QStringLiteral("Erbringen von Dienstleistungen"));
    EXPECT_FALSE(t.Standard()->isChecked());
    test::SaveScreenshot(&t.w, QStringLiteral("verarbeitungsverzeichnis"));

    t.Nav("last")->click();
    EXPECT_EQ(t.Memo("ZWECK")->toPlainText(), QStringLiteral("Belieferung mit Waren"));
    EXPECT_TRUE(t.Standard()->isChecked());
    // Navigating alone keeps Browse mode.
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Browse);
}

TEST(ProcessingRegisterWindow, TypingEditsAndOnlyATickedPostTakesTheMark) {
    RegisterWindow t;
    const qint64 edited = t.w.CurrentId();
    const auto marks = Marks(t.file);

    t.Type(t.Memo("ZWECK"), QStringLiteral(" vor Ort"));
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Edit);
    EXPECT_EQ(Marks(t.file), marks);  // editing alone clears no mark
    // Posting with the box unticked changes only the text and leaves every mark as it was.
    t.Nav("post")->click();
    EXPECT_EQ(Marks(t.file), marks);
    EXPECT_EQ(t.Cell(0, 1), QStringLiteral("Erbringen von Dienstleistungen vor Ort"));

    // Ticking the box on the same record and posting again gives it the mark and clears all
    // others.
    t.Standard()->click();
    t.Nav("post")->click();
    const auto after = Marks(t.file);
    for (const auto& [id, mark] : after) EXPECT_EQ(mark, id == edited ? 1 : 0) << id;
    EXPECT_EQ(t.w.CurrentId(), edited);
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Browse);
}

TEST(ProcessingRegisterWindow, InsertedStandardRecordTakesTheMarkAndLeavesProcessingEmpty) {
    RegisterWindow t;
    t.Nav("insert")->click();
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Insert);
    t.Standard()->click();
    t.Type(t.Memo("ZWECK"), QStringLiteral("Online-Shop"));
    t.Type(t.w.findChild<QLineEdit*>(QStringLiteral("KATEGORIE")), QStringLiteral("Kunde"));
    // The new record becomes row 0 as the newest; its processing column stays empty because
    // nothing was typed there.
    t.Nav("post")->click();

    ASSERT_EQ(t.List()->rowCount(), 4);
    EXPECT_EQ(t.Cell(0, 1), QStringLiteral("Online-Shop"));
    EXPECT_EQ(t.Cell(0, 4), QString());
    // The new id is read back from column 0 of the list.
    const qint64 id = t.Cell(0, 0).toLongLong();
    for (const auto& [key, mark] : Marks(t.file)) EXPECT_EQ(mark, key == id ? 1 : 0) << key;
}

TEST(ProcessingRegisterWindow, CancelAndDeclinedDeleteChangeNothing) {
    RegisterWindow t;
    const auto before = LoadRegister(t.file.db());
    t.Type(t.Memo("EMPF"), QStringLiteral("Steuerbuero"));
    t.Standard()->click();
    // Cancel discards both the typed recipients and the ticked box.
    t.Nav("cancel")->click();
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Browse);
    EXPECT_EQ(t.Memo("EMPF")->toPlainText(), before[0].recipients);
    EXPECT_FALSE(t.Standard()->isChecked());

    // The queued no answers the delete question, so every record stays with its mark.
    t.ui.AnswerNo();
    t.Nav("delete")->click();
    EXPECT_TRUE(t.ui.Showed(QStringLiteral("Datensatz löschen?")));
    const auto after = LoadRegister(t.file.db());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].standard, before[i].standard);
        EXPECT_EQ(after[i].recipients, before[i].recipients);
    }
}

TEST(ProcessingRegisterWindow, DeletesTheStandardRecordAfterAsking) {
    RegisterWindow t;
    t.Nav("last")->click();
    const qint64 standard = t.w.CurrentId();
    // Yes to the delete question removes the marked record, and a neighbouring record becomes
    // current.
    t.ui.AnswerYes();
    t.Nav("delete")->click();
    EXPECT_EQ(t.List()->rowCount(), 2);
    EXPECT_EQ(Marks(t.file).count(standard), 0u);
    EXPECT_NE(t.w.CurrentId(), 0);  // the neighbour is current now
    // Fails if a queued answer was never asked for.
    t.ui.ExpectAllAnswersUsed();
}

TEST(ProcessingRegisterWindow, MovingToAnotherRecordPostsTheChange) {
    RegisterWindow t;
    const qint64 edited = t.w.CurrentId();
    t.Type(t.Memo("SICHERUNG"), QStringLiteral(" und Band"));
    // Moving away in Edit posts first, so the added text reaches the file.
    t.Nav("next")->click();
    EXPECT_NE(t.w.CurrentId(), edited);
    for (const ProcessingRecord& r : LoadRegister(t.file.db())) {
        if (r.id == edited) EXPECT_TRUE(r.safeguards.endsWith(QStringLiteral(" und Band")));
    }
}

TEST(ProcessingRegisterWindow, ClosingWithAPendingChangeAsks) {
    RegisterWindow t;
    const qint64 edited = t.w.CurrentId();
    auto purposeInFile = [&] {
        for (const ProcessingRecord& r : LoadRegister(t.file.db()))
            if (r.id == edited) return r.purpose;
        return QString();
    };
    const QString original = purposeInFile();
    t.Type(t.Memo("ZWECK"), QStringLiteral("!"));

    // Cancel in the save question keeps the window open and the edit pending.
    t.AnswerBox(QStringLiteral("Abbrechen"));
    t.w.close();
    EXPECT_TRUE(t.w.isVisible());
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Edit);

    t.AnswerBox(QStringLiteral("Nein"));
    // Escape closes the window too; No discards the change, so the file keeps the original
    // purpose.
    QTest::keyClick(&t.w, Qt::Key_Escape);
    EXPECT_FALSE(t.w.isVisible());
    EXPECT_EQ(purposeInFile(), original);

    t.w.show();
    // After reopening, the field shows the value from the file, not the discarded text.
    EXPECT_EQ(t.Memo("ZWECK")->toPlainText(), original);
    t.Type(t.Memo("ZWECK"), QStringLiteral("!"));
    t.AnswerBox(QStringLiteral("Ja"));
    // Yes saves before the window closes.
    t.w.findChild<QPushButton*>()->click();  // "Beenden"
    EXPECT_FALSE(t.w.isVisible());
    EXPECT_EQ(purposeInFile(), original + QStringLiteral("!"));
}

TEST(ProcessingRegisterWindow, AFailedSaveKeepsTheRecordInEditing) {
    RegisterWindow t;
    const qint64 edited = t.w.CurrentId();
    // The current record is deleted behind the window, so the post finds nothing to update.
    store::Database::Open(t.file.path())
        ->Execute(QStringLiteral("DELETE FROM vvz WHERE id=:id"),
                  {{QStringLiteral(":id"), edited}});
    t.Type(t.Memo("ZWECK"), QStringLiteral(" (neu)"));
    t.Nav("post")->click();
    ASSERT_EQ(t.ui.errors.size(), 1);
    EXPECT_TRUE(t.ui.errors.first().contains(QStringLiteral("nicht mehr vorhanden")));
    // The error is shown once, and the window stays in Edit with the typed text.
    EXPECT_EQ(t.w.CurrentMode(), Tfrm_dsgvo::Mode::Edit);
    EXPECT_TRUE(t.Memo("ZWECK")->toPlainText().endsWith(QStringLiteral(" (neu)")));
}

TEST(ProcessingRegisterWindow, ClickingAPromptShowsItsHelpText) {
    RegisterWindow t;
    for (QLabel* label : t.w.findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("Grundlage des Geschäftsverhältnisses")) continue;
        // Clicking the prompt label shows its help text as a message; only one label carries this
        // text, so one message is expected.
        QTest::mouseClick(label, Qt::LeftButton);
    }
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_EQ(t.ui.messages.first(),
              QStringLiteral("Auf welcher Basis besteht das Geschäftsverhältniss, was war der "
                             "Auslöser dafür? "));
}

}  // namespace
}  // namespace quorvin::admin
