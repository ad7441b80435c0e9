/*
 * Drives the invoice overview window with real mouse and key events over a temporary company file.
 * The fixture gives the window a scripted payment dialog and a window registry that builds the
 * real invoice editor on first request. Booking, cancelling, searching and turning a resubmission
 * into a new invoice are then checked through the window's actions, buttons and models, and
 * through the rows left in the file. Row commands follow the last clicked row and are switched off
 * by each list refresh, which the tests check by pressing keys before and after clicks.
 */
#include "receivables/invoice_overview_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <deque>
#include <map>

#include "invoice_fixture.h"
#include "invoicing/invoice_editor_window.h"
#include "invoicing/position_list.h"
#include "receivables/payment_booking.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The payment dialog's answers, in order; a dialog nobody scripted fails the test.
class ScriptedPrompts : public PaymentPrompts {
  public:
    // Records every open amount offered, so tests can check how often the dialog came up and for
    // what sum; answers are used front to back, and a call with none left fails the test and
    // returns nullopt.
    std::optional<PaymentEntry> AskPayment(double openAmount) override {
        asked.push_back(openAmount);
        if (payments.empty()) {
            ADD_FAILURE() << "payment dialog shown without a scripted answer";
            return std::nullopt;
        }
        auto answer = payments.front();
        payments.pop_front();
        return answer;
    }
    // The cash-discount method is always answered with the same fixed text.
    std::optional<QString> AskCashDiscountMethod() override { return S("Überweisung"); }

    std::deque<std::optional<PaymentEntry>> payments;
    std::vector<double> asked;
};

// The windows the overview reaches: the invoice editor, created for real.
class OverviewWindows : public WindowRegistry {
  public:
    explicit OverviewWindows(AppContext& ctx) : ctx_(ctx) {}
    // Returns the overview by its name, and builds the editor with the recording printer and mail
    // on the first request for it, returning that same editor afterwards; every other name gets
    // nullptr.
    QWidget* Find(const QString& name) override {
        if (name == QLatin1String("Tform_uebersicht_rechnungen")) return overview;
        if (name != QLatin1String("Tfrm_erstellen")) return nullptr;
        if (!editor) editor = std::make_unique<invoicing::Tfrm_erstellen>(ctx_, printer, mail);
        return editor.get();
    }
    // Opening any other window does nothing and reports 0.
    int OpenWork(const QString&) override { return 0; }
    int OpenModal(const QString&) override { return 0; }

    test::RecordingPrinter printer;
    test::RecordingMail mail;
    std::unique_ptr<invoicing::Tfrm_erstellen> editor;
    QWidget* overview = nullptr;

  private:
    AppContext& ctx_;
};

class OverviewWindowTest : public ::testing::Test {
  protected:
    // The registry is placed in the context before the window is built, and the raw prompts
    // pointer is taken before ownership of the prompts moves into the window.
    OverviewWindowTest() {
        t.ctx.windows = &windows;
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        window = std::make_unique<Tform_uebersicht_rechnungen>(t.ctx, std::move(scripted), &mail);
        windows.overview = window.get();
    }
    // The window goes first, then the editor, and both before t, whose context they refer to.
    ~OverviewWindowTest() override {
        window.reset();
        windows.editor.reset();
    }

    // Besides the invoice, writes the matching steuer and rechnungen_betraege rows with a 19 %
    // split: for r5 100 the net is 100 / 1.19 ≈ 84,03 and the tax part 15,97; the steuer status
    // copies r4.
    qint64 AddInvoice(qint64 rn, int r4, double r5, qint64 customer) {
        const qint64 id = t.file.Insert(S("rechnungen"), {{S("rn"), rn},
                                                          {S("kunde"), customer},
                                                          {S("r1"), QDate(2026, 3, 1)},
                                                          {S("r3"), S("Kunde %1").arg(rn)},
                                                          {S("r4"), r4},
                                                          {S("r5"), r5},
                                                          {S("r6"), QDate(2026, 3, 15)},
                                                          {S("r7"), 0},
                                                          {S("teil"), 0.0},
                                                          {S("mahn"), 0.0}});
        t.file.Insert(S("steuer"), {{S("rg_id"), id},
                                    {S("datum"), QDate(2026, 3, 1)},
                                    {S("betrag"), r5},
                                    {S("status"), r4},
                                    {S("satz1"), r5 - r5 / 1.19},
                                    {S("satz2"), 0.0},
                                    {S("nettobetrag"), r5 / 1.19},
                                    {S("mahngeb"), 0.0},
                                    {S("renr"), QString::number(rn)}});
        t.file.Insert(S("rechnungen_betraege"), {{S("RGID"), id},
                                                 {S("RGNR"), QString::number(rn)},
                                                 {S("Satz1"), 19.0},
                                                 {S("Satz2"), 0.0},
                                                 {S("Satz1_Betrag"), r5 - r5 / 1.19},
                                                 {S("Satz2_Betrag"), 0.0}});
        return id;
    }

