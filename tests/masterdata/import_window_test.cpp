/*
 * Tests the import window end to end against a test context, with a registry that hands out the
 * real import and progress windows. The fixture writes each CSV into a temporary folder, and the
 * scripted UI answers the file dialog with that path or with a cancel. Tests either click the
 * import buttons directly or go through the article and customer windows, which ask the registry
 * to open the import window modally. The registry then runs the preset import kind and records
 * what was visible during it and what it returned. Screenshots are written only when QUORVIN_SHOTS
 * names a folder.
 */
#include "masterdata/import_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "masterdata/article_loader.h"
#include "masterdata/article_window.h"
#include "masterdata/customer_window.h"
#include "test_context.h"

namespace quorvin::masterdata {
namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Returns the first child button in findChildren order whose text matches exactly, or nullptr when
// none does; callers assert on the pointer before using it.
QAbstractButton* Button(QWidget& window, const QString& text) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// The import and progress windows for real; opening the import window "modally" runs the import
// the test chose, as the user's click on one of its buttons would.
class ImportWindows : public WindowRegistry {
  public:
    explicit ImportWindows(AppContext& ctx) : import(ctx), status(ctx) {}
    QWidget* Find(const QString& name) override {
        if (name == QLatin1String("TForm4")) return &import;
        if (name == QLatin1String("Tstatus")) return &status;
        return nullptr;
    }
    int OpenWork(const QString&) override { return 0; }
    // Only "TForm4" is opened; any other name returns 0 and shows nothing. Visibility of the
    // import window and of the caller is sampled after show() but before RunImport, so the tests
    // see the state while the import runs, not after the window has closed.
    int OpenModal(const QString& name) override {
        if (name != QLatin1String("TForm4")) return 0;
        import.show();
        importVisible = import.isVisible();
        if (caller) callerVisible = caller->isVisible();
        last = import.RunImport(kind);
        // Read after RunImport, so the opener receives the dialog code that the import left
        // behind.
        return import.result();
    }

    TForm4 import;
    Tstatus status;
    // The import kind that OpenModal runs; tests set it before clicking a window's import command.
    ImportKind kind = ImportKind::Articles;
    bool importVisible = false;
    QWidget* caller = nullptr;  // the window that opened the import
    // Starts true so that a test which sets no caller never reports a hidden caller.
    bool callerVisible = true;
    ImportResult last;
};

class ImportWindow : public ::testing::Test {
  protected:
    // Routes every registry lookup made through the test context to this fixture's real windows.
    ImportWindow() { t.ctx.windows = &windows; }
    QString File(const QByteArray& bytes) {
        // Every call writes the same liste.csv, so a test that imports twice reads only the latest
        // bytes.
        const QString path = dir.filePath(QStringLiteral("liste.csv"));
        test::WriteFile(path, bytes);
        return path;
    }
    void Shoot(QWidget& w, const QString& name) {
        const QString folder = qEnvironmentVariable("QUORVIN_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // Lets pending layout and paint events run so the grab shows the finished window.
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name + ".png")));
    }

    test::TestContext t;
    ImportWindows windows{t.ctx};
    QTemporaryDir dir;
};

TEST_F(ImportWindow, ShowsItsTextsAndBothCommands) {
    TForm4& w = windows.import;
    w.show();
    EXPECT_EQ(w.windowTitle(), S("Importe von Kunden- und Artikeldaten"));
    EXPECT_EQ(windows.status.windowTitle(), S("Bitte warten ...."));
    ASSERT_TRUE(Button(w, S("Import Artikel starten")));
    ASSERT_TRUE(Button(w, S("Import Kundendaten")));
    QStringList texts;
    for (QLabel* l : w.findChildren<QLabel*>()) texts << l->text();
    const QString all = texts.join('\n');
    for (const char* part :
         {"Lesen Sie vor Nutzung unbedingt die Onlinehilfe!",
          "Artikelnummer | Name | Beschreibung | Steuersatz | Preis |\nPreis 2",
          "UST-ID | Freifeld | Preisgruppe", "Sehr geehrter Herr, Frau oder Damen und Herren !!"}) {
        EXPECT_TRUE(all.contains(S(part))) << part;
    }
    // Line breaks inside the label texts must be plain newlines, with no carriage returns left
    // over.
    EXPECT_FALSE(all.contains('\r'));
    // F1 opens this page of the shipped help.
    EXPECT_TRUE(QFile::exists(t.file.home().Path(QStringLiteral("help/import.html"))));
    Shoot(w, "import-window");
}

