/*
 * Stores and reads offers in the angebot and angebot_artikel tables, with offer_owners recording
 * which running program holds an unfinished offer. A new offer begins as a header row carrying
 * only its number (StartNewOffer or CopyOffer). Positions are then added and edited against that
 * number. FinishOffer fills in the customer, dates and totals; setting KDID is what makes the
 * header a saved offer. Until then the offer counts as unfinished, and DiscardUnfinishedOffer or
 * RemoveUnfinishedOffers delete it with its positions. Writes that must agree on the offer number
 * or on the header's state run inside one store::Transaction.
 */
#include "invoicing/offers.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/rich_text.h"
#include "common/text_utils.h"
#include "invoicing/booking.h"
#include "invoicing/positions.h"
#include "invoicing/totals.h"
#include "store/sender_data.h"

namespace quorvin::invoicing {

namespace {

using store::Params;

// Converts UTF-8 literals so that the German texts keep their umlauts.
QString S(const char* text) { return QString::fromUtf8(text); }

// A setting counts as on when its trimmed text is "true" in any letter case, or when
// ReadSettingBool reports it set; either form is enough.
bool SettingTrue(const Settings& s, const char* section, const char* key) {
    const QString v = s.ReadSetting(S(section), S(key)).trimmed();
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           s.ReadSettingBool(S(section), S(key));
}

// Null or blank stored values become nullopt rather than 0. This is what tells a free-text
// position (no ARTSTEUER) apart from a 0 % one, so callers that need an amount use value_or(0.0).
std::optional<double> StoredNumber(const QVariant& v) {
    if (v.isNull() || v.toString().trimmed().isEmpty()) return std::nullopt;
    return ParseStoredNumber(v);
}

// A QDate column is taken as it is. Otherwise only the first ten characters are tried, first as an
// ISO date and then in German form, so a stored value with a time part still yields its date.
QDate DateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = v.toString().left(10);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : ParseGermanDate(t);
}

// ReadPosition reads these columns by index, so the list and ReadPosition must change together.
const char* const kPositionColumns =
    "id, DATUM, ARTNR, ARTNAME, ARTBESCHR, ARTSTEUER, ARTBETR, ARTRABATT, ARTMENGE, ARTGESAMT, "
    "ARTGRUPPE";

// Maps one row selected with kPositionColumns. A missing rate stays nullopt, which marks a
// free-text line; missing amounts become 0, and a null group becomes 1.
OfferPosition ReadPosition(const QSqlQuery& q) {
    OfferPosition p;
    p.id = q.value(0).toLongLong();
    p.date = DateOf(q.value(1));
    p.articleNumber = q.value(2).toString();
    p.name = q.value(3).toString();
    p.description = q.value(4).toString();
    p.vatRate = StoredNumber(q.value(5));
    p.unitPrice = StoredNumber(q.value(6)).value_or(0.0);
    p.discount = StoredNumber(q.value(7)).value_or(0.0);
    p.quantity = StoredNumber(q.value(8)).value_or(0.0);
    p.total = StoredNumber(q.value(9)).value_or(0.0);
    p.group = q.value(10).isNull() ? 1 : q.value(10).toInt();
    return p;
}

// Under the caller's write transaction: the number after the highest one used by a header or a
// position, so that a new offer never meets positions left behind under its number.
std::optional<qint64> HighestOfferNumber(store::Database& db) {
    const QVariant header = db.Scalar(S("SELECT MAX(ANGEBNR) FROM angebot"));
    const QVariant keyed = db.Scalar(S("SELECT MAX(ANGKEY) FROM angebot"));
    const QVariant positions = db.Scalar(S("SELECT MAX(ANGKEY) FROM angebot_artikel"));
    std::optional<qint64> highest;
    // Null maxima from empty tables are skipped. For example, headers up to 41 and a leftover
    // position under 43 give 43, so the next offer gets 44.
    for (const QVariant& v : {header, keyed, positions}) {
        if (v.isNull() || !v.isValid()) continue;
        const qint64 n = v.toLongLong();
        if (!highest || n > *highest) highest = n;
    }
    // nullopt only when no table holds any number, which StartNewOffer treats as the very first
    // offer.
    return highest;
}

qint64 InsertOfferHeader(store::Database& db, std::optional<qint64> startNumber) {
    const auto highest = HighestOfferNumber(db);
    // The stored highest number plus one wins over startNumber; startNumber (or 1) is used only
    // while nothing is numbered yet. For example, a typed start of 1000 is used once, and every
    // later offer counts on from the table.
    const qint64 number = highest ? *highest + 1 : startNumber.value_or(1);
    // The number serves as both ANGKEY and ANGEBNR, and KDID stays null, which is what marks the
    // header as unfinished.
    db.Execute(S("INSERT INTO angebot (ANGKEY, ANGEBNR) VALUES (:key, :key)"),
               {{S(":key"), number}});
    const QString owner = db.OwnerId();
    // Any stale owner row under this number is removed first, so the key ends up with exactly one
    // owner row: this program's.
    db.Execute(S("DELETE FROM offer_owners WHERE ANGKEY = :key"), {{S(":key"), number}});
    db.Execute(S("INSERT INTO offer_owners (ANGKEY, owner) VALUES (:key, :owner)"),
               {{S(":key"), number}, {S(":owner"), owner}});
    return number;
}

// Deletes an unfinished offer only: a saved one is never lost by leaving the editor.
void DeleteUnfinished(store::Database& db, qint64 key) {
    // The saved check and the deletes share one transaction, so the header cannot become saved
    // between the check and the deletes.
    const Params p{{S(":key"), key}};
    store::Transaction tx(db);
    const bool saved =
        db.Scalar(S("SELECT count(*) FROM angebot WHERE ANGKEY = :key AND KDID IS NOT NULL"), p)
            .toInt() > 0;
    if (!saved) {
        db.Execute(S("DELETE FROM angebot_artikel WHERE ANGKEY = :key"), p);
        db.Execute(S("DELETE FROM angebot WHERE ANGKEY = :key"), p);
    }
    // The owner row is removed in every case, including for a saved offer, because this program no
    // longer holds the key.
    db.Execute(S("DELETE FROM offer_owners WHERE ANGKEY = :key"), p);
    tx.Commit();
}

}  // namespace

