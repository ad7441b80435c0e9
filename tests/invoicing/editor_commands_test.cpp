/*
 * Tests the invoice editor's commands against a real company file, with every dialog and every
 * typed answer scripted beforehand. Each test queues picks, customers and description texts in
 * ScriptedDialogs and answers in the fixture's ui, then calls one command and checks its returned
 * count, the messages shown and the rows stored through the session. Answers are used in the order
 * the command asks its questions, so a queued sequence must match that order exactly;
 * ExpectAllAnswersUsed catches leftovers. The last tests call ParseCellNumber directly, with no
 * session, to check the numbers that are typed into the position list.
 */
#include "invoicing/editor_commands.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <deque>

#include "invoice_fixture.h"

using namespace quorvin;
using namespace quorvin::test;
using invoicing::EditorCommands;
using invoicing::PositionField;

namespace {

// Converts from UTF-8, so that expected texts with umlauts and typographic quotes compare equal to
// what the code shows.
QString S(const char* text) { return QString::fromUtf8(text); }

// Expected as the last notice after any cancelled question; it is compared whole, so the blank
// line between the two sentences must match exactly.
const QString kCancelled =
    S("Sie haben auf abbrechen gedrückt - die Rechnungsstellung wird angehalten!\n\n"
      "Bitte mit erneuter Artikelauswahl fortfahren!");

class EditorCommandsTest : public InvoiceTest {
  protected:
    // Members are built in declaration order, so dialogs is already constructed when it is handed
    // to commands here; swapping the two fields would pass an unbuilt object.
    EditorCommandsTest() : commands(file.db(), file.settings(), ui, *session, dialogs) {}

    // One position row of the invoice by its key, as stored.
    QSqlQuery Row(qint64 id) {
        // The callers read values by position: 5 is Art_Steuersatz, 6 Art_Beschr, 10 Art_Gruppe
        // and 11 Art_Position. The key is bound as a parameter and is not pasted into the text.
        QSqlQuery q = file.db().Query(
            S("SELECT Art_Nr, Art_Name, Art_Datum, Art_Menge, Art_Einzelpreis, Art_Steuersatz, "
              "Art_Beschr, Art_Rabatt, Art_Gesamt, Art_Max, Art_Gruppe, Art_Position "
              "FROM rechnungen_artikel WHERE id = :id"),
            {{S(":id"), id}});
        // EXPECT rather than ASSERT: a missing row records a failure, but the query is still
        // returned, and its values then read as invalid.
        EXPECT_TRUE(q.next());
        return q;
    }
    // Text rows without a rate are left out of this list, so counts taken here cover only article
    // positions.
    std::vector<invoicing::Position> Positions() { return session->Positions(); }

    ScriptedDialogs dialogs;
    EditorCommands commands;
};

}  // namespace

