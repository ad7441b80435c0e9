/*
 * Checks CreditNoteSession's bookkeeping directly, without widgets: what saving a credit note does
 * to the invoice, its rate summary, the tax journal, the customer account and the credit note
 * tables. Each test books a paid invoice through the fixture, prepares a session with some
 * positions ticked and a repayment term, saves, and then queries the tables. The cases cover full
 * and partial credits, lowered totals, both tax modes, discounts and account settlement. They also
 * cover refused input, a save that fails part-way through, and numbering when starts are abandoned
 * or run on two connections at once.
 */
#include <QSqlQuery>

#include "common/text_utils.h"
#include "credit_note_fixture.h"
#include "store/database.h"

namespace quorvin::test {
namespace {

using receivables::CreditNoteSession;

QString S(const char* text) { return QString::fromUtf8(text); }

TEST_F(CreditNoteTest, FullCreditZeroesAndCancelsTheInvoice) {
    const qint64 inv = BookPaid({{S("Beratung"), 100, 19, S("B-1")}});
    const QString rn = Txt(S("SELECT rn FROM rechnungen WHERE id = %1").arg(inv));
    // Prepare defaults to term 2, so nothing is added to the customer account here.
    auto s = Prepare(inv, {S("Beratung")});
    ASSERT_TRUE(s->Save());

    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 0.0);
    // A full credit sets r4 to 1, flags the invoice as credited and zeroes its remaining amount
    // r5.
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(inv)), 1);
    EXPECT_EQ(Num(S("SELECT gutschrift FROM rechnungen WHERE id = %1").arg(inv)), 1);
    // The cancellation note carries the current date, not the credit note's date of 01.04.2026.
    EXPECT_EQ(Txt(S("SELECT zahlungseingang FROM rechnungen WHERE id = %1").arg(inv)),
              S("Gutschriftstorno - ") + GermanDate(QDate::currentDate()));
    EXPECT_DOUBLE_EQ(
        Num(S("SELECT Satz1_Betrag FROM rechnungen_betraege WHERE RGID = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT satz1 FROM steuer WHERE rg_id = %1").arg(inv)), 0.0);
    // The tax journal row is kept but zeroed, and its status moves from 2 to 1.
    EXPECT_EQ(Num(S("SELECT status FROM steuer WHERE rg_id = %1").arg(inv)), 1);
    // The cancelled invoice keeps its positions.
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1").arg(inv)), 1);

    QSqlQuery g = file.db().Query(
        S("SELECT gutschr_nr, datum, rgid, rgrn, kdid, kd_name, id_gut_bed, netto, steuer, "
          "brutto, status FROM gutschriften WHERE ID = %1")
            .arg(s->HeaderId()));
    ASSERT_TRUE(g.next());
    EXPECT_EQ(g.value(0).toInt(), 1);
    // The header stores its date as ISO text, while the invoice fields use the German form.
    EXPECT_EQ(g.value(1).toString(), S("2026-04-01"));
    EXPECT_EQ(g.value(2).toLongLong(), inv);
    EXPECT_EQ(g.value(3).toString(), rn);
    EXPECT_EQ(g.value(4).toLongLong(), customer);
    // kd_name holds the customer's address lines joined with single spaces.
    EXPECT_EQ(g.value(5).toString(), S("Muster GmbH Max Mustermann Hauptstraße 1 10115 Berlin "
                                       "Deutschland"));
    EXPECT_EQ(g.value(6).toInt(), 2);
    EXPECT_DOUBLE_EQ(g.value(7).toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(g.value(8).toDouble(), 19.0);
    EXPECT_DOUBLE_EQ(g.value(9).toDouble(), 119.0);
    EXPECT_EQ(g.value(10).toInt(), 0);
    EXPECT_EQ(file.Count(S("gutschriften")), 1);
    // The credit note's own rate summary keeps the 19 % rate and the 19,00 VAT that left the
    // invoice.
    EXPECT_DOUBLE_EQ(Num(S("SELECT Satz1 FROM gutschriften_betraege WHERE RGID = %1").arg(inv)),
                     19.0);
    EXPECT_DOUBLE_EQ(
        Num(S("SELECT Satz1_Betrag FROM gutschriften_betraege WHERE RGID = %1").arg(inv)), 19.0);
    EXPECT_EQ(file.Count(S("gutschriften_artikel"), S("RGID = %1").arg(inv)), 1);
    // The credited position is copied over with zurueck = 1.
    EXPECT_EQ(file.Count(S("gutschriften_artikel"), S("RGID = %1 AND zurueck = 1").arg(inv)), 1);
    // The invoice is no longer offered for a credit note.
    for (const auto& c : receivables::CreditableInvoices(file.db())) EXPECT_NE(c.id, inv);
    ASSERT_EQ(receivables::ListCreditNotes(file.db()).size(), 1u);
}