    // Waits until the window is exposed, so mouse clicks reach a laid-out viewport.
    void Show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Column 2 holds the invoice number; returns -1 when that number is not listed.
    int RowOf(qint64 rn) {
        QAbstractItemModel* m = window->InvoiceView()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 2).data().toLongLong() == rn) return row;
        return -1;
    }
    std::vector<qint64> ListedNumbers() {
        std::vector<qint64> n;
        QAbstractItemModel* m = window->InvoiceView()->model();
        for (int row = 0; row < m->rowCount(); ++row)
            n.push_back(m->index(row, 2).data().toLongLong());
        return n;
    }
    // Clicks the centre of the row's column 2 cell; a -1 from RowOf fails the assertion here
    // rather than clicking an invalid index.
    void ClickRow(QTableView* view, int row) {
        ASSERT_GE(row, 0);
        const QRect r = view->visualRect(view->model()->index(row, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    QString Cell(int row, int column) {
        return window->InvoiceView()->model()->index(row, column).data().toString();
    }

    test::TestContext t;
    OverviewWindows windows{t.ctx};
    test::RecordingMail mail;
    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<Tform_uebersicht_rechnungen> window;
};

TEST_F(OverviewWindowTest, F5BooksOnlyTheClickedInvoiceAndIsOffAgainAfterTheRefresh) {
    const qint64 customer = t.file.AddCustomer();
    // Invoice 1 is paid, 2 is the one to book, and 3 stays open throughout.
    AddInvoice(1, 2, 50, customer);
    const qint64 target = AddInvoice(2, 0, 100, customer);
    AddInvoice(3, 0, 80, customer);
    Show();
    QAction* f5 = window->Action(S("menuBookFull"));
    QAction* f9 = window->Action(S("menuCancelInvoice"));
    ASSERT_TRUE(f5 && f9);

    // Opening lists every invoice: nothing chosen yet, so nothing acts on a row.
    EXPECT_EQ(ListedNumbers(), (std::vector<qint64>{3, 2, 1}));
    EXPECT_EQ(window->Toolbar()->currentIndex(), 0);
    EXPECT_FALSE(f5->isEnabled());
    EXPECT_FALSE(window->Button(S("bookFull"))->isEnabled());
    EXPECT_FALSE(window->Button(S("printInvoice"))->isEnabled());
    // Cancelling is offered before any row is clicked, unlike the row commands.
    EXPECT_TRUE(f9->isEnabled());
    // Column 1 is the state text, 12 the open amount and 13 the dunning text.
    EXPECT_EQ(Cell(RowOf(1), 1), S("bezahlt"));
    EXPECT_EQ(Cell(RowOf(1), 12), S("0,00 €"));
    EXPECT_EQ(Cell(RowOf(2), 12), S("100,00 €"));
    EXPECT_EQ(Cell(RowOf(2), 13), S("ohne Mahnung"));

    // A paid invoice: printing yes, booking no; the toolbar print buttons stay off for id 1.
    ClickRow(window->InvoiceView(), RowOf(1));
    EXPECT_FALSE(f5->isEnabled());
    EXPECT_TRUE(window->Action(S("menuPrintInvoice"))->isEnabled());
    EXPECT_FALSE(window->Button(S("printInvoice"))->isEnabled());

    // Switching to the open list refreshes it and moves the toolbar to page 1; the earlier click
    // no longer counts, so F5 opens no dialog.
    window->ListOpenInvoices();
    EXPECT_EQ(ListedNumbers(), (std::vector<qint64>{3, 2}));
    EXPECT_EQ(window->Toolbar()->currentIndex(), 1);
    EXPECT_FALSE(f5->isEnabled());
    QTest::keyClick(window->InvoiceView(), Qt::Key_F5);
    EXPECT_TRUE(prompts->asked.empty());

    ClickRow(window->InvoiceView(), RowOf(2));
    EXPECT_TRUE(f5->isEnabled());
    EXPECT_TRUE(window->Button(S("bookFull"))->isEnabled());
    EXPECT_TRUE(window->Button(S("printInvoice"))->isEnabled());
    // The answer is queued before F5, because the dialog opens synchronously inside the key press.
    prompts->payments.push_back(PaymentEntry{QDate::currentDate(), S("100,00"), S("Überweisung")});
    QTest::keyClick(window->InvoiceView(), Qt::Key_F5);

    ASSERT_EQ(prompts->asked.size(), 1u);
    // The dialog is offered the full open amount, 100, and the answer pays all of it, so r4
    // becomes 2 and one payment row is written.
    EXPECT_DOUBLE_EQ(prompts->asked.front(), 100);
    EXPECT_EQ(t.file.Value(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(target)).toInt(), 2);
    EXPECT_EQ(t.file.Count(S("kunden_zahlungen")), 1);
    EXPECT_EQ(ListedNumbers(), std::vector<qint64>{3});  // the open invoices again
    EXPECT_FALSE(f5->isEnabled());
    EXPECT_FALSE(window->Button(S("bookFull"))->isEnabled());
    QTest::keyClick(window->InvoiceView(), Qt::Key_F5);
    EXPECT_EQ(prompts->asked.size(), 1u);  // no second booking without a click
    test::SaveScreenshot(window.get(), S("uebersicht-rechnungen"));
}

TEST_F(OverviewWindowTest, ContextMenuHoldsTheCommandsInOrder) {
    QStringList items;
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        // Only menus with more than four actions are collected; separators become "-", and a
        // shortcut is appended after a space.
        if (!menu->actions().isEmpty() && menu->actions().size() > 4)
            for (QAction* a : menu->actions())
                items << (a->isSeparator() ? S("-")
                                           : a->text() + (a->shortcut().isEmpty()
                                                              ? QString()
                                                              : S(" ") + a->shortcut().toString()));
    }
    EXPECT_EQ(items,
              (QStringList{S("Rechnung drucken"), S("Rechnung per Mail versenden"),
                           S("E-Rechnung speichern"), S("-"),
                           S("Lieferschein drucken"), S("-"), S("Rechnung komplett buchen F5"),
                           S("Teilbetrag buchen F6"), S("mit Skonto buchen F7"),
                           S("Mahngebühren ausbuchen F8"), S("-"), S("Rechnung Stornieren F9")}));
}

TEST_F(OverviewWindowTest, TypingOpensTheSearchAndAFailedSearchSaysSo) {
    const qint64 customer = t.file.AddCustomer();
    for (qint64 rn : {12, 112, 120, 7}) AddInvoice(rn, 0, 10, customer);
    Show();
    // The search term is queued before the key press; typing a digit opens the prompt, and 7 is
    // missing from the result because it does not contain "12".
    t.ui.Answer(S("12"));
    QTest::keyClick(window->InvoiceView(), Qt::Key_1);
    EXPECT_TRUE(t.ui.Showed(S("Bitte den Suchbegriff eingeben!")));
    EXPECT_EQ(ListedNumbers(), (std::vector<qint64>{120, 112, 12}));

    // With the table renamed, the search must leave the list empty and report an error that names
    // the table.
    t.file.db().Execute(S("ALTER TABLE rechnungen RENAME TO rechnungen_weg"));
    window->SearchInvoices(S("12"));
    EXPECT_TRUE(ListedNumbers().empty());
    ASSERT_FALSE(t.ui.errors.isEmpty());
    EXPECT_TRUE(t.ui.errors.last().contains(S("rechnungen")));
}

TEST_F(OverviewWindowTest, ResubmissionBecomesANewInvoiceInTheEditorWithTheModelsPositions) {
    const qint64 customer = t.file.AddCustomer({{S("k3"), S("Schreinerei Holzwurm")}});
    qint64 model = 0;
    {
        // A separate FakeUi keeps the booking session's messages out of t.ui, whose queued answers
        // the window uses later.
        test::FakeUi bookingUi;
        invoicing::InvoiceSession session(t.file.db(), t.file.settings(),
                                          t.file.home().folder().DataFolder(), bookingUi,
                                          windows.printer, windows.mail);
        session.Open();
        ASSERT_TRUE(session.ChooseRecipient(customer));
        session.Draft().paymentTermId =
            t.file.Insert(S("zahl_bedingungen"), {{S("bedingung"), S("14 Tage netto")}});
        session.Draft().openingTextId =
            t.file.Insert(S("RG_TEXTE_VOR"), {{S("Beschr"), S("a")}, {S("Inhalt"), S("Text")}});
        session.Draft().closingTextId =
            t.file.Insert(S("RG_TEXTE"), {{S("Beschr"), S("b")}, {S("Inhalt"), S("Dank")}});
        invoicing::NewPosition p;
        p.name = S("Wartung Heizung");
        p.date = QDate(2026, 1, 5);
        p.quantity = 2;
        p.unitPrice = 80;
        p.vatRate = 19;
        session.AddPosition(p);
        // The model's key is read before booking; it is compared later to show that the editor
        // made a new invoice.
        model = session.Draft().key;
        ASSERT_TRUE(session.Book()) << bookingUi.shown.join(S(" | ")).toStdString();
        session.Close();
    }
    const QDate today = QDate::currentDate();
    // One open entry two days overdue and one done entry a month old, both pointing at the model.
    const qint64 due = t.file.Insert(S("wieder"), {{S("datum"), today.addDays(-2)},
                                                   {S("kd_id"), customer},
                                                   {S("rg_id"), model},
                                                   {S("kunde"), S("Schreinerei Holzwurm")},
                                                   {S("Status"), 0}});
    t.file.Insert(S("wieder"), {{S("datum"), today.addDays(-30)},
                                {S("kd_id"), customer},
                                {S("rg_id"), model},
                                {S("kunde"), S("Schreinerei Holzwurm")},
                                {S("Status"), 1}});

    // The resubmission list is chosen before the window is shown, and that choice sets mode "WV",
    // list page 1 and toolbar page 2.
    window->ShowResubmissions();  // as the main window's check of due resubmissions does
    Show();
    EXPECT_EQ(window->Mode(), S("WV"));
    EXPECT_EQ(window->ListPage(), 1);
    EXPECT_EQ(window->Toolbar()->currentIndex(), 2);
    QAbstractItemModel* list = window->ResubmissionView()->model();
    ASSERT_EQ(list->rowCount(), 2);
    // Latest date first: the open entry from two days ago, then the done one.
    EXPECT_EQ(list->index(0, 0).data().toString(), S("offen"));
    // Only the overdue open row is painted yellow in column 2.
    EXPECT_EQ(list->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_FALSE(list->index(1, 2).data(Qt::BackgroundRole).isValid());  // done: not yellow
    QToolButton* toInvoice = window->Button(S("resubmissionToInvoice"));
    EXPECT_FALSE(toInvoice->isEnabled());
    // Clicking the done entry leaves the button off; only the open entry enables it.
    ClickRow(window->ResubmissionView(), 1);
    EXPECT_FALSE(toInvoice->isEnabled());
    ClickRow(window->ResubmissionView(), 0);
    ASSERT_TRUE(toInvoice->isEnabled());
    test::SaveScreenshot(window.get(), S("uebersicht-wiedervorlagen"));

    // The click asks the registry for the editor, which is built there and given a new draft
    // copied from the model, while the entry is marked done in the file and in the list.
    QTest::mouseClick(toInvoice, Qt::LeftButton);
    invoicing::Tfrm_erstellen* editor = windows.editor.get();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Origin(), invoicing::OriginMode::Resubmission);
    ASSERT_TRUE(editor->Session().Draft().recipient);
    EXPECT_EQ(editor->Session().Draft().recipient->customerKey, customer);
    ASSERT_EQ(editor->Positions()->rowCount(), 1);
    EXPECT_EQ(editor->Positions()->index(0, invoicing::PositionListModel::Name).data().toString(),
              S("Wartung Heizung"));
    EXPECT_NE(editor->Session().Draft().key, model);  // a new invoice, not the model
    EXPECT_EQ(t.file.Value(S("SELECT Status FROM wieder WHERE id = %1").arg(due)).toInt(), 1);
    EXPECT_EQ(list->index(0, 0).data().toString(), S("erledigt"));
    EXPECT_FALSE(toInvoice->isEnabled());

    // Leaving the editor brings the overview back on its resubmission page.
    window->ListAllInvoices();
    t.ui.AnswerNo();  // "Wollen Sie die Rechnung jetzt speichern?"
    editor->Quit();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(window->isVisible());
    // The overview comes back on list page 1, the resubmission page, even though ListAllInvoices
    // was called before leaving the editor.
    EXPECT_EQ(window->ListPage(), 1);

    window->close();
    // Closing the window clears the mode.
    EXPECT_TRUE(window->Mode().isEmpty());
}

}  // namespace
}  // namespace quorvin::receivables

