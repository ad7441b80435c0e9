/*
 * Tests the offer commands and the free offer functions on a test company file. They cover the
 * numbering of new offers, giving a number back when the newest offer is discarded or deleted,
 * validity dates, totals that must match the invoice booked from the offer, the checks before
 * saving, the stock reorder question, copying, mailing and the removal of unfinished offers.
 * OfferTest wires one OfferCommands to scripted dialogs, a recording printer and recorded mail,
 * and its Start and Add helpers build an offer step by step. An offer that is started but not yet
 * saved is a header row whose KDID is NULL, and several tests count exactly those rows. The
 * workstation tests start the worker program in separate processes on the same file.
 */
#include "invoicing/offers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "invoice_fixture.h"
#include "invoicing/booking.h"
#include "invoicing/document_printing.h"
#include "invoicing/editor_commands.h"
#include "invoicing/offer_commands.h"

using namespace quorvin;
using namespace quorvin::test;
using invoicing::OfferCommands;
using invoicing::OfferDraft;

namespace {

// Decodes the literal as UTF-8 so that umlauts in expected messages compare correctly.
QString S(const char* text) { return QString::fromUtf8(text); }

// Records the offer prints; an export writes nothing.
class RecordingOfferPrinter : public invoicing::OfferPrinter {
  public:
    // Logs each call as "print N" or "export N" so the test can compare the calls made. Printing
    // always succeeds; an export succeeds only while exportSucceeds is set.
    bool PrintOffer(qint64 key, invoicing::PrintMode mode) override {
        calls << (mode == invoicing::PrintMode::Print ? S("print %1") : S("export %1")).arg(key);
        return exportSucceeds || mode == invoicing::PrintMode::Print;
    }
    // An empty path is what the mail code receives after a failed export.
    QString ExportedPath() const override { return exportSucceeds ? S("/tmp/x.pdf") : QString(); }
    QStringList calls;
    bool exportSucceeds = true;
};

class OfferTest : public InvoiceTest {
  protected:
    OfferTest() : offers(file.db(), file.settings(), ui, dialogs, offerPrinter, mail) {
        customer = file.AddCustomer({{S("k3"), S("Werkstatt Nord GmbH")},
                                     {S("k9"), S("nord@example.org")},
                                     {S("k1"), S("20001")}});
    }

    // A started offer for the customer, no positions yet.
    qint64 Start() {
        ui.Answer(S("1"));  // start number, asked only for the very first offer
        offers.Open();
        EXPECT_TRUE(offers.NewOffer());
        // The scripted customer dialog returns this customer when ChooseRecipient asks for one.
        dialogs.customer = customer;
        EXPECT_TRUE(offers.ChooseRecipient());
        return offers.Draft().key;
    }

    qint64 Add(double quantity, double price, double rate, const QString& name = S("Posten"),
               const QString& articleNumber = {}, double discount = 0) {
        invoicing::NewOfferPosition p;
        p.name = name;
        p.articleNumber = articleNumber;
        // A fixed date keeps the stored rows the same on every run.
        p.date = QDate(2026, 3, 1);
        p.quantity = quantity;
        p.unitPrice = price;
        p.vatRate = rate;
        p.discount = discount;
        // Writes straight to the database under the draft's key, bypassing the article dialogs,
        // and returns the new position's id.
        return invoicing::AddOfferPosition(file.db(), offers.Draft().key, p);
    }

    // Counts the rows of either offer table that belong to one offer key.
    int Count(const QString& table, qint64 key) {
        return file.Count(table, S("ANGKEY = %1").arg(key));
    }