TEST_F(CreditNoteTest, PartOfATwoRateInvoiceLeavesTheRestPaid) {
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19, S("G-1")}, {S("Buch"), 50, 7, S("B-7")}});
    // 100,00 at 19 % and 50,00 at 7 % give 119,00 + 53,50 = 172,50.
    ASSERT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 172.5);
    auto s = Prepare(inv, {S("Gerät")});
    ASSERT_TRUE(s->Save());

    // Crediting Gerät removes its 119,00 and leaves 53,50; the invoice stays paid and keeps its
    // original payment date.
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 53.5);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(inv)), 2);
    EXPECT_EQ(Txt(S("SELECT zahlungseingang FROM rechnungen WHERE id = %1").arg(inv)),
              S("10.03.2026"));
    QSqlQuery b = file.db().Query(
        S("SELECT Satz1, Satz1_Betrag, Satz2, Satz2_Betrag FROM rechnungen_betraege WHERE RGID = "
          "%1")
            .arg(inv));
    ASSERT_TRUE(b.next());
    // The summary is rebuilt with the remaining 7 % rate first; the 19 % rate moves to the second
    // slot with nothing left on it.
    EXPECT_DOUBLE_EQ(b.value(0).toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(b.value(1).toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(b.value(2).toDouble(), 19.0);
    EXPECT_DOUBLE_EQ(b.value(3).toDouble(), 0.0);
    QSqlQuery j = file.db().Query(
        S("SELECT betrag, nettobetrag, satz1, satz2, status FROM steuer WHERE rg_id = %1")
            .arg(inv));
    ASSERT_TRUE(j.next());
    // The journal now shows only Buch: 50,00 net and 3,50 VAT.
    EXPECT_DOUBLE_EQ(j.value(0).toDouble(), 53.5);
    EXPECT_DOUBLE_EQ(j.value(1).toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(j.value(2).toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(j.value(3).toDouble(), 0.0);
    EXPECT_EQ(j.value(4).toInt(), 2);
    // Unlike in a full credit, the credited position is removed from the invoice.
    EXPECT_EQ(
        test::JoinedColumn(file.db(),
                           S("SELECT Art_Name FROM rechnungen_artikel WHERE RGID = %1").arg(inv)),
        S("Buch"));
    EXPECT_DOUBLE_EQ(Num(S("SELECT brutto FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     119.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT steuer FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     19.0);
    // The credit note's own summary holds only the credited rate.
    QSqlQuery own = file.db().Query(
        S("SELECT Satz1, Satz1_Betrag, Satz2 FROM gutschriften_betraege WHERE RGID = %1").arg(inv));
    ASSERT_TRUE(own.next());
    EXPECT_DOUBLE_EQ(own.value(0).toDouble(), 19.0);
    EXPECT_DOUBLE_EQ(own.value(1).toDouble(), 19.0);
    // Only one rate was credited, so the second slot stays NULL rather than zero.
    EXPECT_TRUE(own.value(2).isNull());
    EXPECT_EQ(
        test::JoinedColumn(file.db(),
                           S("SELECT Art_Name FROM gutschriften_artikel WHERE RGID = %1").arg(inv)),
        S("Gerät"));
}

// Which positions leave the invoice and whether it is cancelled.
TEST_F(CreditNoteTest, WhichPositionsLeaveAndWhenTheInvoiceIsCancelled) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        QStringList tick;
        QStringList staying;  // invoice positions afterwards, by name in booking order
        int state;            // r4 afterwards
        double r5;
    };
    // In the second case one Kabel of 20,00 at 19 % stays billed, hence r5 = 23,80. When every
    // priced line is ticked the credit is full, and all positions stay on the invoice, as in a
    // full credit.
    const std::vector<Case> cases{
        {"free-text line does not stop a full credit",
         {{S("Teil"), 100, 19}, {S("Hinweis zur Lieferung"), 0, std::nullopt}},
         {S("Teil")},
         {S("Teil"), S("Hinweis zur Lieferung")},
         1,
         0.0},
        {"one of two equal positions leaves, the other stays billed",
         {{S("Kabel"), 20, 19, S("K-1")}, {S("Kabel"), 20, 19, S("K-1")}},
         {S("Kabel")},
         {S("Kabel")},
         2,
         23.8},
        {"both equal positions ticked: a full credit",
         {{S("Kabel"), 20, 19, S("K-1")}, {S("Kabel"), 20, 19, S("K-1")}},
         {S("Kabel"), S("Kabel")},
         {S("Kabel"), S("Kabel")},
         1,
         0.0},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags each failure with the case's description.
        SCOPED_TRACE(c.what);
        // Each case defines exactly two lines, and only c.lines[0] and c.lines[1] are passed to
        // BookPaid.
        const qint64 inv = BookPaid({c.lines[0], c.lines[1]});
        auto s = Prepare(inv, c.tick);
        ASSERT_TRUE(s->Save());
        QStringList staying;
        // A text line is stored with an empty Art_Name, so its description stands in its place in
        // the compared list.
        QSqlQuery q = file.db().Query(
            S("SELECT COALESCE(NULLIF(Art_Name, ''), Art_Beschr) FROM rechnungen_artikel "
              "WHERE RGID = %1 ORDER BY id")
                .arg(inv));
        while (q.next()) staying << q.value(0).toString();
        EXPECT_EQ(staying, c.staying);
        EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(inv)), c.state);
        EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), c.r5);
    }
}

