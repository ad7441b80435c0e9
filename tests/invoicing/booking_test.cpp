/*
 * Tests the booking of an invoice session: stock deduction and reorder prompts; the rows a booking
 * writes to the invoice, statistics, credit-note and resubmission tables; the refusals that write
 * nothing; and the rollback when a write fails late. BookingTest builds on InvoiceTest, which
 * supplies the session, fake ui, company file and the ids of the payment term and texts. Its
 * helpers add suppliers and stock-keeping articles and read back stock and row counts. The looped
 * tests open their own InvoiceSession with a local FakeUi for each case, so queued answers cannot
 * carry over from one case to the next, while the company file and its rows persist across the
 * loop.
 */
#include "invoicing/booking.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <functional>

#include "common/text_utils.h"
#include "invoice_fixture.h"

using namespace quorvin;
using namespace quorvin::test;

namespace {

// StockArticle sets no name, so the Schraube in this text is the name the article gets from
// AddArticle.
const QString kReorderQuestion = QStringLiteral(
    "Die Mindestlagermenge des Postens Schraube wurde unterschritten! Soll für den Posten jetzt "
    "eine Bestellung gespeichert werden?");
const QString kReorderSaved = QStringLiteral(
    "Der Artikel wurde in die Bestellliste gespeichert! Bestellen können Sie in der "
    "Lieferantenverwaltung!");

class BookingTest : public InvoiceTest {
  protected:
    // These two values reappear joined as "Holz AG - Meier" in the reorder row.
    qint64 Supplier() {
        return file.Insert(QStringLiteral("lieferanten"),
                           {{QStringLiteral("l2"), QStringLiteral("Holz AG")},
                            {QStringLiteral("l3"), QStringLiteral("Meier")}});
    }
    // Values are passed as text, so cases can use empty values and decimal-comma forms.
    qint64 StockArticle(const QString& da, const QString& mindest, qint64 supplier = 0) {
        return file.AddArticle({{QStringLiteral("da"), da},
                                {QStringLiteral("mindest"), mindest},
                                {QStringLiteral("beschreibung"), QStringLiteral("Edelstahl")},
                                {QStringLiteral("lieferant"), supplier}});
    }
    // Returns the stored text unchanged, so values such as -1,5 or an empty stock compare exactly.
    QString Stock(qint64 article) {
        return file.Value(QStringLiteral("SELECT da FROM artikel WHERE ID = %1").arg(article))
            .toString();
    }
    // Rows a booking writes, table by table.
    std::vector<int> WrittenRows() {
        // Nine tables in a fixed order; tests compare the whole vector, for example nine zeros for
        // a refused booking.
        std::vector<int> counts;
        for (const char* table :
             {"rechnungen_betraege", "steuer", "kunden_konto_history", "gutschriften_artikel",
              "gutschriften_betraege", "Statistik_Kunden", "Statistik_Artikel", "wieder",
              "bestellungen"}) {
            counts.push_back(file.Count(QString::fromLatin1(table)));
        }
        return counts;
    }
};

TEST_F(BookingTest, StockFallsBelowMinimumAndOffersReorder) {
    // Stock 5 with minimum 3: taking 4 leaves 1, which is below the minimum, so the reorder
    // question is asked.
    const qint64 article = StockArticle(QStringLiteral("5"), QStringLiteral("3"), Supplier());
    OpenFor(file.AddCustomer());
    ASSERT_TRUE(session->AddArticlePosition(article, QDate(2026, 3, 1), 4, 0));
    // Answers are queued in the order Book asks: yes to the reorder, then the quantity text.
    ui.AnswerYes();
    ui.Answer(QStringLiteral("10 Stück"));
    ASSERT_TRUE(session->Book());
    EXPECT_EQ(Stock(article), QStringLiteral("1"));
    EXPECT_EQ(ui.questions,
              (QStringList{kReorderQuestion,
                           QStringLiteral("Bitte geben Sie die gewünschte Menge ein!")}));
    EXPECT_EQ(ui.notices, QStringList{kReorderSaved});
    QSqlQuery q = file.db().Query(QStringLiteral(
        "SELECT datum, lieferant_id, lieferant, artikel, menge, bestellt FROM bestellungen"));
    ASSERT_TRUE(q.next());
    // The order is dated on the booking day, not on the position date of 2026-03-01.
    EXPECT_EQ(q.value(0).toString(), GermanDate(QDate::currentDate()));
    EXPECT_EQ(q.value(1).toLongLong(), 1);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("Holz AG - Meier"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("Schraube - Edelstahl"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("10 Stück"));
    // The order is saved as not yet placed.
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("0"));
    EXPECT_FALSE(q.next());
    ui.ExpectAllAnswersUsed();
}

TEST_F(BookingTest, StockAndReorderCases) {
    struct Case {
        const char* name;
        QString da, mindest;
        double quantity;
        std::vector<bool> yesNo;                    // answers to the reorder question
        std::vector<std::optional<QString>> texts;  // answers to the quantity box
        QString stockAfter;
        // questions counts both the reorder question and the quantity box; reorders counts the
        // rows added to bestellungen.
        int questions, reorders;
    };
    for (const Case& c : {
             // Traced: 5 − 4 = 1 is not below minimum 0, so nothing is asked; 2 − 3,5 gives -1,5,
             // stored with a decimal comma, and asks because it is below 0; an empty stock and
             // stock 0 stay as they are; with a negative minimum the stock of 5 is left untouched.
             Case{"minimum 0 asks nothing", "5", "0", 4, {}, {}, "1", 0, 0},
             Case{"no stock kept", "", "3", 4, {}, {}, "", 0, 0},
             Case{"stock 0 stays", "0", "3", 4, {}, {}, "0", 0, 0},
             Case{"negative minimum", "5", "-1", 4, {}, {}, "5", 0, 0},
             Case{"stock may go negative",
                  "2",
                  "0",
                  3.5,
                  {true},
                  {QStringLiteral("5")},
                  "-1,5",
                  2,
                  1},
             Case{"reorder declined", "5", "3", 4, {false}, {}, "1", 1, 0},
             Case{"quantity box cancelled", "5", "3", 4, {true}, {std::nullopt}, "1", 2, 0},
         }) {
        SCOPED_TRACE(c.name);
        FakeUi local;
        // Answers are queued before the session exists: reorder answers first, then quantity-box
        // answers.
        for (bool yes : c.yesNo) yes ? local.AnswerYes() : local.AnswerNo();
        for (const auto& t : c.texts) t ? local.Answer(*t) : local.AnswerCancel();
        // bestellungen keeps its rows across cases, so each case measures only the rows it added.
        const int reordersBefore = file.Count(QStringLiteral("bestellungen"));
        const qint64 article = StockArticle(c.da, c.mindest);
        invoicing::InvoiceSession s(file.db(), file.settings(), file.home().folder().DataFolder(),
                                    local, printer, mail);
        s.Open();
        ASSERT_TRUE(s.ChooseRecipient(file.AddCustomer()));
        s.Draft().paymentTermId = paymentTerm;
        s.Draft().openingTextId = openingText;
        s.Draft().closingTextId = closingText;
        // the article number is shared by every article of this loop: look-up takes the first
        file.db().Execute(
            QStringLiteral("UPDATE artikel SET artikelnummer = 'X-%1' WHERE ID = %1").arg(article));
        ASSERT_TRUE(s.AddArticlePosition(article, QDate(2026, 3, 1), c.quantity, 0));
        ASSERT_TRUE(s.Book());
        EXPECT_EQ(Stock(article), c.stockAfter);
        EXPECT_EQ(local.questions.size(), c.questions);
        EXPECT_EQ(file.Count(QStringLiteral("bestellungen")) - reordersBefore, c.reorders);
        // One notice per saved reorder; a declined or cancelled reorder reports nothing.
        EXPECT_EQ(local.notices.size(), c.reorders);
        local.ExpectAllAnswersUsed();
    }
}

// Another program instance books against the same customer and article while this invoice is
// being written: nothing it wrote is overwritten.
TEST_F(BookingTest, StockAndCreditAreTakenAsTheyAreAtBookingTime) {
    const qint64 article = StockArticle(QStringLiteral("5"), QStringLiteral("0"));
    const qint64 customer = file.AddCustomer();
    OpenFor(customer);
    ASSERT_TRUE(session->AddArticlePosition(article, QDate(2026, 3, 1), 4, 0));
    AddFree(1, 26, 0);
    // Changed directly in the database after the positions were added, as another instance would
    // do; Book must start from these values.
    file.db().Execute(QStringLiteral("UPDATE kunden SET konto = 50 WHERE id = %1").arg(customer));
    file.db().Execute(QStringLiteral("UPDATE artikel SET da = '10' WHERE ID = %1").arg(article));
    ASSERT_TRUE(session->Book());
    // Stock 10 minus the 4 taken gives 6, not the 1 that the stock of 5 present when the position
    // was added would give.
    EXPECT_EQ(Stock(article), QStringLiteral("6"));
    // 4 x 1,00 at 19 % plus 26,00 without VAT: 30,76, paid from the credit of 50.
    EXPECT_DOUBLE_EQ(Double(QStringLiteral("SELECT konto FROM kunden WHERE id = %1").arg(customer)),
                     19.24);
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen"),
                         QStringLiteral("kunde = %1 AND r4 = 2 AND r5 = 0").arg(customer)),
              1);
}

