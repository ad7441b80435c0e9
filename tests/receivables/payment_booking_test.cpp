/*
 * Tests PaymentBooking against a test company file, one booking command per test, with results
 * read back through plain SQL. Most tests seed invoice rows through the Booking fixture and queue
 * dialog answers in ScriptedPrompts and the fake UI. They then call the command and compare the
 * invoice, journal (steuer), VAT breakdown, payment log and customer rows with worked amounts.
 * Answers must be queued before the command runs, because both fakes hand them out in order.
 * Refusal tests take a Snapshot of every touched table before and after, to show that nothing was
 * written.
 */
#include "receivables/payment_booking.h"

#include <gtest/gtest.h>

#include <QSqlRecord>
#include <deque>
#include <functional>

#include "common/money.h"
#include "common/text_utils.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

// Decodes the literal as UTF-8, so the German texts with umlauts compare equal to the QStrings the
// booking stores and shows.
QString S(const char* text) { return QString::fromUtf8(text); }

// The dialogs of a booking answered from a script; a question without an answer fails the test.
class ScriptedPrompts : public PaymentPrompts {
  public:
    // Queues one answer for the next payment dialog; the defaults give a bank transfer on a fixed
    // date, so tests only spell out what they check.
    void Pay(const QString& amount, const QString& method = S("Überweisung"),
             QDate date = QDate(2026, 3, 14)) {
        payments_.push_back(PaymentEntry{date, amount, method});
    }
    // Queues nullopt, which AskPayment hands back exactly as if the user had closed the dialog.
    void CancelPayment() { payments_.push_back(std::nullopt); }
    // Queues the answer for the next cash-discount method dialog; AnswerDiscount uses it as the
    // last step of the chain.
    void Method(const QString& method) { methods_.push_back(method); }

    // Records every open amount offered, so tests can check what the booking computed, e.g. 60
    // after 40 of 100 was paid. Answers leave in queue order. An empty queue adds a non-fatal
    // failure and returns nullopt, so the booking sees a cancel and the test carries on.
    std::optional<PaymentEntry> AskPayment(double openAmount) override {
        asked.push_back(openAmount);
        if (payments_.empty()) {
            ADD_FAILURE() << "unexpected payment dialog";
            return std::nullopt;
        }
        auto answer = payments_.front();
        payments_.pop_front();
        return answer;
    }
    std::optional<QString> AskCashDiscountMethod() override {
        // std::exchange clears the hook before calling it, so the hook runs at most once, even if
        // it leads to another method dialog.
        if (whileAsking) std::exchange(whileAsking, nullptr)();
        if (methods_.empty()) {
            ADD_FAILURE() << "unexpected method dialog";
            return std::nullopt;
        }
        auto answer = methods_.front();
        methods_.pop_front();
        return answer;
    }

    // Open amounts passed to AskPayment, oldest first; tests read back() for the latest.
    std::vector<double> asked;
    // Runs once while the next method dialog is open (another workstation at work meanwhile).
    std::function<void()> whileAsking;

  private:
    // nullopt entries stand for a cancelled dialog, so they are kept apart from an empty queue,
    // which means an unexpected question.
    std::deque<std::optional<PaymentEntry>> payments_;
    std::deque<std::optional<QString>> methods_;
};

// One entry of the VAT breakdown: the rate in percent and the VAT amount booked at that rate.
struct Rate {
    double percent, vat;
};

// A booked invoice as the invoice booking leaves it: the invoice row, its journal row and its VAT
// breakdown (rates lowest first).
struct StoredInvoice {
    // Defaults: 100 gross, nothing paid, no fees, state 0, no VAT rates and a journal row present,
    // so each test sets only what it varies.
    double gross = 100;
    double part = 0;
    double fees = 0;
    int state = 0;
    int dunning = 0;
    std::vector<Rate> rates;
    // Set to false to leave out the steuer row, which lets a test check that a cash discount is
    // refused without it.
    bool journal = true;
};

class Booking : public ::testing::Test {
  protected:
    test::CompanyFile& file() { return tc.file; }

