/*
 * Tests the invoice position rules through the session that the InvoiceTest fixture opens on a
 * test company file. Totals are rounded half away from zero when a position is added and half to
 * even when it is edited. Quantities are cut to an article's stock with one notice. Text rows are
 * stored but kept out of booked positions and the subtotal. Article rate and price follow the
 * customer and the tax settings, and ForeignCustomerClass follows company, VAT id and country.
 * Each fixture test calls OpenFor or Open before it touches the session, and settings are written
 * before the call that reads them.
 */
#include "invoicing/positions.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include "common/program_folder.h"
#include "invoice_fixture.h"
#include "platform/eu_countries.h"

using namespace quorvin;
using namespace quorvin::test;
using invoicing::PositionField;

namespace {

// Worked cases: 0.125 gives 0.13 when added but 0.12 when edited, because 12 is the even
// neighbour, while 0.375 gives 0.38 both ways. In the last case 0.99 less 50 % is 0.495, rounded
// alone to 0.50, times 3 gives 1.5; rounding 3 × 0.495 = 1.485 instead would give 1.49.
TEST(PositionTotals, AddRoundsHalvesAwayEditRoundsHalvesToEven) {
    struct Case {
        double quantity, price, discount, added;
        std::optional<double> edited;
    };
    for (const Case& c :
         {Case{1, 0.125, 0, 0.13, 0.12}, Case{1, 0.375, 0, 0.38, 0.38},
          Case{10, 1.0, 0, 10.0, 10.0}, Case{1, 10.0, 12.5, 8.75, 8.75}, Case{4, 2.5, 10, 9.0, 9.0},
          // the discounted price is rounded on its own before the quantity
          Case{3, 0.99, 50, 1.5, std::nullopt}}) {
        // Labels a failing case with its inputs, since the loop runs them all inside one test.
        SCOPED_TRACE(testing::Message()
                     << c.quantity << " x " << c.price << " - " << c.discount << "%");
        EXPECT_DOUBLE_EQ(invoicing::TotalWhenAdded(c.quantity, c.price, c.discount), c.added);
        // The last case has no edited total, so only the adding rule is checked for it.
        if (c.edited) {
            EXPECT_DOUBLE_EQ(invoicing::TotalWhenEdited(c.quantity, c.price, c.discount),
                             *c.edited);
        }
    }
}

class PositionTest : public InvoiceTest {};

TEST_F(PositionTest, PriceEditedTo0125GivesHalfEvenWhileAddingGivesHalfAway) {
    // OpenFor starts a draft for a fresh customer; every TEST_F here needs an open draft before it
    // adds positions.
    OpenFor(file.AddCustomer());
    const qint64 added = AddFree(1, 0.125, 19);
    // The stored column is read back directly, so the check covers what is written to the table
    // and not only the returned value.
    EXPECT_DOUBLE_EQ(
        Double(
            QStringLiteral("SELECT Art_Gesamt FROM rechnungen_artikel WHERE id = %1").arg(added)),
        0.13);
    // This position starts at 1.0 so that the price of 0.125 arrives through an edit, which rounds
    // half to even.
    const qint64 edited = AddFree(1, 1.0, 19);
    const auto p = session->UpdatePosition(edited, PositionField::UnitPrice, 0.125);
    EXPECT_DOUBLE_EQ(p.total, 0.12);
    EXPECT_DOUBLE_EQ(
        Double(
            QStringLiteral("SELECT Art_Gesamt FROM rechnungen_artikel WHERE id = %1").arg(edited)),
        0.12);
    // The subtotal sums the stored totals: 0.13 + 0.12 = 0.25.
    EXPECT_DOUBLE_EQ(session->Subtotal(), 0.25);

    // A total copied from an offer is kept as it was.
    invoicing::NewPosition copied;
    copied.quantity = 1;
    copied.unitPrice = 0.125;
    copied.vatRate = 19;
    // With a total already set, AddPosition keeps 0.12 instead of computing 0.13 from 1 × 0.125.
    copied.total = 0.12;
    const qint64 id = session->AddPosition(copied);
    EXPECT_DOUBLE_EQ(invoicing::LoadPosition(file.db(), id)->total, 0.12);
}

TEST_F(PositionTest, QuantityAboveMaximumIsCutWithNotice) {
    OpenFor(file.AddCustomer());
    invoicing::NewPosition limited;
    limited.name = QStringLiteral("Lagerware");
    limited.quantity = 1;
    limited.unitPrice = 2.5;
    limited.vatRate = 19;
    // A maxQuantity of 3 caps every later quantity edit of this position.
    limited.maxQuantity = 3;
    const qint64 id = session->AddPosition(limited);
    const auto p = session->UpdatePosition(id, PositionField::Quantity, 5);
    // Exactly one notice, naming the maximum of 3, is shown when the typed 5 is cut.
    EXPECT_EQ(ui.notices, QStringList{QStringLiteral(
                              "Die maximale verfügbare Menge beträgt 3. Die Menge wird deshalb "
                              "auf diese Größe angepasst!")});
    EXPECT_DOUBLE_EQ(p.quantity, 3);
    // The total follows the cut quantity: 3 × 2.5 = 7.5.
    EXPECT_DOUBLE_EQ(p.total, 7.5);
    EXPECT_DOUBLE_EQ(
        Double(QStringLiteral("SELECT Art_Menge FROM rechnungen_artikel WHERE id = %1").arg(id)),
        3);

    // Without a maximum any quantity stays; changing the discount keeps the quantity limit alone.
    const qint64 free = AddFree(1, 2.0, 19);
    // AddFree sets no maximum, so 500 × 2.0 = 1000 stays as typed.
    EXPECT_DOUBLE_EQ(session->UpdatePosition(free, PositionField::Quantity, 500).total, 1000);
    // A 10 % discount on 1000 gives 900; editing the discount raises no second notice, so the
    // count stays at 1.
    EXPECT_DOUBLE_EQ(session->UpdatePosition(free, PositionField::Discount, 10).total, 900);
    EXPECT_EQ(ui.notices.size(), 1);
}

TEST_F(PositionTest, TextRowsAreListedButStayOutOfBookedPositionsAndSubtotal) {
    OpenFor(file.AddCustomer());
    AddFree(2, 5.0, 19);
    // The text holds straight and typographic quotes to check that they are stored and read back
    // unchanged.
    const auto text = session->AddTextAfter(QString::fromUtf8("Lieferung \"frei Haus\" „bald“"));
    ASSERT_TRUE(text);
    // An empty text adds no row and returns an empty optional.
    EXPECT_FALSE(session->AddTextAfter(QString()));
    QSqlQuery q = file.db().Query(
        QStringLiteral(
            "SELECT Art_Beschr, Art_Position, Art_Steuersatz, Art_Gruppe, Art_Gesamt, RGID, RGNR "
            "FROM rechnungen_artikel WHERE id = %1")
            .arg(*text));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QString::fromUtf8("Lieferung \"frei Haus\" „bald“"));
    // A text row is stored with Art_Position 0, Art_Gruppe 1, and a null rate and total; the
    // draft's key and number tie it to the invoice.
    EXPECT_EQ(q.value(1).toInt(), 0);
    EXPECT_TRUE(q.value(2).isNull());
    EXPECT_EQ(q.value(3).toInt(), 1);
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_EQ(q.value(5).toLongLong(), session->Draft().key);
    EXPECT_EQ(q.value(6).toLongLong(), session->Draft().number);
    // Positions() leaves the text row out, while ListRows() lists both rows and marks the second
    // as a text row.
    EXPECT_EQ(session->Positions().size(), 1u);
    const auto listed = session->ListRows();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[1].IsTextRow());
    EXPECT_EQ(listed[1].id, *text);
    // Only the 2 × 5.0 position counts toward the subtotal.
    EXPECT_DOUBLE_EQ(session->Subtotal(), 10);
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen_artikel")), 2);
    // Editing touches only the text, and only of a text row.
    session->UpdateTextRow(*text, QStringLiteral("Abholung"));
    // UpdateTextRow on a priced position changes nothing, as the next check on its description
    // shows.
    session->UpdateTextRow(listed[0].id, QStringLiteral("kein Text"));
    EXPECT_EQ(session->ListRows()[1].description, QStringLiteral("Abholung"));
    EXPECT_EQ(session->ListRows()[0].description, listed[0].description);
}