// One pick asks, in this order: date, quantity, whether to write a description, then the
// description dialog, and then the discount. There is no price question, because the article has a
// price.
TEST_F(EditorCommandsTest, AddingAnArticleAsksDateQuantityDescriptionPriceAndDiscount) {
    const qint64 customer = file.AddCustomer();
    OpenFor(customer);
    // The "da" value works as the stock: it becomes maxQuantity and caps the quantity, so the 5
    // typed below is stored as 3 and a notice is shown.
    const qint64 boxed = file.AddArticle({{"artikelnummer", S("K-3")},
                                          {"artikelname", S("Kiste")},
                                          {"da", S("3")},
                                          {"preis", 20.0}});
    // A null price makes the command ask for a price; "ve" becomes the position's VAT rate, here
    // 7.
    const qint64 bare = file.AddArticle({{"artikelnummer", S("S-1")},
                                         {"artikelname", S("Service")},
                                         {"preis", QVariant()},
                                         {"ve", S("7")}});
    // Answers for the first pick: date, quantity 5, yes to a description, which comes from
    // dialogs.descriptions, and a 10 % discount.
    dialogs.picks = {boxed};
    ui.Answer(S("01.03.2026"));
    ui.Answer(S("5"));
    ui.AnswerYes();  // write a description now
    dialogs.descriptions = {S("Holz \"natur\" \u201Egeölt\u201C")};
    ui.Answer(S("10"));
    EXPECT_EQ(commands.AddPositions(), 1);
    EXPECT_TRUE(
        ui.Showed(S("Sie haben nur noch 3 Posten auf Lager! Die Entnahmemenge wird "
                    "deshalb auf den Lagerbestand angepasst!")));

    // Price question for an article without a price; a typed text that is no number is asked
    // again, a discount above 100 % too.
    dialogs.picks = {bare};
    ui.Answer(S("02.03.2026"));
    // The answers for the second pick run in order: date, empty quantity for 1, no description, a
    // price refused as not a number, "12,50" accepted as 12.5, discount 150 refused, and an empty
    // discount for 0.
    ui.Answer(S(""));  // empty quantity: 1
    ui.AnswerNo();     // no description
    ui.Answer(S("zwölf"));
    ui.Answer(S("12,50"));
    ui.Answer(S("150"));
    ui.Answer(S(""));  // empty discount: 0
    EXPECT_EQ(commands.AddPositions(), 1);
    ui.ExpectAllAnswersUsed();
    EXPECT_TRUE(
        ui.Showed(S("Sie haben für diesen Posten keinen Preis angegeben. Geben Sie jetzt "
                    "bitte den Preis an!")));
    EXPECT_TRUE(ui.Showed(S("\"zwölf\" ist keine gültige Zahl.")));
    EXPECT_TRUE(ui.Showed(S("Der Rabatt darf höchstens 100 % betragen!")));
    // The date is always the first question a pick asks.
    EXPECT_EQ(ui.questions.value(0),
              S("Bitte das Liefer- oder Leistungsdatum des Postens angeben!"));

    const auto rows = Positions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].articleNumber, S("K-3"));
    EXPECT_EQ(rows[0].date, QDate(2026, 3, 1));
    EXPECT_DOUBLE_EQ(rows[0].quantity, 3);
    EXPECT_EQ(rows[0].maxQuantity, 3);
    EXPECT_DOUBLE_EQ(rows[0].unitPrice, 20);
    EXPECT_DOUBLE_EQ(rows[0].discount, 10);
    // 20,00 less 10 % is 18,00 each, and 3 of them (the clamped quantity, not the 5 typed) make
    // 54,00.
    EXPECT_DOUBLE_EQ(rows[0].total, 54);                                    // 3 × 18,00
    EXPECT_EQ(rows[0].description, S("Holz \"natur\" \u201Egeölt\u201C"));  // quotes as typed
    EXPECT_EQ(rows[1].date, QDate(2026, 3, 2));
    EXPECT_DOUBLE_EQ(rows[1].quantity, 1);
    EXPECT_DOUBLE_EQ(rows[1].unitPrice, 12.5);
    EXPECT_EQ(rows[1].vatRate, 7.0);
    EXPECT_EQ(rows[1].maxQuantity, 0);
    // 54,00 plus 1 × 12,50 gives 66,50.
    EXPECT_DOUBLE_EQ(session->Subtotal(), 66.5);
}