    // Invoice numbers start at 1001 and go up by one per call, so the texts "Rechnung 1001" and
    // the statistics keys "1001"/"1002" depend on the order of the calls. Dates are fixed at 1 and
    // 15 March 2026.
    qint64 AddInvoice(const StoredInvoice& booked) {
        const qint64 rn = nextNumber_++;
        const qint64 id = file().Insert(S("rechnungen"), {{S("rn"), rn},
                                                          {S("kunde"), customer},
                                                          {S("r1"), QDate(2026, 3, 1)},
                                                          {S("r4"), booked.state},
                                                          {S("r5"), booked.gross},
                                                          {S("r6"), QDate(2026, 3, 15)},
                                                          {S("r7"), booked.dunning},
                                                          {S("teil"), booked.part},
                                                          {S("mahn"), booked.fees},
                                                          {S("skonto"), 0}});
        // Sum of all rate amounts, used below for the journal's net amount.
        double vat = 0;
        QVariantMap breakdown{{S("RGID"), id}, {S("RGNR"), QString::number(rn)}};
        // Breakdown keys are numbered from 1, e.g. Satz1 and Satz1_Betrag, then Satz2 and
        // Satz2_Betrag.
        for (size_t i = 0; i < booked.rates.size(); ++i) {
            const QString n = QString::number(i + 1);
            breakdown[S("Satz") + n] = booked.rates[i].percent;
            breakdown[S("Satz") + n + S("_Betrag")] = booked.rates[i].vat;
            vat += booked.rates[i].vat;
        }
        file().Insert(S("rechnungen_betraege"), breakdown);
        if (booked.journal) {
            // The journal row has columns for two rates only; a missing rate is written as 0.
            const auto vatAt = [&](size_t i) {
                return i < booked.rates.size() ? booked.rates[i].vat : 0.0;
            };
            // nettobetrag is gross minus all VAT, e.g. 119 with 19 VAT gives 100, and 226 with 7
            // and 19 gives 200.
            file().Insert(S("steuer"), {{S("rg_id"), id},
                                        {S("datum"), QDate(2026, 3, 1)},
                                        {S("betrag"), booked.gross},
                                        {S("status"), booked.state},
                                        {S("satz1"), vatAt(0)},
                                        {S("satz2"), vatAt(1)},
                                        {S("nettobetrag"), AmountValue(booked.gross - vat)},
                                        {S("mahngeb"), booked.fees},
                                        {S("renr"), QString::number(rn)}});
        }
        return id;
    }

    // Replaces :id in the SQL text with the number. Calls that pass 0 use queries without :id,
    // which then read the first row of a table holding one row.
    QVariant Get(const QString& sql, qint64 id) {
        return file().Value(QString(sql).replace(S(":id"), QString::number(id)));
    }
    double Num(const QString& sql, qint64 id) { return Get(sql, id).toDouble(); }

    // Every row the bookings may touch, as text: equal before and after means nothing was written.
    QString Snapshot() {
        // Each row becomes one line: the table name, then every value followed by "|". Two
        // snapshots are equal only if every listed table holds the same rows with the same values
        // in the same order.
        QString out;
        for (const char* table :
             {"rechnungen", "steuer", "rechnungen_betraege", "kunden_zahlungen", "kunden",
              "kunden_konto_history", "Statistik_Kunden", "Statistik_Artikel"}) {
            QSqlQuery q = file().db().Query(S("SELECT * FROM ") + S(table));
            while (q.next()) {
                out += S(table) + S(":");
                for (int c = 0; c < q.record().count(); ++c) out += q.value(c).toString() + S("|");
                out += S("\n");
            }
        }
        return out;
    }

    // Members are built in declaration order. booking binds tc.ctx and prompts, and customer is
    // inserted through tc, so tc must stay declared first.
    test::TestContext tc;
    ScriptedPrompts prompts;
    PaymentBooking booking{tc.ctx, prompts};
    // The customer starts with a credit of 2.5, so a test can tell whether a booking changed the
    // konto column.
    qint64 customer = file().AddCustomer({{S("k1"), S("Muster GmbH")}, {S("konto"), 2.5}});

  private:
    // Number handed to the next AddInvoice; each fixture instance starts again at 1001.
    qint64 nextNumber_ = 1001;
};

