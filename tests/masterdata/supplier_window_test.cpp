/*
 * Drives the supplier window `Tlieferanten` in a shown widget tree against a test company file,
 * with scripted answers from `TestContext`'s UI. Helpers seed suppliers and open order entries
 * (`bestellt` = '0') straight into the tables, then read counts back to check what the window
 * stored or marked. Modal sheets and previews block the caller, so `WhenShown` queues a polling
 * timer before the blocking call and acts on the dialog from inside its event loop.
 * `OneWindowRegistry` stands in for the application's window lookup, so the supplier window and
 * the article window can find each other by class name.
 */
#include "masterdata/supplier_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "masterdata/article_window.h"
#include "masterdata/articles.h"
#include "masterdata/order_sheet_window.h"
#include "masterdata/supplier_order.h"
#include "reportengine/preview_window.h"
#include "test_context.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using namespace quorvin::test;

namespace {

// Turns a UTF-8 literal into a QString so umlauts and "ß" survive.
QString S(const char* text) { return QString::fromUtf8(text); }

// Saves a supplier with fixed contact, phone, customer number, shop address, shop user and shop
// password, plus the given order method in column 16, and returns the new id.
qint64 AddSupplier(TestContext& t, const QString& number, const QString& company,
                   const QString& method = {}) {
    // By the checks below, L(15) holds the shop password and L(16) the order method, and the
    // window shows L(15) in a password field.
    Supplier s;
    s.L(1) = number;
    s.L(2) = company;
    s.L(4) = S("Herr Lund");
    s.L(11) = S("040 123456");
    s.L(13) = S("K-77");
    s.L(10) = S("https://shop.example/");
    s.L(14) = S("sonne");
    s.L(15) = S("pw-Shop-9");
    s.L(16) = method;
    return SaveSupplier(t.file.db(), s);
}

// Inserts one open order entry (`bestellt` = '0') for the supplier and returns its row id; the
// `lieferant` text column is a filler.
qint64 AddEntry(TestContext& t, qint64 supplier, const QString& artikel, const QString& menge) {
    return t.file.Insert(S("bestellungen"), {{S("datum"), S("02.03.2026")},
                                             {S("lieferant_id"), supplier},
                                             {S("lieferant"), S("x")},
                                             {S("artikel"), artikel},
                                             {S("menge"), menge},
                                             {S("bestellt"), S("0")}});
}

// Counts the supplier's entries that are still open; an order that went out sets them to '1'.
int Open(TestContext& t, qint64 supplier) {
    return t.file.Count(S("bestellungen"), S("bestellt = '0' AND lieferant_id = %1").arg(supplier));
}

// Reads the company column (column 1) of the window's supplier table in display order, so tests
// can see both sorting and fresh edits.
QStringList Companies(const Tlieferanten& w) {
    QStringList out;
    auto* model = w.SupplierTable()->model();
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 1).data().toString();
    return out;
}

// Runs `act` on the first visible window of type W once it shows (a modal one blocks the test's
// own code until it closes).
template <class W>
void WhenShown(const std::function<void(W*)>& act) {
    // Left without a parent and freed with deleteLater once it fires. The 20 ms poll keeps running
    // through a modal dialog's own event loop, which is what lets the callback reach a blocking
    // window.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<W*>(w);
            // Hidden windows and windows of other types are skipped, so a dialog is only handled
            // after it has actually appeared.
            if (!window || !window->isVisible()) continue;
            // Stopped before `act` runs so the callback fires once, even if `act` closes the
            // window or spins the event loop.
            timer->stop();
            timer->deleteLater();
            act(window);
            return;
        }
    });
    timer->start();
}

// Window lookup that knows one window: `Find` returns the given widget for the name
// "Tartikelhaupt" and nullptr for every other name. The two open calls do nothing and return 0.
class OneWindowRegistry : public WindowRegistry {
  public:
    explicit OneWindowRegistry(QWidget* articles) : articles_(articles) {}
    QWidget* Find(const QString& name) override {
        return name == QLatin1String("Tartikelhaupt") ? articles_ : nullptr;
    }
    int OpenWork(const QString&) override { return 0; }
    int OpenModal(const QString&) override { return 0; }

  private:
    QWidget* articles_;
};

}  // namespace

