/*
 * Tests TFormel9, the article selection dialog built on ArticleSelection, and TForm71, the
 * description dialog, through their real widgets. Double clicks on the article table add picks,
 * closing through the close box still hands them over, and TakeAll accepts only when there is a
 * pick. Searching and sorting over many articles run through a background loader, so the tests
 * keep the event loop turning until it stops. Shoot saves screenshots only when QUORVIN_SHOTS
 * names a folder.
 */
#include "documents/article_selection_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

#include "common/app_context.h"
#include "documents/description_dialog.h"
#include "fake_ui.h"
#include "masterdata/article_loader.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::documents;
using quorvin::test::CompanyFile;
using quorvin::test::FakeUi;

namespace {

// Does nothing unless the variable is set. Events are processed first so the grab shows laid-out
// widgets.
void Shoot(QWidget& w, const QString& name) {
    const QString folder = qEnvironmentVariable("QUORVIN_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name + ".png")));
}

// Members are built in declaration order, so file and ui exist before ctx takes references to
// them.
struct Fixture {
    CompanyFile file;
    FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui, nullptr};
};

}  // namespace

TEST(ArticleSelectionWindow, DoubleClickPicksAndTheCloseBoxStillHandsThemOver) {
    Fixture f;
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Allgemein"}});
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Werkzeug"}});
    const qint64 screw = f.file.AddArticle({{"artikelnummer", "S-1"},
                                            {"artikelname", "Schraube"},
                                            {"beschreibung", "verzinkt, 4 x 40"},
                                            {"preis", 0.15},
                                            {"da", "500"},
                                            {"mindest", "100"}});
    f.file.AddArticle({{"artikelnummer", "W-1"},
                       {"artikelname", "Bohrer"},
                       {"warengruppe", "Werkzeug"},
                       {"preis", 12.9}});
    // A pick left from an earlier session, which showing the dialog must clear.
    f.file.Insert("postenliste", {{"ARTID", "99"}, {"ARTNAME", "vom letzten Mal"}});
    TFormel9 d(f.ctx);
    d.show();
    EXPECT_TRUE(d.Picks().empty()) << "showing starts an empty pick list";
    ASSERT_EQ(d.Selection().Count(), 2);

    auto* table = d.findChild<QTableView*>();
    // The screw's row is looked up because this test does not rely on the sort order.
    const int row = d.Selection().At(0).id == screw ? 0 : 1;
    // The signal is emitted directly. Double clicks on two different cells of the same row both
    // add a pick.
    emit table->doubleClicked(table->model()->index(row, 1));
    emit table->doubleClicked(table->model()->index(row, 0));
    auto* picks = d.findChild<QTableWidget*>();
    EXPECT_EQ(picks->rowCount(), 2);
    Shoot(d, "article_selection");

    // The close event stands in for the close box, and the picks must still be readable after the
    // dialog hides.
    QCloseEvent close;
    QApplication::sendEvent(&d, &close);
    d.hide();
    const auto handed = d.Picks();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].artId, screw);
    EXPECT_EQ(handed[1].artId, screw);
    // Pick ids grow in the order the picks were made.
    EXPECT_LT(handed[0].id, handed[1].id);
}

TEST(ArticleSelectionWindow, TakeAllWithoutPicksStaysOpen) {
    Fixture f;
    f.file.AddArticle();
    TFormel9 d(f.ctx);
    d.show();
    // With no picks, TakeAll shows a message and the dialog stays open.
    d.TakeAll();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(f.ui.messages.size(), 1);
    d.PickAt(0, 1);
    // After one pick, TakeAll accepts and hides the dialog.
    d.TakeAll();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Picks().size(), 1u);
}

TEST(DescriptionDialog, HandsTheTextOverHoweverItCloses) {
    Fixture f;
    TForm71 d(f.ctx);
    d.Clear();
    d.show();
    EXPECT_EQ(d.windowTitle(), "Beschreibung des Artikels");
    d.SetText("Montage vor Ort\nzwei Stunden");
    Shoot(d, "description_dialog");
    // Even a rejected dialog keeps the text that was typed.
    d.reject();
    EXPECT_EQ(d.Text(), "Montage vor Ort\nzwei Stunden");
}

// Searching and sorting read all articles in the background: the dialog answers at once, the
// first rows show as they come, and keys typed meanwhile filter every row, early or late.
TEST(ArticleSelectionWindow, SearchAndSortReadEveryArticleInTheBackground) {
    Fixture f;
    {
        // 3000 articles, where only number 7 has a description, which the last search has to find.
        store::Transaction tx(f.file.db());
        for (int i = 0; i < 3000; ++i) {
            f.file.AddArticle({{"artikelnummer", QString("N-%1").arg(i)},
                               {"artikelname", QString("Teil %1").arg(i)},
                               {"beschreibung", i == 7 ? QString("Größe XL") : QString()}});
        }
        tx.Commit();
    }
    TFormel9 d(f.ctx);
    d.show();
    ASSERT_EQ(d.Selection().Count(), 100);
    // Turns the event loop in 10 ms slices until the loader stops, for up to 30 s. The ASSERT
    // inside the lambda only returns from the lambda.
    const auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (d.Loader()->Running() && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(d.Loader()->Running());
    };
    auto* table = d.findChild<QTableView*>();
    // Finds the detail field showing the current article's name.
    const auto shownName = [&] {
        for (QLineEdit* e : d.findChildren<QLineEdit*>()) {
            if (e->text().startsWith("Teil")) return e->text();
        }
        return QString();
    };

    // The first search starts the loader and empties the rows at once. The second, typed before
    // the first finishes, must decide the result.
    d.SearchNameOrDescription("teil 1");
    EXPECT_TRUE(d.Loader()->Running()) << "the dialog does not wait for every article";
    EXPECT_EQ(d.Selection().Count(), 0);
    d.SearchNameOrDescription("teil 12");
    settle();
    EXPECT_EQ(d.Selection().Count(), 111);  // 12, 120 … 129, 1200 … 1299
    EXPECT_EQ(table->model()->rowCount(), 111);
    // Newest first, so the highest number leads, and both the current row and the detail field
    // follow it.
    EXPECT_EQ(d.Selection().At(0).artikelname, "Teil 1299");
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(shownName(), "Teil 1299");

    d.SortByColumn(1);  // descending first
    settle();
    EXPECT_EQ(d.Selection().Count(), 111) << "the filter stays";
    EXPECT_EQ(d.Selection().At(10).artikelname, "Teil 129");  // after 1299 … 1290 by name
    // The uppercase "SS" matches "ß" in "Größe", so the search folds case beyond plain ASCII.
    d.SearchNameOrDescription("GRÖSSE");
    settle();
    ASSERT_EQ(d.Selection().Count(), 1);
    EXPECT_EQ(d.Selection().At(0).artikelname, "Teil 7");
}