TEST_F(BookingTest, SameArticleTwiceTakesStockTwice) {
    const qint64 article = StockArticle(QStringLiteral("5"), QStringLiteral("3"));
    OpenFor(file.AddCustomer());
    // Two positions of 2 each: stock 5 falls to 1 only after both are taken, and the reorder
    // question is asked once, not once per position.
    session->AddArticlePosition(article, QDate(2026, 3, 1), 2, 0);
    session->AddArticlePosition(article, QDate(2026, 3, 1), 2, 0);
    ui.AnswerNo();
    ASSERT_TRUE(session->Book());
    EXPECT_EQ(Stock(article), QStringLiteral("1"));
    EXPECT_EQ(ui.questions.size(), 1);
}

TEST_F(BookingTest, InvoiceRowStatisticsAndCreditNoteCopies) {
    const qint64 customer =
        file.AddCustomer({{QStringLiteral("k3"), QStringLiteral("Muster GmbH")}});
    OpenFor(customer);
    auto& d = session->Draft();
    d.SetInvoiceDate(QDate(2026, 3, 2));
    // The discount is entered as text with a decimal comma and is stored as the number 2.5.
    d.discount = QStringLiteral("2,5");
    d.offerKey = 77;
    // key identifies the rechnungen row and number is the invoice number; the rows below are
    // checked against both.
    const qint64 key = d.key;
    const qint64 number = d.number;
    // 4 × 2,50 = 10 at 19 % and 1,5 × 10 = 15 at 7 %, the net totals seen in both statistics
    // tables.
    AddFree(4, 2.5, 19, QStringLiteral("Schraube"), QStringLiteral("A-1"));
    AddFree(1.5, 10, 7, QStringLiteral("Montage"));
    ASSERT_TRUE(session->Book());
    EXPECT_TRUE(d.booked);

    QSqlQuery r =
        file.db().Query(QStringLiteral("SELECT kunde, r1, r3, r6, rabatt, zahlung_ID, text_vor_id, "
                                       "text_nach_id, EU_Lieferung, "
                                       "mahn, teil, r7, ANGKEY, rn FROM rechnungen WHERE id = %1")
                            .arg(key));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(0).toLongLong(), customer);
    EXPECT_EQ(r.value(1).toString(), QStringLiteral("2026-03-02"));
    // The recipient is flattened to one line joined by " - " and appears both in rechnungen and in
    // the customer statistics.
    const QString oneLine =
        QString::fromUtf8("Muster GmbH - Max Mustermann - Hauptstraße 1 - 10115 Berlin");
    EXPECT_EQ(r.value(2).toString(), oneLine);
    // Seven days after the invoice date of 2026-03-02.
    EXPECT_EQ(r.value(3).toString(), QStringLiteral("2026-03-09"));
    EXPECT_DOUBLE_EQ(r.value(4).toDouble(), 2.5);
    EXPECT_EQ(r.value(5).toLongLong(), paymentTerm);
    EXPECT_EQ(r.value(6).toLongLong(), openingText);
    EXPECT_EQ(r.value(7).toLongLong(), closingText);
    EXPECT_EQ(r.value(8).toInt(), 0);
    EXPECT_EQ(r.value(9).toDouble(), 0.0);
    EXPECT_EQ(r.value(10).toDouble(), 0.0);
    EXPECT_EQ(r.value(11).toInt(), 0);
    EXPECT_EQ(r.value(12).toInt(), 77);
    EXPECT_EQ(r.value(13).toLongLong(), number);

    QSqlQuery k = file.db().Query(QStringLiteral(
        "SELECT RG_NR, kunde, kunde0, kunde1, kunde2, kunde3, kunde4 FROM Statistik_Kunden "
        "ORDER BY kunde4"));
    ASSERT_TRUE(k.next());
    EXPECT_EQ(k.value(0).toString(), QString::number(number));
    EXPECT_EQ(k.value(1).toLongLong(), customer);
    EXPECT_EQ(k.value(2).toString(), QStringLiteral("10001"));
    EXPECT_EQ(k.value(3).toString(), oneLine);
    // Quantities use a decimal comma and carry no trailing zeros: "4 x" and "1,5 x".
    EXPECT_EQ(k.value(4).toString(), QStringLiteral("4 x Schraube"));
    EXPECT_EQ(k.value(5).toString(), QStringLiteral("2026-03-02"));
    EXPECT_DOUBLE_EQ(k.value(6).toDouble(), 10);
    ASSERT_TRUE(k.next());
    EXPECT_EQ(k.value(4).toString(), QStringLiteral("1,5 x Montage"));
    EXPECT_DOUBLE_EQ(k.value(6).toDouble(), 15);
    EXPECT_FALSE(k.next());

    QSqlQuery a = file.db().Query(QStringLiteral(
        "SELECT RG_NR, art1, art2, art3, art_nr FROM Statistik_Artikel ORDER BY art3"));
    ASSERT_TRUE(a.next());
    EXPECT_EQ(a.value(0).toString(), QString::number(number));
    EXPECT_EQ(a.value(1).toString(), QStringLiteral("Schraube"));
    EXPECT_DOUBLE_EQ(a.value(2).toDouble(), 4);
    EXPECT_DOUBLE_EQ(a.value(3).toDouble(), 10);
    EXPECT_EQ(a.value(4).toString(), QStringLiteral("A-1"));
    ASSERT_TRUE(a.next());
    // The second row is only counted; the Montage position was added without an article number.
    EXPECT_FALSE(a.next());

    // Both positions are copied for later credit notes, keyed by both the invoice row and the
    // invoice number.
    EXPECT_EQ(file.Count(QStringLiteral("gutschriften_artikel"),
                         QStringLiteral("RGID = %1 AND RGNR = %2").arg(key).arg(number)),
              2);
    EXPECT_EQ(file.Count(QStringLiteral("gutschriften_artikel"),
                         QStringLiteral("Art_Name = 'Montage' AND Art_Menge = 1.5 AND "
                                        "Art_Gesamt = 15 AND Art_Steuersatz = 7")),
              1);
    // One amounts row, here holding 7 in Satz1 and 19 in Satz2.
    EXPECT_EQ(file.Count(QStringLiteral("gutschriften_betraege"),
                         QStringLiteral("RGID = %1 AND Satz1 = 7 AND Satz2 = 19").arg(key)),
              1);
    // No resubmission was ticked, so wieder stays empty.
    EXPECT_EQ(file.Count(QStringLiteral("wieder")), 0);
    EXPECT_FALSE(session->Book()) << "a booked draft is never booked twice";
    // The refused second Book added no second steuer row.
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 1);
}

