/*
 * Books an invoice draft. BookInvoice checks the draft, computes its VAT totals and asks the stock
 * and reorder questions, then writes every table of the booking inside one store::Transaction.
 * FindArticle, MakeReorder and StoreReorder serve the stock questions. WalkStock runs the same
 * stock arithmetic twice: first only to find articles that fall below their minimum, then inside
 * the transaction to get the new stock values to write. The draft's reserved invoice row is
 * claimed by a conditional UPDATE before any other row is written, and d.booked is set only after
 * the commit.
 */
#include "invoicing/booking.h"

#include <QHash>
#include <QSqlQuery>
#include <functional>
#include <vector>

#include "common/money.h"
#include "common/text_utils.h"
#include "invoicing/positions.h"
#include "invoicing/totals.h"

namespace quorvin::invoicing {

using store::Params;

namespace {
// Shorthand for the UTF-8 literals, several of which contain umlauts.
QString S(const char* text) { return QString::fromUtf8(text); }
}  // namespace

std::optional<ArticleStock> FindArticle(store::Database& db, const QString& articleNumber) {
    // ORDER BY ID LIMIT 1 picks the row with the lowest ID when several articles share the same
    // number.
    QSqlQuery q = db.Query(S("SELECT ID, artikelname, beschreibung, lieferant, da, mindest "
                             "FROM artikel WHERE artikelnummer = :nr ORDER BY ID LIMIT 1"),
                           {{S(":nr"), articleNumber}});
    if (!q.next()) return std::nullopt;
    ArticleStock a;
    a.id = q.value(0).toLongLong();
    a.name = q.value(1).toString();
    a.description = q.value(2).toString();
    a.supplierId = q.value(3);
    // A blank da leaves stock as nullopt, which means the article keeps no stock.
    if (!q.value(4).toString().trimmed().isEmpty()) a.stock = ParseStoredNumber(q.value(4));
    // A blank minimum counts as 0. For any other text, whatever ParseStoredNumber gives is kept,
    // nullopt included, and WalkStock then skips the article.
    a.minimum = q.value(5).toString().trimmed().isEmpty() ? std::optional<double>(0.0)
                                                          : ParseStoredNumber(q.value(5));
    return a;
}

Reorder MakeReorder(store::Database& db, const ArticleStock& a, const QString& quantity) {
    Reorder r;
    r.supplierId = a.supplierId;
    QString l2, l3;
    // When there is no supplier, or the supplier row is gone, supplierId stays as the article had
    // it and both names stay empty, so supplier becomes " - ".
    if (!a.supplierId.isNull()) {
        QSqlQuery q = db.Query(S("SELECT id, l2, l3 FROM lieferanten WHERE id = :id"),
                               {{S(":id"), a.supplierId}});
        if (q.next()) {
            // supplierId is taken back from the lieferanten row, so the value stored with the
            // reorder has the type the database returns for that id.
            r.supplierId = q.value(0);
            l2 = q.value(1).toString();
            l3 = q.value(2).toString();
        }
    }
    r.supplier = l2 + S(" - ") + l3;
    r.article = a.name + S(" - ") + a.description;
    r.quantity = quantity;
    return r;
}

// The date is stored as German date text and bestellt as '0'; the caller must already hold the
// transaction.
void StoreReorder(store::Database& db, const Reorder& r, const QDate& today) {
    db.Execute(S("INSERT INTO bestellungen (datum, lieferant_id, lieferant, artikel, menge, "
                 "bestellt) VALUES (:datum, :lid, :lieferant, :artikel, :menge, '0')"),
               {{S(":datum"), GermanDate(today)},
                {S(":lid"), r.supplierId},
                {S(":lieferant"), r.supplier},
                {S(":artikel"), r.article},
                {S(":menge"), r.quantity}});
}

namespace {

// One position's effect on one article: the article's new stock after that position, as text for
// the da column.
struct StockChange {
    qint64 articleId = 0;
    QString newStock;
};

// Stock is taken for every priced position whose article keeps stock, in list order, so that
// an article listed twice is taken twice. Calls `belowMinimum` for each article that falls below
// its minimum stock.
std::vector<StockChange> WalkStock(store::Database& db, const std::vector<Position>& positions,
                                   const std::function<void(const ArticleStock&)>& belowMinimum) {
    std::vector<StockChange> changes;
    // seen caches each article by number, so a second position for the same number continues from
    // the stock the first one left. Example: stock 10, minimum 5 and two positions of 3 give the
    // changes 7 and 4, and belowMinimum fires only at the second.
    QHash<QString, ArticleStock> seen;
    for (const Position& p : positions) {
        if (p.articleNumber.isEmpty()) continue;
        if (!seen.contains(p.articleNumber)) {
            const auto found = FindArticle(db, p.articleNumber);
            // A position whose number matches no article is skipped, and that number is looked up
            // again at its next occurrence.
            if (!found) continue;
            seen.insert(p.articleNumber, *found);
        }
        ArticleStock& a = seen[p.articleNumber];
        // Skips articles without stock, with an unreadable or negative minimum, or whose stock is
        // already at or below zero. A positive stock can still go below zero through this
        // subtraction.
        if (!a.stock || !a.minimum || *a.minimum < 0 || !(*a.stock > 0)) continue;
        a.stock = *a.stock - p.quantity;
        // There is one change per position, not per article, so the last change of an article
        // holds its final stock when the changes are written in order.
        changes.push_back({a.id, FormatGeneral(*a.stock)});
        // The callback fires at every position that leaves the stock below the minimum, not only
        // at the first crossing, and only when a callback was given.
        if (*a.stock < *a.minimum && belowMinimum) belowMinimum(a);
    }
    return changes;
}

// The reorder questions, asked before anything is written.
std::vector<Reorder> AskReorders(store::Database& db, Ui& ui,
                                 const std::vector<Position>& positions) {
    std::vector<Reorder> reorders;
    // The stock changes returned here are thrown away; only the questions asked in the callback
    // matter, and nothing is written.
    WalkStock(db, positions, [&](const ArticleStock& a) {
        if (!ui.AskYesNo(S("Die Mindestlagermenge des Postens ") + a.name +
                         S(" wurde unterschritten! Soll für den Posten jetzt eine Bestellung "
                           "gespeichert werden?"))) {
            // A "no" skips the reorder for this position only; a later position of the same
            // article that stays below minimum asks again.
            return;
        }
        const auto quantity = ui.AskText(S("Artikelbestellung"),
                                         S("Bitte geben Sie die gewünschte Menge ein!"), QString());
        // A cancelled quantity dialog stores nothing; an empty text that was confirmed is still
        // kept as typed.
        if (quantity) reorders.push_back(MakeReorder(db, a, *quantity));
    });
    return reorders;
}

// A customer without a row, or with an unparsable konto, counts as having credit 0.
double CurrentCredit(store::Database& db, qint64 customerKey) {
    return ParseStoredNumber(
               db.Scalar(S("SELECT konto FROM kunden WHERE id = :id"), {{S(":id"), customerKey}}))
        .value_or(0.0);
}

// Shows a warning and yields false, so every check can return Refuse(...) directly.
bool Refuse(Ui& ui, const QString& text) {
    ui.Message(text, QString(), MessageKind::Warning);
    return false;
}

// Only positions with a tax rate take part in the totals; rows with a NULL Art_Steuersatz are left
// out.
std::vector<PricedLine> PricedLines(store::Database& db, qint64 key) {
    std::vector<PricedLine> lines;
    QSqlQuery q = db.Query(S("SELECT Art_Steuersatz, Art_Gesamt FROM rechnungen_artikel "
                             "WHERE RGID = :key AND NOT Art_Steuersatz IS NULL"),
                           {{S(":key"), key}});
    while (q.next()) lines.push_back({q.value(0).toDouble(), q.value(1).toDouble()});
    return lines;
}

void WriteSummary(store::Database& db, const InvoiceDraft& d, const BookingTotals& t) {
    // The column list grows per rate. With two rates the insert names RGID, RGNR, Satz1,
    // Satz1_Betrag, Satz2 and Satz2_Betrag, and the columns of unused rates are not written at
    // all.
    QStringList columns{S("RGID"), S("RGNR")};
    QStringList holders{S(":key"), S(":nr")};
    Params params{{S(":key"), d.key}, {S(":nr"), QString::number(d.number)}};
    for (size_t i = 0; i < t.rates.size(); ++i) {
        const QString n = QString::number(i + 1);
        columns << S("Satz") + n << S("Satz") + n + S("_Betrag");
        holders << S(":satz") + n << S(":betrag") + n;
        params.emplace_back(S(":satz") + n, t.rates[i]);
        params.emplace_back(S(":betrag") + n, t.summary[i]);
    }
    // Only column names built here go into the SQL text; every value is passed as a bound
    // parameter.
    db.Execute(S("INSERT INTO rechnungen_betraege (%1) VALUES (%2)")
                   .arg(columns.join(QLatin1Char(',')), holders.join(QLatin1Char(','))),
               params);
}

}  // namespace

bool BookInvoice(store::Database& db, Ui& ui, InvoiceDraft& d, const QDate& today) {
    // A draft that is already booked is refused without a message.
    if (d.booked) return false;
    if (!d.recipient) {
        ui.ShowNotice(
            S("Sie haben keinen Empfänger ausgewählt! \r\n\r\nBitte wählen Sie zuerst "
              "einen Empfänger aus!"));
        return false;
    }
    if (!d.paymentTermId) return Refuse(ui, S("Bitte wählen Sie eine Zahlungsbedingung aus!"));
    if (!d.openingTextId) {
        return Refuse(ui, S("Bitte wählen Sie eine Textvorlage für den Text vor der Postenliste "
                            "aus!"));
    }
    if (!d.closingTextId) {
        return Refuse(ui, S("Bitte wählen Sie eine Textvorlage für den abschliessenden Text nach "
                            "der Postenliste aus!"));
    }
    // A blank discount is allowed; any other text must parse as a German number such as 3,5.
    if (!d.discount.trimmed().isEmpty() && !ParseGermanNumber(d.discount)) {
        return Refuse(ui, S("Der Rabatt (auf RG) \"%1\" ist keine gültige Zahl.\n\nBitte den "
                            "Rabatt in Prozent mit Dezimalkomma eingeben, zum Beispiel 3,5!")
                              .arg(d.discount.trimmed()));
    }
    // The positions are loaded by invoice number, while the priced lines for the totals are read
    // by the draft's key.
    const std::vector<Position> positions = LoadPositions(db, d.number);
    if (positions.empty()) return Refuse(ui, S("Bitte wählen Sie erst einen Posten aus!"));

    const Recipient& customer = *d.recipient;
    const BookingTotals t =
        ComputeBookingTotals(PricedLines(db, d.key), d.DiscountPercent(), d.Tax());
    // The summary has columns for only three rates, so a fourth rate is refused before any stock
    // question is asked.
    if (t.distinctRates > 3) {
        return Refuse(ui, S("Die Rechnung enthält %1 verschiedene Steuersätze. Eine Rechnung kann "
                            "höchstens drei verschiedene Steuersätze ausweisen. Bitte fassen Sie "
                            "die Posten auf höchstens drei Steuersätze zusammen oder schreiben Sie "
                            "eine weitere Rechnung.")
                              .arg(t.distinctRates));
    }

    // The reorder questions are asked before the transaction opens, so no lock is held while the
    // user answers; the answers are written inside it.
    const std::vector<Reorder> reorders = AskReorders(db, ui, positions);
    const int euDelivery = d.TaxFreeDelivery() ? 1 : 0;
    const QString numberText = QString::number(d.number);
    const QString oneLine = customer.OneLineText();

    // Stock and credit are read again under the write lock: another program instance may have
    // booked against the same article or customer since they were shown.
    store::Transaction tx(db);
    // The settlement is computed from the credit read inside the transaction. Its state and open
    // amount go into r4 and r5, its takenFromCredit into konto, and its customerCredit and
    // historyAmount are written further down.
    const CreditSettlement credit =
        SettleCredit(t.amountToPay, CurrentCredit(db, customer.customerKey), d.alreadyPaid);
    // The invoice row first: only the placeholder that this program reserved for the draft
    // becomes the invoice. Anything else (a number another program booked or took over) is
    // refused before a single row is written.
    const int taken = db.Execute(
        S("UPDATE rechnungen SET mahn = 0, teil = 0, r7 = 0, skonto = 0, gutschrift = 0, "
          "kunde = :kunde, r6 = :r6, rabatt = :rabatt, r1 = :r1, r3 = :r3, r4 = :r4, "
          "r5 = :r5, rn = :rn, zahlung_ID = :zahlung, EU_Lieferung = :eu, "
          "text_vor_id = :vor, text_nach_id = :nach, konto = :konto, "
          "steuermodus = :steuermodus%1 WHERE id = :key AND "
          "rn = :rn_held AND kunde IS NULL AND r1 IS NULL AND EXISTS (SELECT 1 FROM "
          "invoice_number_owners WHERE rn = :rn_owned AND owner = :owner)")
            .arg(d.offerKey ? S(", ANGKEY = :angkey") : QString()),
        [&] {
            // The invoice number is bound under three names, one for each place it is used in the
            // statement. :owner is this database connection's owner id, checked against
            // invoice_number_owners.
            Params p{{S(":kunde"), customer.customerKey},
                     {S(":r6"), d.dueDate},
                     {S(":rabatt"), d.DiscountPercent()},
                     {S(":r1"), d.invoiceDate},
                     {S(":r3"), oneLine},
                     {S(":r4"), credit.state},
                     {S(":r5"), credit.openAmount},
                     {S(":rn"), d.number},
                     {S(":zahlung"), *d.paymentTermId},
                     {S(":eu"), euDelivery},
                     {S(":vor"), *d.openingTextId},
                     {S(":nach"), *d.closingTextId},
                     {S(":konto"), credit.takenFromCredit},
                     {S(":steuermodus"), d.StoredTaxMode()},
                     {S(":key"), d.key},
                     {S(":rn_held"), d.number},
                     {S(":rn_owned"), d.number},
                     {S(":owner"), db.OwnerId()}};
            // ANGKEY is set, and its placeholder bound, only when the draft comes from an offer;
            // the SET clause gets the column through %1 above.
            if (d.offerKey) p.emplace_back(S(":angkey"), *d.offerKey);
            return p;
        }());
    // Zero rows means the row no longer holds this number, is already filled (kunde or r1 set) or
    // is no longer owned by this program. The transaction is rolled back before the user is told.
    if (taken != 1) {
        tx.Rollback();
        return Refuse(ui, S("Die Rechnungsnummer %1 ist nicht mehr für diese Rechnung reserviert: "
                            "sie wurde an einem anderen Arbeitsplatz gebucht oder vergeben. Die "
                            "Rechnung wurde nicht gebucht.")
                              .arg(d.number));
    }
    // The reservation is released only once the row has become the invoice.
    db.Execute(S("DELETE FROM invoice_number_owners WHERE rn = :rn"), {{S(":rn"), d.number}});
    // The stock is walked again inside the transaction, so each article is read afresh. No
    // callback is passed, because the questions were asked already.
    for (const StockChange& c : WalkStock(db, positions, {})) {
        db.Execute(S("UPDATE artikel SET da = :da WHERE ID = :id"),
                   {{S(":da"), c.newStock}, {S(":id"), c.articleId}});
    }
    for (const Reorder& r : reorders) StoreReorder(db, r, today);
    // WriteSummary must come before the credit-note copy of rechnungen_betraege below, because
    // that copy selects the summary row written here.
    WriteSummary(db, d, t);
    // The journal row takes the journal totals, the same state as the invoice row and a mahngeb of
    // 0.
    db.Execute(S("INSERT INTO steuer (rg_id, datum, betrag, status, kunde, kdnr, satz1, satz2, "
                 "nettobetrag, mahngeb, renr) VALUES (:key, :datum, :betrag, :status, :kunde, "
                 ":kdnr, :satz1, :satz2, :netto, 0, :renr)"),
               {{S(":key"), d.key},
                {S(":datum"), d.invoiceDate},
                {S(":betrag"), t.journalGross},
                {S(":status"), credit.state},
                {S(":kunde"), oneLine},
                {S(":kdnr"), customer.customerNumber},
                {S(":satz1"), t.journalVat1},
                {S(":satz2"), t.journalVat2},
                {S(":netto"), t.journalNet},
                {S(":renr"), numberText}});
    // The customer's konto is rewritten only when the settlement says it changed.
    if (credit.creditChanged) {
        db.Execute(S("UPDATE kunden SET konto = :konto WHERE id = :id"),
                   {{S(":konto"), credit.customerCredit}, {S(":id"), customer.customerKey}});
    }
    // A history row with status '2' is written only when the settlement gives a history amount.
    if (credit.historyAmount) {
        db.Execute(S("INSERT INTO kunden_konto_history (kdid, Datum, betrag, status) "
                     "VALUES (:kdid, :datum, :betrag, '2')"),
                   {{S(":kdid"), customer.customerKey},
                    {S(":datum"), today},
                    {S(":betrag"), *credit.historyAmount}});
    }
    const Params key{{S(":key"), d.key}};
    // Copies the positions and, in the next statement, the VAT summary into the credit-note tables
    // by selecting them back by key, so they match exactly what was just written.
    db.Execute(S("INSERT INTO gutschriften_artikel (RGID, RGNR, Art_Nr, Art_Name, Art_Datum, "
                 "Art_Menge, Art_Einzelpreis, Art_Steuersatz, Art_Beschr, Art_Rabatt, Art_Gesamt, "
                 "Art_Max, Art_Gruppe) SELECT RGID, RGNR, Art_Nr, Art_Name, Art_Datum, Art_Menge, "
                 "Art_Einzelpreis, Art_Steuersatz, Art_Beschr, Art_Rabatt, Art_Gesamt, Art_Max, "
                 "Art_Gruppe FROM rechnungen_artikel WHERE RGID = :key"),
               key);
    db.Execute(S("INSERT INTO gutschriften_betraege (RGID, RGNR, Satz1, Satz1_Betrag, Satz2, "
                 "Satz2_Betrag, Satz3, Satz3_Betrag) SELECT RGID, RGNR, Satz1, Satz1_Betrag, "
                 "Satz2, Satz2_Betrag, Satz3, Satz3_Betrag FROM rechnungen_betraege "
                 "WHERE RGID = :key"),
               key);
    // Both statistics statements are prepared once and then run for each position.
    QSqlQuery customers = db.Prepare(
        S("INSERT INTO Statistik_Kunden (RG_NR, kunde, kunde0, kunde1, kunde2, kunde3, kunde4) "
          "VALUES (:nr, :kunde, :k0, :k1, :k2, :datum, :gesamt)"));
    QSqlQuery articles =
        db.Prepare(S("INSERT INTO Statistik_Artikel (RG_NR, art1, art2, art3, art_nr) "
                     "VALUES (:nr, :name, :menge, :gesamt, :artnr)"));
    // Every position gives one customer statistics row, whose k2 reads like "2 x name", and one
    // article statistics row, including positions that have no article number.
    for (const Position& p : positions) {
        store::Database::Run(customers, {{S(":nr"), numberText},
                                         {S(":kunde"), customer.customerKey},
                                         {S(":k0"), customer.customerNumber},
                                         {S(":k1"), oneLine},
                                         {S(":k2"), FormatGeneral(p.quantity) + S(" x ") + p.name},
                                         {S(":datum"), d.invoiceDate},
                                         {S(":gesamt"), p.total}});
        store::Database::Run(articles, {{S(":nr"), numberText},
                                        {S(":name"), p.name},
                                        {S(":menge"), p.quantity},
                                        {S(":gesamt"), p.total},
                                        {S(":artnr"), p.articleNumber}});
    }
    // A resubmission row is written only when the draft asks for one, with the customer's display
    // line and status 0.
    if (d.resubmission) {
        db.Execute(S("INSERT INTO wieder (datum, kd_id, rg_id, kunde, Status) "
                     "VALUES (:datum, :kdid, :key, :kunde, 0)"),
                   {{S(":datum"), d.resubmissionDate},
                    {S(":kdid"), customer.customerKey},
                    {S(":key"), d.key},
                    {S(":kunde"), customer.DisplayLine()}});
    }
    // Only here does the booking become visible as a whole; an error thrown anywhere above never
    // reaches this commit.
    tx.Commit();
    // booked is set after the commit, so if Commit throws, the draft stays bookable.
    d.booked = true;
    // One notice for each stored reorder, shown only after the commit.
    for (size_t i = 0; i < reorders.size(); ++i) {
        ui.ShowNotice(
            S("Der Artikel wurde in die Bestellliste gespeichert! Bestellen können Sie "
              "in der Lieferantenverwaltung!"));
    }
    return true;
}

}  // namespace quorvin::invoicing
