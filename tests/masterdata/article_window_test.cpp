#include "masterdata/article_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "common/app_context.h"
#include "fake_ui.h"
#include "masterdata/article_loader.h"
#include "masterdata/articles.h"
#include "masterdata/new_article.h"
#include "masterdata/new_article_dialog.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using quorvin::test::CompanyFile;
using quorvin::test::FakeUi;

namespace {

// The field a label names, as a screen reader finds it.
template <typename T>
T* Field(QWidget& window, const QString& label) {
    // Mnemonic ampersands are removed before comparing. Only labels with a buddy count, and a
    // buddy of another widget type gives null from qobject_cast.
    for (QLabel* l : window.findChildren<QLabel*>()) {
        if (l->text().remove('&') == label && l->buddy()) return qobject_cast<T*>(l->buddy());
    }
    // Records a failure but returns null, so the caller's ASSERT_TRUE can stop the test.
    ADD_FAILURE() << "no field labelled " << label.toStdString();
    return nullptr;
}

QAbstractButton* Button(QWidget& window, const QString& text) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        // Texts must match exactly, line breaks included.
        if (b->text() == text) return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Pictures for a person to look at, when QUORVIN_SHOTS names a folder.
void Shoot(QWidget& w, const QString& name) {
    const QString folder = qEnvironmentVariable("QUORVIN_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // Handles pending events so the grab shows the window laid out and painted.
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name + ".png")));
}

// Runs the event loop until the window's background load is done.
void Settle(const Tartikelhaupt& w) {
    QElapsedTimer t;
    t.start();
    // Pumps events in 10 ms slices for at most 30 s; the assert fails the test if loading has not
    // finished by then.
    while (w.Loader()->Running() && t.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(w.Loader()->Running());
}

struct Fixture {
    CompanyFile file;
    FakeUi ui;
    // Members are built in declaration order, so file and ui exist before ctx is initialised from
    // them.
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui, nullptr};
};

// Stands in for the barcode window: takes the article as the real one does and notes what it saw.
class BarcodeWindowProbe : public QDialog {
    Q_OBJECT
  public:
    // Q_INVOKABLE makes SetArticle callable by name through Qt's meta-object system, given only
    // the widget that Find returns.
    Q_INVOKABLE void SetArticle(qint64 id) { article = id; }
    qint64 article = 0;
};

class BarcodeWindows : public WindowRegistry {
  public:
    QWidget* Find(const QString& name) override {
        // Only the name TForm10 finds a window, and that window is the probe.
        return name == QLatin1String("TForm10") ? &probe : nullptr;
    }
    int OpenWork(const QString&) override { return 0; }
    // Notes the name and whether the caller was visible when the modal window opened, then returns
    // at once.
    int OpenModal(const QString& name) override {
        opened << name;
        if (caller) callerVisible = caller->isVisible();
        return 0;
    }
    BarcodeWindowProbe probe;
    QStringList opened;
    QWidget* caller = nullptr;
    bool callerVisible = true;
};

}  // namespace

TEST(ArticleWindow, BarcodeCommandHandsTheCurrentArticleToTheBarcodeWindow) {
    Fixture f;
    f.file.AddArticle({{"artikelnummer", "A-1"}});
    const qint64 second = f.file.AddArticle({{"artikelnummer", "A-2"}});
    BarcodeWindows windows;
    f.ctx.windows = &windows;
    Tartikelhaupt window(f.ctx);
    windows.caller = &window;
    window.show();
    // The newest article is current after opening.
    ASSERT_EQ(window.CurrentId(), second);
    QAbstractButton* barcode = nullptr;
    for (auto* b : window.findChildren<QAbstractButton*>())
        if (b->text() == "Barcode - Etiketten\nausdrucken") barcode = b;
    ASSERT_TRUE(barcode);
    ASSERT_TRUE(barcode->isEnabled());
    // The article window runs modally, as the main window opens it; stepping aside for the
    // barcode window must not end that run.
    bool backAfterwards = false;
    // The click runs inside exec's event loop. 50 ms later the window's visibility is noted and
    // the window is accepted, so exec returning Accepted shows that the barcode step did not end
    // the modal run.
    QTimer::singleShot(0, &window, [&] {
        barcode->click();
        QTimer::singleShot(50, &window, [&] {
            backAfterwards = window.isVisible();
            window.accept();
        });
    });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_EQ(windows.opened, QStringList{"TForm10"});
    // The probe received the current article's id.
    EXPECT_EQ(windows.probe.article, second);
    EXPECT_FALSE(windows.callerVisible) << "the article window hides meanwhile";
    EXPECT_TRUE(backAfterwards);
}