TEST_F(BookingTest, ResubmissionRowWhenTicked) {
    const qint64 customer =
        file.AddCustomer({{QStringLiteral("k3"), QStringLiteral("Muster GmbH")}});
    OpenFor(customer);
    auto& d = session->Draft();
    d.resubmission = true;
    // The resubmission row takes this date, not the invoice date.
    d.resubmissionDate = QDate(2026, 6, 30);
    AddFree(1, 10, 19);
    ASSERT_TRUE(session->Book());
    QSqlQuery w =
        file.db().Query(QStringLiteral("SELECT datum, kd_id, rg_id, kunde, Status FROM wieder"));
    ASSERT_TRUE(w.next());
    EXPECT_EQ(w.value(0).toString(), QStringLiteral("2026-06-30"));
    EXPECT_EQ(w.value(1).toLongLong(), customer);
    EXPECT_EQ(w.value(2).toLongLong(), d.key);
    // The customer name is joined with a space here, unlike the " - " form used in rechnungen.
    EXPECT_EQ(w.value(3).toString(), QStringLiteral("Muster GmbH Max Mustermann"));
    EXPECT_EQ(w.value(4).toInt(), 0);
    EXPECT_FALSE(w.next());
}

TEST_F(BookingTest, TaxFreeDeliveryForBusinessCustomerInTheEu) {
    // A French business customer with a VAT id; the booked row must then have EU_Lieferung set to
    // 1.
    OpenFor(file.AddCustomer({{QStringLiteral("k3"), QStringLiteral("Société SA")},
                              {QStringLiteral("k7"), QStringLiteral("Frankreich")},
                              {QStringLiteral("ust"), QStringLiteral("FR12345678901")}}));
    ASSERT_TRUE(session->AddArticlePosition(file.AddArticle(), QDate(2026, 3, 1), 10, 0));
    const qint64 key = session->Draft().key;
    ASSERT_TRUE(session->Book());
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen"),
                         QStringLiteral("id = %1 AND EU_Lieferung = 1 AND r5 = 10").arg(key)),
              1);
}