// The Kleinunternehmer/Sub lock overrides the chosen mode and gives no tax at all. Otherwise mode
// 1 yields Gross and every other value yields Net.
TaxKind OfferDraft::Tax() const {
    if (taxLocked) return TaxKind::None;
    return taxMode == 1 ? TaxKind::Gross : TaxKind::Net;
}

// An empty field counts as "0", and text that does not parse also gives 0. For example, "3,5"
// gives 3.5, while "abc" gives 0.
double OfferDraft::DiscountPercent() const {
    return ParseGermanNumber(discount.trimmed().isEmpty() ? S("0") : discount).value_or(0.0);
}

void OfferDraft::SetOfferDate(const QDate& date) {
    offerDate = date;
    // validityDays must already be set, as Reset does before calling this. For example,
    // validityDays 30 puts validUntil 30 days after the offer date.
    validUntil = date.addDays(validityDays);
}

void OfferDraft::Reset(const Settings& settings, const QDate& today) {
    recipient.reset();
    priceGroup = 1;
    taxLocked =
        SettingTrue(settings, "User", "Kleinunternehmer") || SettingTrue(settings, "User", "Sub");
    bool ok = false;
    // User/Angebot is read before SetOfferDate so that the validity date uses it. A missing or
    // non-numeric value falls back to 30 days.
    const int days = settings.ReadSetting(S("User"), S("Angebot")).trimmed().toInt(&ok);
    validityDays = ok ? days : 30;
    SetOfferDate(today);
    discount = S("0,00");
}

// The customer's price group replaces the default. A positive cash discount becomes the typed
// discount text, and anything else resets the discount to "0,00".
void OfferDraft::SetRecipient(const Recipient& customer) {
    recipient = customer;
    priceGroup = customer.priceGroup;
    discount = customer.cashDiscount > 0 ? FormatGeneral(customer.cashDiscount) : S("0,00");
}