TEST_F(ImportWindow, ImportsTheChosenFileShowsTheCountAndCloses) {
    // Two data lines with an empty CRLF line between them; the expected count of 2 shows that the
    // blank line yields no record.
    t.ui.AnswerFile(File("A-1;Hammer;;19;9,90;;;Werkzeug;;\r\n\r\nA-2;Zange;;19;4,5;;;;;\r\n"));
    TForm4& w = windows.import;
    w.show();
    w.articleButton()->click();
    EXPECT_EQ(t.file.Count("artikel"), 2);
    EXPECT_EQ(t.ui.notices, QStringList{S("Es wurden 2 Datensätze importiert!")});
    // Gauge maximum and value both end at 2, the number of data rows, and the progress window is
    // hidden again afterwards.
    EXPECT_EQ(windows.status.gauge()->maximum(), 2);
    EXPECT_EQ(windows.status.gauge()->value(), 2);
    EXPECT_FALSE(windows.status.isVisible());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);

    // No file chosen: nothing imported and the notice says 0.
    t.ui.AnswerFileCancel();
    w.show();
    w.customerButton()->click();
    EXPECT_EQ(t.file.Count("kunden"), 0);
    EXPECT_EQ(t.ui.notices.last(), S("Es wurden 0 Datensätze importiert!"));

    // A bad line: the message names it, nothing stays, no count notice.
    t.ui.AnswerFile(File("K1;Herr;;;;;;;;\r\nK2;Frau;;;;;;;;\r\nK3;Herr;;;;;;;viel;\r\n"));
    w.show();
    w.customerButton()->click();
    EXPECT_EQ(t.file.Count("kunden"), 0);
    EXPECT_EQ(t.ui.notices.size(), 2);
    ASSERT_EQ(t.ui.messages.size(), 1);
    EXPECT_TRUE(t.ui.messages[0].contains(S("Zeile 3"))) << t.ui.messages[0].toStdString();
    EXPECT_FALSE(w.isVisible());
    t.ui.ExpectAllAnswersUsed();
}

TEST_F(ImportWindow, ArticleWindowOffersTheImportAndShowsTheNewRows) {
    t.file.AddArticle({{"artikelnummer", "ALT"}});
    Tartikelhaupt articles(t.ctx);
    articles.show();
    QElapsedTimer timer;
    timer.start();
    // Pumps events in 10 ms slices until the loader stops or 30 s have passed since the timer last
    // started, so a hung loader cannot block the test indefinitely.
    const auto settle = [&] {
        while (articles.Loader()->Running() && timer.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    settle();
    QAbstractButton* command = Button(articles, S("Artikel importieren"));
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isEnabled());
    EXPECT_TRUE(command->toolTip().isEmpty());
    auto* table = articles.findChild<QTableView*>();
    ASSERT_TRUE(table);
    // Before the import, only the one article added above is listed.
    EXPECT_EQ(table->model()->rowCount(), 1);

    t.ui.AnswerFile(File("N-1;Neu;;19;1;;;;;\r\nN-2;Neu 2;;19;1;;;;;\r\n"));
    windows.kind = ImportKind::Articles;
    command->click();
    // Restarted so that the second wait gets its own full 30 s.
    timer.restart();
    settle();
    EXPECT_TRUE(windows.importVisible);
    EXPECT_TRUE(windows.last.ok);
    // The one existing row plus the two imported ones gives 3 rows once the list has reloaded.
    EXPECT_EQ(table->model()->rowCount(), 3);
    EXPECT_TRUE(articles.isVisible());
}

TEST_F(ImportWindow, CustomerWindowHidesDuringTheImportAndListsTheNewRows) {
    Tkundenhaupt customers(t.ctx);
    customers.show();
    QAbstractButton* command = Button(customers, S("Kunden importieren"));
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isEnabled());

    t.ui.AnswerFile(File("K-1;Herr;;Max;;;;;3%;\r\n"));
    windows.kind = ImportKind::Customers;
    windows.caller = &customers;
    command->click();
    // Sampled inside OpenModal, so it shows that the customer window was hidden while the import
    // ran.
    EXPECT_FALSE(windows.callerVisible);
    EXPECT_EQ(windows.last.imported, 1);
    QElapsedTimer timer;
    timer.start();
    // Waits for the customer list to finish reloading before the row count is checked.
    while (customers.Loading() && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(customers.isVisible());
    EXPECT_EQ(customers.List()->model()->rowCount(), 1);
}

}  // namespace
}  // namespace quorvin::masterdata