TEST_F(BookingTest, RefusalsWriteNothing) {
    const qint64 article = StockArticle(QStringLiteral("5"), QStringLiteral("3"));
    struct Case {
        const char* name;
        // Alters an otherwise ready draft so that exactly one rule is broken in each case.
        std::function<void(invoicing::InvoiceDraft&)> change;
        bool positions;
        // Number of distinct VAT rates: the article at 19 % plus extra positions taking 0, 7 and
        // 16 in that order.
        int rates;
        QString message;
    };
    for (const Case& c : {
             // Each case breaks one rule. The inf and nan discounts are listed because such text
             // can convert to a floating-point value, yet the discount check must still refuse it.
             Case{"payment term", [](auto& d) { d.paymentTermId.reset(); }, true, 1,
                  QStringLiteral("Bitte wählen Sie eine Zahlungsbedingung aus!")},
             Case{"opening text", [](auto& d) { d.openingTextId.reset(); }, true, 1,
                  QStringLiteral("Bitte wählen Sie eine Textvorlage für den Text vor der "
                                 "Postenliste aus!")},
             Case{"closing text", [](auto& d) { d.closingTextId.reset(); }, true, 1,
                  QStringLiteral("Bitte wählen Sie eine Textvorlage für den abschliessenden Text "
                                 "nach der Postenliste aus!")},
             Case{"discount -inf", [](auto& d) { d.discount = QStringLiteral("-inf"); }, true,
                  1,
                  QStringLiteral("Der Rabatt (auf RG) \"-inf\" ist keine gültige Zahl.\n\n"
                                 "Bitte den Rabatt in Prozent mit Dezimalkomma eingeben, zum "
                                 "Beispiel 3,5!")},
             Case{"discount nan", [](auto& d) { d.discount = QStringLiteral("nan"); }, true, 1,
                  QStringLiteral("Der Rabatt (auf RG) \"nan\" ist keine gültige Zahl.\n\n"
                                 "Bitte den Rabatt in Prozent mit Dezimalkomma eingeben, zum "
                                 "Beispiel 3,5!")},
             Case{"no position", [](auto&) {}, false, 1,
                  QStringLiteral("Bitte wählen Sie erst einen Posten aus!")},
             Case{"four rates", [](auto&) {}, true, 4,
                  QStringLiteral(
                      "Die Rechnung enthält 4 verschiedene Steuersätze. Eine Rechnung kann "
                      "höchstens "
                      "drei verschiedene Steuersätze ausweisen. Bitte fassen Sie die Posten auf "
                      "höchstens drei Steuersätze zusammen oder schreiben Sie eine weitere "
                      "Rechnung.")},
         }) {
        SCOPED_TRACE(c.name);
        FakeUi local;
        invoicing::InvoiceSession s(file.db(), file.settings(), file.home().folder().DataFolder(),
                                    local, printer, mail);
        s.Open();
        // A fresh customer for each case, so no rechnungen row with a customer may appear if every
        // case was refused.
        ASSERT_TRUE(s.ChooseRecipient(file.AddCustomer({{QStringLiteral("konto"), 100.0}})));
        auto& d = s.Draft();
        d.paymentTermId = paymentTerm;
        d.openingTextId = openingText;
        d.closingTextId = closingText;
        c.change(d);
        if (c.positions) {
            s.AddArticlePosition(article, QDate(2026, 3, 1), 4, 0);
            const double rates[] = {19, 0, 7, 16};
            // Starts at 1 because the article position already supplies the 19 % rate; with rates
            // 4 the loop adds 0, 7 and 16.
            for (int i = 1; i < c.rates; ++i) {
                invoicing::NewPosition p;
                p.name = QStringLiteral("Satz");
                p.unitPrice = 1;
                p.vatRate = rates[i];
                s.AddPosition(p);
            }
        }
        EXPECT_FALSE(s.Book());
        EXPECT_EQ(local.messages, QStringList{c.message});
        EXPECT_TRUE(local.questions.isEmpty());
        // No table a booking writes got a row, and the stock stays at 5.
        EXPECT_EQ(WrittenRows(), std::vector<int>(9, 0));
        EXPECT_EQ(Stock(article), QStringLiteral("5"));
        // Unbooked draft rows exist with no customer set, so only rows that have one count as
        // booked.
        EXPECT_EQ(file.Count(QStringLiteral("rechnungen"), QStringLiteral("kunde IS NOT NULL")), 0);
    }
}

