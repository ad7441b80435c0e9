/*
 * Tests TForm9, the customer selection dialog. Its CustomerLoader reads customers in the
 * background, its proxy filters by company, name and number, and the progress texts report the
 * loading. The tests type key events into the dialog's line edits, wait for the loader in a nested
 * event loop, and script Yes and No answers through FakeUi. The chosen customer is the database id
 * of the current row, not the customer number.
 */
#include "documents/customer_selection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include "common/app_context.h"
#include "documents/customer_selection_window.h"
#include "fake_ui.h"
#include "masterdata/customer_list.h"
#include "test_folder.h"

namespace quorvin::documents {
namespace {

using masterdata::CustomerField;
using masterdata::CustomerRows;
using test::CompanyFile;
using test::FakeUi;

// Turns UTF-8 source literals into QString.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Customer numbers run from 1 to count, and every 100th customer's company is "Bäckerei Groß", so
// 1200 customers include 12 of them. All rows go in one transaction.
void AddCustomers(CompanyFile& file, int count) {
    store::Transaction tx(file.db());
    for (int i = 1; i <= count; ++i) {
        file.AddCustomer({{"k1", QString::number(i)},
                          {"k3", i % 100 == 0 ? S("Bäckerei Groß") : S("Firma %1").arg(i)},
                          {"k4", S("Kunde %1").arg(i)}});
    }
    tx.Commit();
}

// Runs the event loop until the loader is done (or a generous limit passes).
bool WaitUntilLoaded(const masterdata::CustomerLoader* loader) {
    // Polls every 5 ms. The 30 s single shot ends the loop as a limit, and the return value tells
    // which of the two ended it.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!loader->Running()) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return !loader->Running();
}

void Type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        // The events carry text but no key code, so each character goes through the widget's
        // normal text input.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

TEST(CustomerLoading, ProgressTexts) {
    // The percentage is rounded down, so 199 of 200 reads as 99%, not 100%.
    EXPECT_EQ(LoadProgressText(0, 200), S("Datensätze zu 0%Prozent eingelesen!"));
    EXPECT_EQ(LoadProgressText(199, 200), S("Datensätze zu 99%Prozent eingelesen!"));
    EXPECT_EQ(LoadProgressText(200, 200), S("Datensätze zu 100%Prozent eingelesen!"));
    EXPECT_EQ(LoadCompleteText(), S("Datensätze komplett eingelesen!"));
    masterdata::CustomerListRow row;
    row.k1 = S("KD-1007");
    // The number must match from its first character, without regard to case, and an empty prefix
    // never matches.
    EXPECT_TRUE(NumberStartsWith(row, S("kd-10")));
    EXPECT_FALSE(NumberStartsWith(row, S("1007")));
    EXPECT_FALSE(NumberStartsWith(row, S("")));
}

class CustomerSelection : public ::testing::Test {
  protected:
    // file and ui are declared before ctx, so they exist when ctx is initialised from them.
    CustomerSelection() : ctx{file.db(), file.settings(), file.home().folder(), ui} {}

