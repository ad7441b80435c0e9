/*
 * Tests creating an article from the new-article form: the values the form starts with, and what
 * SaveNewArticle does with typed input. Input is built from NewArticleDefaults, with number and
 * name set by Typed, and is passed together with a FakeUi to SaveNewArticle. Its result says
 * whether the article was Saved, there was NothingToSave, or the dialog is KeptOpen for
 * correction. Stored rows are checked through LoadArticle and filtered counts.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "fake_ui.h"
#include "masterdata/articles.h"
#include "masterdata/new_article.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using quorvin::test::CompanyFile;
using quorvin::test::FakeUi;

namespace {

// Starts from the form defaults, so only number and name differ from an empty form.
NewArticleInput Typed(const QString& number, const QString& name) {
    NewArticleInput in = NewArticleDefaults();
    in.artikelnummer = number;
    in.artikelname = name;
    return in;
}

}  // namespace

TEST(NewArticle, DefaultsAreTheEmptyForm) {
    const NewArticleInput d = NewArticleDefaults();
    EXPECT_TRUE(d.artikelnummer.isEmpty() && d.artikelname.isEmpty() && d.beschreibung.isEmpty());
    // The rate, da and mindest start as 0; the three prices start as 0,00.
    EXPECT_EQ(d.ve, "0");
    EXPECT_EQ(d.preis, "0,00");
    EXPECT_EQ(d.preis2, "0,00");
    EXPECT_EQ(d.ekpreis, "0,00");
    EXPECT_EQ(d.da, "0");
    EXPECT_EQ(d.mindest, "0");
}

TEST(NewArticle, InsertsEveryFieldWithDefaultsForEmptyOnes) {
    CompanyFile file;
    const qint64 supplier = file.Insert("lieferanten", {{"l2", "Holz GmbH"}});
    NewArticleInput in = Typed("H-1", "Hobel");
    // A newline, a semicolon and both quote marks must come back unchanged.
    in.beschreibung = "Zeile 1\nZeile 2; mit 'Quote\"";
    in.ve = "7";
    in.preis = "1234,5";
    // Empty prices are stored as 0.
    in.preis2 = "";
    in.ekpreis = "";
    in.da = "1.012,5";  // a German thousands point is no decimal point for the booking
    in.mindest = "3";
    in.warengruppe = "Werkzeug";
    in.lieferant = supplier;
    FakeUi ui;
    EXPECT_EQ(SaveNewArticle(file.db(), ui, in), NewArticleResult::Saved);
    EXPECT_EQ(ui.notices, QStringList{"Der Artikel wurde neu angelegt!"});
    QSqlQuery q = file.db().Query("SELECT ID FROM artikel");
    ASSERT_TRUE(q.next());
    const Article a = *LoadArticle(file.db(), q.value(0).toLongLong());
    EXPECT_EQ(a.artikelnummer, "H-1");
    EXPECT_EQ(a.artikelname, "Hobel");
    EXPECT_EQ(a.beschreibung, in.beschreibung);
    EXPECT_EQ(a.ve, "7");
    EXPECT_DOUBLE_EQ(a.preis, 1234.5);
    EXPECT_DOUBLE_EQ(a.preis2, 0.0);
    EXPECT_DOUBLE_EQ(a.ekpreis, 0.0);
    // The da text is stored without the thousands point but keeps the decimal comma: 1.012,5
    // becomes 1012,5.
    EXPECT_EQ(a.da, "1012,5");
    EXPECT_EQ(a.mindest, "3");
    EXPECT_EQ(a.warengruppe, "Werkzeug");
    EXPECT_EQ(a.lieferant, supplier);
}

TEST(NewArticle, EmptyNumberWithANameIsInsertedNeitherIsIgnored) {
    CompanyFile file;
    FakeUi ui;
    NewArticleInput noGroup = Typed("", "Arbeitsstunde");
    noGroup.ve = "";  // a locked rate field left empty
    EXPECT_EQ(SaveNewArticle(file.db(), ui, noGroup), NewArticleResult::Saved);
    EXPECT_EQ(file.Count("artikel", "artikelnummer = '' AND artikelname = 'Arbeitsstunde'"), 1);
    // With no group or supplier chosen, the row gets Allgemein and supplier 0, and the empty rate
    // is stored as 0,00.
    EXPECT_EQ(file.Count("artikel", "warengruppe = 'Allgemein' AND lieferant = 0 AND ve = '0,00'"),
              1);

    // With neither a number nor a name, nothing is written.
    EXPECT_EQ(SaveNewArticle(file.db(), ui, Typed("", "")), NewArticleResult::NothingToSave);
    EXPECT_EQ(file.Count("artikel"), 1);
    ui.ExpectAllAnswersUsed();
}

TEST(NewArticle, DuplicateNumberAsksAndNoKeepsTheDialogOpen) {
    CompanyFile file;
    file.AddArticle({{"artikelnummer", "A-1"}});
    FakeUi ui;
    // No to the duplicate question returns KeptOpen without writing; the notice names the repeated
    // number.
    ui.AnswerNo();
    EXPECT_EQ(SaveNewArticle(file.db(), ui, Typed("A-1", "Zweite Schraube")),
              NewArticleResult::KeptOpen);
    EXPECT_EQ(file.Count("artikel"), 1);
    EXPECT_EQ(ui.notices, QStringList{"Dieser Artikel ist schon in der Datenbank vorhanden:\n\n"
                                      "Die Artikelnummer lautet A-1"});
    EXPECT_EQ(ui.questions, QStringList{"Wollen Sie den Artikel trotzdem anlegen?"});

    // Yes saves the duplicate, giving two rows with A-1.
    ui.AnswerYes();
    EXPECT_EQ(SaveNewArticle(file.db(), ui, Typed("A-1", "Zweite Schraube")),
              NewArticleResult::Saved);
    EXPECT_EQ(file.Count("artikel", "artikelnummer = 'A-1'"), 2);

    // An empty number is a duplicate of another empty number.
    SaveNewArticle(file.db(), ui, Typed("", "Stunde"));
    // Stunde was saved without a question because no empty number existed yet. Fahrt now collides
    // with it, and No keeps it out, leaving 3 rows: two A-1 and Stunde.
    ui.AnswerNo();
    EXPECT_EQ(SaveNewArticle(file.db(), ui, Typed("", "Fahrt")), NewArticleResult::KeptOpen);
    EXPECT_EQ(file.Count("artikel"), 3);
    ui.ExpectAllAnswersUsed();
}

TEST(NewArticle, NumberTextThatIsNoNumberKeepsTheDialogOpen) {
    CompanyFile file;
    // Each numeric field in turn gets 1,2,3, which has two commas. The notice quotes the text in
    // German quote marks, and nothing is inserted.
    for (auto field : {&NewArticleInput::preis, &NewArticleInput::preis2, &NewArticleInput::ekpreis,
                       &NewArticleInput::da, &NewArticleInput::mindest}) {
        NewArticleInput in = Typed("X", "Y");
        in.*field = "1,2,3";
        FakeUi ui;
        EXPECT_EQ(SaveNewArticle(file.db(), ui, in), NewArticleResult::KeptOpen);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_TRUE(ui.notices[0].contains("„1,2,3“ ist keine gültige Zahl"));
    }
    EXPECT_EQ(file.Count("artikel"), 0);
}
