/*
 * Tests the customer logic and the customer list model. FakeUi records every message, notice and
 * question shown and hands out queued answers, so each rule is checked as the exact text
 * displayed. The tests cover number proposals, validation order and the duplicate check on insert,
 * and postcode lookup. They also cover the yearly turnover chart and detail lists, notes, deletion
 * blocked by referencing documents, and clipboard address splitting. The rest covers list loading,
 * the contains filter of the proxy and its signals, and updates that keep number and balance.
 */
#include <gtest/gtest.h>

#include <QTableView>

#include "fake_ui.h"
#include "masterdata/customer_list.h"
#include "masterdata/customers.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

using test::CompanyFile;
using test::FakeUi;

// Builds test strings from UTF-8 literals, so umlauts keep their meaning.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// A customer as the dialog hands it over, with every lookup chosen.
Customer Complete(const QString& number) {
    // Each validation case then breaks only what it names. k3 holds a double quote and a
    // semicolon, so the duplicate check must match such text exactly.
    Customer c;
    c.k1 = number;
    c.k2 = S("Sehr geehrte Damen und Herren");
    c.k3 = S("Bäckerei \"Zum Korn\"; GmbH");
    c.k4 = S("Erika Müller");
    c.k5 = S("Lindenweg 3");
    c.plz = S("10115");
    c.k6 = S("Berlin");
    c.k9 = S("info@korn.example");
    c.liefer = S("Hinterhof\r\nTor 2");
    c.zahlungId = 1;
    c.textVorId = 2;
    c.textNachId = 3;
    c.preisgruppe = S("2");
    return c;
}

TEST(CustomerNumber, ProposalFollowsTheNewestCustomer) {
    CompanyFile file;
    // Only the customer window proposes a first number; the editors keep the field.
    EXPECT_EQ(ProposeCustomerNumber(file.db(), S("7"), true), S("00001"));
    EXPECT_EQ(ProposeCustomerNumber(file.db(), S("7"), false), S("7"));

    file.AddCustomer({{"k1", S("00001")}});
    // After "00001" the proposal is "2": the number is read as an integer and incremented, losing
    // the leading zeros.
    EXPECT_EQ(ProposeCustomerNumber(file.db(), S("x"), true), S("2"));

    file.AddCustomer({{"k1", S("K17")}});
    // A non-numeric or empty newest number yields no proposal, and the given text comes back
    // unchanged.
    EXPECT_EQ(ProposeCustomerNumber(file.db(), S("typed"), true), S("typed"));

    file.AddCustomer({{"k1", S("")}});
    EXPECT_EQ(ProposeCustomerNumber(file.db(), S("keep"), true), S("keep"));

    // The newest row counts, not the highest number.
    file.AddCustomer({{"k1", S("41")}});
    file.AddCustomer({{"k1", S("9")}});
    // 9 was inserted after 41, and the proposal 10 shows the last inserted row decides, not the
    // highest number.
    EXPECT_EQ(ProposeCustomerNumber(file.db(), S(""), true), S("10"));
}

TEST(NewCustomer, ChecksRunInOrderAndStopAtTheFirstFailure) {
    struct Case {
        std::function<void(Customer&)> change;
        QString expected;
        bool notice;  // shown with the notice dialog instead of a message box
    };
    // Where a case breaks two fields, the earlier check's message is expected. Missing payment
    // terms win over an empty number, and a missing text preset wins over a non-numeric number.
    const std::vector<Case> cases{
        {[](Customer& c) {
             c.zahlungId.reset();
             c.k1.clear();
         },
         S("Geben Sie bitte die Zahlungsbedingungen für den Kunden an!"), false},
        {[](Customer& c) {
             c.textVorId.reset();
             c.k1 = S("12a");
         },
         S("Geben Sie bitte die Textvorbelegung für den Kunden an!"), false},
        {[](Customer& c) { c.textNachId.reset(); },
         S("Geben Sie bitte die Textvorbelegung für den Kunden an!"), false},
        {[](Customer& c) { c.k1.clear(); },
         S("Geben Sie bitte die Kundennummer für den Kunden an!"), false},
        {[](Customer& c) { c.k1 = S("12a"); }, S("Geben Sie bitte die Kundennummer numerisch an!"),
         true},
        // A row without company and name could be told from no other on any list or document.
        {[](Customer& c) {
             // A name of spaces counts as missing, so the check looks past whitespace.
             c.k3.clear();
             c.k4 = S("  ");
         },
         S("Geben Sie bitte den Firmennamen oder den Namen des Kunden an!"), false},
    };
    for (const Case& k : cases) {
        CompanyFile file;
        FakeUi ui;
        Customer c = Complete(S("100"));
        k.change(c);
        // On every failure nothing is inserted and exactly one dialog is shown.
        EXPECT_FALSE(SaveNewCustomer(file.db(), ui, c, S("3")));
        ASSERT_EQ(ui.shown.size(), 1);
        // Only the non-numeric number is reported through the notice dialog; the other failures
        // use a message box.
        EXPECT_EQ(k.notice ? ui.notices.value(0) : ui.messages.value(0), k.expected);
        EXPECT_EQ(file.Count(S("kunden")), 0);
    }
}