    ScriptedDialogs dialogs;
    RecordingOfferPrinter offerPrinter;
    OfferCommands offers;
    qint64 customer = 0;
};

TEST_F(OfferTest, TheFirstOfferAsksForItsStartNumberAndLaterOnesCountOn) {
    // An empty typed value means the prompt is cancelled; refused marks input that should bring up
    // the fallback message.
    struct Case {
        std::optional<QString> typed;
        qint64 expected;
        bool refused;
    };
    // "abc" and "-3" are refused and fall back to 1, and "500" is taken as it is. A cancelled
    // prompt also gives 1, but without the fallback message.
    for (const Case& c : {Case{S("abc"), 1, true}, Case{S("500"), 500, false},
                          Case{std::nullopt, 1, false}, Case{S("-3"), 1, true}}) {
        // Each case uses a fresh file, because only a file without offers asks for the start
        // number.
        CompanyFile fresh;
        FakeUi user;
        if (c.typed) {
            user.Answer(*c.typed);
        } else {
            user.AnswerCancel();
        }
        OfferDraft draft;
        invoicing::StartNewOffer(fresh.db(), fresh.settings(), user, draft);
        EXPECT_EQ(draft.key, c.expected) << c.typed.value_or(S("<abgebrochen>")).toStdString();
        EXPECT_TRUE(user.Showed(S("Sie haben bisher keine Angebote geschrieben")));
        EXPECT_EQ(user.Showed(S("daher wird als Startnummer <1> gesetzt!")), c.refused);
        // Starting an offer writes its header at once, with number and key equal and no customer
        // yet.
        EXPECT_EQ(fresh.Count(S("angebot"),
                              S("ANGKEY = %1 AND ANGEBNR = %1 AND KDID IS NULL").arg(c.expected)),
                  1);

        // The next one asks nothing and counts on.
        OfferDraft next;
        invoicing::StartNewOffer(fresh.db(), fresh.settings(), user, next);
        EXPECT_EQ(next.key, c.expected + 1);
        user.ExpectAllAnswersUsed();
    }
}

TEST_F(OfferTest, DiscardingOrDeletingTheNewestOfferGivesItsNumberAgainWithoutPositions) {
    // The first offer gets 1, and saving it starts the second offer as 2.
    const qint64 first = Start();
    Add(2, 10, 19);
    ASSERT_TRUE(offers.SaveAndPrint());
    const qint64 second = offers.Draft().key;
    EXPECT_EQ(second, first + 1);
    Add(1, 5, 7);

    // "Neues Angebot" on an offer with positions asks; Yes keeps it, No deletes it.
    ui.AnswerYes();
    // Answering Yes keeps the positions, so no new offer is started and the call reports false.
    EXPECT_FALSE(offers.NewOffer());
    EXPECT_EQ(offers.Draft().key, second);
    EXPECT_EQ(Count(S("angebot_artikel"), second), 1);
    ui.AnswerNo();
    // Answering No deletes the positions. As the newest offer, its number 2 is given again, now
    // empty.
    EXPECT_TRUE(offers.NewOffer());
    EXPECT_EQ(offers.Draft().key, second);
    EXPECT_EQ(Count(S("angebot_artikel"), second), 0);

    // Deleting the newest saved offer frees its number as well.
    ASSERT_TRUE(offers.Close());
    ui.AnswerYes();
    // The queued Yes confirms the deletion, and both the header and the positions go.
    EXPECT_TRUE(offers.DeleteOffer(first));
    EXPECT_EQ(Count(S("angebot"), first), 0);
    EXPECT_EQ(Count(S("angebot_artikel"), first), 0);
    ui.Answer(S("1"));  // no offer left: the start number is asked again
    EXPECT_TRUE(offers.NewOffer());
    // The deleted first offer was the newest one left, so its number 1 comes back.
    EXPECT_EQ(offers.Draft().key, first);
    EXPECT_EQ(Count(S("angebot_artikel"), first), 0);
    ui.ExpectAllAnswersUsed();
}

TEST_F(OfferTest, TheValidityDateFollowsTheSettingAndTheOfferDate) {
    // The setting holds the validity period in days.
    file.settings().WriteSetting(S("User"), S("Angebot"), S("14"));
    Start();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(offers.Draft().offerDate, today);
    EXPECT_EQ(offers.Draft().validUntil, today.addDays(14));
    offers.Draft().SetOfferDate(QDate(2026, 2, 20));
    // 20.02.2026 plus 14 days is 06.03.2026, so changing the offer date moves the validity date
    // with it.
    EXPECT_EQ(offers.Draft().validUntil, QDate(2026, 3, 6));
    Add(1, 100, 19);
    ASSERT_TRUE(offers.SaveAndPrint());
    // Both dates are stored as ISO text; key 1 is the offer that Start made.
    EXPECT_EQ(file.Value(S("SELECT ANGEBDATE2 FROM angebot WHERE ANGKEY = 1")).toString(),
              S("2026-03-06"));
    EXPECT_EQ(file.Value(S("SELECT ANGEBDATE FROM angebot WHERE ANGKEY = 1")).toString(),
              S("2026-02-20"));
}

// The offer's net and gross are those an invoice with the same positions, discount and tax mode
// books.
TEST_F(OfferTest, TotalsEqualThoseOfTheInvoiceBookedFromTheOffer) {
    struct Case {
        int taxMode;
        QString discount;
        std::optional<double> net, gross;  // worked out by hand where given
    };
    // The positions are 119 at 19 % and 107 at 7 %. Mode 1 reads prices as gross: net is 100 + 100
    // = 200, 10 % off gives 180, and gross is 90 × 1,19 + 90 × 1,07 = 203,40. Mode 0 reads them as
    // net: 226 less 10 % is 203,40, and gross is 107,10 × 1,19 + 96,30 × 1,07 = 230,49. Without a
    // discount, gross is 141,61 + 114,49 = 256,10.
    for (const Case& c : {Case{1, S("10"), 180.00, 203.40}, Case{0, S("10"), 203.40, 230.49},
                          Case{0, S("0,00"), 226.00, 256.10}, Case{1, S("3,5"), {}, {}}}) {
        SCOPED_TRACE(c.discount.toStdString() + " mode " + std::to_string(c.taxMode));
        // Only the first case starts an offer; each save starts the next offer, which the
        // following case fills.
        const qint64 key = offers.Draft().key ? offers.Draft().key : Start();
        dialogs.customer = customer;
        // The recipient is chosen again because the newly started offer has none.
        ASSERT_TRUE(offers.ChooseRecipient());
        Add(1, 119, 19, S("Beratung"));
        Add(1, 107, 7, S("Buch"));
        // The free text must change neither total.
        invoicing::AddOfferText(file.db(), key, S("Lieferung frei Haus"));
        offers.Draft().taxMode = c.taxMode;
        // The discount is German text with a decimal comma.
        offers.Draft().discount = c.discount;
        ASSERT_TRUE(offers.SaveAndPrint());
        const double net =
            file.Value(S("SELECT ANGBETRAG FROM angebot WHERE ANGKEY = %1").arg(key)).toDouble();
        const double gross =
            file.Value(S("SELECT ANGBETRAG_BRUTTO FROM angebot WHERE ANGKEY = %1").arg(key))
                .toDouble();
        if (c.net) EXPECT_NEAR(net, *c.net, 1e-9);
        if (c.gross) EXPECT_NEAR(gross, *c.gross, 1e-9);

        // The invoice made from it, with the offer's discount and tax mode.
        OpenFor(customer);
        invoicing::EditorCommands editor(file.db(), file.settings(), ui, *session, dialogs);
        // Loads the offer's positions into the session's invoice for this customer, where the same
        // discount and tax mode are then set.
        editor.LoadFromModel(1, key, customer);
        session->Draft().discount = c.discount;
        session->Draft().taxMode = c.taxMode;
        const qint64 invoice = session->Draft().key;
        // Booking writes the steuer row, whose net and gross must equal the totals stored on the
        // offer.
        ASSERT_TRUE(session->Book());
        EXPECT_NEAR(Double(S("SELECT nettobetrag FROM steuer WHERE rg_id = %1").arg(invoice)), net,
                    1e-9);
        EXPECT_NEAR(Double(S("SELECT betrag FROM steuer WHERE rg_id = %1").arg(invoice)), gross,
                    1e-9);
        EXPECT_EQ(
            file.Value(S("SELECT ANGKEY FROM rechnungen WHERE id = %1").arg(invoice)).toLongLong(),
            key);
        EXPECT_EQ(Count(S("angebot"), key), 1);  // the offer stays listed
    }
}

TEST_F(OfferTest, WithoutVatNetAndGrossAreEqualAndFreeTextNeverCounts) {
    // With this setting the draft's tax is locked, so no VAT is added to the gross.
    file.settings().WriteSetting(S("User"), S("Kleinunternehmer"), S("true"));
    const qint64 key = Start();
    EXPECT_TRUE(offers.Draft().taxLocked);
    Add(2, 50, 19);
    invoicing::AddOfferText(file.db(), key, S("Hinweis"));
    offers.Draft().discount = S("10");
    ASSERT_TRUE(offers.SaveAndPrint());
    // 2 × 50 = 100, and 10 % off gives 90. The 19 % rate adds nothing and the free text counts for
    // nothing.
    EXPECT_DOUBLE_EQ(Double(S("SELECT ANGBETRAG FROM angebot WHERE ANGKEY = %1").arg(key)), 90.0);
    EXPECT_DOUBLE_EQ(Double(S("SELECT ANGBETRAG_BRUTTO FROM angebot WHERE ANGKEY = %1").arg(key)),
                     90.0);
}

TEST_F(OfferTest, FourVatRatesAreRefusedAndNothingIsSaved) {
    const qint64 key = Start();
    // 0 % counts as a rate of its own, which makes four rates.
    for (const double rate : {0.0, 7.0, 16.0, 19.0}) Add(1, 10, rate);
    ASSERT_FALSE(offers.SaveAndPrint());
    EXPECT_TRUE(ui.Showed(S("Die Rechnung enthält 4 verschiedene Steuersätze.")));
    // The header still has no customer, so nothing was saved.
    EXPECT_EQ(file.Count(S("angebot"), S("ANGKEY = %1 AND KDID IS NULL").arg(key)), 1);
    EXPECT_EQ(offers.Draft().key, key);  // still the offer being written, positions kept
    EXPECT_EQ(Count(S("angebot_artikel"), key), 4);
    EXPECT_TRUE(offerPrinter.calls.isEmpty());

    // Three rates and a free-text line are fine.
    file.db().Execute(S("DELETE FROM angebot_artikel WHERE ARTSTEUER = 16"));
    invoicing::AddOfferText(file.db(), key, S("Text"));
    EXPECT_TRUE(offers.SaveAndPrint());
}

TEST_F(OfferTest, SavingNeedsAPositionAndARecipient) {
    ui.Answer(S("1"));
    offers.Open();
    ASSERT_TRUE(offers.NewOffer());
    Add(1, 10, 19);
    // The position alone is not enough, because the recipient is missing.
    EXPECT_FALSE(offers.SaveAndPrint());
    EXPECT_TRUE(ui.Showed(S("Sie haben keinen Empfänger ausgewählt!")));

    dialogs.customer = customer;
    ASSERT_TRUE(offers.ChooseRecipient());
    // The queued No answers the question about the offer that already has a position, and discards
    // it.
    ui.AnswerNo();      // discard the one with a position
    ui.Answer(S("1"));  // no offer is left: the start number again
    ASSERT_TRUE(offers.NewOffer());
    ASSERT_TRUE(offers.ChooseRecipient());
    // An offer with a recipient but no position is refused as well.
    EXPECT_FALSE(offers.SaveAndPrint());
    EXPECT_TRUE(ui.Showed(S("Bitte wählen Sie erst einen Posten aus!")));
    // No offer with a customer was ever written.
    EXPECT_EQ(file.Count(S("angebot"), S("KDID IS NOT NULL")), 0);
}

TEST_F(OfferTest, AnOfferWhoseHeaderVanishedIsNeitherSavedNorPrintedNorMailed) {
    const qint64 key = Start();
    Add(1, 10, 19);
    // The header is deleted directly in the database, away from the commands.
    file.db().Execute(S("DELETE FROM angebot WHERE ANGKEY = %1").arg(key));
    // The offer is refused before any export, so neither the printer nor the mail sees a call.
    EXPECT_FALSE(offers.SaveAndMail());
    EXPECT_TRUE(ui.Showed(S("ist nicht mehr in der Datenbank vorhanden")));
    EXPECT_TRUE(offerPrinter.calls.isEmpty());
    EXPECT_TRUE(mail.sent.empty());
}

// The stock question: only an article with stock above 0 that the quantity exceeds.
TEST_F(OfferTest, TheStockCheckAsksForAReorderWhereTheStockFallsShort) {
    const qint64 supplier =
        file.Insert(S("lieferanten"), {{S("l2"), S("Großhandel")}, {S("l3"), S("Süd")}});
    // Each position asks for quantity 10, against stocks of "0", empty, 20 and 5. Only SHORT has
    // stock above 0 that 10 exceeds, so only that position asks.
    file.AddArticle({{S("artikelnummer"), S("NONE")}, {S("da"), S("0")}});
    file.AddArticle({{S("artikelnummer"), S("EMPTY")}, {S("da"), QString()}});
    file.AddArticle({{S("artikelnummer"), S("ENOUGH")}, {S("da"), S("20")}});
    file.AddArticle({{S("artikelnummer"), S("SHORT")},
                     {S("artikelname"), S("Dübel")},
                     {S("beschreibung"), S("8 mm")},
                     {S("da"), S("5")},
                     {S("lieferant"), supplier}});
    const qint64 key = Start();
    Add(10, 1, 19, S("a"), S("NONE"));
    Add(10, 1, 19, S("b"), S("EMPTY"));
    Add(10, 1, 19, S("c"), S("ENOUGH"));
    Add(10, 1, 19, S("d"), S("SHORT"));
    // Yes answers the reorder question, and 50 is the quantity to order.
    ui.AnswerYes();
    ui.Answer(S("50"));
    ASSERT_TRUE(offers.SaveAndPrint());
    // Exactly one stock question was asked across the four positions.
    EXPECT_EQ(ui.questions.filter(S("Lagermenge")).size(), 1);
    EXPECT_TRUE(
        ui.Showed(S("Die Lagermenge des Postens Dübel reicht nicht für den angebotenen "
                    "Auftrag!")));
    EXPECT_TRUE(ui.Showed(S("Der Artikel wurde in die Bestellliste gespeichert!")));
    // Reads back the single order row: supplier id, supplier text, article name joined with its
    // description, the answered quantity and bestellt.
    QSqlQuery q = file.db().Query(
        S("SELECT lieferant_id, lieferant, artikel, menge, bestellt FROM bestellungen"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), supplier);
    EXPECT_EQ(q.value(1).toString(), S("Großhandel - Süd"));
    EXPECT_EQ(q.value(2).toString(), S("Dübel - 8 mm"));
    EXPECT_EQ(q.value(3).toString(), S("50"));
    EXPECT_EQ(q.value(4).toString(), S("0"));
    EXPECT_FALSE(q.next());
    // An offer takes no stock.
    EXPECT_EQ(file.Value(S("SELECT da FROM artikel WHERE artikelnummer = 'SHORT'")).toString(),
              S("5"));
    EXPECT_EQ(Count(S("angebot"), key), 1);
}

TEST_F(OfferTest, CopyingKeepsPositionsAndPricesButNotTheRecipient) {
    const qint64 source = Start();
    // 3 × 12,50 = 37,50, and 10 % off gives 33,75.
    Add(3, 12.5, 19, S("Fliesen"), S("F-1"), 10);
    invoicing::AddOfferText(file.db(), source, S("Verlegung nach \"Plan\" 2"));
    // The description is stored as RTF with Unicode escapes and the group is set to 2, so the copy
    // shows how both are treated.
    file.db().Execute(
        S("UPDATE angebot_artikel SET ARTGRUPPE = 2, ARTBESCHR = '{\\rtf1 "
          "\\ansi Glasur \\u8222?matt\\u8220?\\par}' WHERE ARTNAME = 'Fliesen'"));
    ASSERT_TRUE(offers.SaveAndPrint());
    // Saving starts an empty offer, whose number the copy then takes.
    const qint64 open = offers.Draft().key;

    ASSERT_TRUE(offers.CopyOffer(source));
    const qint64 copy = offers.Draft().key;
    EXPECT_EQ(copy, open);  // the empty offer being written gave its number back
    // The copy has no recipient, and its discount is reset to "0,00".
    EXPECT_FALSE(offers.Draft().recipient);
    EXPECT_EQ(offers.Draft().discount, S("0,00"));
    const auto rows = invoicing::LoadOfferPositions(file.db(), copy);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, S("Fliesen"));
    EXPECT_EQ(rows[0].articleNumber, S("F-1"));
    EXPECT_DOUBLE_EQ(rows[0].quantity, 3);
    EXPECT_DOUBLE_EQ(rows[0].unitPrice, 12.5);
    EXPECT_DOUBLE_EQ(rows[0].discount, 10);
    EXPECT_DOUBLE_EQ(rows[0].total, 33.75);
    EXPECT_EQ(*rows[0].vatRate, 19.0);
    // Neither group 2 nor the original date is kept: the copy has group 1 and today's date.
    EXPECT_EQ(rows[0].group, 1);
    EXPECT_EQ(rows[0].date, QDate::currentDate());
    // The RTF markup becomes plain text, with its quote marks replaced by ´ and `.
    EXPECT_EQ(rows[0].description.trimmed(), S("Glasur ´matt`"));
    EXPECT_TRUE(rows[1].IsTextRow());
    EXPECT_EQ(rows[1].description, S("Verlegung nach ´Plan´ 2"));