QString CleanOfferText(const QString& text) {
    QString out = text;
    out.replace(QChar(0x0022), QChar(0x00B4));
    out.replace(QChar(0x201E), QChar(0x00B4));
    out.replace(QChar(0x201C), QChar(0x0060));
    return out;
}

void RemoveUnfinishedOffers(store::Database& db) {
    store::Transaction tx(db);
    std::vector<qint64> keys;
    {
        // The keys are collected and the query is closed before anything is deleted; all of it
        // runs in one transaction.
        QSqlQuery q =
            db.Query(S("SELECT a.ANGKEY, o.owner FROM angebot a LEFT JOIN offer_owners o "
                       "ON o.ANGKEY = a.ANGKEY WHERE a.KDID IS NULL AND a.ANGKEY IS NOT NULL"));
        // OwnerAlive is asked once per distinct owner and the answer is cached, because many
        // leftover headers can share one owner.
        QHash<QString, bool> alive;
        while (q.next()) {
            const QString owner = q.value(1).toString();
            // This program's own leftovers go too: the window that held them starts afresh.
            if (!owner.isEmpty() && owner != db.OwnerId()) {
                if (!alive.contains(owner)) alive.insert(owner, db.OwnerAlive(owner));
                if (alive.value(owner)) continue;
            }
            // Reached for headers with no owner row, with this program's owner, or whose owner no
            // longer runs.
            keys.push_back(q.value(0).toLongLong());
        }
    }
    for (const qint64 key : keys) {
        const Params p{{S(":key"), key}};
        db.Execute(S("DELETE FROM angebot_artikel WHERE ANGKEY = :key"), p);
        db.Execute(S("DELETE FROM angebot WHERE ANGKEY = :key AND KDID IS NULL"), p);
        db.Execute(S("DELETE FROM offer_owners WHERE ANGKEY = :key"), p);
    }
    // Headers without a number and positions without a header: an older version's clean-up
    // left them behind. A running program inserts its header before any position.
    db.Execute(S("DELETE FROM angebot WHERE KDID IS NULL AND ANGKEY IS NULL"));
    // Positions whose key is null or names no header are also removed. The subquery leaves out
    // null keys because in SQL, NOT IN against a list that holds NULL matches no row.
    db.Execute(
        S("DELETE FROM angebot_artikel WHERE ANGKEY IS NULL OR ANGKEY NOT IN "
          "(SELECT ANGKEY FROM angebot WHERE ANGKEY IS NOT NULL)"));
    tx.Commit();
}

void StartNewOffer(store::Database& db, const Settings& settings, Ui& ui, OfferDraft& draft) {
    std::optional<qint64> start;
    // The user is asked for a start number only when no number exists anywhere. A cancelled dialog
    // falls back to "1" without a message; blank, non-numeric, zero or negative input shows the
    // notice and also gives 1.
    if (!HighestOfferNumber(db)) {
        ui.Message(S("Sie haben bisher keine Angebote geschrieben, bitte vergeben Sie nun eine "
                     "Anfangsnummer!"),
                   QString(), MessageKind::Information);
        const auto typed = ui.AskText(
            S("Startnummer für Angebote"),
            S("Bitte die Startnummer eingeben (ohne Jahreszahl oder andere Zusätze!)"), S("1"));
        bool ok = false;
        const qint64 n = (typed ? *typed : S("1")).trimmed().toLongLong(&ok);
        if (ok && n > 0) {
            start = n;
        } else {
            ui.Message(S("Sie haben keine Zahl eingeben, daher wird als Startnummer <1> gesetzt!"),
                       QString(), MessageKind::Information);
            start = 1;
        }
    }
    // The header is inserted in its own transaction, and InsertOfferHeader reads the highest
    // number again inside it. The check above therefore only decides whether to ask; it does not
    // reserve the number.
    store::Transaction tx(db);
    const qint64 number = InsertOfferHeader(db, start);
    tx.Commit();
    draft.key = number;
    draft.Reset(settings);
}