TEST(NewCustomer, InsertsExactlyAsTypedAndFindsTheDuplicate) {
    CompanyFile file;
    FakeUi ui;
    const Customer c = Complete(S("100"));
    // The last argument ends up in k8: "" stores 0 here, and "2" stores 2.0 further down.
    ASSERT_TRUE(SaveNewCustomer(file.db(), ui, c, S("")));
    EXPECT_EQ(ui.notices, QStringList{S("Der Kunde wurde neu angelegt!")});
    ASSERT_EQ(file.Count(S("kunden")), 1);
    const qint64 id = file.Value(S("SELECT id FROM kunden")).toLongLong();
    const auto stored = LoadCustomer(file.db(), id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->k3, c.k3);
    EXPECT_EQ(stored->k4, c.k4);
    EXPECT_EQ(stored->liefer, c.liefer);
    // Fields left empty in the dialog are stored as empty text or 0, while konto stays NULL in the
    // table.
    EXPECT_EQ(stored->bemerkung, S(""));
    EXPECT_EQ(stored->k8, 0.0);
    EXPECT_EQ(stored->zahlungId, 1);
    EXPECT_EQ(stored->textVorId, 2);
    EXPECT_EQ(stored->textNachId, 3);
    EXPECT_EQ(stored->preisgruppe, S("2"));
    EXPECT_TRUE(file.Value(S("SELECT konto FROM kunden")).isNull());

    // Same company (with its double quote), name, postcode and town: refused with the number.
    FakeUi again;
    // Same company, name, postcode and town as the first customer under a new number: refused, and
    // the notice quotes the existing number 100.
    EXPECT_FALSE(SaveNewCustomer(file.db(), again, Complete(S("101")), S("2")));
    EXPECT_EQ(again.notices,
              QStringList{S("Dieser Kunde ist schon in der Datenbank vorhanden:\n\nDie "
                            "Kundennummer lautet 100")});
    EXPECT_EQ(file.Count(S("kunden")), 1);

    // The same names in another town are another customer.
    Customer elsewhere = Complete(S("102"));
    // Only postcode and town differ, which is enough for the duplicate check to let the row in.
    elsewhere.plz = S("80331");
    elsewhere.k6 = S("München");
    FakeUi third;
    EXPECT_TRUE(SaveNewCustomer(file.db(), third, elsewhere, S("2")));
    EXPECT_EQ(file.Value(S("SELECT k8 FROM kunden WHERE k1 = '102'")).toDouble(), 2.0);
}

TEST(Postcode, TownIsFilledOnlyForDomesticCustomers) {
    CompanyFile file;
    file.Insert(S("PLZ"), {{"PLZ", S("12345")}, {"ORT", S("Musterstadt")}});
    // A fresh company file already resolves 10115 to Berlin. An unknown code gives an empty
    // string, not an error.
    EXPECT_EQ(LookupTownByPostcode(file.db(), S("10115")), S("Berlin"));
    EXPECT_EQ(LookupTownByPostcode(file.db(), S("00000")), S(""));

    // A town is proposed only when the country is empty, the postcode is five digits and the
    // lookup finds it. Every other case returns nullopt.
    EXPECT_EQ(TownAfterPostcodeChange(file.db(), S("12345"), S("")), S("Musterstadt"));
    EXPECT_EQ(TownAfterPostcodeChange(file.db(), S("12345"), S("Schweiz")), std::nullopt);
    EXPECT_EQ(TownAfterPostcodeChange(file.db(), S("1234"), S("")), std::nullopt);
    EXPECT_EQ(TownAfterPostcodeChange(file.db(), S("1234a"), S("")), std::nullopt);
    EXPECT_EQ(TownAfterPostcodeChange(file.db(), S("99999"), S("")), std::nullopt);
}