TEST_F(PositionTest, SubtotalFollowsAddsEditsAndDeletes) {
    OpenFor(file.AddCustomer());
    const qint64 a = AddFree(2, 5.0, 19);
    const qint64 b = AddFree(1, 3.5, 7);
    // 2 × 5.0 + 1 × 3.5 = 13.5; after b becomes 2 it is 10 + 7 = 17, and deleting a leaves 7.
    EXPECT_DOUBLE_EQ(session->Subtotal(), 13.5);
    session->UpdatePosition(b, PositionField::Quantity, 2);
    EXPECT_DOUBLE_EQ(session->Subtotal(), 17);
    session->DeletePosition(a);
    EXPECT_DOUBLE_EQ(session->Subtotal(), 7);
    ASSERT_EQ(session->Positions().size(), 1u);
    EXPECT_EQ(session->Positions()[0].id, b);
}

TEST_F(PositionTest, ArticlePositionTakesRateAndPriceOfTheInvoice) {
    // The article carries rate "19", price 10.0, second price 8.0 and "da" of "3", which becomes
    // maxQuantity.
    const qint64 article = file.AddArticle({{QStringLiteral("ve"), QStringLiteral("19")},
                                            {QStringLiteral("preis"), 10.0},
                                            {QStringLiteral("preis2"), 8.0},
                                            {QStringLiteral("da"), QStringLiteral("3")}});
    struct Case {
        QVariantMap customer;
        bool smallBusiness;
        double rate, price;
    };
    // Only preisgruppe "2" selects the second price of 8; "1", "3" and "x" all fall back to 10.
    // Small business mode and a business customer in another EU country with a VAT id both give
    // rate 0.
    for (const Case& c :
         {Case{{{QStringLiteral("preisgruppe"), QStringLiteral("1")}}, false, 19, 10},
          Case{{{QStringLiteral("preisgruppe"), QStringLiteral("2")}}, false, 19, 8},
          Case{{{QStringLiteral("preisgruppe"), QStringLiteral("3")}}, false, 19, 10},
          Case{{{QStringLiteral("preisgruppe"), QStringLiteral("x")}}, false, 19, 10},
          Case{{}, true, 0, 10},
          // business customer in another EU country with its VAT id: tax-free delivery
          Case{{{QStringLiteral("k3"), QStringLiteral("Société SA")},
                {QStringLiteral("k7"), QStringLiteral("Frankreich")},
                {QStringLiteral("ust"), QStringLiteral("FR12345678901")}},
               false,
               0,
               10}}) {
        // The setting is written before OpenFor so the new session reads it. It persists from case
        // to case, so every case sets it.
        file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Kleinunternehmer"),
                                     c.smallBusiness ? QStringLiteral("1") : QStringLiteral("0"));
        OpenFor(file.AddCustomer(c.customer));
        // Quantity 2 with discount 0 makes the expected total twice the chosen price.
        const auto id = session->AddArticlePosition(article, QDate(2026, 3, 1), 2, 0);
        ASSERT_TRUE(id);
        const auto p = invoicing::LoadPosition(file.db(), *id);
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(*p->vatRate, c.rate);
        EXPECT_DOUBLE_EQ(p->unitPrice, c.price);
        EXPECT_DOUBLE_EQ(p->total, 2 * c.price);
        EXPECT_EQ(p->maxQuantity, 3);
        EXPECT_EQ(p->articleNumber, QStringLiteral("A-1"));
    }
}