bool DiscardUnfinishedOffer(store::Database& db, Ui& ui, OfferDraft& draft) {
    if (draft.key == 0) return true;
    const bool hasPositions =
        db.Scalar(S("SELECT count(*) FROM angebot_artikel WHERE ANGKEY = :key"),
                  {{S(":key"), draft.key}})
            .toInt() > 0;
    // Only an offer that has positions triggers the question, and answering yes keeps everything
    // and returns false. An empty header is deleted without asking.
    if (hasPositions &&
        ui.AskYesNo(S("Das Angebot wurde noch nicht fertiggestellt und wird jetzt gelöscht! "
                      "Wollen Sie das Angebot jetzt fertigstellen?"))) {
        return false;
    }
    // DeleteUnfinished keeps a header that already has a customer, so a finished offer survives
    // this call. The key is cleared either way, so the next start begins afresh.
    DeleteUnfinished(db, draft.key);
    draft.key = 0;
    return true;
}

OfferTotals ComputeOfferTotals(store::Database& db, qint64 key, double discountPercent,
                               TaxKind tax) {
    std::vector<PricedLine> lines;
    QSqlQuery q = db.Query(S("SELECT ARTSTEUER, ARTGESAMT FROM angebot_artikel "
                             "WHERE ANGKEY = :key AND NOT ARTSTEUER IS NULL"),
                           {{S(":key"), key}});
    while (q.next())
        lines.push_back(
            {StoredNumber(q.value(0)).value_or(0.0), StoredNumber(q.value(1)).value_or(0.0)});
    // Free-text lines (null ARTSTEUER) are excluded by the query. Each remaining position
    // contributes its rate and line total, and the journal net, gross and rate count are returned.
    const BookingTotals t = ComputeBookingTotals(lines, discountPercent, tax);
    return {t.journalNet, t.journalGross, t.distinctRates};
}