TEST_F(Booking, PartPaymentThenTheRestBooksItAsPaid) {
    // dunning 2 is written to r7, so the test can show that a part payment keeps that value and
    // the full payment resets it to 0.
    const qint64 id = AddInvoice({.gross = 100, .dunning = 2});
    prompts.Pay(S("40,00"), S("Barzahlung"), QDate(2026, 3, 10));
    // A part payment of 40 leaves r4 at 0 and records the payment text with "TZ", the date and the
    // method in brackets.
    ASSERT_TRUE(booking.BookPart(id));
    EXPECT_EQ(prompts.asked.back(), 100.0);
    EXPECT_EQ(Num(S("SELECT teil FROM rechnungen WHERE id = :id"), id), 40.0);
    EXPECT_EQ(Get(S("SELECT zahlungseingang FROM rechnungen WHERE id = :id"), id).toString(),
              S("TZ - 10.03.2026 [Barzahlung]"));
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 0);
    EXPECT_EQ(Num(S("SELECT r7 FROM rechnungen WHERE id = :id"), id), 2);
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), 0);
    EXPECT_EQ(tc.ui.notices.last(), S("Teilbetrag wurde gebucht!"));

    // The second payment is exactly the rest: 100 − 40 = 60, which is also what the dialog must
    // offer.
    prompts.Pay(S("60,00"), S("Überweisung"), QDate(2026, 3, 20));
    ASSERT_TRUE(booking.BookFull(id));
    EXPECT_EQ(prompts.asked.back(), 60.0);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 2);
    EXPECT_EQ(Num(S("SELECT teil FROM rechnungen WHERE id = :id"), id), 40.0);
    EXPECT_EQ(Num(S("SELECT r7 FROM rechnungen WHERE id = :id"), id), 0);
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), 2);
    EXPECT_EQ(Get(S("SELECT zahlungseingang || '/' || zahlungseingang_art FROM rechnungen "
                    "WHERE id = :id"),
                  id)
                  .toString(),
              S("20.03.2026/Überweisung"));
    EXPECT_EQ(tc.ui.notices.last(), S("Rechnungseingang wurde gebucht!"));

    // Amounts go through FormatAmount, so 40.0 prints as 40; each row lists customer, ISO date,
    // amount, text and method.
    QSqlQuery log = file().db().Query(
        S("SELECT kdid, datum, betrag, status, zahlungsart FROM kunden_zahlungen ORDER BY id"));
    QStringList rows;
    while (log.next()) {
        rows << QStringList{log.value(0).toString(), log.value(1).toString(),
                            FormatAmount(log.value(2).toDouble()), log.value(3).toString(),
                            log.value(4).toString()}
                    .join(S(";"));
    }
    const QString c = QString::number(customer);
    EXPECT_EQ(rows, (QStringList{c + S(";2026-03-10;40;Teilzahlungseingang für Rechnung 1001;"
                                       "Barzahlung"),
                                 c + S(";2026-03-20;60;Zahlungseingang für Rechnung 1001;"
                                       "Überweisung")}));
    // Paying the exact rest is no overpayment.
    EXPECT_EQ(file().Count(S("kunden_konto_history")), 0);
    // The credit stays at the fixture's 2.5.
    EXPECT_EQ(Num(S("SELECT konto FROM kunden WHERE id = :id"), customer), 2.5);
}

TEST_F(Booking, FullCommandWithTooLittleBooksAPartPaymentAndSaysSo) {
    // 99,99 is one cent short of 100, so the full-payment command books it as a part payment,
    // leaves r4 at 0 and tells the user why.
    const qint64 id = AddInvoice({.gross = 100});
    prompts.Pay(S("99,99"));
    ASSERT_TRUE(booking.BookFull(id));
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 0);
    EXPECT_EQ(Num(S("SELECT teil FROM rechnungen WHERE id = :id"), id), 99.99);
    EXPECT_EQ(tc.ui.notices.last(), S("Da nicht die gesamte Rechnungssumme gebucht wurde, wurde "
                                      "nur ein Teilbetrag gebucht!"));
}

TEST_F(Booking, OverpaymentGoesToTheCustomerCreditWithItsHistory) {
    // 105 paid on 100 leaves 5 over: the credit goes from 2.5 to 7.5, one history row holds 5 with
    // status 1, and the payment log keeps the whole 105.
    const qint64 id = AddInvoice({.gross = 100});
    prompts.Pay(S("105,00"), S("Überweisung"), QDate(2026, 4, 2));
    ASSERT_TRUE(booking.BookFull(id));
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 2);
    EXPECT_DOUBLE_EQ(Num(S("SELECT konto FROM kunden WHERE id = :id"), customer), 7.5);
    EXPECT_EQ(file().Count(S("kunden_konto_history")), 1);
    EXPECT_EQ(test::JoinedRow(file().db(), S("SELECT kdid, Datum, betrag, status FROM "
                                             "kunden_konto_history")),
              QString::number(customer) + S(";2026-04-02;5;1"));
    EXPECT_EQ(Num(S("SELECT betrag FROM kunden_zahlungen"), 0), 105.0);
}

TEST_F(Booking, FeesCountIntoTheOpenAmountAndStayOnTheInvoice) {
    // The typed amount, the r4 value expected after it, and the teil value expected after it.
    struct Case {
        const char* typed;
        int state;
        double part;
    };
    // r5 100, 20 paid, 5 fees: 85,00 is open.
    for (const Case& c : {Case{"85,00", 2, 20}, Case{"84,99", 0, 104.99}}) {
        // Both cases use a fresh invoice. 85,00 matches the open amount and pays it with teil left
        // at 20; 84,99 is booked as a part payment, so teil becomes 20 + 84,99 = 104,99. The fees
        // stay at 5 either way.
        const qint64 id = AddInvoice({.gross = 100, .part = 20, .fees = 5});
        prompts.Pay(S(c.typed));
        ASSERT_TRUE(booking.BookFull(id)) << c.typed;
        EXPECT_EQ(prompts.asked.back(), 85.0);
        EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), c.state) << c.typed;
        EXPECT_DOUBLE_EQ(Num(S("SELECT teil FROM rechnungen WHERE id = :id"), id), c.part);
        EXPECT_EQ(Num(S("SELECT mahn FROM rechnungen WHERE id = :id"), id), 5.0) << c.typed;
    }
}