// The EU names and VAT prefixes come from the shipped data folder, so this depends on those files
// being present.
TEST(ForeignCustomerClass, FollowsCompanyVatIdAndCountry) {
    const QString data = ShippedFolder() + QStringLiteral("/data");
    const QStringList eu = platform::EuCountryNames(QStringLiteral("de"), data);
    const QStringList prefixes = platform::EuVatPrefixes(data);
    ASSERT_TRUE(eu.contains(QStringLiteral("Frankreich")));
    struct Case {
        const char* company;
        const char* vatId;
        const char* country;
        int expected;
    };
    // Traced from the cases: an EU VAT prefix with a company gives 3 unless a non-EU country is
    // set, and a non-EU country with a company gives 4. Without a company, an EU country including
    // Deutschland gives 1 and a non-EU country gives 2. A German VAT id, a non-EU id in an EU
    // country, or a VAT id without a company gives 0.
    for (const Case& c :
         {Case{"", "", "", 0}, Case{"Firma", "", "", 0},
          // a tax-free delivery into another EU country needs the buyer's VAT id of an EU
          // country other than Germany
          Case{"Société SA", "", "Frankreich", 0},
          Case{"Société SA", "FR12345678901", "Frankreich", 3},
          Case{"Firma", "CHE123", "Österreich", 0},
          Case{"Firma GmbH", "DE123456789", "Österreich", 0}, Case{"Firma AG", "", "Schweiz", 4},
          Case{"Firma", "ATU12345678", "", 3}, Case{"Firma", "CHE123", "", 4},
          // the country decides after the VAT-ID
          Case{"Firma", "ATU12345678", "Schweiz", 4}, Case{"Firma", "ATU12345678", "Österreich", 3},
          Case{"", "", "Österreich", 1}, Case{"", "", "Schweiz", 2},
          Case{"", "ATU1", "Österreich", 0},
          // a business customer at home pays VAT
          Case{"Firma GmbH", "", "Deutschland", 0}, Case{"Firma GmbH", "DE123456789", "", 0},
          Case{"Firma GmbH", "DE123456789", "Deutschland", 0}, Case{"", "", "Deutschland", 1}}) {
        invoicing::Recipient r;
        r.company = QString::fromUtf8(c.company);
        r.vatId = QString::fromUtf8(c.vatId);
        r.country = QString::fromUtf8(c.country);
        EXPECT_EQ(invoicing::ForeignCustomerClass(r, eu, prefixes), c.expected)
            << c.company << "/" << c.vatId << "/" << c.country;
        // An empty country list gives 0 for every recipient.
        EXPECT_EQ(invoicing::ForeignCustomerClass(r, {}, prefixes), 0) << "no country list";
    }
}