// Covers the navigator's life cycle: save on row change, new-record handling, and delete with
// confirmation.
TEST(SupplierWindow, NavigatorSavesEditsNewSuppliersAndDeletes) {
    TestContext t;
    const qint64 first = AddSupplier(t, S("1"), S("Alpha"));
    const qint64 second = AddSupplier(t, S("2"), S("Beta"));
    Tlieferanten w(t.ctx);
    w.show();
    ASSERT_EQ(w.RowCount(), 2);
    EXPECT_EQ(w.CurrentId(), first);
    // The shop password field masks its text but still holds the stored clear value, so it can be
    // edited.
    EXPECT_EQ(w.Field(15)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.Field(15)->text(), S("pw-Shop-9"));

    // An edit is saved when the row changes.
    w.Field(2)->setText(S("Alpha Werkzeuge"));
    // Moving to the next row is what writes the pending edit of the first supplier to the database
    // and refreshes the table.
    w.Next();
    EXPECT_EQ(w.CurrentId(), second);
    EXPECT_EQ(LoadSupplier(t.file.db(), first)->L(2), S("Alpha Werkzeuge"));
    EXPECT_EQ(Companies(w), (QStringList{S("Alpha Werkzeuge"), S("Beta")}));

    // "Neuer Lieferant": empty fields, the focus in the number; a new row that stays empty is
    // not stored.
    w.NewSupplier();
    EXPECT_EQ(w.focusWidget(), w.Field(1));
    EXPECT_TRUE(w.Field(2)->text().isEmpty());
    // Leaving a new record that nobody filled in discards it instead of storing an empty supplier,
    // so the count stays 2.
    w.First();
    EXPECT_EQ(t.file.Count(S("lieferanten")), 2);

    w.NewSupplier();
    w.Field(1)->setText(S("3"));
    w.Field(2)->setText(S("Gamma"));
    w.Salutation()->setCurrentText(S("Sehr geehrter Herr"));
    w.Method()->setCurrentText(S("Per Telefon"));
    // Refresh saves the pending new record; the method and salutation combo texts land in columns
    // l16 and l5.
    w.Refresh();
    ASSERT_EQ(t.file.Count(S("lieferanten")), 3);
    EXPECT_EQ(
        t.file.Value(S("SELECT l16 || '/' || l5 FROM lieferanten WHERE l2 = 'Gamma'")).toString(),
        S("Per Telefon/Sehr geehrter Herr"));
    EXPECT_EQ(Companies(w).last(), S("Gamma"));

    // Deleting asks the navigator's question.
    w.First();
    // The scripted answers are consumed in order: the first delete is refused and keeps all 3
    // rows, the second is accepted and removes the first supplier.
    t.ui.AnswerNo();
    w.DeleteCurrent();
    EXPECT_EQ(t.file.Count(S("lieferanten")), 3);
    t.ui.AnswerYes();
    w.DeleteCurrent();
    EXPECT_EQ(t.file.Count(S("lieferanten")), 2);
    EXPECT_FALSE(LoadSupplier(t.file.db(), first));
    EXPECT_EQ(t.ui.questions, (QStringList{S("Datensatz löschen?"), S("Datensatz löschen?")}));
}

// A title click in the supplier window and one in the article window turn the same flag.
TEST(SupplierWindow, TitleClicksAlternateWithTheArticleWindow) {
    // All three suppliers share number "1", so any change in order below can only come from
    // sorting by the company column.
    TestContext t;
    for (const char* company : {"Beta", "Alpha", "Gamma"}) AddSupplier(t, S("1"), S(company));
    Tartikelhaupt articles(t.ctx);
    // The article window must be reachable by name before the supplier window is built, because
    // the supplier window shares its title-click direction with it.
    OneWindowRegistry registry(&articles);
    t.ctx.windows = &registry;
    Tlieferanten w(t.ctx);
    w.show();
    EXPECT_EQ(Companies(w), (QStringList{S("Beta"), S("Alpha"), S("Gamma")}));
    // First click on the company header sorts ascending.
    w.SupplierTable()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Companies(w), (QStringList{S("Alpha"), S("Beta"), S("Gamma")}));
    // Standing in for a title click in the article window: Turn flips the shared direction and
    // returns false here. Because of that, the supplier window's next click below is ascending
    // again and only the third one is descending.
    EXPECT_FALSE(articles.SharedTitleClickDirection().Turn());  // the article window's click
    w.SupplierTable()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Companies(w), (QStringList{S("Alpha"), S("Beta"), S("Gamma")}));
    w.SupplierTable()->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(Companies(w), (QStringList{S("Gamma"), S("Beta"), S("Alpha")}));
}