// Fixture with a fresh company file per test and helpers that write invoice and article statistics
// rows directly.
class CustomerDetails : public ::testing::Test {
  protected:
    // r4 is the invoice state, read below as 0 open, 1 cancelled and 2 paid. The due date r6 lies
    // 14 days after the invoice date, and partial and dunning amounts start at 0.
    qint64 AddInvoice(qint64 customer, int rn, const QDate& date, double amount, int state) {
        return file.Insert(S("rechnungen"), {{"rn", rn},
                                             {"kunde", customer},
                                             {"r1", date},
                                             {"r4", state},
                                             {"r5", amount},
                                             {"r6", date.addDays(14)},
                                             {"teil", 0.0},
                                             {"mahn", 0.0}});
    }
    // Statistics rows carry the invoice number as text; the yearly turnover label is summed from
    // these rows.
    void AddStatistics(qint64 customer, int rn, const QDate& date, double amount) {
        file.Insert(S("Statistik_Kunden"), {{"RG_NR", QString::number(rn)},
                                            {"kunde", customer},
                                            {"kunde2", S("1 x Beratung")},
                                            {"kunde3", date},
                                            {"kunde4", amount}});
    }

    CompanyFile file;
    // Taken from the clock, so the running-year bar is checked whatever the current year is.
    const int year = QDate::currentDate().year();
};

TEST_F(CustomerDetails, ChartOfACustomerWithoutInvoicesHasOneEmptyBar) {
    const qint64 id = file.AddCustomer();
    // Without statistics the chart holds only the current year's bar. Chart labels print 0 without
    // decimals, while the turnover label prints "0,00".
    const YearComparison chart = BuildYearComparison(file.db(), id, year, S("€"));
    ASSERT_EQ(chart.bars.size(), 1u);
    EXPECT_EQ(chart.bars[0].year, year);
    EXPECT_EQ(chart.bars[0].label, QString::number(year) + S(" = 0 €"));
    EXPECT_EQ(chart.totalLabel, S("Gesamt-Statistik - Umsatz gesamt 0 €"));
    EXPECT_EQ(TurnoverLabel(year, TurnoverInYear(file.db(), id, year), S("€")),
              S("Kundenumsatz im laufenden Jahr %1: 0,00 €").arg(year));
}

TEST_F(CustomerDetails, ChartLeavesOutCancelledInvoicesAndStartsAtTheFirstStatistics) {
    const qint64 id = file.AddCustomer();
    const qint64 other = file.AddCustomer({{"k1", S("2")}});
    AddStatistics(id, 1, QDate(year - 2, 3, 1), 50);
    AddStatistics(id, 4, QDate(year, 1, 1), 19.5);
    AddStatistics(id, 5, QDate(year, 12, 31), 0.25);
    AddStatistics(other, 6, QDate(year, 6, 1), 1000);
    AddInvoice(id, 1, QDate(year - 2, 3, 1), 119, 2);
    AddInvoice(id, 2, QDate(year - 2, 12, 31), 10.5, 0);
    AddInvoice(id, 3, QDate(year, 5, 5), 500, 1);  // cancelled
    AddInvoice(id, 4, QDate(year, 1, 1), 23.8, 0);
    AddInvoice(other, 5, QDate(year, 1, 1), 999, 0);

    // Bars run from the current year back to the year of this customer's earliest statistics
    // entry, three bars here. Each bar sums the customer's non-cancelled invoices of its year:
    // 23.8 now, 0 last year and 119 + 10.5 = 129.5 two years ago, for a total of 153.3.
    const YearComparison chart = BuildYearComparison(file.db(), id, year, S("€"));
    ASSERT_EQ(chart.bars.size(), 3u);
    EXPECT_EQ(chart.bars[0].label, QString::number(year) + S(" = 23,8 €"));
    EXPECT_DOUBLE_EQ(chart.bars[1].sum, 0);
    EXPECT_EQ(chart.bars[2].year, year - 2);
    EXPECT_DOUBLE_EQ(chart.bars[2].sum, 129.5);
    EXPECT_EQ(chart.totalLabel, S("Gesamt-Statistik - Umsatz gesamt 153,3 €"));

    // The running-year turnover comes from the statistics, not the invoices: 19.5 + 0.25 = 19.75,
    // printed with a decimal comma.
    EXPECT_EQ(TurnoverLabel(year, TurnoverInYear(file.db(), id, year), S("€")),
              S("Kundenumsatz im laufenden Jahr %1: 19,75 €").arg(year));

    const auto invoices = LoadInvoices(file.db(), id);
    ASSERT_EQ(invoices.size(), 4u);
    // Order is by descending invoice number: rn 3, dated May, follows rn 4, dated January.
    EXPECT_EQ(invoices[0].rn, 4);  // newest first
    QStringList words;
    for (const auto& r : invoices) words << InvoiceStateWord(r.r4);
    EXPECT_EQ(words, (QStringList{S("offen"), S("storniert"), S("offen"), S("bezahlt")}));

    const auto stats = LoadArticleStatistics(file.db(), id);
    // Only this customer's three statistics rows come back, latest date first, so invoice "1" is
    // last.
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].datum, QDate(year, 12, 31));
    EXPECT_EQ(stats[2].rgnr, S("1"));
}