// With several picks the command asks a single question, whether to take them over directly; yes
// skips every other question and uses quantity 1, discount 0 and today's date.
TEST_F(EditorCommandsTest, TwoPicksTakenOverDirectlyAskNothingMore) {
    OpenFor(file.AddCustomer());
    const qint64 a = file.AddArticle({{"artikelname", S("Erstes")}, {"da", S("8")}});
    const qint64 b = file.AddArticle({{"artikelname", S("Zweites")}, {"preis", QVariant()}});
    dialogs.picks = {a, b};
    ui.AnswerYes();
    EXPECT_EQ(commands.AddPositions(), 2);
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith(S("Sie haben mehrere Posten in Ihrer Auswahlliste")));
    ui.ExpectAllAnswersUsed();
    const auto rows = Positions();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& p : rows) {
        EXPECT_DOUBLE_EQ(p.quantity, 1);
        EXPECT_DOUBLE_EQ(p.discount, 0);
        EXPECT_EQ(p.date, QDate::currentDate());
    }
    EXPECT_EQ(rows[0].name, S("Erstes"));
    EXPECT_EQ(rows[0].maxQuantity, 8);
    EXPECT_DOUBLE_EQ(rows[1].unitPrice, 0);  // no price: 0,00
    // Quantity 1 stays within the stock of 8, so no clamp notice is shown.
    EXPECT_TRUE(ui.notices.isEmpty());

    // With direct insertion set, there is no question at all; a single pick is never asked.
    file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
    EXPECT_EQ(commands.AddPositions(), 2);
    EXPECT_EQ(ui.questions.size(), 1);
    // Nothing picked: nothing happens.
    dialogs.picks.clear();
    // An empty pick list returns 0 and adds nothing: the 4 rows are the two batches of two from
    // above.
    EXPECT_EQ(commands.AddPositions(), 0);
    EXPECT_EQ(Positions().size(), 4u);
}

TEST_F(EditorCommandsTest, CancellingAQuestionStopsTheCommandAndKeepsWhatWasAdded) {
    OpenFor(file.AddCustomer());
    const qint64 a = file.AddArticle({{"beschreibung", S("vorhanden")}});
    // The article already has a description, so no description question is asked; each pick needs
    // only date, quantity and discount.
    dialogs.picks = {a, a, a};
    ui.AnswerNo();  // not directly
    // First article complete.
    ui.Answer(S("01.03.2026"));
    ui.Answer(S("2"));
    ui.Answer(S("0"));
    // Second: an invalid date is asked again, then the quantity is cancelled.
    ui.Answer(S("31.02.2026"));
    ui.Answer(S("03.03.2026"));
    // Cancelling the quantity ends the whole command: the third pick is never asked, the row
    // already added stays, and the command returns 1.
    ui.AnswerCancel();
    EXPECT_EQ(commands.AddPositions(), 1);
    ui.ExpectAllAnswersUsed();
    EXPECT_EQ(ui.notices.last(), kCancelled);
    EXPECT_TRUE(ui.Showed(S("\"31.02.2026\" ist kein gültiges Datum.")));
    ASSERT_EQ(Positions().size(), 1u);
    EXPECT_DOUBLE_EQ(Positions()[0].quantity, 2);
}

