/*
 * Drives the customer window Tkundenhaupt and the new-customer dialog Tform_kundenanlage through
 * key events, clicks and actions, the way a user would, against a temporary company file. Each
 * test then checks what reached the database, the list model and the texts FakeUi recorded. The
 * fixture builds one AppContext from the CompanyFile and the FakeUi, and the windows under test
 * take that context. WaitUntilLoaded has to follow any step that starts a background read of the
 * whole customer list before the rows are checked. Grab saves pictures of the windows only when a
 * screenshot folder is configured.
 */
#include "masterdata/customer_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include "common/app_context.h"
#include "fake_ui.h"
#include "masterdata/customer_list.h"
#include "masterdata/new_customer_dialog.h"
#include "recording_windows.h"
#include "screenshot.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

using test::CompanyFile;
using test::FakeUi;

// Wraps QString::fromUtf8 so that test literals containing umlauts and € are read as UTF-8 text.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Keys as a user types them, so that "edited" signals fire.
void Type(QWidget* w, const QString& text) {
    for (const QChar ch : text) {
        // Only a KeyPress is sent, with key code 0 and the character as its text; a line edit
        // inserts the event text at the cursor, so a preceding selectAll makes the first character
        // replace the old value.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

void Key(QWidget* w, int key) {
    // Sends a key code without any text, for keys such as Delete that act by their code rather
    // than by inserting text.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Pictures of the windows for a look by eye, when a folder for them is given.
void Grab(QWidget* w, const QString& name) {
    // If the variable is unset, nothing is written, so ordinary test runs leave no files behind.
    const QString folder = qEnvironmentVariable("QUORVIN_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // Lets pending layout and paint events run first, so the picture shows the current state of
    // the window.
    QApplication::processEvents();
    // A failed save is only a non-fatal expectation and does not stop the test.
    EXPECT_TRUE(w->grab().save(QDir(folder).filePath(name + S(".png"))));
}

// Runs the event loop until the window has read its list in full.
bool WaitUntilLoaded(const Tkundenhaupt& window) {
    QEventLoop loop;
    QTimer poll;
    // Every 5 ms tick checks Loading(), and the loop ends as soon as the background read is
    // finished.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!window.Loading()) loop.quit();
    });
    // If loading hangs, this 30 s cap still ends the loop, and the check below then returns false
    // instead of blocking the test run.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return !window.Loading();
}

QStringList Column(const QAbstractItemModel* model, int column) {
    QStringList values;
    // Collects the displayed text of one column in model order, so that tests can compare both the
    // hits and their order, e.g. {"10510", "10003"}.
    for (int r = 0; r < model->rowCount(); ++r) values << model->index(r, column).data().toString();
    return values;
}

class CustomerWindow : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so file and ui exist before ctx takes their
    // database, settings, folder and UI; ctx must stay declared last.
    CustomerWindow() : ctx{file.db(), file.settings(), file.home().folder(), ui} {}

    CompanyFile file;
    FakeUi ui;
    AppContext ctx;
};

TEST_F(CustomerWindow, ListsTheNewestAndSearchesEveryCustomer) {
    // Only customers 3 and 510 carry "O'Neill Bau" and "Hans MÜLLER", so every search below must
    // find exactly those two; 520 rows is more than the 500 shown before any search.
    for (int i = 1; i <= 520; ++i) {
        const bool special = i == 3 || i == 510;
        file.AddCustomer({{"k1", QString::number(10000 + i)},
                          {"k3", special ? S("O'Neill Bau") : S("Firma %1").arg(i)},
                          {"k4", special ? S("Hans MÜLLER") : S("Kunde %1").arg(i)}});
    }
    Tkundenhaupt window(ctx);
    window.show();
    const QAbstractItemModel* list = window.List()->model();
    // The unfiltered list starts with only 500 rows, newest first, so row 0 is customer 520 with
    // number 10000 + 520 = 10520.
    ASSERT_EQ(list->rowCount(), 500);
    EXPECT_EQ(list->index(0, 0).data().toString(), S("10520"));
    EXPECT_EQ(window.CurrentCustomerId(), 520);

    auto* name = window.findChild<QLineEdit*>(S("NameSuche"));
    auto* company = window.findChild<QLineEdit*>(S("FirmaSuche"));
    // The lower-case "müller" has to match "MÜLLER", so the search ignores case, umlauts included.
    Type(name, S("müller"));
    EXPECT_TRUE(window.Loading());  // the first key stroke reads every customer in the background
    ASSERT_TRUE(WaitUntilLoaded(window));
    // Hits keep the newest-first order, so 10510 comes before 10003, and the first hit becomes the
    // current customer.
    EXPECT_EQ(Column(list, 0), (QStringList{S("10510"), S("10003")}));  // customer 3 is older
    EXPECT_EQ(window.CurrentCustomerId(), 510);
    Type(company, S("o'n"));  // the last field typed in sets the filter
    // The apostrophe in "o'n" is matched literally. The company filter replaces the name filter,
    // which still holds "müller", instead of narrowing it further.
    EXPECT_EQ(Column(list, 1), (QStringList{S("O'Neill Bau"), S("O'Neill Bau")}));
    company->clear();
    // The company field was the last one edited and is now empty, so no filter applies, and all
    // 520 rows read in the background show, not only 500.
    EXPECT_EQ(list->rowCount(), 520);

    // The direction alternates over all columns, descending first.
    window.SortByColumn(1);
    // The first sort on column 1 is descending, so "O'Neill Bau" ('O') comes before every "Firma
    // …" ('F').
    ASSERT_TRUE(WaitUntilLoaded(window));
    EXPECT_EQ(list->index(0, 1).data().toString(), S("O'Neill Bau"));
    EXPECT_EQ(window.CurrentCustomerId(), 510);  // the current customer stays current
    window.SortByColumn(0);
    ASSERT_TRUE(WaitUntilLoaded(window));
    // Column 0 is sorted next, and because the direction alternates over all columns it is
    // ascending: 10001 comes first and all 520 rows remain.
    EXPECT_EQ(list->index(0, 0).data().toString(), S("10001"));
    EXPECT_EQ(list->rowCount(), 520);
    name->clear();
    Type(name, S("MüL"));
    ASSERT_TRUE(WaitUntilLoaded(window));
    // Mixed case "MüL" still matches only the two "MÜLLER" customers.
    EXPECT_EQ(list->rowCount(), 2);
    Grab(&window, S("kundenverwaltung_suche"));
    // Fails if any answer queued in FakeUi was left unused; none is queued in this test.
    ui.ExpectAllAnswersUsed();
    // Any texts FakeUi recorded as shown are printed if the check fails.
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(S("\n")).toStdString();
}

TEST_F(CustomerWindow, EditsInPlaceWithTheTownLookup) {
    // The postcode table maps 12345 to Musterstadt. The swiss customer already has a town and a
    // foreign country, while home has both empty.
    file.Insert(S("PLZ"), {{"PLZ", S("12345")}, {"ORT", S("Musterstadt")}});
    const qint64 swiss =
        file.AddCustomer({{"k1", S("1")}, {"k6", S("Zürich")}, {"k7", S("Schweiz")}});
    const qint64 home = file.AddCustomer({{"k1", S("2")},
                                          {
                                              "k6",
                                              S(""),
                                          },
                                          {"k7", S("")}});
    Tkundenhaupt window(ctx);
    window.show();
    auto* postcode = window.findChild<QLineEdit*>(S("PLZ"));
    auto* town = window.findChild<QLineEdit*>(S("k6"));
    auto* street = window.findChild<QLineEdit*>(S("k5"));

    ASSERT_TRUE(window.SelectCustomer(swiss));
    postcode->selectAll();
    // Typing the postcode for a customer whose town is Zürich and whose country is Schweiz leaves
    // the town as it is.
    Type(postcode, S("12345"));
    EXPECT_EQ(town->text(), S("Zürich"));
    // The postcode reaches the file without leaving the row.
    EXPECT_EQ(file.Value(S("SELECT PLZ FROM kunden WHERE id = %1").arg(swiss)).toString(),
              S("12345"));
    EXPECT_EQ(file.Value(S("SELECT k6 FROM kunden WHERE id = %1").arg(swiss)).toString(),
              S("Zürich"));

    ASSERT_TRUE(window.SelectCustomer(home));
    postcode->selectAll();
    Type(postcode, S("12345"));
    // With town and country empty, the same postcode fills in Musterstadt from the postcode table,
    // and the file stores it.
    EXPECT_EQ(town->text(), S("Musterstadt"));
    EXPECT_EQ(file.Value(S("SELECT k6 FROM kunden WHERE id = %1").arg(home)).toString(),
              S("Musterstadt"));

    // A pending edit is written when the row changes, and the list shows it.
    street->selectAll();
    // This street edit stays pending until the selection moves to another customer, which writes
    // it and refreshes column 3 of the list.
    Type(street, S("Am Markt 5"));
    ASSERT_TRUE(window.SelectCustomer(swiss));
    EXPECT_EQ(file.Value(S("SELECT k5 FROM kunden WHERE id = %1").arg(home)).toString(),
              S("Am Markt 5"));
    EXPECT_TRUE(Column(window.List()->model(), 3).contains(S("Am Markt 5")));

    // ... and when the window closes.
    street->selectAll();
    // Accepting the window writes this second pending edit, this time for the swiss customer.
    Type(street, S("Seestrasse 1"));
    window.accept();
    EXPECT_EQ(file.Value(S("SELECT k5 FROM kunden WHERE id = %1").arg(swiss)).toString(),
              S("Seestrasse 1"));
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(S("\n")).toStdString();
}

TEST_F(CustomerWindow, AnEditThatCannotBeWrittenIsKept) {
    const qint64 first = file.AddCustomer({{"k1", S("1")}});
    const qint64 second = file.AddCustomer({{"k1", S("2")}});
    Tkundenhaupt window(ctx);
    window.show();
    ASSERT_TRUE(window.SelectCustomer(first));
    auto* street = window.findChild<QLineEdit*>(S("k5"));
    street->selectAll();
    Type(street, S("Neuer Weg 9"));
    // From now on every UPDATE of kunden fails with the message "gesperrt", under the name
    // "refuse" that DropRefusal later removes.
    test::RefuseWrites(file.db(), S("refuse"), S("UPDATE"), S("kunden"), S("gesperrt"));

    // Moving on and closing both fail to save: the customer and the typed text stay.
    window.SelectCustomer(second);
    // The failed write keeps the selection on the first customer, and the typed street stays in
    // the field.
    EXPECT_EQ(window.CurrentCustomerId(), first);
    EXPECT_EQ(street->text(), S("Neuer Weg 9"));
    window.accept();
    // The failed save on accept also keeps the window open.
    EXPECT_TRUE(window.isVisible());
    // One error is recorded per failed attempt (moving on, then closing), and the first quotes the
    // database message.
    ASSERT_EQ(ui.errors.size(), 2);
    EXPECT_TRUE(ui.errors[0].contains(S("gesperrt")));

    test::DropRefusal(file.db(), S("refuse"), S("kunden"));
    // With the refusal dropped, moving on writes the street that was kept.
    ASSERT_TRUE(window.SelectCustomer(second));
    EXPECT_EQ(file.Value(S("SELECT k5 FROM kunden WHERE id = %1").arg(first)).toString(),
              S("Neuer Weg 9"));
}

TEST_F(CustomerWindow, DetailsNotesAndDeleting) {
    const int year = QDate::currentDate().year();
    file.Insert(S("zahl_bedingungen"), {{"bedingung", S("14 Tage netto")}});
    const qint64 id = file.AddCustomer({{"k1", S("1")}, {"k3", S("Korn GmbH")}, {"zahlung_id", 1}});
    const qint64 spare = file.AddCustomer({{"k1", S("2")}});
    // Invoice 7 dates from this year and invoice 8 from last year, with r4 0 and 1 respectively;
    // both belong to the customer.
    file.Insert(S("rechnungen"), {{"rn", 7},
                                  {"kunde", id},
                                  {"r1", QDate(year, 2, 1)},
                                  {"r4", 0},
                                  {"r5", 119.0},
                                  {"teil", 0.0},
                                  {"mahn", 0.0}});
    file.Insert(S("rechnungen"), {{"rn", 8},
                                  {"kunde", id},
                                  {"r1", QDate(year - 1, 2, 1)},
                                  {"r4", 1},
                                  {"r5", 50.0},
                                  {"teil", 0.0},
                                  {"mahn", 0.0}});
    file.Insert(S("Statistik_Kunden"), {{"RG_NR", S("7")},
                                        {"kunde", id},
                                        {"kunde2", S("1 x Brot")},
                                        {"kunde3", QDate(year - 1, 2, 1)},
                                        {"kunde4", 100.0}});
    Tkundenhaupt window(ctx);
    window.show();
    ASSERT_TRUE(window.SelectCustomer(id));
    auto* invoices = window.findChild<QTableWidget*>(S("Rechnungen"));
    ASSERT_EQ(invoices->rowCount(), 2);
    EXPECT_EQ(invoices->item(0, 0)->text(), S("storniert"));
    // The status column shows one cancelled ("storniert") and one open ("offen") invoice.
    EXPECT_EQ(invoices->item(1, 0)->text(), S("offen"));
    // 119 € is invoice 7 alone: neither the 50 € of invoice 8 nor the 100 € statistics row is
    // added.
    EXPECT_EQ(window.findChild<QLabel*>(S("Gesamtumsatz"))->text(),
              S("Gesamt-Statistik - Umsatz gesamt 119 €"));
    // zahlung_id 1 shows the payment condition inserted above as the combo box's text.
    EXPECT_EQ(window.findChild<QComboBox*>(S("zahlung_id"))->currentText(), S("14 Tage netto"));
    auto* chart = window.findChild<QChartView*>(S("Jahresvergleich"));
    EXPECT_EQ(chart->chart()->series().size(), 1);
    window.findChild<QTabWidget*>()->setCurrentIndex(0);
    Grab(&window, S("kundenverwaltung_stammdaten"));
    for (auto* tabs : window.findChildren<QTabWidget*>()) {
        // The window holds several tab widgets, so the four-tab one is identified by its tab title
        // before it is switched.
        if (tabs->count() == 4 && tabs->tabText(3) == S("Artikelstatistik / Umsatz")) {
            tabs->setCurrentIndex(3);
        }
    }
    Grab(&window, S("kundenverwaltung_statistik"));
    for (auto* tabs : window.findChildren<QTabWidget*>()) {
        if (tabs->count() == 4 && tabs->tabText(2) == S("Rechnungen")) tabs->setCurrentIndex(2);
    }
    Grab(&window, S("kundenverwaltung_rechnungen"));

    // The printout carries the bars' labels as text.
    QTemporaryDir printDir;
    // The PDF is written into a temporary folder that is removed when the test ends.
    const QString pdf = printDir.filePath(S("jahresvergleich.pdf"));
    {
        // The printer lives in its own block, so it is gone before the PDF file is read below.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        window.PrintYearComparison(printer);
        // PrintYearComparison switches the printer to landscape.
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    }
    QProcess text;
    // The pdftotext tool is expected on the PATH; the argument "-" sends the extracted text to
    // standard output.
    text.start(S("pdftotext"), {pdf, S("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // Each bar is labelled "year = amount €": this year shows 119 €, and last year shows 0 €
    // because the 50 € of invoice 8 is not counted.
    EXPECT_TRUE(printed.contains(S("%1 = 119 €").arg(year))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(S("%1 = 0 €").arg(year - 1))) << printed.toStdString();

    // Queues the text FakeUi returns when AddNote asks for the note.
    ui.Answer(S("Bestellt jeden Montag"));
    window.AddNote();
    EXPECT_TRUE(window.findChild<QPlainTextEdit*>(S("bemerkung"))
                    ->toPlainText()
                    .contains(S("Bestellt jeden Montag")));

    // The Delete key deletes without a question; a customer with invoices stays.
    Key(window.List(), Qt::Key_Delete);
    // A customer referred to by records is kept, and the notice quotes how many records refer to
    // it (2 here).
    EXPECT_EQ(file.Count(S("kunden")), 2);
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].contains(S("2 Belege verweisen")));
    ASSERT_TRUE(window.SelectCustomer(spare));
    // The spare customer has no invoices, so Delete removes it without a question, and no queued
    // answer is used.
    Key(window.List(), Qt::Key_Delete);
    EXPECT_EQ(file.Count(S("kunden")), 1);
    EXPECT_EQ(window.List()->model()->rowCount(), 1);

    QTemporaryDir dir;
    // The file dialog returns a path without extension, and ExportHtml appends ".html".
    ui.AnswerFile(dir.filePath(S("liste")));
    window.ExportHtml();
    QFile html(dir.filePath(S("liste.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(S("<td>Korn GmbH</td>")));

    // The statistics export proposes the name used last, in the desktop folder from now on.
    ui.AnswerFile(dir.filePath(S("statistik")));
    // The same pattern applies to the statistics export: the returned name gets ".csv" appended.
    window.ExportStatistics();
    QFile stats(dir.filePath(S("statistik.csv")));
    ASSERT_TRUE(stats.open(QIODevice::ReadOnly));
    const QByteArray statsBytes = stats.readAll();
    // The file begins with the UTF-8 byte order mark, which is skipped before the text is decoded.
    EXPECT_TRUE(statsBytes.startsWith("\xEF\xBB\xBF"));
    const QString statsText = QString::fromUtf8(statsBytes.mid(3));
    EXPECT_TRUE(statsText.startsWith(S("Datum;RG;Artikel;Betrag\r\n")));
    // Fields are separated by semicolons and lines end in CRLF; 100.0 is written in German form as
    // "100,00 €" after the date column.
    EXPECT_TRUE(statsText.contains(S(";7;1 x Brot;100,00 €\r\n")));
    ui.ExpectAllAnswersUsed();
}

TEST_F(CustomerWindow, NewCustomerDialogTakesAddressesOver) {
    file.Insert(S("zahl_bedingungen"), {{"bedingung", S("sofort")}});
    file.Insert(S("RG_TEXTE_VOR"), {{"Beschr", S("Standard")}});
    file.Insert(S("RG_TEXTE"), {{"Beschr", S("Dank")}});
    Tform_kundenanlage dialog(ctx);
    // For the first customer the proposed number is zero-padded to "00001".
    dialog.ProposeNumber(true);
    dialog.show();
    EXPECT_EQ(dialog.NumberField()->text(), S("00001"));

    // Four CRLF-separated lines of an address are placed on the clipboard for the "ZA" action to
    // read.
    QApplication::clipboard()->setText(S("Korn GmbH\r\nErika Müller\r\nLindenweg 3\r\n10115\r\n"));
    QAction* lines = nullptr;
    for (QAction* a : dialog.actions()) {
        if (a->text() == S("ZA")) lines = a;
    }
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2));
    // The clipboard lines fill company, name, street and postcode in that order; the town is
    // looked up from the postcode, and email and phone stay empty because only four lines exist.
    lines->trigger();
    EXPECT_EQ(dialog.Field(TakeOverField::Company)->text(), S("Korn GmbH"));
    EXPECT_EQ(dialog.Field(TakeOverField::Name)->text(), S("Erika Müller"));
    EXPECT_EQ(dialog.Field(TakeOverField::Street)->text(), S("Lindenweg 3"));
    EXPECT_EQ(dialog.Field(TakeOverField::Postcode)->text(), S("10115"));
    EXPECT_EQ(dialog.Field(TakeOverField::Town)->text(), S("Berlin"));  // looked up
    EXPECT_EQ(dialog.Field(TakeOverField::Email)->text(), S(""));
    EXPECT_EQ(dialog.Field(TakeOverField::Phone)->text(), S(""));

    // A take-over command copies the selection and marks it as used.
    QTextEdit* box = dialog.TakeOverBox();
    // Cursor positions 5 to 15 select the ten characters "030 123456", just after "Tel. ".
    box->setPlainText(S("Tel. 030 123456, Fax 030 654321"));
    QTextCursor cursor(box->document());
    cursor.setPosition(5);
    cursor.setPosition(15, QTextCursor::KeepAnchor);
    box->setTextCursor(cursor);
    dialog.TakeOverAction(TakeOverField::Phone)->trigger();
    EXPECT_EQ(dialog.Field(TakeOverField::Phone)->text(), S("030 123456"));
    EXPECT_TRUE(dialog.TakeOverAction(TakeOverField::Phone)->isChecked());
    // The text that was taken over is marked with strike-out, and the action becomes checked.
    EXPECT_TRUE(box->textCursor().charFormat().fontStrikeOut());
    Grab(&dialog, S("kundenanlage"));
    dialog.findChild<QTabWidget*>()->setCurrentIndex(1);
    Grab(&dialog, S("kundenanlage_zwischenablage"));
    dialog.findChild<QTabWidget*>()->setCurrentIndex(0);

    // The first new customer is offered the first entry of each lookup, so that a new user can
    // save at once; with a lookup emptied the first check stops the save.
    QComboBox* term = nullptr;
    // The payment-terms combo box is found by its preselected entry "sofort".
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
        if (box->currentText() == S("sofort")) term = box;
    }
    ASSERT_TRUE(term);
    term->setCurrentIndex(-1);
    // With the payment terms cleared, SaveRecord refuses, and only the message about payment terms
    // is shown.
    EXPECT_FALSE(dialog.SaveRecord());
    EXPECT_EQ(ui.messages,
              QStringList{S("Geben Sie bitte die Zahlungsbedingungen für den Kunden an!")});
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) {
        // Picks the first entry in every combo box that is empty but has entries, so the next save
        // can succeed.
        if (box->currentIndex() < 0 && box->count() > 0) box->setCurrentIndex(0);
    }
    EXPECT_TRUE(dialog.SaveRecord());
    // SQLite's || joins company, number and phone of the one saved row.
    EXPECT_EQ(file.Value(S("SELECT k3 || '|' || k1 || '|' || fon FROM kunden")).toString(),
              S("Korn GmbH|00001|030 123456"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Shown again: fields emptied, lookups kept, number proposed from the new row.
    dialog.ProposeNumber(true);
    // Showing the dialog again empties the fields and checked actions but keeps the lookups, and
    // the number is proposed from the saved row as "2".
    dialog.show();
    EXPECT_EQ(dialog.NumberField()->text(), S("2"));
    EXPECT_EQ(dialog.Field(TakeOverField::Company)->text(), S(""));
    EXPECT_FALSE(dialog.TakeOverAction(TakeOverField::Phone)->isChecked());
    int chosen = 0;
    for (QComboBox* box : dialog.findChildren<QComboBox*>()) chosen += box->currentIndex() >= 0;
    EXPECT_EQ(chosen, 5);  // salutation, three lookups, price group
}

// "Öffnen der ausgewählten Rechnung" reprints the invoice last clicked; without the invoice
// printing it stays disabled.
TEST_F(CustomerWindow, OpeningTheSelectedInvoiceReprintsIt) {
    const qint64 id = file.AddCustomer({{"k1", S("1")}, {"k3", S("Korn GmbH")}});
    // Insert returns the key of the new invoice row, which the reprint callback must receive.
    const qint64 invoice = file.Insert(S("rechnungen"), {{"rn", 7},
                                                         {"kunde", id},
                                                         {"r1", QDate(2026, 2, 1)},
                                                         {"r4", 0},
                                                         {"r5", 119.0},
                                                         {"teil", 0.0},
                                                         {"mahn", 0.0}});
    Tkundenhaupt window(ctx);
    window.show();
    ASSERT_TRUE(window.SelectCustomer(id));
    auto* invoices = window.findChild<QTableWidget*>(S("Rechnungen"));
    QPushButton* open = nullptr;
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text() == S("Öffnen der ausgewählten Rechnung")) open = b;
    ASSERT_TRUE(open && invoices);
    ASSERT_EQ(invoices->rowCount(), 1);
    // The cellClicked signal is emitted directly to select row 0, as a click would.
    emit invoices->cellClicked(0, 1);
    // No reprint callback has been installed yet, so the button stays disabled.
    EXPECT_FALSE(open->isEnabled()) << "nothing to print with";

    QList<qint64> reprinted;
    // Installing the callback enables the button at once and clears its tooltip.
    window.SetInvoiceReprint([&](qint64 key) {
        reprinted << key;
        return true;
    });
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(open->toolTip().isEmpty());
    open->click();
    // The click passes the clicked invoice's key to the callback exactly once.
    EXPECT_EQ(reprinted, QList<qint64>{invoice});

    // Another customer: nothing selected, nothing to open.
    const qint64 other = file.AddCustomer({{"k1", S("2")}});
    // The list is reloaded so the newly added customer can be selected; switching customers drops
    // the invoice selection.
    window.ReloadList();
    ASSERT_TRUE(window.SelectCustomer(other));
    EXPECT_FALSE(open->isEnabled());
}

// Catches what the window hands to the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    // Every https URL the window opens through QDesktopServices lands in Open instead of a
    // browser. The handler is looked up by the slot name "Open", so that slot must stay under
    // public slots.
    UrlCatcher() { QDesktopServices::setUrlHandler(S("https"), this, "Open"); }
    // The handler is removed again, so later tests are unaffected.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(S("https")); }
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST_F(CustomerWindow, RoutePlanningOpensTheRouteOnlyWithGeolocationOn) {
    // The company's own address in adresse row 1 becomes the start of the route.
    file.db().Execute(S("UPDATE adresse SET a4 = 'Lindenweg 5', a5 = '10115 Berlin' WHERE id = 1"));
    file.AddCustomer(
        {{"k1", "1"}, {"k5", S("Hauptstraße 1")}, {"PLZ", "80331"}, {"k6", S("München")}});
    UrlCatcher desktop;
    Tkundenhaupt window(ctx);
    window.show();
    QPushButton* route = nullptr;
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text() == S("Routenplanung")) route = b;
    ASSERT_TRUE(route);
    ASSERT_TRUE(route->isEnabled());
    route->click();
    // With GEOLOC off, the click opens nothing and shows no message.
    EXPECT_TRUE(desktop.opened.isEmpty()) << "GEOLOC is off by default";

    file.settings().WriteSettingBool(S("Setting"), S("GEOLOC"), true);
    // The setting is read at click time, so the second click opens exactly one route from the
    // company address to the customer.
    route->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    // The desktop gets the same address; QUrl writes the escapes' hex digits in upper case.
    EXPECT_EQ(desktop.opened.first(),
              QUrl::fromEncoded("https://maps.google.com/maps?saddr=Lindenweg+5%2c10115+Berlin"
                                "&daddr=Hauptstra%c3%9fe+1%2c80331+M%c3%bcnchen&output=html&layer="
                                "t&t=m",
                                QUrl::StrictMode))
        << desktop.opened.first().toString().toStdString();
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(S("\n")).toStdString();
}

// The main window runs the customer window modally; stepping aside for the import window must
// not end that run, or the main window would carry on as if the customer window had closed.
TEST_F(CustomerWindow, ImportStepsAsideWithoutEndingItsModalRun) {
    // RecordingWindows records which window names are opened and whether the calling window is
    // visible meanwhile; only "TForm4" is known to it.
    test::RecordingWindows windows;
    windows.known = {S("TForm4")};
    ctx.windows = &windows;
    Tkundenhaupt window(ctx);
    windows.caller = &window;
    window.show();
    ASSERT_TRUE(WaitUntilLoaded(window));
    QPushButton* import = nullptr;
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text() == S("Kunden importieren")) import = b;
    ASSERT_TRUE(import);
    ASSERT_TRUE(import->isEnabled());
    bool stillRunning = false;
    // The zero timer fires only once exec below has started its modal loop. Import is clicked
    // there, and 50 ms later the check records whether the window is still showing and then
    // accepts it.
    QTimer::singleShot(0, &window, [&] {
        import->click();
        QTimer::singleShot(50, &window, [&] {
            stillRunning = window.isVisible();
            window.accept();
        });
    });
    // exec returns Accepted only if opening the import window did not end the modal run first.
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_EQ(windows.opened, QStringList{S("TForm4")});
    EXPECT_FALSE(windows.callerVisible) << "the customer window steps aside meanwhile";
    EXPECT_TRUE(stillRunning);
}

}  // namespace
}  // namespace quorvin::masterdata