TEST_F(CustomerDetails, AccountMovementsAndPaymentsOfTheCustomerOnly) {
    const qint64 id = file.AddCustomer();
    const qint64 other = file.AddCustomer({{"k1", S("2")}});
    file.Insert(S("kunden_konto_history"),
                {{"kdid", id}, {"Datum", QDate(2025, 1, 2)}, {"betrag", 10.0}, {"status", S("1")}});
    file.Insert(S("kunden_konto_history"),
                {{"kdid", id}, {"Datum", QDate(2025, 2, 3)}, {"betrag", 4.0}, {"status", S("2")}});
    file.Insert(
        S("kunden_konto_history"),
        {{"kdid", other}, {"Datum", QDate(2025, 2, 3)}, {"betrag", 1.0}, {"status", S("1")}});
    file.Insert(S("kunden_zahlungen"), {{"kdid", id},
                                        {"datum", QDate(2025, 3, 4)},
                                        {"betrag", 99.5},
                                        {"status", S("Zahlung RG 7")},
                                        {"zahlungsart", S("Überweisung")}});
    // Only this customer's two movements come back. Status "1" reads as incoming and "2" as
    // outgoing, and the February one comes second.
    const auto moves = LoadAccountMovements(file.db(), id);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(AccountMovementWord(moves[0].status), S("Zahlungseingang"));
    EXPECT_EQ(AccountMovementWord(moves[1].status), S("Zahlungsausgang"));
    EXPECT_EQ(moves[1].datum, QDate(2025, 2, 3));
    const auto payments = LoadPayments(file.db(), id);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].zahlungsart, S("Überweisung"));
    EXPECT_DOUBLE_EQ(payments[0].betrag, 99.5);
}

TEST(CustomerNotes, EntriesCarryDateAndTimeAndAnEmptyAnswerChangesNothing) {
    CompanyFile file;
    const qint64 id = file.AddCustomer({{"bemerkung", S("alt")}});
    const QDateTime now(QDate(2026, 3, 9), QTime(8, 5, 7));
    FakeUi ui;
    // Queued answers: the empty answer and the cancel each return false and leave the note as it
    // was. The third answer gets appended.
    ui.Answer(S(""));
    ui.AnswerCancel();
    ui.Answer(S("Ruft zurück"));
    EXPECT_FALSE(AddCustomerNote(file.db(), ui, id, now));
    EXPECT_FALSE(AddCustomerNote(file.db(), ui, id, now));
    EXPECT_EQ(LoadCustomer(file.db(), id)->bemerkung, S("alt"));
    EXPECT_TRUE(AddCustomerNote(file.db(), ui, id, now));
    // After the old note comes CR LF, the timestamp as dd.MM.yyyy-hh:mm:ss, CR, the text, CR, 59
    // hash signs and a closing CR LF.
    EXPECT_EQ(
        LoadCustomer(file.db(), id)->bemerkung,
        S("alt\r\n09.03.2026-08:05:07\rRuft zurück\r") + QString(59, QLatin1Char('#')) + S("\r\n"));
    EXPECT_TRUE(ui.Showed(S("Das Datum wird automatisch hinzugefügt!")));
    ui.ExpectAllAnswersUsed();
}