TEST_F(PositionTest, CountryListFollowsLanguageSetting) {
    // "Austria" is not a name in the German country list, so the class depends on the language
    // setting.
    const qint64 customer = file.AddCustomer({{QStringLiteral("k7"), QStringLiteral("Austria")}});
    session->Open();
    ASSERT_TRUE(session->ChooseRecipient(customer));
    EXPECT_EQ(session->Draft().foreignClass, 2) << "German list: Austria is not a listed name";
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("Sprache"),
                                 QStringLiteral("en"));
    // Choosing the same customer again after the language changes to "en" recomputes the class
    // with the English list, where Austria is an EU name.
    ASSERT_TRUE(session->ChooseRecipient(customer));
    EXPECT_EQ(session->Draft().foreignClass, 1);
}

TEST_F(PositionTest, RecipientTextsDiscountAndCredit) {
    const qint64 firm = file.AddCustomer({{QStringLiteral("k3"), QStringLiteral("Muster GmbH")},
                                          {QStringLiteral("k8"), 3.5},
                                          {QStringLiteral("konto"), 12.5}});
    session->Open();
    ASSERT_TRUE(session->ChooseRecipient(firm));
    // d is a reference to the draft, so it shows the recipient of each later ChooseRecipient call.
    const auto& d = session->Draft();
    ASSERT_TRUE(d.recipient);
    EXPECT_EQ(d.recipient->OneLineText(),
              QString::fromUtf8("Muster GmbH - Max Mustermann - Hauptstraße 1 - 10115 Berlin"));
    EXPECT_EQ(d.recipient->DisplayLine(), QStringLiteral("Muster GmbH Max Mustermann"));
    // The k8 value 3.5 becomes the discount text "3,5", with a decimal comma, and k8 is absent for
    // the plain customer, which gets "0,00".
    EXPECT_EQ(d.discount, QStringLiteral("3,5"));
    EXPECT_DOUBLE_EQ(d.DiscountPercent(), 3.5);
    EXPECT_DOUBLE_EQ(d.recipient->credit, 12.5);

    ASSERT_TRUE(session->ChooseRecipient(file.AddCustomer()));
    EXPECT_EQ(d.recipient->OneLineText(),
              QString::fromUtf8("Max Mustermann - Hauptstraße 1 - 10115 Berlin"));
    // Without a company the display line starts with the joining space, and the one-line text
    // drops the company segment.
    EXPECT_EQ(d.recipient->DisplayLine(), QStringLiteral(" Max Mustermann"));
    EXPECT_EQ(d.discount, QStringLiteral("0,00"));
    // An unknown customer id makes ChooseRecipient return false.
    EXPECT_FALSE(session->ChooseRecipient(9999));
}