// Phone orders show a sheet listing "quantity x article"; the entries only count as ordered when
// the sheet is closed with "Fertig".
TEST(SupplierWindow, PhoneOrderSheetMarksTheEntriesOnlyWithFertig) {
    TestContext t;
    const qint64 id = AddSupplier(t, S("1"), S("Alpha"), S("Per Telefon"));
    for (const char* a : {"Schrauben", "Muttern", "Dübel"}) AddEntry(t, id, S(a), S("4"));
    Tlieferanten w(t.ctx);
    w.show();
    ASSERT_EQ(w.OpenOrders()->rowCount(), 3);
    EXPECT_EQ(w.OpenOrders()->item(2, 1)->text(), S("Dübel"));

    // Closed without "Fertig": the order did not go out.
    QString shownText;
    // Registered before `PlaceOrder` because the sheet is modal and `PlaceOrder` does not return
    // until it closes.
    WhenShown<Tform_telefon>([&](Tform_telefon* sheet) {
        shownText = sheet->SheetText();
        // Closing without "Fertig" rejects the sheet.
        sheet->reject();
    });
    w.PlaceOrder();
    // One line per open entry, in the order the entries were added.
    EXPECT_EQ(shownText, S("4 x Schrauben\n4 x Muttern\n4 x Dübel"));
    EXPECT_EQ(Open(t, id), 3);
    EXPECT_EQ(w.OpenOrders()->rowCount(), 3);

    QString title;
    WhenShown<Tform_telefon>([&](Tform_telefon* sheet) {
        title = sheet->windowTitle();
        for (QPushButton* b : sheet->findChildren<QPushButton*>())
            if (b->text() == S("Fertig")) b->click();
    });
    w.PlaceOrder();
    EXPECT_EQ(title, S("Bestellung per Telefon"));
    EXPECT_EQ(Open(t, id), 0);
    EXPECT_EQ(w.OpenOrders()->rowCount(), 0);
    EXPECT_EQ(w.DoneOrders()->rowCount(), 3);
    // No message box appears for a phone order, in either the cancelled or the confirmed run.
    EXPECT_TRUE(t.ui.shown.isEmpty()) << t.ui.shown.join(S(" | ")).toStdString();
}

TEST(SupplierWindow, WebShopOpensTheShopAndCopiesThePasswordWithoutShowingIt) {
    TestContext t;
    const qint64 id = AddSupplier(t, S("1"), S("Alpha"), S("Online direkt beim Lieferanten"));
    AddEntry(t, id, S("Schrauben"), S("4"));
    Tlieferanten w(t.ctx);
    QList<QUrl> opened;
    // Replaces the real browser launch with a recorder; returning true reports that the address
    // opened.
    w.SetOpenUrl([&](const QUrl& url) {
        opened << url;
        return true;
    });
    w.show();
    QString text, copied;
    WhenShown<Tform_telefon>([&](Tform_telefon* sheet) {
        text = sheet->SheetText();
        // The copy button puts the stored password on the clipboard while the sheet text only
        // names the user.
        sheet->CopyPasswordButton()->click();
        copied = QGuiApplication::clipboard()->text();
        sheet->accept();
    });
    // The shop is opened before the sheet shows, so `opened` already holds the address once the
    // sheet returns.
    w.PlaceOrder();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(S("https://shop.example/"))});
    EXPECT_TRUE(text.contains(S("Benutzer: sonne"))) << text.toStdString();
    EXPECT_FALSE(text.contains(S("pw-Shop-9"))) << text.toStdString();
    EXPECT_EQ(copied, S("pw-Shop-9"));
    EXPECT_EQ(Open(t, id), 0);
}