TEST_F(Booking, RefusedPaymentsWriteNothing) {
    struct Case {
        const char* name;
        int state;
        std::optional<PaymentEntry> entry;
        const char* notice;  // a fragment; nullptr: no notice
    };
    // A fixed date, so the cases differ only in the amount, the method or the invoice state.
    const QDate d(2026, 3, 14);
    const Case cases[] = {
        {"cancelled dialog", 0, std::nullopt, nullptr},
        {"not a number", 0, PaymentEntry{d, S("zwölf"), S("Barzahlung")}, "keine gültige Zahl"},
        {"no method", 0, PaymentEntry{d, S("10"), QString()}, "Zahlungsart"},
        {"negative", 0, PaymentEntry{d, S("-10"), S("Barzahlung")}, "größer als 0"},
        {"zero on an open amount", 0, PaymentEntry{d, S("0"), S("Barzahlung")}, "größer als 0"},
        {"already paid", 2, PaymentEntry{d, S("10"), S("Barzahlung")}, "nicht mehr offen"},
        {"cancelled invoice", 1, PaymentEntry{d, S("10"), S("Barzahlung")}, "nicht mehr offen"},
    };
    for (const Case& c : cases) {
        const qint64 id = AddInvoice({.gross = 100, .state = c.state});
        // Paid (2) and cancelled (1) invoices get no scripted answer: the booking must refuse
        // before it opens the payment dialog, or AskPayment reports an unexpected dialog.
        if (c.state == 0) {
            if (c.entry) {
                prompts.Pay(c.entry->amountText, c.entry->method, c.entry->date);
            } else {
                prompts.CancelPayment();
            }
        }
        // Taken after AddInvoice, so only writes made by BookPart can change the snapshot.
        const QString before = Snapshot();
        const int notices = tc.ui.notices.size();
        EXPECT_FALSE(booking.BookPart(id)) << c.name;
        EXPECT_EQ(Snapshot(), before) << c.name;
        // A cancelled dialog must stay silent; every other refusal adds exactly one notice that
        // holds the given fragment.
        if (c.notice) {
            ASSERT_EQ(tc.ui.notices.size(), notices + 1) << c.name;
            EXPECT_TRUE(tc.ui.notices.last().contains(S(c.notice))) << c.name;
        } else {
            EXPECT_EQ(tc.ui.notices.size(), notices) << c.name;
        }
    }
}

TEST_F(Booking, LongMethodNamesAreShortenedToTheColumn) {
    // "Verrechnung mit Gegenforderung " has 31 characters, so four copies make 124.
    const QString method = QString(S("Verrechnung mit Gegenforderung ")).repeated(4);
    ASSERT_GT(method.size(), 100);
    const qint64 part = AddInvoice({.gross = 100});
    prompts.Pay(S("10"), method, QDate(2026, 3, 10));
    ASSERT_TRUE(booking.BookPart(part));
    const QString text =
        Get(S("SELECT zahlungseingang FROM rechnungen WHERE id = :id"), part).toString();
    // The text is cut to 100 characters but still starts with the date and ends with "]", so the
    // method inside the brackets is shortened and the closing bracket is kept.
    EXPECT_EQ(text.size(), 100);
    EXPECT_TRUE(text.startsWith(S("TZ - 10.03.2026 [Verrechnung mit")));
    EXPECT_TRUE(text.endsWith(S("]")));
    // The payment log keeps the whole name.
    EXPECT_EQ(Get(S("SELECT zahlungsart FROM kunden_zahlungen"), 0).toString(), method);

    const qint64 full = AddInvoice({.gross = 100});
    prompts.Pay(S("100"), method);
    ASSERT_TRUE(booking.BookFull(full));
    // Only the first 100 characters of the method are kept in zahlungseingang_art.
    EXPECT_EQ(Get(S("SELECT zahlungseingang_art FROM rechnungen WHERE id = :id"), full).toString(),
              method.left(100));
}

// Answers the cash-discount chain: rate, amount, date (nullopt keeps today), method.
void AnswerDiscount(test::FakeUi& ui, ScriptedPrompts& prompts, const QString& rate,
                    const QString& amount, std::optional<QString> date = std::nullopt,
                    const QString& method = S("Überweisung")) {
    // Fake-UI answers are queued in the order the chain asks: rate, then amount, then date. A
    // cancel at the date keeps today's date, and the method goes to the prompts as the last step.
    ui.Answer(rate);
    ui.Answer(amount);
    if (date) {
        ui.Answer(*date);
    } else {
        ui.AnswerCancel();
    }
    prompts.Method(method);
}