bool FinishOffer(store::Database& db, Ui& ui, const OfferDraft& draft, const QDate& today) {
    const Params key{{S(":key"), draft.key}};
    // Each check below tells the user and returns before anything is written.
    if (draft.key == 0 ||
        db.Scalar(S("SELECT count(*) FROM angebot_artikel WHERE ANGKEY = :key"), key).toInt() ==
            0) {
        ui.Message(S("Bitte wählen Sie erst einen Posten aus!"), QString(),
                   MessageKind::Information);
        return false;
    }
    if (!draft.recipient) {
        ui.ShowNotice(
            S("Sie haben keinen Empfänger ausgewählt! \r\n\r\nBitte wählen Sie zuerst einen "
              "Empfänger aus!"));
        return false;
    }
    // A blank discount passes because it means 0; only non-blank text that does not parse is
    // refused.
    if (!draft.discount.trimmed().isEmpty() && !ParseGermanNumber(draft.discount)) {
        ui.Message(S("Der Rabatt (auf GP) \"%1\" ist keine gültige Zahl.\n\nBitte den Rabatt in "
                     "Prozent mit Dezimalkomma eingeben, zum Beispiel 3,5!")
                       .arg(draft.discount.trimmed()),
                   QString(), MessageKind::Warning);
        return false;
    }
    const double discount = draft.DiscountPercent();
    const int rates = ComputeOfferTotals(db, draft.key, discount, draft.Tax()).distinctRates;
    // For example, positions at 19 %, 7 % and 0 % pass, while a fourth distinct rate is refused.
    if (rates > 3) {
        ui.Message(S("Die Rechnung enthält %1 verschiedene Steuersätze. Eine Rechnung kann "
                     "höchstens drei verschiedene Steuersätze ausweisen. Bitte fassen Sie die "
                     "Posten auf höchstens drei Steuersätze zusammen oder schreiben Sie eine "
                     "weitere Rechnung.")
                       .arg(rates),
                   QString(), MessageKind::Warning);
        return false;
    }

    // The stock questions come before anything is written; an offer takes no stock.
    std::vector<Reorder> reorders;
    // Text rows and positions without an article number are never checked against stock.
    for (const OfferPosition& p : LoadOfferPositions(db, draft.key)) {
        if (p.IsTextRow() || p.articleNumber.isEmpty()) continue;
        const auto a = FindArticle(db, p.articleNumber);
        // The user is asked only when the article keeps stock, has a non-negative minimum, has
        // stock above 0, and the offered quantity exceeds that stock. For example, stock 5 with
        // quantity 8 asks, while stock 0 never does.
        if (!a || !a->stock || !a->minimum || *a->minimum < 0 || !(*a->stock > 0) ||
            !(p.quantity > *a->stock)) {
            continue;
        }
        if (!ui.AskYesNo(S("Die Lagermenge des Postens ") + a->name +
                         S(" reicht nicht für den angebotenen Auftrag! Soll für den Posten jetzt "
                           "vorsorglich eine Bestellung gespeichert werden?"))) {
            continue;
        }
        const auto quantity = ui.AskText(S("Artikelbestellung"),
                                         S("Bitte geben Sie die gewünschte Menge ein!"), QString());
        // A cancelled quantity dialog stores no reorder. Reorders are only collected here and are
        // written after the header update succeeds.
        if (quantity) reorders.push_back(MakeReorder(db, *a, *quantity));
    }

    const Recipient& r = *draft.recipient;
    store::Transaction tx(db);
    // The positions are read again under the write lock.
    const OfferTotals t = ComputeOfferTotals(db, draft.key, discount, draft.Tax());
    // KDID IS NULL in the WHERE clause lets the update apply only once. A header already saved or
    // deleted yields 0 rows, and the rollback below leaves everything unwritten.
    const int updated = db.Execute(
        S("UPDATE angebot SET ANGRABATT = :rabatt, ANGEBDATE = :datum, ANGEBDATE2 = :gueltig, "
          "KDID = :kdid, KDNR = :kdnr, ANGKUNDE = :kunde, ANGBETRAG = :netto, "
          "ANGBETRAG_BRUTTO = :brutto WHERE ANGKEY = :key AND KDID IS NULL"),
        {{S(":rabatt"), discount},
         {S(":datum"), draft.offerDate},
         {S(":gueltig"), draft.validUntil},
         {S(":kdid"), r.customerKey},
         {S(":kdnr"), r.customerNumber},
         {S(":kunde"), r.OneLineText()},
         {S(":netto"), AmountValue(t.net)},
         {S(":brutto"), AmountValue(t.gross)},
         {S(":key"), draft.key}});
    if (updated != 1) {
        tx.Rollback();
        ui.Message(S("Das Angebot %1 ist nicht mehr in der Datenbank vorhanden und wurde nicht "
                     "gespeichert. Es wird weder gedruckt noch verschickt.")
                       .arg(draft.key),
                   QString(), MessageKind::Error);
        return false;
    }
    // Reorders and the owner removal share the header's transaction, so they are stored only
    // together with a saved offer.
    for (const Reorder& reorder : reorders) StoreReorder(db, reorder, today);
    db.Execute(S("DELETE FROM offer_owners WHERE ANGKEY = :key"), key);
    tx.Commit();
    // One notice is shown per stored reorder, and only after the commit.
    for (size_t i = 0; i < reorders.size(); ++i) {
        ui.ShowNotice(
            S("Der Artikel wurde in die Bestellliste gespeichert! Bestellen können Sie später in "
              "der Lieferantenverwaltung!"));
    }
    return true;
}

std::vector<OfferPosition> LoadOfferPositions(store::Database& db, qint64 key) {
    std::vector<OfferPosition> rows;
    // Sorted by group and then by id, so the positions of a group stay together in id order.
    QSqlQuery q = db.Query(S("SELECT %1 FROM angebot_artikel WHERE ANGKEY = :key "
                             "ORDER BY ARTGRUPPE ASC, id ASC")
                               .arg(S(kPositionColumns)),
                           {{S(":key"), key}});
    while (q.next()) rows.push_back(ReadPosition(q));
    return rows;
}

std::optional<OfferPosition> LoadOfferPosition(store::Database& db, qint64 id) {
    QSqlQuery q =
        db.Query(S("SELECT %1 FROM angebot_artikel WHERE id = :id").arg(S(kPositionColumns)),
                 {{S(":id"), id}});
    // nullopt when no row has that id.
    if (!q.next()) return std::nullopt;
    return ReadPosition(q);
}