// The letter goes through the preview; a print cancelled in its progress box leaves the entries.
TEST(SupplierWindow, LetterOrderIsMarkedAfterThePrintAndNotWhenCancelled) {
    TestContext t;
    const qint64 id = AddSupplier(t, S("1"), S("Alpha"), S("per Brief / Fax"));
    const qint64 entry = AddEntry(t, id, S("Schrauben M5"), S("12"));
    Tlieferanten w(t.ctx);
    w.show();

    // The hook cancels the job's progress box as soon as printing starts, so the order is treated
    // as not sent and the entry stays open.
    w.Printer().Printer().OnJobStarted([](report::ReportJob& job) { job.Box()->cancel(); });
    w.PlaceOrder();
    EXPECT_EQ(Open(t, id), 1);

    // An empty hook removes the cancelling behaviour for the second attempt.
    w.Printer().Printer().OnJobStarted({});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(S("brief.pdf"));
    WhenShown<report::PreviewWindow>([&](report::PreviewWindow* preview) {
        // Saving the preview to a PDF gives the test something to search for the order line text.
        preview->SaveAs(pdf);
        preview->accept();
    });
    w.PlaceOrder();
    EXPECT_EQ(Open(t, id), 0);
    // The print job is titled "Bestellung" followed by the id of the entry being ordered.
    EXPECT_EQ(w.Printer().Printer().LastJobTitle(), S("Bestellung%1").arg(entry));
    EXPECT_TRUE(PdfWords(pdf).contains(S("12 x Schrauben M5"))) << PdfWords(pdf).toStdString();
}

TEST(SupplierWindow, CommandsWithoutASupplierAskToChooseOne) {
    TestContext t;
    Tlieferanten w(t.ctx);
    w.show();
    // With no suppliers there is no current row, so every supplier command has nothing to act on.
    EXPECT_EQ(w.RowCount(), 0);
    w.PlaceOrder();
    // Both commands answer with the same notice instead of acting on nothing.
    w.DeleteOpenOrders();
    EXPECT_EQ(t.ui.notices, (QStringList{S("Wählen Sie bitte erst einen Lieferanten aus!"),
                                         S("Wählen Sie bitte erst einen Lieferanten aus!")}));
}

// "Artikel auf Bestellliste" in the article window lands in this supplier's open list, and the
// article window enables its supplier commands once the window exists.
TEST(SupplierWindow, ArticleReorderShowsInTheSuppliersOpenList) {
    TestContext t;
    const qint64 id = AddSupplier(t, S("1"), S("Alpha"), S("Per Telefon"));
    const qint64 article = t.file.AddArticle({{S("artikelnummer"), S("S-4")},
                                              {S("artikelname"), S("Schrauben M4")},
                                              {S("lieferant"), id}});
    // Pre-answers the quantity prompt that `AddToReorderList` asks.
    t.ui.Answer(S("25"));
    ASSERT_TRUE(AddToReorderList(t.file.db(), t.ui, article));

    Tlieferanten w(t.ctx);
    Tartikelhaupt articles(t.ctx);
    // Extends the one-window lookup so "Tlieferanten" also resolves, to the supplier window.
    class Registry : public OneWindowRegistry {
      public:
        Registry(QWidget* a, QWidget* s) : OneWindowRegistry(a), suppliers_(s) {}
        QWidget* Find(const QString& name) override {
            return name == QLatin1String("Tlieferanten") ? suppliers_
                                                         : OneWindowRegistry::Find(name);
        }
        QWidget* suppliers_;
    } registry(&articles, &w);
    t.ctx.windows = &registry;
    // The article window checks for the supplier window through the registry when it is shown;
    // that lookup is what enables its "Lieferantenverwaltung" buttons.
    articles.show();
    int commands = 0;
    for (QAbstractButton* b : articles.findChildren<QAbstractButton*>()) {
        if (b->text() != S("Lieferantenverwaltung")) continue;
        ++commands;
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_EQ(commands, 2);  // the toolbar's and the supplier group's

    w.show();
    ASSERT_EQ(w.OpenOrders()->rowCount(), 1);
    // The open list shows the article as "number - name" and the quantity from the prompt in the
    // next column.
    EXPECT_EQ(w.OpenOrders()->item(0, 1)->text(), S("S-4 - Schrauben M4"));
    EXPECT_EQ(w.OpenOrders()->item(0, 2)->text(), S("25"));
    EXPECT_EQ(Open(t, id), 1);
}