    // Saving the copy without choosing a recipient is refused.
    EXPECT_FALSE(offers.SaveAndPrint());
    EXPECT_TRUE(ui.Showed(S("Sie haben keinen Empfänger ausgewählt!")));
}

TEST_F(OfferTest, PositionsFromTheArticleSelectionStopAtACancelledQuestion) {
    const qint64 a = file.AddArticle({{S("artikelnummer"), S("A")},
                                      {S("artikelname"), S("Hammer")},
                                      {S("beschreibung"), S("schwer")},
                                      {S("preis"), 20.0},
                                      {S("preis2"), 18.0}});
    const qint64 b = file.AddArticle({{S("artikelnummer"), S("B")},
                                      {S("artikelname"), S("Zange")},
                                      {S("beschreibung"), S("spitz")}});
    const qint64 c = file.AddArticle({{S("artikelnummer"), S("C")}, {S("artikelname"), S("Säge")}});
    // Price group 2 makes positions take the article's second price, 18 instead of 20.
    file.db().Execute(S("UPDATE kunden SET preisgruppe = '2' WHERE id = %1").arg(customer));
    const qint64 key = Start();
    EXPECT_EQ(offers.Draft().priceGroup, 2);
    dialogs.picks = {a, b, c};
    // For the Hammer, 3 × 18 = 54, and 10 % off gives 48,60.
    ui.Answer(S("02.03.2026"));  // Hammer: date, quantity, discount
    ui.Answer(S("3"));
    ui.Answer(S("10"));
    // Cancelling the Zange's date stops the whole selection, so the Säge is never asked about and
    // only one position is added.
    ui.AnswerCancel();  // Zange: date cancelled
    EXPECT_EQ(offers.AddPositions(), 1);
    EXPECT_TRUE(ui.Showed(S("die Angebotserstellung wird angehalten!")));
    const auto rows = invoicing::LoadOfferPositions(file.db(), key);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, S("Hammer"));
    EXPECT_DOUBLE_EQ(rows[0].unitPrice, 18.0);  // price group 2
    EXPECT_DOUBLE_EQ(rows[0].total, 48.6);
    EXPECT_EQ(rows[0].date, QDate(2026, 3, 2));
    ui.ExpectAllAnswersUsed();

    // Editing in the grid recomputes by the invoice's edit rule.
    const auto edited =
        invoicing::UpdateOfferPosition(file.db(), rows[0].id, invoicing::OfferField::Quantity, 2.5);
    // Quantity 2,5 × 18 = 45, and the kept 10 % discount gives 40,50; the subtotal follows the
    // edited row.
    EXPECT_DOUBLE_EQ(edited.total, 40.5);
    EXPECT_DOUBLE_EQ(invoicing::OfferSubtotal(file.db(), key), 40.5);
}