TEST_F(CreditNoteTest, LoweredTotalCreditsOnlyThatAmount) {
    const qint64 inv = BookPaid({{S("Reparatur"), 100, 19}});
    auto s = Prepare(inv, {S("Reparatur")});
    // Outside 0 … billed is refused and changes nothing.
    EXPECT_FALSE(s->SetTotal(0, 100.01));
    EXPECT_FALSE(s->SetTotal(0, 0));
    EXPECT_FALSE(s->SetTotal(0, -5));
    // Each refused total raises one notice and leaves the position's total at 100,00.
    EXPECT_EQ(ui.notices.size(), 3);
    EXPECT_DOUBLE_EQ(s->Positions()[0].total, 100.0);
    // Lowering the net to 40,00 credits 40,00 + 7,60 VAT = 47,60. The invoice keeps 119,00 − 47,60
    // = 71,40 and 19,00 − 7,60 = 11,40 VAT, and its single position stays because it was only
    // partly credited.
    ASSERT_TRUE(s->SetTotal(0, 40));
    ASSERT_TRUE(s->Save());

    EXPECT_DOUBLE_EQ(Num(S("SELECT netto FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     40.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT steuer FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     7.6);
    EXPECT_DOUBLE_EQ(Num(S("SELECT brutto FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     47.6);
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 71.4);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(inv)), 2);
    EXPECT_DOUBLE_EQ(
        Num(S("SELECT Satz1_Betrag FROM rechnungen_betraege WHERE RGID = %1").arg(inv)), 11.4);
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1").arg(inv)), 1);
    // The credit note position holds the lowered total, not the billed 100,00.
    EXPECT_DOUBLE_EQ(Num(S("SELECT Art_Gesamt FROM gutschriften_artikel WHERE RGID = %1").arg(inv)),
                     40.0);
}

TEST_F(CreditNoteTest, AccountTermCreditsTheGrossInBothTaxModes) {
    struct Case {
        const char* what;
        int taxMode;
        qint64 term;
        double net, vat, gross, account;
        int history;
    };
    // Term 1 adds the gross 119,00 to an account of 10,00, giving 129,00 and one history row. Term
    // 2 leaves the account at 10,00 and writes no history. Net, VAT and gross are the same in both
    // tax modes.
    for (const Case& c : {Case{"net prices, account", 0, 1, 100, 19, 119, 129, 1},
                          Case{"gross prices, account", 1, 1, 100, 19, 119, 129, 1},
                          Case{"net prices, transfer", 0, 2, 100, 19, 119, 10, 0},
                          Case{"gross prices, transfer", 1, 2, 100, 19, 119, 10, 0}}) {
        SCOPED_TRACE(c.what);
        // In gross mode the price is entered as 119,00, so that the net comes out at 100,00 as in
        // net mode.
        const qint64 inv = BookPaid({{S("Ware"), c.taxMode == 1 ? 119.0 : 100.0, 19}}, c.taxMode);
        file.db().Execute(S("UPDATE kunden SET konto = 10 WHERE id = %1").arg(customer));
        // The account and its history are reset in every case, so each case's expectations stand
        // on their own.
        file.db().Execute(S("DELETE FROM kunden_konto_history"));
        auto s = Prepare(inv, {S("Ware")}, c.term);
        EXPECT_EQ(int(s->taxMode), c.taxMode) << "the invoice's own tax mode is preset";
        ASSERT_TRUE(s->Save());
        const qint64 h = s->HeaderId();
        EXPECT_DOUBLE_EQ(Num(S("SELECT netto FROM gutschriften WHERE ID = %1").arg(h)), c.net);
        EXPECT_DOUBLE_EQ(Num(S("SELECT steuer FROM gutschriften WHERE ID = %1").arg(h)), c.vat);
        EXPECT_DOUBLE_EQ(Num(S("SELECT brutto FROM gutschriften WHERE ID = %1").arg(h)), c.gross);
        EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 0.0);
        EXPECT_DOUBLE_EQ(Num(S("SELECT konto FROM kunden WHERE id = %1").arg(customer)), c.account);
        EXPECT_EQ(file.Count(S("kunden_konto_history")), c.history);
        if (c.history) {
            QSqlQuery hq =
                file.db().Query(S("SELECT kdid, Datum, betrag, status FROM kunden_konto_history"));
            ASSERT_TRUE(hq.next());
            EXPECT_EQ(hq.value(0).toLongLong(), customer);
            EXPECT_EQ(hq.value(1).toString(), S("2026-04-01"));
            EXPECT_DOUBLE_EQ(hq.value(2).toDouble(), 119.0);
            EXPECT_EQ(hq.value(3).toString(), S("1"));
        }
    }
}

TEST_F(CreditNoteTest, InvoiceSettledPartlyFromTheAccountCreditsItsWholeGross) {
    // The account balance of 10,00 is set before booking, and the invoice's r5 then comes out at
    // 172,50 − 10,00 = 162,50.
    file.db().Execute(S("UPDATE kunden SET konto = 10 WHERE id = %1").arg(customer));
    const qint64 inv = BookPaid({{S("Ware"), 100, 19}, {S("Buch"), 50, 7}});
    ASSERT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 162.5);
    auto part = Prepare(inv, {S("Ware")});
    ASSERT_TRUE(part->Save());
    // Crediting Ware takes its full 119,00 off r5 (162,50 − 119,00 = 43,50). The journal keeps
    // 53,50 gross and 50,00 net for Buch and is not reduced by the part settled from the account.
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 43.5);
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = %1").arg(inv)), 53.5);
    EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = %1").arg(inv)), 50.0);

    // A second invoice of the same customer; the last check confirms it stays paid when another
    // invoice is fully credited.
    const qint64 all = BookPaid({{S("Gerät"), 5, 19}});
    file.db().Execute(S("UPDATE kunden SET konto = 10 WHERE id = %1").arg(customer));
    const qint64 whole = BookPaid({{S("Gerät"), 100, 19}});
    // 119,00 less the 10,00 taken from the account.
    ASSERT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(whole)), 109.0);
    auto full = Prepare(whole, {S("Gerät")});
    ASSERT_TRUE(full->Save());
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(whole)), 0.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = %1").arg(whole)), 0.0);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(whole)), 1);
    // The credit note carries the whole gross of 119,00, not the 109,00 that was left on r5.
    EXPECT_DOUBLE_EQ(Num(S("SELECT brutto FROM gutschriften WHERE ID = %1").arg(full->HeaderId())),
                     119.0);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(all)), 2);
}