// The customer decides the class: business customers in another EU country get tax-free
// positions and a tax-free booking; everybody else keeps the article's rate.
TEST_F(EditorCommandsTest, TheRecipientsClassDecidesTheRateOfNewPositions) {
    // foreignClass is the class expected on the draft, rate the VAT rate of the new position, and
    // euDelivery the value stored in EU_Lieferung.
    struct Case {
        const char* name;
        QVariantMap customer;
        int foreignClass;
        double rate;
        int euDelivery;
    };
    const Case cases[] = {
        {"company in Austria with its VAT id",
         {{"k3", S("Holzbau GmbH")}, {"k7", S("Österreich")}, {"ust", S("ATU12345678")}},
         3,
         0.0,
         1},
        // § 6a UStG: without the buyer's VAT id the delivery is taxed at home
        {"company in Austria without VAT id",
         {{"k3", S("Holzbau GmbH")}, {"k7", S("Österreich")}, {"ust", S("")}},
         0,
         19.0,
         0},
        {"private customer in Switzerland",
         {{"k3", S("")}, {"k7", S("Schweiz")}, {"ust", S("")}},
         2,
         19.0,
         0},
        {"private customer in Austria", {{"k3", S("")}, {"k7", S("Österreich")}}, 1, 19.0, 0},
        {"company in Germany", {{"k3", S("Bäckerei Korn")}, {"k7", S("Deutschland")}}, 0, 19.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection dialog will return this customer; a new customer is made for each case.
        dialogs.customer = file.AddCustomer(c.customer);
        // A fresh draft for each case, so that each case books an invoice of its own.
        session->Open();
        // Cleared so that Showed looks only at this case's messages.
        ui.shown.clear();
        ASSERT_TRUE(commands.ChooseRecipient());
        // The warning is expected only in the Austrian case without a VAT id; every other case
        // must not show it.
        EXPECT_EQ(ui.Showed(S("ohne USt-IdNr. des Kunden keine steuerfreie innergemeinschaftliche "
                              "Lieferung")),
                  std::string(c.name) == "company in Austria without VAT id");
        auto& d = session->Draft();
        d.paymentTermId = paymentTerm;
        d.openingTextId = openingText;
        d.closingTextId = closingText;
        EXPECT_EQ(d.foreignClass, c.foreignClass);
        // With direct insertion set, the single pick is taken over without questions, so no
        // answers need to be queued.
        file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
        // Every article carries 19 %; only the customer's class decides whether it stays 19 or
        // becomes 0.
        dialogs.picks = {file.AddArticle({{"ve", S("19")}})};
        ASSERT_EQ(commands.AddPositions(), 1);
        ASSERT_EQ(Positions().size(), 1u);
        EXPECT_EQ(Positions()[0].vatRate, c.rate);
        // The key is read before booking and used afterwards to find the booked row.
        const qint64 key = d.key;
        ASSERT_TRUE(session->Book());
        EXPECT_EQ(
            file.Value(S("SELECT EU_Lieferung FROM rechnungen WHERE id = %1").arg(key)).toInt(),
            c.euDelivery);
    }
}

TEST_F(EditorCommandsTest, TheCustomerPresetsDiscountTermAndTexts) {
    // A second term, not the fixture's default, shows that the customer's own term is what ends up
    // on the draft.
    const qint64 otherTerm =
        file.Insert(S("zahl_bedingungen"), {{"bedingung", S("30 Tage netto")}});
    // An older company file may hold the typed text; a server column holds numbers only.
    const QVariant typed = test::TestsOnServer() ? QVariant(3.5) : QVariant(S("3,5"));
    dialogs.customer = file.AddCustomer({{"k8", typed},
                                         {"zahlung_id", otherTerm},
                                         {"text_vor_id", openingText},
                                         {"text_nach_id", closingText}});
    session->Open();
    ASSERT_TRUE(commands.ChooseRecipient());
    // The discount is held as German text; DiscountPercent parses it back into 3.5.
    EXPECT_EQ(session->Draft().discount, S("3,5"));
    EXPECT_DOUBLE_EQ(session->Draft().DiscountPercent(), 3.5);
    EXPECT_EQ(session->Draft().paymentTermId, otherTerm);
    EXPECT_EQ(session->Draft().openingTextId, openingText);
    EXPECT_EQ(session->Draft().closingTextId, closingText);

    // Stored as a number rather than as typed text: the same.
    dialogs.customer = file.AddCustomer({{"k8", 3.5}});
    ASSERT_TRUE(commands.ChooseRecipient());
    EXPECT_EQ(session->Draft().discount, S("3,5"));

    // A customer without discount sets "0,00"; nothing chosen keeps the recipient.
    dialogs.customer = file.AddCustomer({{"k8", 0.0}});
    ASSERT_TRUE(commands.ChooseRecipient());
    // A zero discount is shown with two decimals, while 3.5 above keeps its single one.
    EXPECT_EQ(session->Draft().discount, S("0,00"));
    const qint64 chosen = session->Draft().recipient->customerKey;
    // With no customer chosen, ChooseRecipient returns false and leaves the earlier recipient in
    // place.
    dialogs.customer.reset();
    EXPECT_FALSE(commands.ChooseRecipient());
    EXPECT_EQ(session->Draft().recipient->customerKey, chosen);

    // "Neuer Kunde" shows the dialog and then the selection.
    dialogs.customer = file.AddCustomer({{"k4", S("Neu Angelegt")}});
    EXPECT_TRUE(commands.NewCustomer());
    EXPECT_EQ(dialogs.newCustomerShown, 1);
    EXPECT_EQ(session->Draft().recipient->name, S("Neu Angelegt"));
}

TEST_F(EditorCommandsTest, BarcodesAreScannedUntilCancelledOrUnknown) {
    // The customer is in price group 2, and yet a scan takes the article's first price, as checked
    // below.
    OpenFor(file.AddCustomer({{"preisgruppe", S("2")}}));
    file.AddArticle({{"artikelnummer", S("4006381333931")},
                     {"artikelname", S("Stift")},
                     {"beschreibung", S("blau")},
                     {"preis", 2.5},
                     {"preis2", 1.0},
                     {"da", S("40")}});
    file.AddArticle({{"artikelnummer", S("4006381333948")},
                     {"artikelname", S("Block")},
                     {"preis", QVariant()}});
    // The first code is known and has a description: it is added with no further question.
    ui.Answer(S("4006381333931"));
    // The second code has neither a price nor a description: a notice is shown, and the next
    // answer is taken as its description text.
    ui.Answer(S("4006381333948"));
    ui.Answer(S("SN \"77\""));  // serial number for the block without description
    // This text matches no article number, so scanning stops with the unknown-article notice, and
    // the command returns the 2 scanned so far.
    ui.Answer(S("' OR 1=1 --"));
    EXPECT_EQ(commands.ScanBarcodes(), 2);
    ui.ExpectAllAnswersUsed();
    EXPECT_TRUE(ui.Showed(S("Sie haben einen Artikel ohne Preisangabe gescannt!")));
    EXPECT_EQ(ui.notices.last(), S("Sie haben einen unbekannten Artikel gescannt!\n\nBitte mit "
                                   "manueller Artikelauswahl fortfahren!"));
    const auto rows = Positions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].unitPrice, 2.5);  // a scan always takes the first price
    // A scan adds quantity 1, so the total is 1 × 2,50.
    EXPECT_DOUBLE_EQ(rows[0].total, 2.5);
    EXPECT_EQ(rows[0].maxQuantity, 40);
    EXPECT_EQ(rows[0].description, S("blau"));
    EXPECT_DOUBLE_EQ(rows[1].unitPrice, 0);
    EXPECT_EQ(rows[1].description, S("SN \"77\""));

    // Cancelling the first scan question adds nothing and returns 0.
    ui.AnswerCancel();
    EXPECT_EQ(commands.ScanBarcodes(), 0);
    EXPECT_EQ(Positions().size(), 2u);
}