TEST_F(PositionTest, NewInvoiceTakesDatesAndTaxModeFromSettings) {
    const QString user = QStringLiteral("User");
    // RE sets the days until the due date (14) and WV the days until resubmission (60); both count
    // from today.
    file.settings().WriteSetting(user, QStringLiteral("RE"), QStringLiteral("14"));
    file.settings().WriteSetting(user, QStringLiteral("WV"), QStringLiteral("60"));
    file.settings().WriteSetting(user, QStringLiteral("Bruttopreise"), QStringLiteral("1"));
    session->Open();
    const auto& d = session->Draft();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(d.invoiceDate, today);
    EXPECT_EQ(d.dueDate, today.addDays(14));
    EXPECT_EQ(d.resubmissionDate, today.addDays(60));
    EXPECT_FALSE(d.resubmission);
    EXPECT_EQ(d.Tax(), invoicing::TaxKind::Gross);
    // The due date moves with the invoice date: 31 Jan + 14 days = 14 Feb.
    session->SetInvoiceDate(QDate(2026, 1, 31));
    EXPECT_EQ(d.dueDate, QDate(2026, 2, 14));

    // Sub set to 1 makes the next NewInvoice lock the tax mode at None, overriding Bruttopreise.
    file.settings().WriteSetting(user, QStringLiteral("Sub"), QStringLiteral("1"));
    session->NewInvoice();
    EXPECT_TRUE(session->Draft().taxLocked);
    EXPECT_EQ(session->Draft().Tax(), invoicing::TaxKind::None);
}

}  // namespace

// The exact quantity is compared with the stock: anything above it is cut to the stock, however
// small the excess, and a stock with decimals (kilograms, metres) is kept as it is.
TEST_F(PositionTest, QuantityIsComparedExactlyWithTheStock) {
    OpenFor(file.AddCustomer());
    struct Case {
        const char* da;
        double stock, typed, expected;
        bool notice;
    };
    // "2,5" and "2.5" both read as 2.5. A typed 3.4 is cut to 3 with a notice, though it is less
    // than one whole unit above the stock.
    for (const Case& c : {Case{"3", 3, 3.6, 3, true}, Case{"3", 3, 3.4, 3, true},
                          Case{"3", 3, 3, 3, false}, Case{"2,5", 2.5, 2.5, 2.5, false},
                          Case{"2.5", 2.5, 2.5, 2.5, false}, Case{"2,5", 2.5, 2.6, 2.5, true}}) {
        SCOPED_TRACE(testing::Message() << c.da << " in stock, " << c.typed << " typed");
        // The notice list is cleared for each case so that the count checks only that case.
        ui.notices.clear();
        const qint64 article = file.AddArticle(
            {{QStringLiteral("da"), QString::fromUtf8(c.da)}, {QStringLiteral("preis"), 2.0}});
        const auto id = session->AddArticlePosition(article, QDate(2026, 3, 1), 1, 0);
        ASSERT_TRUE(id);
        const auto p = session->UpdatePosition(*id, PositionField::Quantity, c.typed);
        EXPECT_DOUBLE_EQ(p.maxQuantity, c.stock);
        EXPECT_DOUBLE_EQ(p.quantity, c.expected);
        EXPECT_DOUBLE_EQ(p.total, c.expected * 2);
        EXPECT_EQ(ui.notices.size(), c.notice ? 1 : 0);
    }
}