TEST_F(Booking, CashDiscountOnOneRateCorrectsTheJournal) {
    // 119 gross holding 19 VAT at 19 %. 2 % of 119 is 2,38, which leaves 116,62.
    const qint64 id = AddInvoice({.gross = 119, .rates = {{19, 19}}});
    AnswerDiscount(tc.ui, prompts, S("2 %"), S("116,62 €"));
    ASSERT_TRUE(booking.BookWithCashDiscount(id));
    // questions[1] is the amount question, the second after the rate; it shows the computed amount
    // and how it was reached.
    EXPECT_TRUE(tc.ui.questions[1].contains(S("der zu zahlenden Betrag wäre: 116,62 €")));
    EXPECT_TRUE(tc.ui.questions[1].contains(S("[ 119 € - 2 % (2,38) -> 116,62 € ]")));
    // The invoice takes the reduced amount, skonto becomes 1, r4 becomes 2, and the cancelled date
    // answer yields today's date.
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = :id"), id), 116.62);
    EXPECT_EQ(Num(S("SELECT skonto FROM rechnungen WHERE id = :id"), id), 1);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 2);
    EXPECT_EQ(Get(S("SELECT zahlungseingang || '/' || zahlungseingang_art FROM rechnungen "
                    "WHERE id = :id"),
                  id)
                  .toString(),
              GermanDate(QDate::currentDate()) + S("/Überweisung"));
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = :id"), id), 116.62);
    // The VAT shrinks by the same factor as the gross: 19 × 116,62 / 119 = 18,62. The net is then
    // 116,62 − 18,62 = 98.
    EXPECT_DOUBLE_EQ(Num(S("SELECT satz1 FROM steuer WHERE rg_id = :id"), id), 18.62);
    EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = :id"), id), 98.0);
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), 2);
    EXPECT_DOUBLE_EQ(Num(S("SELECT Satz1_Betrag FROM rechnungen_betraege WHERE RGID = :id"), id),
                     18.62);
    // The payment log row is marked "(Skonto)" and holds the reduced amount.
    EXPECT_EQ(Get(S("SELECT betrag || ';' || status FROM kunden_zahlungen"), 0).toString(),
              S("116.62;Zahlungseingang (Skonto) für Rechnung 1001"));
    EXPECT_EQ(tc.ui.notices.last(), S("Die Rechnung wurde verbucht und im RAB korrigiert!"));
}

TEST_F(Booking, CashDiscountWithTwoRatesLowersEachRateInProportion) {
    struct Case {
        const char* rate;
        const char* amount;
        double gross, vat7, vat19, net;
    };
    // 100 net at 7 % and 100 net at 19 %.
    for (const Case& c :
         {Case{"0", "226,00", 226, 7, 19, 200}, Case{"3", "219,22", 219.22, 6.79, 18.43, 194}}) {
        // Each case uses a fresh invoice. At 3 % the factor is 0,97: 7 becomes 6,79 and 19 becomes
        // 18,43. 226 becomes 219,22, and the net is 219,22 − 25,22 = 194. At 0 % every value stays
        // as booked.
        const qint64 id = AddInvoice({.gross = 226, .rates = {{7, 7}, {19, 19}}});
        AnswerDiscount(tc.ui, prompts, S(c.rate), S(c.amount));
        ASSERT_TRUE(booking.BookWithCashDiscount(id)) << c.rate;
        EXPECT_DOUBLE_EQ(
            Num(S("SELECT Satz1_Betrag FROM rechnungen_betraege WHERE RGID = :id"), id), c.vat7)
            << c.rate;
        EXPECT_DOUBLE_EQ(
            Num(S("SELECT Satz2_Betrag FROM rechnungen_betraege WHERE RGID = :id"), id), c.vat19)
            << c.rate;
        EXPECT_DOUBLE_EQ(Num(S("SELECT satz1 FROM steuer WHERE rg_id = :id"), id), c.vat7);
        EXPECT_DOUBLE_EQ(Num(S("SELECT satz2 FROM steuer WHERE rg_id = :id"), id), c.vat19);
        EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = :id"), id), c.gross);
        EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = :id"), id), c.net);
        EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = :id"), id), c.gross);
    }
}