TEST(ArticleWindow, ShowsSearchesEditsInPlaceAndSavesOnRowChange) {
    Fixture f;
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Allgemein"}});
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Werkzeug"}});
    const qint64 supplier = f.file.Insert("lieferanten", {{"l2", "Holz GmbH"}, {"l3", "Meier"}});
    const qint64 drill = f.file.AddArticle({{"artikelnummer", "W-1"},
                                            {"artikelname", "Bohrer"},
                                            {"warengruppe", "Werkzeug"},
                                            {"preis", 30.0},
                                            {"da", "12,5"},
                                            {"mindest", "2"},
                                            {"lieferant", supplier},
                                            {"beschreibung", "HSS, 8 mm"}});
    const qint64 dowel = f.file.AddArticle(
        {{"artikelnummer", "A-9"}, {"artikelname", "Dübel"}, {"preis", 0.1}, {"ekpreis", 0.04}});
    Tartikelhaupt w(f.ctx);
    w.show();
    ASSERT_EQ(w.List().Count(), 2);
    EXPECT_EQ(w.CurrentId(), dowel) << "the newest comes first";
    EXPECT_EQ(w.windowTitle(), "Artikelverwaltung");

    // Search ignores case and runs in the background, hence Settle before checking.
    w.Search("BOHR");
    Settle(w);
    ASSERT_EQ(w.List().Count(), 1);
    EXPECT_EQ(w.CurrentId(), drill);
    auto* name = Field<QLineEdit>(w, "Artikelname");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Bohrer");
    // The supplier combo shows l2 and l3 joined by a space.
    EXPECT_EQ(Field<QComboBox>(w, "Lieferant dieses Artikels")->currentText(), "Holz GmbH Meier");
    EXPECT_EQ(Field<QComboBox>(w, "Warengruppe")->currentText(), "Werkzeug");
    Shoot(w, "article_window");

    // A typed change is written when another row becomes current.
    name->setText("Bohrer HSS");
    Field<QLineEdit>(w, "Preis KG 1")->setText("31,50");
    // Showing all articles and selecting the other row triggers the save; untouched fields and the
    // description must survive it.
    w.ShowAllArticles();
    Settle(w);
    w.SelectRow(w.List().RowOf(dowel));
    EXPECT_EQ(LoadArticle(f.file.db(), drill)->artikelname, "Bohrer HSS");
    EXPECT_DOUBLE_EQ(LoadArticle(f.file.db(), drill)->preis, 31.5);
    EXPECT_EQ(LoadArticle(f.file.db(), drill)->lieferant, supplier) << "untouched fields stay";
    EXPECT_EQ(LoadArticle(f.file.db(), drill)->beschreibung, "HSS, 8 mm");

    // A price that is no number keeps the row and writes nothing.
    Field<QLineEdit>(w, "Preis KG 1")->setText("teuer");
    // The invalid price blocks the row change: the dowel stays current, one notice appears, and
    // its stored price stays 0,1.
    w.SelectRow(w.List().RowOf(drill));
    EXPECT_EQ(w.CurrentId(), dowel);
    EXPECT_EQ(f.ui.notices.size(), 1);
    EXPECT_DOUBLE_EQ(LoadArticle(f.file.db(), dowel)->preis, 0.1);
    Field<QLineEdit>(w, "Preis KG 1")->setText("0,12");

    // Closing saves what was typed.
    w.close();
    EXPECT_DOUBLE_EQ(LoadArticle(f.file.db(), dowel)->preis, 0.12);
}

TEST(ArticleWindow, CommandsWorkOnTheCurrentRow) {
    Fixture f;
    const qint64 a =
        f.file.AddArticle({{"artikelname", "Brett"}, {"da", "12,5"}, {"ekpreis", 1234.5}});
    Tartikelhaupt w(f.ctx);
    w.show();
    ASSERT_EQ(w.CurrentId(), a);

    // 2,5 added to 12,5 gives 15, shown at once in the stock field.
    f.ui.Answer("2,5");
    w.StockIntake();
    EXPECT_EQ(LoadArticle(f.file.db(), a)->da, "15");
    EXPECT_EQ(Field<QLineEdit>(w, "Lagerbestand")->text(), "15");

    // A margin of 10 on ekpreis 1234,5 gives 1357,95, displayed with a thousands point, and the
    // margin field resets to 0,00.
    Field<QLineEdit>(w, "Gewinnmarge in %")->setText("10");
    w.CalculatePrice();
    EXPECT_DOUBLE_EQ(LoadArticle(f.file.db(), a)->preis, 1357.95);
    EXPECT_EQ(Field<QLineEdit>(w, "Preis KG 1")->text(), "1.357,95");
    EXPECT_EQ(Field<QLineEdit>(w, "Gewinnmarge in %")->text(), "0,00");

    // After the only article is deleted, nothing is current and the detail fields are disabled.
    f.ui.AnswerYes();
    w.DeleteCurrent();
    EXPECT_EQ(f.file.Count("artikel"), 0);
    EXPECT_EQ(w.CurrentId(), 0);
    EXPECT_FALSE(Field<QLineEdit>(w, "Artikelname")->isEnabled());
    f.ui.ExpectAllAnswersUsed();
}