TEST_F(BookingTest, NoRecipientIsRefused) {
    // Opened without ChooseRecipient: the draft has its texts, payment term and a position, but no
    // customer.
    session->Open();
    auto& d = session->Draft();
    d.paymentTermId = paymentTerm;
    d.openingTextId = openingText;
    d.closingTextId = closingText;
    AddFree(1, 10, 19);
    EXPECT_FALSE(session->Book());
    EXPECT_TRUE(ui.Showed(QStringLiteral("Sie haben keinen Empfänger ausgewählt!")));
    EXPECT_EQ(WrittenRows(), std::vector<int>(9, 0));
}

TEST_F(BookingTest, FailureLateInTheBookingLeavesNothingBehind) {
    const qint64 article = StockArticle(QStringLiteral("5"), QStringLiteral("3"), Supplier());
    const qint64 customer = file.AddCustomer({{QStringLiteral("konto"), 50.0}});
    OpenFor(customer);
    auto& d = session->Draft();
    d.resubmission = true;
    session->AddArticlePosition(article, QDate(2026, 3, 1), 4, 0);
    // The article's 4,76 plus 119,00 here exceed the credit of 50, which the retry below uses up
    // to exactly 0.
    AddFree(1, 100, 19);
    // The resubmission is the last row a booking writes.
    test::RefuseWrites(file.db(), QStringLiteral("fail_wieder"), QStringLiteral("INSERT"),
                       QStringLiteral("wieder"), QStringLiteral("Datenträger voll"));
    // Answers for the first attempt; they are used before the refused insert is reached.
    ui.AnswerYes();
    ui.Answer(QStringLiteral("10"));
    // The refused insert surfaces as a store::DbError thrown from Book, not as a false return.
    EXPECT_THROW(session->Book(), store::DbError);
    EXPECT_EQ(WrittenRows(), std::vector<int>(9, 0));
    EXPECT_EQ(Stock(article), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(Double(QStringLiteral("SELECT konto FROM kunden WHERE id = %1").arg(customer)),
                     50);
    // The draft's own row is back in its unbooked form, with the customer and date still NULL.
    EXPECT_EQ(
        file.Count(
            QStringLiteral("rechnungen"),
            QStringLiteral("id = %1 AND kunde IS NULL AND r1 IS NULL AND r5 IS NULL").arg(d.key)),
        1);
    EXPECT_FALSE(d.booked);
    EXPECT_TRUE(ui.notices.isEmpty()) << "no reorder is reported that was not saved";
    // The failed booking must not leave its transaction open.
    EXPECT_FALSE(file.db().InTransaction());

    // Once the fault is gone the same invoice books completely.
    test::DropRefusal(file.db(), QStringLiteral("fail_wieder"), QStringLiteral("wieder"));
    // The retry asks again, so both answers are queued a second time.
    ui.AnswerYes();
    ui.Answer(QStringLiteral("10"));
    ASSERT_TRUE(session->Book());
    // In WrittenRows order: two rows each in gutschriften_artikel, Statistik_Kunden and
    // Statistik_Artikel for the two positions, and one row in every other table.
    EXPECT_EQ(WrittenRows(), (std::vector<int>{1, 1, 1, 2, 1, 2, 2, 1, 1}));
    // 5 − 4 = 1: the stock is taken only once, despite the failed first attempt.
    EXPECT_EQ(Stock(article), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(Double(QStringLiteral("SELECT konto FROM kunden WHERE id = %1").arg(customer)),
                     0);
}

}  // namespace