TEST(CustomerDelete, CustomersWithDocumentsStay) {
    CompanyFile file;
    const qint64 withInvoices = file.AddCustomer({{"k1", S("1")}});
    const qint64 withOffer = file.AddCustomer({{"k1", S("2")}});
    const qint64 withCreditNote = file.AddCustomer({{"k1", S("3")}});
    const qint64 free = file.AddCustomer({{"k1", S("4")}});
    const qint64 draftOnly = file.AddCustomer({{"k1", S("5")}});
    // Invoices of any state count as documents. The row without kunde refers to nobody and must
    // not block deleting anyone.
    file.Insert(S("rechnungen"), {{"rn", 1}, {"kunde", withInvoices}, {"r4", 0}});
    file.Insert(S("rechnungen"), {{"rn", 2}, {"kunde", withInvoices}, {"r4", 2}});
    file.Insert(S("rechnungen"), {{"rn", 3}});  // a placeholder refers to nobody
    file.Insert(S("angebot"), {{"ANGEBNR", 1}, {"KDID", withOffer}, {"KDNR", S("2")}});
    // An offer with an empty KDNR is not counted as a document, so draftOnly can be deleted.
    file.Insert(S("angebot"), {{"ANGEBNR", 2}, {"KDID", draftOnly}, {"KDNR", S("")}});
    file.Insert(S("gutschriften"), {{"gutschr_nr", 1}, {"kdid", withCreditNote}});

    FakeUi ui;
    // A customer with documents is refused by notice before any question. The notice counts the
    // documents, with singular wording for one.
    EXPECT_FALSE(DeleteCustomer(file.db(), ui, withInvoices, true));
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].contains(S("2 Belege verweisen")));
    EXPECT_TRUE(ui.notices[0].contains(S("Rechnungen: 2")));
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_FALSE(DeleteCustomer(file.db(), ui, withCreditNote, false));
    EXPECT_TRUE(ui.notices[1].contains(S("1 Beleg verweist")));

    ui.AnswerNo();
    // With the last argument true the user is asked first, and answering no keeps the row.
    EXPECT_FALSE(DeleteCustomer(file.db(), ui, free, true));
    EXPECT_EQ(ui.questions,
              QStringList{S("Möchten Sie jetzt den ausgewählten Datensatz löschen?")});
    ui.AnswerYes();
    EXPECT_TRUE(DeleteCustomer(file.db(), ui, free, true));
    EXPECT_EQ(file.Count(S("kunden"), S("id = %1").arg(free)), 0);
    // With false no question is asked, so the question count stays at two.
    EXPECT_TRUE(DeleteCustomer(file.db(), ui, draftOnly, false));  // Delete key: no question
    EXPECT_EQ(ui.questions.size(), 2);

    file.AddCustomer({{"k1", S("6")}});
    file.AddCustomer({{"k1", S("7")}});
    ui.AnswerYes();
    // Only customers without documents are removed: 6 and 7 go, while the invoice, offer and
    // credit-note customers stay.
    EXPECT_TRUE(DeleteAllCustomers(file.db(), ui));
    EXPECT_EQ(file.Count(S("kunden")), 3);
    EXPECT_TRUE(
        ui.notices.last().startsWith(S("2 Kunden wurden gelöscht.\n\n3 Kunden wurden "
                                       "behalten")));
    ui.ExpectAllAnswersUsed();
}

TEST(CustomerDelete, ArticleStatisticsOnlyAfterYes) {
    CompanyFile file;
    file.Insert(S("Statistik_Kunden"), {{"RG_NR", S("1")}, {"kunde", 1}});
    FakeUi ui;
    // The first call meets the no and keeps the table; the second call meets the yes and empties
    // it.
    ui.AnswerNo();
    ui.AnswerYes();
    EXPECT_FALSE(DeleteArticleStatistics(file.db(), ui));
    EXPECT_EQ(file.Count(S("Statistik_Kunden")), 1);
    EXPECT_TRUE(DeleteArticleStatistics(file.db(), ui));
    EXPECT_EQ(file.Count(S("Statistik_Kunden")), 0);
}