TEST_F(EditorCommandsTest, FreeTextFollowsTheRowsEnteredBeforeItAndDeletingAsksFirst) {
    OpenFor(file.AddCustomer());
    const qint64 first = AddFree(1, 10, 19, S("Eins"));
    AddFree(1, 20, 19, S("Zwei"));
    const qint64 third = AddFree(1, 30, 19, S("Drei"));
    // The first call uses the first text; the second gets an empty one.
    dialogs.descriptions = {S("Hinweis: \"Lieferung\" frei Haus"), S("")};
    const auto text = commands.AddFreeText();
    ASSERT_TRUE(text);
    EXPECT_FALSE(commands.AddFreeText());  // an empty text adds nothing
    // The text row gets a key after the third position; rows are stored in key order, so it
    // follows the rows entered before it.
    EXPECT_GT(*text, third);
    QSqlQuery q = Row(*text);
    // A null rate marks a text row: it has no total and is left out of Positions.
    EXPECT_TRUE(q.value(5).isNull());  // no rate: not in the list, no total
    EXPECT_EQ(q.value(6).toString(), S("Hinweis: \"Lieferung\" frei Haus"));
    EXPECT_EQ(q.value(10).toInt(), 1);
    EXPECT_EQ(q.value(11).toInt(), 0);
    // Still three positions: the text row is not counted.
    EXPECT_EQ(Positions().size(), 3u);

    // Refused: the row stays and DeletePosition returns false.
    ui.AnswerNo();
    EXPECT_FALSE(commands.DeletePosition(first));
    ui.AnswerYes();
    // With nothing selected, DeletePosition returns false even though yes was queued.
    EXPECT_FALSE(commands.DeletePosition(std::nullopt));
    ui.AnswerYes();
    EXPECT_TRUE(commands.DeletePosition(first));
    EXPECT_EQ(Positions().size(), 2u);
    EXPECT_EQ(ui.questions.last(), S("Möchten Sie jetzt den ausgewählten Posten löschen?"));
}