TEST_F(Booking, CashDiscountWithoutVatAndWithAThirdDecimalFive) {
    // No VAT: gross and net both follow the booked amount.
    const qint64 none = AddInvoice({.gross = 50, .rates = {}});
    AnswerDiscount(tc.ui, prompts, S("10"), S("45"));
    ASSERT_TRUE(booking.BookWithCashDiscount(none));
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = :id"), none), 45);
    EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = :id"), none), 45);

    // 7,735 at 19 % holds VAT of exactly 1,235: it rounds down to 1,23, and the invoice takes the
    // typed amount once the user agrees to it.
    const qint64 tie = AddInvoice({.gross = 10, .rates = {{19, 1.6}}});
    AnswerDiscount(tc.ui, prompts, S("0"), S("7,735"), S("05.04.2026"), S("Barzahlung"));
    // The typed 7,735 differs from the computed 10 at 0 %, so the booking asks for agreement; this
    // yes supplies it.
    tc.ui.AnswerYes();
    ASSERT_TRUE(booking.BookWithCashDiscount(tie));
    EXPECT_DOUBLE_EQ(Num(S("SELECT satz1 FROM steuer WHERE rg_id = :id"), tie), 1.23);
    // The journal gross is rounded to 7,74 while r5 keeps 7,735 as typed. The net is 7,74 − 1,23 =
    // 6,51.
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = :id"), tie), 7.74);
    EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = :id"), tie), 6.51);
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = :id"), tie), 7.735);
    // With a date answer given, zahlungseingang holds just that date, 05.04.2026.
    EXPECT_EQ(Get(S("SELECT zahlungseingang FROM rechnungen WHERE id = :id"), tie).toString(),
              S("05.04.2026"));
    EXPECT_EQ(tc.ui.notices.last(),
              S("Der Rechnungsbetrag wurde an Ihre Eingabe angepasst und wurde verbucht!"));
}

TEST_F(Booking, CashDiscountRefusalsWriteNothing) {
    struct Case {
        const char* name;
        StoredInvoice invoice;
        // Queues only the answers the command reaches before it refuses; cases refused up front
        // queue none.
        std::function<void(test::FakeUi&, ScriptedPrompts&)> answer;
        const char* shown;  // a fragment of the last thing shown
    };
    // The reasons for refusal are: a prior part payment, a rate that is not a number, a rate
    // outside 0 to 100, a declined amount, an impossible date (31.02.), a missing journal row, and
    // an invoice that is already paid.
    const Case cases[] = {
        {"after a part payment",
         {.gross = 119, .part = 10, .rates = {{19, 19}}},
         [](test::FakeUi&, ScriptedPrompts&) {},
         "Da schon eine Teilzahlung geleistet wurde ist eine Skontozahlung nicht buchbar!"},
        {"rate not a number",
         {.gross = 119, .rates = {{19, 19}}},
         [](test::FakeUi& ui, ScriptedPrompts&) { ui.Answer(S("zwei")); },
         "keine gültige Zahl"},
        {"negative rate",
         {.gross = 119, .rates = {{19, 19}}},
         [](test::FakeUi& ui, ScriptedPrompts&) { ui.Answer(S("-3")); },
         "zwischen 0 und 100"},
        {"amount declined",
         {.gross = 119, .rates = {{19, 19}}},
         [](test::FakeUi& ui, ScriptedPrompts& p) {
             AnswerDiscount(ui, p, S("2"), S("110"));
             ui.AnswerNo();
         },
         "Die Buchung wurde nicht vorgenommen"},
        {"date not a date",
         {.gross = 119, .rates = {{19, 19}}},
         [](test::FakeUi& ui, ScriptedPrompts&) {
             ui.Answer(S("2"));
             ui.Answer(S("116,62"));
             ui.Answer(S("31.02.2026"));
         },
         "kein gültiges Datum"},
        {"no journal row",
         {.gross = 119, .rates = {{19, 19}}, .journal = false},
         [](test::FakeUi& ui, ScriptedPrompts& p) { AnswerDiscount(ui, p, S("2"), S("116,62")); },
         "RAB"},
        {"already paid",
         {.gross = 119, .state = 2, .rates = {{19, 19}}},
         [](test::FakeUi&, ScriptedPrompts&) {},
         "nicht mehr offen"},
    };
    for (const Case& c : cases) {
        const qint64 id = AddInvoice(c.invoice);
        c.answer(tc.ui, prompts);
        const QString before = Snapshot();
        EXPECT_FALSE(booking.BookWithCashDiscount(id)) << c.name;
        EXPECT_EQ(Snapshot(), before) << c.name;
        // shown collects every message displayed; the last one must name the reason for refusal.
        ASSERT_FALSE(tc.ui.shown.isEmpty());
        EXPECT_TRUE(tc.ui.shown.last().contains(S(c.shown)))
            << c.name << ": " << tc.ui.shown.last().toStdString();
    }
    // Every answer queued on the fake UI was used, so each refusal came at the step its case
    // expected, not earlier.
    tc.ui.ExpectAllAnswersUsed();
}