TEST_F(CreditNoteTest, DiscountedInvoiceFullyCreditedEndsAtZero) {
    // Amounts whose discount does not come out in whole cents per rate.
    const qint64 inv =
        BookPaid({{S("A"), 33.33, 19}, {S("B"), 66.67, 7}, {S("C"), 10.01, 19}}, 0, S("10"));
    // The charged gross and VAT are read as booked, so the credit note is compared against the
    // stored rounded values and not against a recomputation.
    const double charged = Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv));
    const double chargedVat = Num(
        S("SELECT Satz1_Betrag + Satz2_Betrag FROM rechnungen_betraege WHERE RGID = %1").arg(inv));
    auto s = Prepare(inv, {S("A"), S("B"), S("C")});
    ASSERT_TRUE(s->Save());
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(
        Num(S("SELECT Satz1_Betrag FROM rechnungen_betraege WHERE RGID = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(
        Num(S("SELECT Satz2_Betrag FROM rechnungen_betraege WHERE RGID = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT betrag FROM steuer WHERE rg_id = %1").arg(inv)), 0.0);
    EXPECT_DOUBLE_EQ(Num(S("SELECT nettobetrag FROM steuer WHERE rg_id = %1").arg(inv)), 0.0);
    EXPECT_EQ(Num(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(inv)), 1);
    EXPECT_DOUBLE_EQ(Num(S("SELECT brutto FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     charged);
    // VAT is compared with a tolerance because it is a sum of two stored rate amounts.
    EXPECT_NEAR(Num(S("SELECT steuer FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                chargedVat, 1e-9);
    // 10 % off 110,01 is 99,01 net.
    EXPECT_DOUBLE_EQ(Num(S("SELECT netto FROM gutschriften WHERE ID = %1").arg(s->HeaderId())),
                     99.01);
}

TEST_F(CreditNoteTest, FailingLastStatementLeavesEveryTableAsItWas) {
    const qint64 inv = BookPaid({{S("Ware"), 100, 19}, {S("Buch"), 50, 7}});
    // Term 1 credits the customer account, so saving ends with an insert into
    // kunden_konto_history, which is the write refused below.
    auto s = Prepare(inv, {S("Ware")}, 1);
    const QString before = Snapshot();
    test::RefuseWrites(file.db(), S("fail_history"), S("INSERT"), S("kunden_konto_history"),
                       S("Datenträger voll"));
    // The refusal makes Save throw store::DbError rather than return false. Every earlier write of
    // the save is rolled back, and no transaction is left open.
    EXPECT_THROW(s->Save(), store::DbError);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(file.db().InTransaction());
    // Once the fault is gone the same credit note saves.
    test::DropRefusal(file.db(), S("fail_history"), S("kunden_konto_history"));
    // The same session saves once the refusal is dropped: 172,50 − 119,00 = 53,50.
    ASSERT_TRUE(s->Save());
    EXPECT_DOUBLE_EQ(Num(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)), 53.5);
}

TEST_F(CreditNoteTest, MissingTermOrTickSavesNothing) {
    const qint64 inv = BookPaid({{S("Ware"), 100, 19}});
    auto s = Prepare(inv, {});
    const QString before = Snapshot();
    // The term is checked before the ticks, so with no term but a tick ticked, the term message is
    // the one shown.
    s->termId.reset();
    s->SetTicked(0, true);
    EXPECT_FALSE(s->Save());
    EXPECT_TRUE(ui.Showed(S("Bitte wählen Sie eine Rückerstattungsbedingung aus!")));
    s->termId = 2;
    s->SetTicked(0, false);
    EXPECT_FALSE(s->Save());
    EXPECT_TRUE(ui.Showed(S("Bitte wählen Sie erst einen Posten zur Gutschrift aus!")));
    // Neither refused save wrote anything.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CreditNoteTest, NumbersStayUniqueAcrossAbandonedAndConcurrentStarts) {
    const qint64 first = BookPaid({{S("Eins"), 10, 19}});
    const qint64 second = BookPaid({{S("Zwei"), 20, 19}});

    // A start given up leaves no header; the next start takes the same number once.
    CreditNoteSession a(file.db(), file.settings(), ui);
    a.Start(QDate(2026, 4, 1));
    // Start already assigns the next number, which is 1 on an empty table.
    EXPECT_EQ(a.Number(), 1);
    // Taking no invoice aborts with a message and leaves no header row.
    EXPECT_FALSE(a.TakeInvoice(std::nullopt));
    EXPECT_TRUE(ui.Showed(S("Keine Rechnung vorhanden! Vorgang wird abgebrochen")));
    EXPECT_EQ(file.Count(S("gutschriften")), 0);
    a.Start(QDate(2026, 4, 1));
    ASSERT_TRUE(a.TakeInvoice(first));
    a.SetTicked(0, true);
    a.termId = 2;
    ui.AnswerNo();  // "… jetzt fertigstellen?" No: the header goes, the ticks stay in memory only
    EXPECT_TRUE(a.Discard());
    EXPECT_EQ(file.Count(S("gutschriften")), 0);
    EXPECT_EQ(file.Count(S("gutschriften_artikel"), S("zurueck = 1")), 0);

    // Two workstations start at once and see the same number; the second to save gets the next.
    auto other = store::Database::Open(file.path());
    CreditNoteSession b(*other, file.settings(), ui);
    a.Start(QDate(2026, 4, 1));
    b.Start(QDate(2026, 4, 1));
    // Both starts see 1 because neither session has saved yet.
    EXPECT_EQ(a.Number(), b.Number());
    ASSERT_TRUE(a.TakeInvoice(first));
    ASSERT_TRUE(b.TakeInvoice(second));
    a.SetTicked(0, true);
    b.SetTicked(0, true);
    a.termId = b.termId = 2;
    ASSERT_TRUE(a.Save());
    // b's save finds number 1 taken, stores its note as 2 and tells the user so.
    ASSERT_TRUE(b.Save());
    EXPECT_TRUE(ui.Showed(S("unter der Nummer 2 gespeichert")));
    EXPECT_EQ(test::JoinedColumn(file.db(), S("SELECT gutschr_nr FROM gutschriften ORDER BY gutschr_nr")),
              S("1,2"));
    EXPECT_EQ(Num(S("SELECT rgid FROM gutschriften WHERE gutschr_nr = 2")), second);
    // No header is left without an invoice.
    EXPECT_EQ(file.Count(S("gutschriften"), S("rgid IS NULL")), 0);
}

TEST_F(CreditNoteTest, InvoiceCreditedElsewhereMeanwhileIsRefused) {
    const qint64 inv = BookPaid({{S("Ware"), 100, 19}});
    auto first = Prepare(inv, {S("Ware")});
    // Both sessions are prepared on the same invoice before either one saves.
    auto second = Prepare(inv, {S("Ware")});
    ASSERT_TRUE(first->Save());
    const QString after = Snapshot();
    // The invoice was credited after this session took it, so the save is refused with a message
    // and changes nothing.
    EXPECT_FALSE(second->Save());
    EXPECT_TRUE(ui.Showed(S("hat inzwischen eine Gutschrift erhalten")));
    EXPECT_EQ(Snapshot(), after);
}

TEST_F(CreditNoteTest, WizardOffersOnlyPaidInvoicesWithoutDiscountOrCredit) {
    const qint64 paid = BookPaid({{S("A"), 10, 19}});
    const qint64 open = BookPaid({{S("B"), 10, 19}});
    const qint64 cashDiscount = BookPaid({{S("C"), 10, 19}});
    const qint64 credited = BookPaid({{S("D"), 10, 19}});
    // An open invoice (r4 = 0), one with skonto set and one already flagged as credited are each
    // left out.
    file.db().Execute(S("UPDATE rechnungen SET r4 = 0 WHERE id = %1").arg(open));
    file.db().Execute(S("UPDATE rechnungen SET skonto = 1 WHERE id = %1").arg(cashDiscount));
    file.db().Execute(S("UPDATE rechnungen SET gutschrift = 1 WHERE id = %1").arg(credited));
    // The offered date is read from r1.
    file.db().Execute(S("UPDATE rechnungen SET r1 = '2026-05-01' WHERE id = %1").arg(paid));
    const auto offered = receivables::CreditableInvoices(file.db());
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].id, paid);
    EXPECT_EQ(offered[0].date, QDate(2026, 5, 1));
    // 10,00 at 19 % is offered at its gross of 11,90.
    EXPECT_DOUBLE_EQ(offered[0].amount, 11.9);
}

}  // namespace
}  // namespace quorvin::test