TEST(ArticleWindow, VatFieldLockedAndLaterCommandsDisabledWithTooltip) {
    Fixture f;
    f.file.AddArticle();
    f.file.settings().WriteSetting("User", "Kleinunternehmer", "1");
    Tartikelhaupt w(f.ctx);
    w.show();
    // With Kleinunternehmer set, the rate field is disabled.
    EXPECT_FALSE(
        Field<QLineEdit>(w, "anzuw. MwSt-Satz (ohne %) wenn nötig mit Komma !")->isEnabled());
    // Each of these commands is disabled and has a tooltip containing noch nicht.
    for (const QString& text : {QString("Lieferantenverwaltung"), QString("Artikel importieren"),
                                QString("Barcode - Etiketten\nausdrucken")}) {
        QAbstractButton* b = Button(w, text);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->isEnabled()) << text.toStdString();
        EXPECT_TRUE(b->toolTip().contains("noch nicht")) << text.toStdString();
    }
    // After the setting is cleared, showing the window again enables the rate field.
    f.file.settings().WriteSetting("User", "Kleinunternehmer", "0");
    w.hide();
    w.show();
    EXPECT_TRUE(
        Field<QLineEdit>(w, "anzuw. MwSt-Satz (ohne %) wenn nötig mit Komma !")->isEnabled());
}

TEST(NewArticleDialog, ShowsDefaultsAndSavesTheTypedArticle) {
    Fixture f;
    // The same group name is inserted twice; the combo must list it once.
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Werkzeug"}});
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Werkzeug"}});
    Tform_artikelanlage d(f.ctx);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Neuen Artikel anlegen");
    EXPECT_EQ(Field<QLineEdit>(d, "Einzelpreis (Kundengruppe 1)")->text(), "0,00");
    EXPECT_EQ(Field<QLineEdit>(d, "Steuersatz")->text(), "0");
    EXPECT_EQ(Field<QComboBox>(d, "Warengruppe")->count(), 1) << "each group name once";

    auto* price = Field<QLineEdit>(d, "Einzelpreis (Kundengruppe 1)");
    price->clear();
    // Inserting a text that contains a letter is rejected as a whole and leaves the field empty,
    // while 12,5 is acceptable.
    price->insert("12a,5");  // the field takes only digits and commas
    EXPECT_EQ(price->text(), "");
    price->setText("12,5");
    EXPECT_TRUE(price->hasAcceptableInput());
    Field<QLineEdit>(d, "Artikelbezeichnung")->setText("Hobel");
    Shoot(d, "new_article_dialog");
    // SaveAndClose saves and hides the dialog. With no number typed, the row gets an empty number.
    d.SaveAndClose();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(f.file.Count("artikel",
                           "artikelname = 'Hobel' AND preis = 12.5 AND "
                           "warengruppe = 'Allgemein' AND artikelnummer = ''"),
              1);
    EXPECT_EQ(f.ui.notices, QStringList{"Der Artikel wurde neu angelegt!"});
}

TEST(ArticleWindow, GroupClickTitleClicksAndNewGroup) {
    Fixture f;
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Werkzeug"}});
    f.file.Insert("warengruppen", {{"gruppe_beschreibung", "Allgemein"}});
    f.file.AddArticle({{"artikelname", "Bohrer"}, {"warengruppe", "Werkzeug"}});
    f.file.AddArticle({{"artikelname", "Dübel"}});
    f.file.AddArticle({{"artikelname", "Akku"}, {"warengruppe", "Werkzeug"}});
    Tartikelhaupt w(f.ctx);
    w.show();
    w.FilterGroup(1);  // groups are listed by name: "Allgemein (ID 2)", "Werkzeug (ID 1)"
    ASSERT_EQ(w.List().Count(), 2);

    const auto names = [&] {
        QStringList n;
        for (int r = 0; r < w.List().Count(); ++r) n << w.List().At(r).artikelname;
        return n;
    };
    // The first click on column 1 sorts ascending and the second descending; each reloads in the
    // background.
    w.SortByColumn(1);
    Settle(w);
    EXPECT_EQ(names(), (QStringList{"Akku", "Bohrer"})) << "first title click ascending";
    w.SortByColumn(1);
    Settle(w);
    EXPECT_EQ(names(), (QStringList{"Bohrer", "Akku"}));
    // The direction state is shared with the supplier window.
    EXPECT_TRUE(w.SharedTitleClickDirection().Turn()) << "the supplier window's next click";

    w.ShowAllArticles();
    Settle(w);
    EXPECT_EQ(w.List().Count(), 3);

    f.ui.Answer("Zubehör");
    // The new group appears in the detail page's group combo.
    w.NewGroup();
    auto* combo = Field<QComboBox>(w, "Warengruppe");
    EXPECT_GE(combo->findText("Zubehör"), 0);
}