    CompanyFile file;
    FakeUi ui;
    AppContext ctx;
};

TEST_F(CustomerSelection, ShowsFiftyThenAllAndSearchesWithoutCase) {
    AddCustomers(file, 1200);
    TForm9 dialog(ctx);
    dialog.show();
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    // Only the first 50 rows show. Newest first means customer 1200 is chosen.
    EXPECT_EQ(dialog.Proxy()->rowCount(), 50);
    EXPECT_EQ(dialog.ProgressText(), S("Datensätze komplett eingelesen!"));
    EXPECT_EQ(dialog.ChosenCustomerId(), 1200);
    auto* rowCount = dialog.findChild<QComboBox*>();
    // There are four row-count choices, and the last one shows every record.
    ASSERT_EQ(rowCount->count(), 4);
    EXPECT_EQ(rowCount->itemText(3),
              S("Alle Datensätze anzeigen (Vorsicht bei großen Datenmengen!)"));

    // Choice 3 loads all 1200 rows and choice 1 loads 150; each choice reloads, so the test waits
    // again.
    dialog.ChooseRowCount(3);
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    EXPECT_EQ(dialog.Proxy()->rowCount(), 1200);
    dialog.ChooseRowCount(1);
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    EXPECT_EQ(dialog.Proxy()->rowCount(), 150);

    const auto edits = dialog.findChildren<QLineEdit*>();
    // Going by use, the first three edits are the company, name and number filters.
    QLineEdit* company = edits[0];
    QLineEdit* number = edits[2];
    // The company search matches regardless of case and umlauts and finds all 12 bakeries, with
    // 1200 still the chosen one.
    Type(company, S("bäckerei groß"));
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    EXPECT_EQ(dialog.Proxy()->rowCount(), 12);
    EXPECT_EQ(dialog.ChosenCustomerId(), 1200);
    company->clear();
    // Once the search has loaded every row, clearing the field shows all 1200 without another
    // wait.
    EXPECT_EQ(dialog.Proxy()->rowCount(), 1200);
    // Number prefix "77" matches 77 and 770 to 779, and the newest of them is 779.
    Type(number, S("77"));
    EXPECT_EQ(dialog.ChosenCustomerId(), 779);  // the first in list order: newest first
    // The "Ausgewählter Kunde" panel follows the current row.
    EXPECT_EQ(edits[3]->text(), S("779"));
    EXPECT_EQ(edits[4]->text(), S("Firma 779"));
    EXPECT_EQ(edits[5]->text(), S("Kunde 779"));
    // The columns share the list's whole width by what they hold: names and streets get more
    // than number and postcode.
    QHeaderView* header = dialog.List()->horizontalHeader();
    int columns = 0;
    for (int c = 0; c < header->count(); ++c) columns += header->sectionSize(c);
    EXPECT_NEAR(columns, dialog.List()->viewport()->width(), 2);
    EXPECT_GT(header->sectionSize(1), 2 * header->sectionSize(0));  // Firma, KdNr
    EXPECT_GT(header->sectionSize(3), 2 * header->sectionSize(4));  // Strasse, PLZ
    dialog.resize(dialog.width() + 300, dialog.height());
    QCoreApplication::processEvents();
    columns = 0;
    for (int c = 0; c < header->count(); ++c) columns += header->sectionSize(c);
    EXPECT_NEAR(columns, dialog.List()->viewport()->width(), 2);
    const QString folder = qEnvironmentVariable("QUORVIN_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(S("kundenauswahl.png"))));
    }

    // A double click asks first; Yes takes the customer over.
    ui.AnswerNo();
    dialog.RowDoubleClicked();
    EXPECT_TRUE(dialog.isVisible());
    ui.AnswerYes();
    dialog.RowDoubleClicked();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ui.questions.value(0), S("Wollen Sie den ausgewählten Kunden übernehmen!?"));
    EXPECT_EQ(dialog.ChosenCustomerId(), 779);
    // Fails if a scripted answer was never asked for.
    ui.ExpectAllAnswersUsed();
}

// Typing on narrows the list; the customer the user moved to stays chosen while it still passes.
TEST_F(CustomerSelection, ChosenCustomerStaysWhileTypingNarrowsTheList) {
    AddCustomers(file, 300);
    TForm9 dialog(ctx);
    dialog.show();
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    QLineEdit* name = dialog.findChildren<QLineEdit*>()[1];
    // "kunde 2" leaves 2, 20 to 29 and 200 to 299, which is 111 rows, including 25.
    Type(name, S("kunde 2"));
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    auto* list = dialog.findChild<QTableView*>();
    const auto rowOf = [&](qint64 id) {
        for (int r = 0; r < dialog.Proxy()->rowCount(); ++r) {
            if (dialog.Proxy()->RowAt(r)->id == id) return r;
        }
        return -1;
    };
    ASSERT_GE(rowOf(25), 0);
    list->setCurrentIndex(dialog.Proxy()->index(rowOf(25), 0));
    Type(name, S("5"));
    EXPECT_EQ(dialog.Proxy()->rowCount(), 11);  // 25, 250 … 259
    EXPECT_EQ(dialog.ChosenCustomerId(), 25);
    Type(name, S("0"));
    // "kunde 250" leaves only customer 250, so the choice falls to the first row.
    EXPECT_EQ(dialog.ChosenCustomerId(), 250) << "when it is filtered out, the first row";
}

TEST_F(CustomerSelection, ReturnsTheKeyNotTheNumber) {
    file.AddCustomer({{"k1", S("1")}});
    const qint64 second = file.AddCustomer({{"k1", S("2")}});
    // Customer number 1 is deleted and then reused, so number and id no longer correspond.
    file.db().Execute(S("DELETE FROM kunden WHERE k1 = '1'"));
    const qint64 third = file.AddCustomer({{"k1", S("1")}, {"k3", S("Neu")}});
    TForm9 dialog(ctx);
    dialog.show();
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    // The newest row, the third insert, comes first, and the second customer is on row 1.
    EXPECT_EQ(dialog.ChosenCustomerId(), third);
    dialog.List()->setCurrentIndex(dialog.Proxy()->index(1, 0));
    EXPECT_EQ(dialog.ChosenCustomerId(), second);

    // Enter takes the customer over.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return sent to the dialog itself takes over the current customer.
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CustomerSelection, EmptyListGivesNoCustomer) {
    TForm9 dialog(ctx);
    dialog.show();
    ASSERT_TRUE(WaitUntilLoaded(dialog.Loader()));
    // With no customers in the file, no customer id is returned.
    EXPECT_EQ(dialog.ChosenCustomerId(), std::nullopt);
    dialog.reject();
}

}  // namespace
}  // namespace quorvin::documents