qint64 AddOfferPosition(store::Database& db, qint64 key, const NewOfferPosition& p) {
    // A total passed in (as from a copy) is stored as it is; otherwise TotalWhenAdded computes it
    // from quantity, price and discount. Every new position starts in group 1.
    const double total = p.total ? *p.total : TotalWhenAdded(p.quantity, p.unitPrice, p.discount);
    return db.Insert(
        S("INSERT INTO angebot_artikel (ANGKEY, DATUM, ARTNR, ARTNAME, ARTBESCHR, ARTSTEUER, "
          "ARTBETR, ARTRABATT, ARTMENGE, ARTGESAMT, ARTGRUPPE) VALUES (:key, :datum, :artnr, "
          ":name, :beschr, :satz, :preis, :rabatt, :menge, :gesamt, 1)"),
        {{S(":key"), key},
         {S(":datum"), p.date},
         {S(":artnr"), p.articleNumber},
         {S(":name"), p.name},
         {S(":beschr"), p.description},
         {S(":satz"), p.vatRate},
         {S(":preis"), p.unitPrice},
         {S(":rabatt"), p.discount},
         {S(":menge"), p.quantity},
         {S(":gesamt"), total}});
}

std::optional<qint64> AddOfferText(store::Database& db, qint64 key, const QString& text) {
    // Blank text adds no row. The row inserted here is later recognised as text by its null
    // ARTSTEUER.
    if (text.trimmed().isEmpty()) return std::nullopt;
    return db.Insert(S("INSERT INTO angebot_artikel (ANGKEY, ARTBESCHR, ARTGRUPPE) "
                       "VALUES (:key, :text, 1)"),
                     {{S(":key"), key}, {S(":text"), text}});
}

OfferPosition UpdateOfferPosition(store::Database& db, qint64 id, OfferField field, double value) {
    auto p = LoadOfferPosition(db, id);
    // A vanished position throws store::DbError. A text row is returned unchanged because it has
    // no amounts to edit.
    if (!p) throw store::DbError(S("Der Posten ist nicht mehr vorhanden."));
    if (p->IsTextRow()) return *p;
    switch (field) {
        case OfferField::Quantity:
            p->quantity = value;
            break;
        case OfferField::UnitPrice:
            p->unitPrice = value;
            break;
        case OfferField::Discount:
            p->discount = value;
            break;
    }
    // The total is recomputed from all three values with TotalWhenEdited whichever field changed,
    // and the four columns are written together.
    p->total = TotalWhenEdited(p->quantity, p->unitPrice, p->discount);
    db.Execute(S("UPDATE angebot_artikel SET ARTMENGE = :menge, ARTBETR = :preis, "
                 "ARTRABATT = :rabatt, ARTGESAMT = :gesamt WHERE id = :id"),
               {{S(":menge"), p->quantity},
                {S(":preis"), p->unitPrice},
                {S(":rabatt"), p->discount},
                {S(":gesamt"), p->total},
                {S(":id"), id}});
    return *p;
}

void UpdateOfferPositionDetails(store::Database& db, qint64 id, const OfferPositionDetails& d) {
    const auto p = LoadOfferPosition(db, id);
    // A vanished position is ignored here, whereas UpdateOfferPosition throws.
    if (!p) return;
    // A free-text line keeps its kind: only its text and group change.
    if (p->IsTextRow()) {
        db.Execute(S("UPDATE angebot_artikel SET ARTBESCHR = :beschr, ARTGRUPPE = :gruppe "
                     "WHERE id = :id"),
                   {{S(":beschr"), d.description}, {S(":gruppe"), d.group}, {S(":id"), id}});
        return;
    }
    // The amounts and the VAT rate are left untouched; UpdateOfferPosition is the path that
    // changes amounts.
    db.Execute(S("UPDATE angebot_artikel SET DATUM = :datum, ARTNAME = :name, "
                 "ARTBESCHR = :beschr, ARTGRUPPE = :gruppe WHERE id = :id"),
               {{S(":datum"), d.date},
                {S(":name"), d.name},
                {S(":beschr"), d.description},
                {S(":gruppe"), d.group},
                {S(":id"), id}});
}