TEST_F(OfferTest, TheMailCarriesSubjectSalutationTextAndSignature) {
    // The mail text and the sender's address lines come from these rows with id 1.
    file.db().Execute(S("UPDATE texte SET t9 = 'anbei unser Angebot.' WHERE id = 1"));
    file.db().Execute(
        S("UPDATE adresse SET a1 = 'Sonne GmbH', a2 = 'Eva', a3 = 'Licht', "
          "a4 = 'Weg 1', a5 = '12345 Hell', a6 = '0301', a7 = '0302', "
          "a8 = 'info@sonne.example' WHERE id = 1"));
    const qint64 key = Start();
    Add(1, 10, 19);
    offers.Draft().SetOfferDate(QDate(2026, 4, 1));
    ASSERT_TRUE(offers.SaveAndMail());
    ASSERT_EQ(mail.sent.size(), 1u);
    // Mailing exports the offer once and never prints it.
    EXPECT_EQ(offerPrinter.calls, QStringList{S("export %1").arg(key)});
    const auto& m = mail.sent.front();
    EXPECT_EQ(m.to, S("nord@example.org"));
    EXPECT_EQ(m.subject, S("Angebot %1 vom 01.04.2026").arg(key));
    // The lines are joined with CRLF: salutation, text, closing, then the sender's name with a3
    // before a2, street and town.
    EXPECT_TRUE(
        m.body.startsWith(S("Herr Max Mustermann\r\n\r\nanbei unser Angebot.\r\n\r\nMit "
                            "freundlichen Grüßen,\r\n\r\nSonne GmbH\r\nLicht Eva\r\nWeg "
                            "1\r\n12345 Hell\r\n")))
        << m.body.toStdString();
    EXPECT_TRUE(m.body.contains(S("Telefon: 0301\r\nTelefax: 0302\r\ninfo@sonne.example")));

    // From the list: no salutation line.
    ASSERT_TRUE(offers.MailOffer(key));
    ASSERT_EQ(mail.sent.size(), 2u);
    EXPECT_TRUE(mail.sent.back().body.startsWith(S("anbei unser Angebot.\r\n")));

    // A failed export sends nothing.
    offerPrinter.exportSucceeds = false;
    // The failed export returns false, and no mail is sent.
    EXPECT_FALSE(offers.MailOffer(key));
    EXPECT_EQ(mail.sent.size(), 2u);
}