TEST(Clipboard, LinesEndAtCarriageReturns) {
    // Each line ends at a CR and the LF of a CR LF pair is dropped. The fourth line goes whole
    // into postcode, town included.
    const ClipboardAddress four =
        SplitClipboardAddress(S("Korn GmbH\r\nErika Müller\r\nLindenweg 3\r\n10115 Berlin\r\n"));
    EXPECT_EQ(four.company, S("Korn GmbH"));
    EXPECT_EQ(four.name, S("Erika Müller"));
    EXPECT_EQ(four.street, S("Lindenweg 3"));
    EXPECT_EQ(four.postcode, S("10115 Berlin"));
    EXPECT_EQ(four.email, S(""));
    EXPECT_EQ(four.phone, S(""));

    const ClipboardAddress eight = SplitClipboardAddress(
        S("A\rB\rC\rD\rE\rF\rEmail: a@b.example\rTelefon: 030 1\rnot a line"));
    EXPECT_EQ(eight.email, S("a@b.example"));
    EXPECT_EQ(eight.phone, S("030 1"));

    // Text after the last carriage return is not used.
    EXPECT_EQ(SplitClipboardAddress(S("Korn GmbH")).company, S(""));
    EXPECT_EQ(SplitClipboardAddress(S("")).company, S(""));
}

TEST(CustomerList, NewestFirstLimitedAndSortedWithoutCase) {
    CompanyFile file;
    for (int i = 1; i <= 7; ++i) {
        file.AddCustomer({{"k1", QString::number(i)}, {"k3", i % 2 ? S("beta") : S("Alpha")}});
    }
    // Limit 3, ordered by Id descending, gives customers 7, 6 and 5.
    const CustomerRows newest = LoadCustomerList(file.db(), {3, CustomerField::Id, true});
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest[0].k1, S("7"));
    EXPECT_EQ(newest[2].k1, S("5"));
    // Without a limit all seven rows come back, ascending by company.
    const CustomerRows byCompany = LoadCustomerList(file.db(), {{}, CustomerField::K3, false});
    ASSERT_EQ(byCompany.size(), 7u);
    EXPECT_EQ(byCompany[0].k3, S("Alpha"));
    EXPECT_EQ(byCompany[6].k3, S("beta"));
    EXPECT_EQ(CountCustomers(file.db()), 7);
}

TEST(CustomerList, ContainsFilterIgnoresCaseAndTakesEveryText) {
    CustomerListModel model({{CustomerField::K3, S("Firma")}, {CustomerField::K4, S("Name")}});
    CustomerRows rows;
    rows.push_back({1, S("1"), S("O'Brien Bau"), S("Hans Müller")});
    rows.push_back({2, S("2"), S("ÖKO-Markt"), S("Jürgen Maier")});
    rows.push_back({3, S("3"), S("50% Rabatt_Laden"), S("MÜLLERSCHÖN")});
    model.Reset(rows);
    CustomerFilterProxy proxy;
    proxy.setSourceModel(&model);
    const auto ids = [&] {
        QList<qint64> found;
        // RowAt maps a proxy row back to the source row it shows.
        for (int r = 0; r < proxy.rowCount(); ++r) found << proxy.RowAt(r)->id;
        return found;
    };
    struct Case {
        CustomerField field;
        QString text;
        QList<qint64> expected;
    };
    // Matching is a case-insensitive substring test that includes umlauts. %, _ and brackets are
    // taken literally, not as wildcards or patterns, and empty text lets every row through.
    for (const Case& c : std::vector<Case>{{CustomerField::K4, S("müller"), {1, 3}},
                                           {CustomerField::K3, S("öko"), {2}},
                                           {CustomerField::K3, S("o'b"), {1}},
                                           {CustomerField::K3, S("%"), {3}},
                                           {CustomerField::K3, S("_l"), {3}},
                                           {CustomerField::K3, S("[a-z]"), {}},
                                           {CustomerField::K4, S(""), {1, 2, 3}}}) {
        proxy.SetContainsFilter(c.field, c.text);
        EXPECT_EQ(ids(), c.expected) << c.text.toStdString();
    }
    // Rows that arrive later are filtered as well.
    proxy.SetContainsFilter(CustomerField::K4, S("müller"));
    // A row appended while the filter is set must be filtered as well.
    model.Append({{4, S("4"), S(""), S("Anna Müller-Lüdenscheidt")}});
    EXPECT_EQ(ids(), (QList<qint64>{1, 3, 4}));
}