// A search and a title click read every article in the background: the window answers at once,
// keys typed meanwhile filter the rows that came and those still coming, and the article on
// display stays current when it is among the result.
TEST(ArticleWindow, SearchAndSortReadEveryArticleInTheBackground) {
    Fixture f;
    {
        // The 3000 inserts share one transaction and one commit.
        store::Transaction tx(f.file.db());
        for (int i = 0; i < 3000; ++i) {
            f.file.AddArticle({{"artikelnummer", QString("N-%1").arg(i)},
                               {"artikelname", QString("Teil %1").arg(i)}});
        }
        tx.Commit();
    }
    Tartikelhaupt w(f.ctx);
    w.show();
    // Opening shows only 500 rows, newest first.
    ASSERT_EQ(w.List().Count(), 500);
    w.SelectRow(3);
    const qint64 chosen = w.CurrentId();
    // Row 3 is the fourth newest: 2999, 2998, 2997, 2996.
    ASSERT_EQ(w.List().At(3).artikelname, "Teil 2996");

    w.Search("teil 29");
    // Search returns while the loader is still running and before any row has arrived.
    EXPECT_TRUE(w.Loader()->Running()) << "the window does not wait for every article";
    EXPECT_EQ(w.List().LoadedCount(), 0);
    // A narrower search typed meanwhile must apply both to rows already loaded and to those still
    // coming.
    w.Search("TEIL 299");  // typed while the rows arrive
    Settle(w);
    ArticleList direct;
    // A direct search on a fresh ArticleList gives the expected rows and their order.
    direct.Search(f.file.db(), "teil 299");
    ASSERT_EQ(direct.Count(), 11);  // 299, 2990 … 2999
    ASSERT_EQ(w.List().Count(), direct.Count());
    for (int r = 0; r < direct.Count(); ++r) EXPECT_EQ(w.List().At(r).id, direct.At(r).id);
    // Teil 2996 matches the search, so it stays current.
    EXPECT_EQ(w.CurrentId(), chosen);
    EXPECT_EQ(w.findChild<QTableView*>()->model()->rowCount(), 11);

    // Sorting reloads in the background but keeps the filter; ascending by name puts Teil 299
    // first and Teil 2999 last.
    w.SortByColumn(1);
    EXPECT_TRUE(w.Loader()->Running());
    Settle(w);
    ASSERT_EQ(w.List().Count(), 11) << "the filter stays";
    EXPECT_EQ(w.List().At(0).artikelname, "Teil 299");
    EXPECT_EQ(w.List().At(10).artikelname, "Teil 2999");
    EXPECT_EQ(w.CurrentId(), chosen);
    EXPECT_EQ(Field<QLineEdit>(w, "Artikelname")->text(), "Teil 2996");
    // The table's current row follows the chosen article to its new position.
    EXPECT_EQ(w.findChild<QTableView*>()->currentIndex().row(), w.List().RowOf(chosen));
}

// Return in a field of the detail page confirms the field; it must not press a button of the window
// (it used to ask for a new product group).
TEST(ArticleWindow, ReturnInAFieldPressesNoButton) {
    Fixture f;
    f.file.AddArticle({{"artikelnummer", "A1"}, {"artikelname", "Schraube"}, {"preis", 0.125}});
    Tartikelhaupt window(f.ctx);
    window.show();
    window.ShowAllArticles();
    Settle(window);
    auto* name = Field<QLineEdit>(window, "Artikelname");
    ASSERT_TRUE(name);
    // Return goes to the focused name field; no prompt may be shown and the window must stay open.
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(f.ui.shown.isEmpty()) << f.ui.shown.join("|").toStdString();
    EXPECT_TRUE(window.isVisible());
}

#include "article_window_test.moc"