TEST_F(OfferTest, MailingNeedsTheCustomersAddressBeforeAnythingIsSaved) {
    // An empty address stops mailing before anything is saved.
    file.db().Execute(S("UPDATE kunden SET k9 = '' WHERE id = %1").arg(customer));
    const qint64 key = Start();
    Add(1, 10, 19);
    EXPECT_FALSE(offers.SaveAndMail());
    EXPECT_TRUE(ui.Showed(S("Das Mailmodul konnte keine E-Mailadresse des Empfängers finden!")));
    EXPECT_EQ(file.Count(S("angebot"), S("ANGKEY = %1 AND KDID IS NULL").arg(key)), 1);
    EXPECT_TRUE(mail.sent.empty());
}

// A second program writing an offer keeps it; a program that ended leaves nothing behind.
TEST_F(OfferTest, TheCleanUpLeavesOffersThatAnotherRunningProgramIsWriting) {
    Start();
    Add(1, 10, 19);
    ASSERT_TRUE(offers.SaveAndPrint());
    // Start's queued answer made the first offer number 1.
    const qint64 saved = 1;

    // A second connection to the same file stands in for another running program.
    auto other = store::Database::Open(file.path());
    FakeUi otherUi;
    OfferDraft elsewhere;
    invoicing::StartNewOffer(*other, file.settings(), otherUi, elsewhere);
    invoicing::NewOfferPosition p;
    p.name = S("fremd");
    p.quantity = 1;
    p.vatRate = 19;
    invoicing::AddOfferPosition(*other, elsewhere.key, p);

    // Open removes only this program's own unfinished offer, the empty one started after saving.
    offers.Open();  // this program's own unfinished offer goes, the other's stays
    EXPECT_EQ(Count(S("angebot"), elsewhere.key), 1);
    EXPECT_EQ(Count(S("angebot_artikel"), elsewhere.key), 1);
    EXPECT_EQ(Count(S("angebot"), saved), 1);
    // The one header left without a customer is the other program's.
    EXPECT_EQ(file.Count(S("angebot"), S("KDID IS NULL")), 1);

    // This program's next offer never takes the other's number.
    ASSERT_TRUE(offers.NewOffer());
    // The number held by the other connection is not reused.
    EXPECT_NE(offers.Draft().key, elsewhere.key);
    EXPECT_EQ(Count(S("angebot_artikel"), offers.Draft().key), 0);

    // Closing the connection ends the other program, and RemoveUnfinishedOffers then clears its
    // header and position.
    other.reset();  // the other program ends without finishing
    invoicing::RemoveUnfinishedOffers(file.db());
    EXPECT_EQ(Count(S("angebot"), elsewhere.key), 0);
    EXPECT_EQ(Count(S("angebot_artikel"), elsewhere.key), 0);
    EXPECT_EQ(Count(S("angebot"), saved), 1);
}