TEST_F(Booking, CashDiscountIsRefusedWhenAnotherWorkstationChangedTheInvoiceMeanwhile) {
    struct Case {
        const char* name;
        const char* paid;  // what the other workstation books while the prompts are open
        const char* shown;
    };
    // paid is the amount the other workstation books. 50 leaves a part payment behind; 119 on a
    // 119 invoice produces the "nicht mehr offen" refusal.
    for (const Case& c : {Case{"part payment", "50", "Teilzahlung"},
                          Case{"full payment", "119", "nicht mehr offen"}}) {
        const qint64 id = AddInvoice({.gross = 119, .rates = {{19, 19}}});
        AnswerDiscount(tc.ui, prompts, S("2"), S("116,62"));
        // The hook runs when the method dialog opens, after rate, amount and date were answered.
        // The booking must read the invoice again before it writes, or it would apply the discount
        // to a changed row.
        prompts.whileAsking = [&] {
            // A second Database on the same file, with its own FakeUi and prompts, does the write
            // on another connection as a second workstation would.
            auto db = store::Database::Open(file().path());
            test::FakeUi ui;
            AppContext other{*db, file().settings(), file().home().folder(), ui};
            ScriptedPrompts otherPrompts;
            otherPrompts.Pay(S(c.paid));
            EXPECT_TRUE(PaymentBooking(other, otherPrompts).BookPart(id));
        };
        EXPECT_FALSE(booking.BookWithCashDiscount(id)) << c.name;
        EXPECT_TRUE(tc.ui.shown.last().contains(S(c.shown))) << c.name;
        // After the refusal no discount is applied: skonto stays 0, r5 and the journal gross stay
        // 119, and no "(Skonto)" log row exists.
        EXPECT_EQ(Num(S("SELECT skonto FROM rechnungen WHERE id = :id"), id), 0) << c.name;
        EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = :id"), id), 119) << c.name;
        EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = :id"), id), 119);
        EXPECT_EQ(file().Count(S("kunden_zahlungen"), S("status LIKE '%(Skonto)%'")), 0);
    }
}

TEST_F(Booking, FeeWriteOffPaysTheInvoiceOnlyWhenNothingIsLeft) {
    struct Case {
        const char* name;
        double gross, part;
        int state;
        double storedGross;
        const char* notice;
    };
    // Every case carries fees of 7,5. Parts of 100 or 105 cover the gross of 100, so the invoice
    // is paid. 99,99 leaves one cent, so it stays open. A gross of 100,004 against parts of 100
    // leaves less than a cent and counts as paid.
    const Case cases[] = {
        {"paid by parts", 100, 100, 2, 100, "Mahngebühren wurden entfernt! - Rechnung bezahlt!"},
        {"one cent left", 100, 99.99, 0, 100,
         "Mahngebühren wurden entfernt! - Rechnungsbetrag noch offen"},
        {"parts also paid fees", 100, 105, 2, 100,
         "Mahngebühren wurden entfernt! - Rechnung bezahlt!"},
        {"rounding rest", 100.004, 100, 2, 100,
         "Mahngebühren wurden entfernt! - Rechnung bezahlt!"},
    };
    for (const Case& c : cases) {
        const qint64 id = AddInvoice({.gross = c.gross, .part = c.part, .fees = 7.5});
        tc.ui.AnswerYes();
        ASSERT_TRUE(booking.WriteOffFees(id)) << c.name;
        // The journal status follows r4, and both fee columns end at 0.
        EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), c.state) << c.name;
        EXPECT_EQ(Num(S("SELECT mahn FROM rechnungen WHERE id = :id"), id), 0) << c.name;
        // r5 reads back as 100 in every case, including the one stored as 100,004.
        EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = :id"), id), c.storedGross);
        EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), c.state) << c.name;
        EXPECT_EQ(Num(S("SELECT mahngeb FROM steuer WHERE rg_id = :id"), id), 0) << c.name;
        EXPECT_EQ(tc.ui.notices.last(), S(c.notice)) << c.name;
    }

    const qint64 id = AddInvoice({.gross = 100, .part = 100, .fees = 7.5});
    // Declining the confirmation must leave every row unchanged.
    tc.ui.AnswerNo();
    const QString before = Snapshot();
    EXPECT_FALSE(booking.WriteOffFees(id));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(Booking, CancellingKeepsPaymentsAndDropsStatistics) {
    const qint64 id = AddInvoice({.gross = 100, .fees = 5});
    // A second invoice (1002) with its own statistics rows shows that cancelling touches only rows
    // of 1001.
    const qint64 other = AddInvoice({.gross = 50});
    for (const char* nr : {"1001", "1002"}) {
        file().Insert(S("Statistik_Kunden"), {{S("RG_NR"), S(nr)}, {S("kunde"), customer}});
        file().Insert(S("Statistik_Artikel"), {{S("RG_NR"), S(nr)}, {S("art1"), S("Schraube")}});
    }
    // 110 against 100 plus 5 fees leaves 5 over, so the credit rises before the cancellation.
    prompts.Pay(S("110"));
    ASSERT_TRUE(booking.BookFull(id));
    // The credit after the payment, to show that cancelling does not take the overpayment back.
    const double credit = Num(S("SELECT konto FROM kunden WHERE id = :id"), customer);

    tc.ui.AnswerNo();
    const QString before = Snapshot();
    EXPECT_FALSE(booking.Cancel(id));
    EXPECT_EQ(Snapshot(), before);

    tc.ui.AnswerYes();
    // Cancelling sets r4 to 1, clears the fees, keeps the gross, and writes today's date with "
    // [Storniert]". It keeps the payment log row and the credit, and deletes the statistics rows
    // of invoice 1001.
    ASSERT_TRUE(booking.Cancel(id));
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 1);
    EXPECT_EQ(Num(S("SELECT mahn FROM rechnungen WHERE id = :id"), id), 0);
    EXPECT_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = :id"), id), 100);
    EXPECT_EQ(Get(S("SELECT zahlungseingang FROM rechnungen WHERE id = :id"), id).toString(),
              GermanDate(QDate::currentDate()) + S(" [Storniert]"));
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), 1);
    EXPECT_EQ(file().Count(S("kunden_zahlungen")), 1);
    EXPECT_EQ(Num(S("SELECT konto FROM kunden WHERE id = :id"), customer), credit);
    EXPECT_EQ(file().Count(S("Statistik_Kunden"), S("RG_NR = '1001'")), 0);
    EXPECT_EQ(file().Count(S("Statistik_Artikel"), S("RG_NR = '1001'")), 0);
    EXPECT_EQ(file().Count(S("Statistik_Kunden"), S("RG_NR = '1002'")), 1);
    EXPECT_EQ(file().Count(S("Statistik_Artikel"), S("RG_NR = '1002'")), 1);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), other), 0);
}