// A view learns of a new filter by one reset: row by row announcements made each key stroke in a
// list of 50,000 customers wait on the view far longer than the filtering takes.
TEST(CustomerList, FilterChangeReachesTheViewAsOneReset) {
    CustomerListModel model({{CustomerField::K3, S("Firma")}, {CustomerField::K4, S("Name")}});
    CustomerRows rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({i + 1, QString::number(i), S(i % 3 ? "Alpha %1" : "Beta %1").arg(i), {}});
    model.Reset(rows);
    CustomerFilterProxy proxy;
    proxy.setSourceModel(&model);
    QTableView view;
    view.setModel(&proxy);
    int resets = 0, rowSignals = 0, layoutSignals = 0;
    QObject::connect(&proxy, &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        QObject::connect(&proxy, signal, [&] { ++rowSignals; });
    QObject::connect(&proxy, &QAbstractItemModel::layoutChanged, [&] { ++layoutSignals; });
    // Every filter text, whether narrowing, widening or empty, must produce exactly one modelReset
    // and no row or layout signals.
    for (const char* typed : {"a", "al", "beta", "beta 3", ""}) {
        resets = rowSignals = layoutSignals = 0;
        proxy.SetContainsFilter(CustomerField::K3, S(typed));
        EXPECT_EQ(resets, 1) << typed;
        EXPECT_EQ(rowSignals + layoutSignals, 0) << typed;
    }
    EXPECT_EQ(view.model()->rowCount(), 40);
    proxy.SetContainsFilter(CustomerField::K3, S("beta 3"));
    // "beta 3" matches Beta 3, 30, 33, 36 and 39; the last has id 40.
    ASSERT_EQ(proxy.rowCount(), 5);  // Beta 3, 30, 33, 36, 39
    EXPECT_EQ(proxy.RowAt(4)->id, 40);
    // Rows arriving later are still announced one by one, behind the filter.
    resets = rowSignals = 0;
    // Of the appended rows only "Beta 39" passes. It arrives as one rowsInserted without a reset.
    model.Append({{41, S("41"), S("Beta 39"), {}}, {42, S("42"), S("Alpha"), {}}});
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(rowSignals, 1);
    EXPECT_EQ(proxy.rowCount(), 6);
}

TEST(CustomerEdit, UpdateWritesEveryEditableFieldButTheNumber) {
    CompanyFile file;
    // konto is set directly so the test can see that an update leaves the balance alone.
    const qint64 id = file.AddCustomer({{"k1", S("55")}, {"konto", 12.5}});
    Customer c = *LoadCustomer(file.db(), id);
    c.k1 = S("changed");
    c.k3 = S("Neue Firma");
    c.k7 = S("Österreich");
    c.k8 = 2.5;
    c.bemerkung = S("Notiz");
    c.zahlungId = 4;
    c.textVorId.reset();
    c.preisgruppe = S("2");
    c.konto = 0;
    // k1 and konto change only in memory and must stay as they were in the table. The cleared
    // textVorId is stored as null.
    UpdateCustomer(file.db(), c);
    const Customer stored = *LoadCustomer(file.db(), id);
    EXPECT_EQ(stored.k1, S("55"));
    EXPECT_EQ(stored.k3, S("Neue Firma"));
    EXPECT_EQ(stored.k7, S("Österreich"));
    EXPECT_DOUBLE_EQ(stored.k8, 2.5);
    EXPECT_EQ(stored.bemerkung, S("Notiz"));
    EXPECT_EQ(stored.zahlungId, 4);
    EXPECT_EQ(stored.textVorId, std::nullopt);
    EXPECT_DOUBLE_EQ(stored.konto, 12.5);
}

TEST(CustomerLinks, MailUrlCarriesSubjectAndBody) {
    // The mailto text is built without percent-encoding, so spaces and dots appear as typed.
    EXPECT_EQ(MailToUrl(S("a@b.example")),
              S("mailto:a@b.example?subject=Betreff&body=Ihre Mitteilung..."));
}

}  // namespace
}  // namespace quorvin::masterdata