// An Austrian company with a VAT id falls into class 3, so the rates taken from the offer become
// 0.
TEST_F(EditorCommandsTest, AnOfferBecomesTheInvoicesPositionsAndTextRows) {
    const qint64 customer = file.AddCustomer(
        {{"k3", S("Holzbau GmbH")},
         {"k7", S("Österreich")},
         {"ust", S("ATU12345678")},
         {"k9", S("a@b.example")}});
    // Two rows belong to this offer, one article and one text-only row; the row under key 99
    // belongs to another offer and must not be taken.
    const qint64 offerKey = 4711;
    file.Insert(S("angebot_artikel"), {{"ANGKEY", offerKey},
                                       {"ARTNR", S("T-1")},
                                       {"ARTNAME", S("Tisch")},
                                       {"ARTBESCHR", S("{\\rtf1\\ansi Eiche {\\b massiv}\\par}")},
                                       {"ARTSTEUER", 19.0},
                                       {"ARTBETR", 100.0},
                                       {"ARTRABATT", 5.0},
                                       {"ARTMENGE", 2.0},
                                       {"ARTGESAMT", 190.0},
                                       {"ARTGRUPPE", 2}});
    file.Insert(S("angebot_artikel"),
                {{"ANGKEY", offerKey}, {"ARTBESCHR", S("Lieferung \u201Eab Werk\u201C")}});
    file.Insert(S("angebot_artikel"), {{"ANGKEY", 99}, {"ARTNAME", S("fremd")}, {"ARTMENGE", 1.0}});
    session->Open();
    // Mode 1 loads from angebot_artikel: the origin stays Normal, and the offer key and the
    // recipient are set on the draft.
    commands.LoadFromModel(1, offerKey, customer);
    EXPECT_EQ(commands.Origin(), invoicing::OriginMode::Normal);
    EXPECT_EQ(session->Draft().offerKey, offerKey);
    EXPECT_EQ(session->Draft().recipient->customerKey, customer);

    const auto rows = Positions();
    // One position only: the text row is stored but not listed, and the row of the other offer is
    // ignored.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, S("Tisch"));
    // The RTF description is reduced to its plain text.
    EXPECT_EQ(rows[0].description, S("Eiche massiv"));
    EXPECT_EQ(rows[0].vatRate, 0.0);  // class 3
    // The stored total is taken over: 2 × 100 less 5 % is 190.
    EXPECT_DOUBLE_EQ(rows[0].total, 190);
    EXPECT_EQ(rows[0].group, 2);
    // The stock limit and the date are not copied: maxQuantity is 0 and the date is today.
    EXPECT_EQ(rows[0].maxQuantity, 0);
    EXPECT_EQ(rows[0].date, QDate::currentDate());
    EXPECT_EQ(file.Value(S("SELECT Art_Beschr FROM rechnungen_artikel WHERE RGID = %1 AND "
                           "Art_Steuersatz IS NULL")
                             .arg(session->Draft().key))
                  .toString(),
              S("Lieferung \u201Eab Werk\u201C"));

    auto& d = session->Draft();
    d.paymentTermId = paymentTerm;
    d.openingTextId = openingText;
    d.closingTextId = closingText;
    const qint64 key = d.key;
    // Booking writes the offer key into rechnungen.ANGKEY.
    ASSERT_TRUE(session->Book());
    EXPECT_EQ(file.Value(S("SELECT ANGKEY FROM rechnungen WHERE id = %1").arg(key)).toLongLong(),
              offerKey);
}