void DeleteOfferPosition(store::Database& db, qint64 id) {
    db.Execute(S("DELETE FROM angebot_artikel WHERE id = :id"), {{S(":id"), id}});
}

double OfferSubtotal(store::Database& db, qint64 key) {
    // SQLite's TOTAL returns 0.0 rather than NULL for an offer without positions, and the null
    // totals of text rows add nothing.
    return db
        .Scalar(S("SELECT TOTAL(ARTGESAMT) FROM angebot_artikel WHERE ANGKEY = :key"),
                {{S(":key"), key}})
        .toDouble();
}

namespace {

std::optional<OfferArticle> ReadArticle(QSqlQuery& q, const OfferDraft& draft, int priceGroup) {
    if (!q.next()) return std::nullopt;
    OfferArticle a;
    a.articleNumber = q.value(0).toString();
    a.name = q.value(1).toString();
    a.description = q.value(2).toString();
    a.vatRate = draft.taxLocked ? 0.0 : StoredNumber(q.value(3)).value_or(0.0);
    // Only the first matching row is read. Price group 2 takes preis2 and every other group takes
    // preis, so a group 3 customer also gets preis. With taxLocked the rate is 0 whatever the
    // article stores.
    a.price = StoredNumber(q.value(priceGroup == 2 ? 5 : 4));
    return a;
}

}  // namespace

std::optional<OfferArticle> LoadOfferArticle(store::Database& db, const OfferDraft& draft,
                                             qint64 articleId) {
    QSqlQuery q = db.Query(S("SELECT artikelnummer, artikelname, beschreibung, ve, preis, preis2 "
                             "FROM artikel WHERE ID = :id"),
                           {{S(":id"), articleId}});
    return ReadArticle(q, draft, draft.priceGroup);
}

std::optional<OfferArticle> FindOfferArticle(store::Database& db, const OfferDraft& draft,
                                             const QString& articleNumber) {
    // When several articles share a number, the one with the lowest ID wins.
    QSqlQuery q = db.Query(S("SELECT artikelnummer, artikelname, beschreibung, ve, preis, preis2 "
                             "FROM artikel WHERE artikelnummer = :nr ORDER BY ID LIMIT 1"),
                           {{S(":nr"), articleNumber}});
    auto a = ReadArticle(q, draft, 1);
    if (a && a->name.trimmed().isEmpty()) return std::nullopt;
    return a;
}

std::vector<OfferListRow> LoadOfferList(store::Database& db) {
    std::vector<OfferListRow> rows;
    // KDNR > '' keeps only saved offers with a customer number: a new header has a null KDNR, and
    // NULL > '' is never true.
    QSqlQuery q = db.Query(
        S("SELECT id, ANGKEY, KDID, ANGEBNR, ANGEBDATE, ANGEBDATE2, KDNR, ANGKUNDE, ANGBETRAG, "
          "ANGBETRAG_BRUTTO FROM angebot WHERE KDNR > '' ORDER BY ANGEBDATE DESC, id DESC"));
    while (q.next()) {
        OfferListRow r;
        r.id = q.value(0).toLongLong();
        r.key = q.value(1).toLongLong();
        r.customerId = q.value(2).toLongLong();
        r.number = q.value(3).toLongLong();
        r.date = DateOf(q.value(4));
        r.validUntil = DateOf(q.value(5));
        r.customerNumber = q.value(6).toString();
        r.customer = q.value(7).toString();
        r.net = StoredNumber(q.value(8)).value_or(0.0);
        r.gross = StoredNumber(q.value(9)).value_or(0.0);
        rows.push_back(r);
    }
    return rows;
}

void DeleteOffer(store::Database& db, qint64 key) {
    const Params p{{S(":key"), key}};
    // Unlike DeleteUnfinished, this removes a saved offer as well, together with its owner row.
    store::Transaction tx(db);
    db.Execute(S("DELETE FROM angebot_artikel WHERE ANGKEY = :key"), p);
    db.Execute(S("DELETE FROM angebot WHERE ANGKEY = :key"), p);
    db.Execute(S("DELETE FROM offer_owners WHERE ANGKEY = :key"), p);
    tx.Commit();
}