TEST_F(Booking, KeyboardCommandsOnlySwitchTheState) {
    const qint64 id = AddInvoice({.gross = 100});
    const qint64 other = AddInvoice({.gross = 50});
    file().Insert(S("Statistik_Kunden"), {{S("RG_NR"), S("1001")}, {S("kunde"), customer}});
    prompts.Pay(S("40"));
    ASSERT_TRUE(booking.BookPart(id));
    const QVariant text = Get(S("SELECT zahlungseingang FROM rechnungen WHERE id = :id"), id);

    // MarkCancelled only switches r4 and the journal status to 1; the payment text and the
    // statistics rows stay as they were.
    ASSERT_TRUE(booking.MarkCancelled(id));
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 1);
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), 1);
    EXPECT_EQ(Get(S("SELECT zahlungseingang FROM rechnungen WHERE id = :id"), id), text);
    EXPECT_EQ(file().Count(S("Statistik_Kunden")), 1);

    // Reopen switches both back to 0 and keeps the 40 already paid in teil.
    ASSERT_TRUE(booking.Reopen(id));
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), id), 0);
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = :id"), id), 0);
    EXPECT_EQ(Num(S("SELECT teil FROM rechnungen WHERE id = :id"), id), 40);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = :id"), other), 0);
    // Neither command asks the user anything.
    EXPECT_TRUE(tc.ui.questions.isEmpty());
}

TEST_F(Booking, DefaultMethodIsTheLastMarkedInNameOrder) {
    // With the file's default markings, the selected index points at "Überweisung".
    EXPECT_EQ(LoadPaymentMethodChoices(file().db())
                  .methods.value(LoadPaymentMethodChoices(file().db()).selected),
              S("Überweisung"));
    // Marks two methods and unmarks the previous default, so the result shows which marked one
    // wins.
    file().db().Execute(
        S("UPDATE zahl_methoden SET ISTSTANDARD = 1 WHERE METHODE IN "
          "('Barzahlung', 'Kreditkarte')"));
    file().db().Execute(
        S("UPDATE zahl_methoden SET ISTSTANDARD = 0 WHERE METHODE = "
          "'Überweisung'"));
    const PaymentMethodChoices c = LoadPaymentMethodChoices(file().db());
    EXPECT_TRUE(std::is_sorted(c.methods.begin(), c.methods.end()));
    // The methods come sorted by name, and the selected entry is the later marked one in that
    // order: Kreditkarte after Barzahlung.
    EXPECT_EQ(c.methods.value(c.selected), S("Kreditkarte"));
}

}  // namespace
}  // namespace quorvin::receivables