// Runs the offer worker: "start COUNT GOFILE" or "hold" (starts an offer with a position and
// waits to be killed).
QProcess* Worker(const QStringList& args, QObject* owner) {
    // The process is parented to owner, so it is deleted along with it. OFFER_WORKER names the
    // program to start.
    auto* p = new QProcess(owner);
    p->start(QStringLiteral(OFFER_WORKER), args);
    return p;
}

TEST(OfferWorkstations, TwoProgramsStartingOffersAtOnceGetDifferentNumbers) {
    CompanyFile file;
    const QString path = file.path();
    // The file is closed so that only the two workers write to it.
    file.Close();
    QTemporaryDir signal;
    const QString go = signal.filePath(S("go"));
    QObject owner;
    // Both workers wait for the go file, so their 60 starts each overlap in time.
    QProcess* a = Worker({path, S("start"), S("60"), go}, &owner);
    QProcess* b = Worker({path, S("start"), S("60"), go}, &owner);
    ASSERT_TRUE(a->waitForStarted());
    ASSERT_TRUE(b->waitForStarted());
    QFile flag(go);
    // Creating the go file releases both workers together.
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    QList<qint64> numbers;
    for (QProcess* p : {a, b}) {
        // Each worker gets up to two minutes for its 60 starts with random pauses.
        ASSERT_TRUE(p->waitForFinished(120000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // Each line of output is one offer number that was started.
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) numbers << line.toLongLong();
    }
    ASSERT_EQ(numbers.size(), 120);
    // 120 numbers that are all distinct mean no two starts got the same key.
    EXPECT_EQ(QSet<qint64>(numbers.begin(), numbers.end()).size(), 120);
    file.Reopen();
    EXPECT_EQ(file.Value(S("SELECT count(DISTINCT ANGKEY) FROM angebot")).toInt(), 120);
    // Each header row holds its own key: 120 rows and 120 distinct keys.
    EXPECT_EQ(file.Count(S("angebot")), 120);
}

TEST(OfferWorkstations, AProgramKilledWhileWritingAnOfferLeavesNothingForTheNextOne) {
    CompanyFile file;
    file.AddCustomer();
    QObject owner;
    QProcess* worker = Worker({file.path(), S("hold")}, &owner);
    // The worker prints its key only after adding both positions.
    ASSERT_TRUE(worker->waitForReadyRead(60000)) << worker->readAllStandardError().toStdString();
    const qint64 killed = worker->readLine().trimmed().toLongLong();
    ASSERT_GT(killed, 0);
    EXPECT_EQ(file.Count(S("angebot_artikel"), S("ANGKEY = %1").arg(killed)), 2);
    // The worker is killed without finishing, so its header without a customer and its two
    // positions stay behind.
    worker->kill();
    ASSERT_TRUE(worker->waitForFinished(30000));

    FakeUi ui;
    ScriptedDialogs dialogs;
    RecordingOfferPrinter printer;
    RecordingMail mail;
    OfferCommands offers(file.db(), file.settings(), ui, dialogs, printer, mail);
    // Even where an earlier version's clean-up took the header and left the positions, the
    // next offer starts empty.
    file.db().Execute(S("DELETE FROM angebot WHERE KDID IS NULL"));
    ASSERT_TRUE(offers.NewOffer());
    // The orphaned positions must not turn up in the new offer: its key differs from the killed
    // one and it holds no positions.
    EXPECT_NE(offers.Draft().key, killed);
    EXPECT_EQ(file.Count(S("angebot_artikel"), S("ANGKEY = %1").arg(offers.Draft().key)), 0);

    // Opening the window removes what the killed program left.
    ASSERT_TRUE(offers.Close());
    // Open clears the orphaned positions and the new empty offer alike, leaving both tables empty.
    offers.Open();
    EXPECT_EQ(file.Count(S("angebot")), 0);
    EXPECT_EQ(file.Count(S("angebot_artikel")), 0);
}

TEST(OfferText, QuotesAreReplaced) {
    // Straight quotes and low opening quotes become ´, and closing curly quotes become `.
    EXPECT_EQ(invoicing::CleanOfferText(S("3\" Rohr „gut“ ok")), S("3´ Rohr ´gut` ok"));
}

}  // namespace