bool CopyOffer(store::Database& db, const Settings& settings, Ui& ui, OfferDraft& draft,
               qint64 sourceKey, const QDate& today) {
    // The current draft is discarded first; if the user would rather finish it, nothing is copied.
    if (!DiscardUnfinishedOffer(db, ui, draft)) return false;
    store::Transaction tx(db);
    // Read under the write lock: another workstation may delete the source meanwhile.
    const std::vector<OfferPosition> source = [&] {
        std::vector<OfferPosition> rows;
        QSqlQuery q = db.Query(S("SELECT %1 FROM angebot_artikel WHERE ANGKEY = :key ORDER BY id")
                                   .arg(S(kPositionColumns)),
                               {{S(":key"), sourceKey}});
        while (q.next()) rows.push_back(ReadPosition(q));
        return rows;
    }();
    // The new number is reserved in the same transaction that reads the source, so the copy
    // matches the positions read.
    const qint64 number = InsertOfferHeader(db, std::nullopt);
    for (const OfferPosition& p : source) {
        // Descriptions are converted from RTF to plain text and their quotes are replaced before
        // the copy stores them.
        const QString text = CleanOfferText(RtfToPlainText(p.description));
        if (p.IsTextRow()) {
            db.Insert(S("INSERT INTO angebot_artikel (ANGKEY, ARTBESCHR, ARTGRUPPE) "
                        "VALUES (:key, :text, 1)"),
                      {{S(":key"), number}, {S(":text"), text}});
            continue;
        }
        NewOfferPosition n;
        // Copied positions are dated today and keep their stored total, so TotalWhenAdded is not
        // applied to them.
        n.date = today;
        n.articleNumber = p.articleNumber;
        n.name = p.name;
        n.description = text;
        // The rate is present here because text rows were handled above.
        n.vatRate = *p.vatRate;
        n.unitPrice = p.unitPrice;
        n.discount = p.discount;
        n.quantity = p.quantity;
        n.total = p.total;
        AddOfferPosition(db, number, n);
    }
    tx.Commit();
    draft.key = number;
    // After the copy, the new offer has no recipient and uses today's dates.
    draft.Reset(settings, today);
    return true;
}

std::optional<devices::MailMessage> OfferMail(store::Database& db, qint64 key,
                                              bool withSalutation) {
    QSqlQuery q =
        db.Query(S("SELECT KDID, ANGEBDATE FROM angebot WHERE ANGKEY = :key"), {{S(":key"), key}});
    // A missing header or a header without a customer gives nullopt, and so does a customer that
    // LoadRecipient cannot find.
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    const auto customer = LoadRecipient(db, q.value(0).toLongLong());
    const QDate date = DateOf(q.value(1));
    if (!customer) return std::nullopt;
    const store::SenderData sender = store::LoadSenderData(db);
    QStringList lines;
    if (withSalutation) {
        // The generic salutation is used on its own; any other salutation is followed by the
        // customer's name.
        lines << (customer->salutation == S("Sehr geehrte Damen und Herren")
                      ? customer->salutation
                      : customer->salutation + QLatin1Char(' ') + customer->name)
              << QString();
    }
    // The body text comes from column t9 of texte row 1, followed by the closing and the sender's
    // details.
    lines << db.Scalar(S("SELECT t9 FROM texte WHERE id = 1")).toString() << QString()
          << S("Mit freundlichen Grüßen,") << QString();
    lines << sender.companyName << sender.lastName + QLatin1Char(' ') + sender.firstName
          << sender.street << sender.postcodeTown;
    if (!sender.country.isEmpty()) lines << sender.country;
    lines << QString() << S("Telefon: ") + sender.phone << S("Telefax: ") + sender.fax
          << sender.email << sender.website << sender.taxNumber;
    devices::MailMessage m;
    m.to = customer->email;
    // The subject shows the key, which InsertOfferHeader stores as the offer number too.
    m.subject = S("Angebot ") + QString::number(key) + S(" vom ") + GermanDate(date);
    m.body = lines.join(S("\r\n"));
    return m;
}

}  // namespace quorvin::invoicing