namespace quorvin::receivables {
namespace {

// F9 stays for every state; the keyboard commands act on the clicked row and on none after a
// refresh.
TEST_F(OverviewWindowTest, CancelAndReopenKeysActOnTheClickedInvoiceOnly) {
    const qint64 customer = t.file.AddCustomer();
    const qint64 paid = AddInvoice(1, 2, 50, customer);
    Show();
    auto state = [&] {
        return t.file.Value(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(paid)).toInt();
    };
    // Ctrl+F12 with no row clicked leaves the paid invoice's r4 at 2.
    QTest::keyClick(window->InvoiceView(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(state(), 2);  // nothing chosen yet

    ClickRow(window->InvoiceView(), RowOf(1));
    EXPECT_FALSE(window->Action(S("menuBookFull"))->isEnabled());
    t.ui.AnswerYes();  // "Sie möchten die ausgewählte Rechnung stornieren. …"
    // F9 asks first; the queued Yes cancels the invoice, r4 becomes 1, and the list refreshes to
    // the open invoices, of which there are none.
    QTest::keyClick(window->InvoiceView(), Qt::Key_F9);
    EXPECT_EQ(state(), 1);
    EXPECT_TRUE(t.ui.Showed(S("Sie möchten die ausgewählte Rechnung stornieren.")));
    EXPECT_TRUE(ListedNumbers().empty());  // the open invoices again: none

    window->ListAllInvoices();
    ClickRow(window->InvoiceView(), RowOf(1));
    // On the clicked cancelled invoice, Ctrl+F12 sets r4 to 0.
    QTest::keyClick(window->InvoiceView(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(ListedNumbers(), std::vector<qint64>{1});
    // The row is clicked again before Ctrl+F11, which returns r4 to 1.
    ClickRow(window->InvoiceView(), RowOf(1));
    QTest::keyClick(window->InvoiceView(), Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(state(), 1);
    // The single queued Yes must have been used up.
    t.ui.ExpectAllAnswersUsed();
}

TEST_F(OverviewWindowTest, RemovingAResubmissionMarksItDoneAndKeepsTheRow) {
    const qint64 customer = t.file.AddCustomer();
    const qint64 model = AddInvoice(1, 2, 50, customer);
    // No kunde column is written for this entry.
    const qint64 id = t.file.Insert(S("wieder"), {{S("datum"), QDate::currentDate()},
                                                  {S("kd_id"), customer},
                                                  {S("rg_id"), model},
                                                  {S("Status"), 0}});
    Show();
    // Switches the overview to the resubmission list before the row is clicked.
    window->ListResubmissions();
    ClickRow(window->ResubmissionView(), 0);
    // Removing keeps the row: its Status becomes 1, it shows as "erledigt", and the button that
    // turns it into an invoice goes off.
    window->Action(S("menuRemoveResubmission"))->trigger();
    EXPECT_EQ(t.ui.notices, QStringList{S("Die Rechnung wurde aus der Wiedervorlage entfernt!")});
    EXPECT_EQ(t.file.Value(S("SELECT Status FROM wieder WHERE id = %1").arg(id)).toInt(), 1);
    EXPECT_EQ(window->ResubmissionView()->model()->index(0, 0).data().toString(), S("erledigt"));
    EXPECT_FALSE(window->Button(S("resubmissionToInvoice"))->isEnabled());
    // The registry was never asked for the editor, so no invoice was written.
    EXPECT_FALSE(windows.editor);  // no invoice written
}

}  // namespace
}  // namespace quorvin::receivables