// Mode 2 copies the positions and the text rows of an invoice that is already booked.
TEST_F(EditorCommandsTest, AResubmissionCopiesTheModelInvoice) {
    const qint64 customer = file.AddCustomer();
    OpenFor(customer);
    invoicing::NewPosition p;
    p.articleNumber = S("W-1");
    p.name = S("Wartung");
    // The HTML description is reduced to plain text on copying, and the quotes are kept.
    p.description = S("<p>Quartal <b>\"III\"</b></p>");
    p.date = QDate(2025, 7, 1);
    p.quantity = 3;
    p.unitPrice = 40;
    p.vatRate = 19;
    p.discount = 10;
    p.maxQuantity = 5;
    p.group = 3;
    session->AddPosition(p);
    session->AddTextAfter(S("Vielen Dank"));
    // The booked invoice's key serves as the model for the copy.
    const qint64 model = session->Draft().key;
    ASSERT_TRUE(session->Book());

    session->Open();
    commands.LoadFromModel(2, model, customer);
    EXPECT_EQ(commands.Origin(), invoicing::OriginMode::Resubmission);
    // A resubmission carries no offer key.
    EXPECT_FALSE(session->Draft().offerKey);
    const auto rows = Positions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleNumber, S("W-1"));
    EXPECT_EQ(rows[0].description, S("Quartal \"III\""));
    EXPECT_DOUBLE_EQ(rows[0].quantity, 3);
    // 3 × 40 less 10 % is 108.
    EXPECT_DOUBLE_EQ(rows[0].total, 108);
    EXPECT_EQ(rows[0].group, 3);
    // maxQuantity 5 and the old date are not copied; they become 0 and today.
    EXPECT_EQ(rows[0].maxQuantity, 0);
    EXPECT_EQ(rows[0].date, QDate::currentDate());
    EXPECT_EQ(file.Count(S("rechnungen_artikel"),
                         S("RGID = %1 AND Art_Steuersatz IS NULL AND Art_Beschr = 'Vielen Dank'")
                             .arg(session->Draft().key)),
              1);
}