namespace quorvin::masterdata {
namespace {

// The e-invoice form and the Leitweg-ID are kept with the customer; the default form stays empty
// in the file, so that a later change of the default reaches the customer.
TEST_F(CustomerWindow, KeepsTheEInvoiceFormAndTheLeitwegId) {
    // office will get a form and a Leitweg-ID, while shop is never changed, so its column must
    // stay NULL.
    const qint64 office = file.AddCustomer({{"k1", S("1")}, {"k3", S("Stadt Musterstadt")}});
    const qint64 shop = file.AddCustomer({{"k1", S("2")}, {"k3", S("Laden GmbH")}});
    Tkundenhaupt window(ctx);
    window.show();
    auto* form = window.findChild<QComboBox*>(S("erechnung"));
    auto* leitweg = window.findChild<QLineEdit*>(S("leitweg_id"));
    ASSERT_TRUE(form && leitweg);

    ASSERT_TRUE(window.SelectCustomer(office));
    // A customer with no stored form shows entry 0, the default.
    EXPECT_EQ(form->currentIndex(), 0);
    // The entry is chosen by its item data 2, not by its position.
    form->setCurrentIndex(form->findData(2));
    leitweg->selectAll();
    Type(leitweg, S("04011000-12345-34"));
    ASSERT_TRUE(window.SelectCustomer(shop));
    // The form and the ID are written when the selection moves to shop.
    EXPECT_EQ(file.Value(S("SELECT erechnung FROM kunden WHERE id = %1").arg(office)).toInt(), 2);
    EXPECT_EQ(file.Value(S("SELECT leitweg_id FROM kunden WHERE id = %1").arg(office)).toString(),
              S("04011000-12345-34"));
    EXPECT_TRUE(file.Value(S("SELECT erechnung FROM kunden WHERE id = %1").arg(shop)).isNull());

    ASSERT_TRUE(window.SelectCustomer(office));
    EXPECT_EQ(form->currentData().toInt(), 2);
    EXPECT_EQ(leitweg->text(), S("04011000-12345-34"));
    test::SaveScreenshot(&window, S("kundenverwaltung-erechnung"));
    form->setCurrentIndex(0);
    window.accept();
    // Going back to entry 0 stores NULL again instead of the default's value.
    EXPECT_TRUE(file.Value(S("SELECT erechnung FROM kunden WHERE id = %1").arg(office)).isNull());
    EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(S("\n")).toStdString();
}

}  // namespace
}  // namespace quorvin::masterdata

#include "customer_window_test.moc"