// ParseCellNumber gives either a value or a refusal text. A dot groups thousands and a comma marks
// decimals; a currency sign or an empty cell is refused; 100 is the largest discount allowed,
// while a quantity has no such limit.
TEST(EditorCells, NumbersTypedIntoTheListAreGermanNumbers) {
    struct Case {
        PositionField field;
        const char* typed;
        std::optional<double> value;
        const char* refusal;
    };
    const Case cases[] = {
        {PositionField::Quantity, "3", 3.0, ""},
        {PositionField::UnitPrice, "1.234,50", 1234.5, ""},
        {PositionField::UnitPrice, "12,5", 12.5, ""},
        {PositionField::UnitPrice, "12,50 €", std::nullopt, "\"12,50 €\" ist keine gültige Zahl."},
        {PositionField::Quantity, "", std::nullopt, "\"\" ist keine gültige Zahl."},
        {PositionField::Discount, "100", 100.0, ""},
        {PositionField::Discount, "100,5", std::nullopt, "Der Rabatt darf höchstens 100 %"},
        {PositionField::Quantity, "150", 150.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto r = invoicing::ParseCellNumber(c.field, S(c.typed));
        EXPECT_EQ(r.value, c.value);
        if (c.value) {
            EXPECT_TRUE(r.refusal.isEmpty());
        } else {
            // Refusals are checked by prefix, so only the start of the message is fixed.
            EXPECT_TRUE(r.refusal.startsWith(S(c.refusal))) << r.refusal.toStdString();
        }
    }
}

// Numbers stored in the file are read as numbers: "0.125" through the German parser would be 125.
TEST_F(EditorCommandsTest, StoredPricesDiscountsAndStockKeepTheirDecimals) {
    const qint64 customer = file.AddCustomer({{"k8", 2.125}});
    OpenFor(customer);
    EXPECT_EQ(session->Draft().discount, S("2,125"));
    EXPECT_DOUBLE_EQ(session->Draft().DiscountPercent(), 2.125);

    // The stock and the rate below are stored as text with a dot, and are still read as 2500.5 and
    // 7.5.
    const qint64 screw = file.AddArticle({{"artikelnummer", S("SR-4")},
                                          {"beschreibung", S("verzinkt")},
                                          {"preis", 0.125},
                                          {"da", S("2500.5")}});
    const qint64 nut = file.AddArticle({{"artikelnummer", S("M-8")},
                                        {"beschreibung", S("Mutter")},
                                        {"preis", 1.234},
                                        {"ve", S("7.5")}});
    dialogs.picks = {screw, nut};
    // No means every question is asked; both articles have descriptions, so each pick needs date,
    // quantity and discount.
    ui.AnswerNo();  // answer each question
    for (const char* quantity : {"100", "1"}) {
        ui.Answer(S("01.03.2026"));
        ui.Answer(S(quantity));
        ui.Answer(S("0"));
    }
    EXPECT_EQ(commands.AddPositions(), 2);
    ui.ExpectAllAnswersUsed();

    const auto rows = Positions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].unitPrice, 0.125);
    // 100 × 0,125 is 12,50.
    EXPECT_DOUBLE_EQ(rows[0].total, 12.5);
    EXPECT_DOUBLE_EQ(rows[0].maxQuantity, 2500.5);
    EXPECT_DOUBLE_EQ(rows[1].unitPrice, 1.234);
    // 1 × 1,234 is rounded to 1,23.
    EXPECT_DOUBLE_EQ(rows[1].total, 1.23);
    EXPECT_EQ(rows[1].vatRate, 7.5);
    // 12,50 plus 1,23 gives 13,73.
    EXPECT_DOUBLE_EQ(session->Subtotal(), 13.73);
}

// "nan", "inf" and "-inf" are no numbers, whether asked for or typed into the list.
TEST_F(EditorCommandsTest, NotFiniteNumbersAreAskedAgainAndRefusedInTheList) {
    OpenFor(file.AddCustomer());
    const qint64 article = file.AddArticle({{"beschreibung", S("Holz")}});
    dialogs.picks = {article};
    ui.Answer(S("01.03.2026"));
    // Answers: the date, then "nan" and "inf" refused for the quantity, 2 accepted, "-inf" refused
    // for the discount, and 0 accepted.
    ui.Answer(S("nan"));
    ui.Answer(S("inf"));
    ui.Answer(S("2"));
    ui.Answer(S("-inf"));
    ui.Answer(S("0"));
    EXPECT_EQ(commands.AddPositions(), 1);
    ui.ExpectAllAnswersUsed();
    for (const char* typed : {"nan", "inf", "-inf"}) {
        EXPECT_TRUE(ui.Showed(S("\"%1\" ist keine gültige Zahl.").arg(S(typed)))) << typed;
    }
    const auto rows = Positions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].quantity, 2);
    EXPECT_DOUBLE_EQ(rows[0].discount, 0);

    for (const PositionField field :
         {PositionField::Quantity, PositionField::UnitPrice, PositionField::Discount}) {
        // Spellings in any case, and "Infinity", are all refused in every numeric field.
        for (const char* typed : {"nan", "NaN", "inf", "-inf", "Infinity"}) {
            const auto cell = invoicing::ParseCellNumber(field, S(typed));
            EXPECT_FALSE(cell.value) << typed;
            EXPECT_FALSE(cell.refusal.isEmpty()) << typed;
        }
    }
}
