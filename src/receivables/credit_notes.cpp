/*
 * Reads credit notes, creditable invoices and repayment terms into plain rows, and carries a
 * credit note from its start to its save in the invoice tables. CreditNoteSession is used in
 * order: Start inserts a header row that holds only a number, TakeInvoice loads the invoice's
 * customer, tax settings and the position copies in gutschriften_artikel, SetTicked and SetTotal
 * edit those copies in memory, and Save writes everything inside one transaction. Save checks the
 * invoice and the header again, reduces the invoice's VAT summary, journal row and r5, and fills
 * the header. Abandon and Discard delete a header only while its rgid is still NULL.
 */
#include "receivables/credit_notes.h"

#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <set>

#include "common/money.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "invoicing/totals.h"
#include "store/database.h"

namespace quorvin::receivables {

namespace {

using store::Params;

// Converts a UTF-8 literal, so the umlauts in the SQL and message texts reach Qt unchanged.
QString S(const char* text) { return QString::fromUtf8(text); }

// A NULL column becomes an empty string, so the isEmpty checks treat NULL and "" alike.
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A NULL value, or one ParseStoredNumber cannot read, counts as 0.0 in every amount below.
double Stored(const QVariant& v) { return ParseStoredNumber(v).value_or(0.0); }

// Uses a real date value as it is; otherwise the first ten characters are read as an ISO date, and
// ParseGermanDate is the fallback when they do not parse.
QDate DateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = Text(v).left(10);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : ParseGermanDate(t);
}

// The literal text "true" in any letter case counts, as does whatever ReadSettingBool accepts.
bool SettingTrue(const Settings& s, const QString& section, const QString& key) {
    const QString v = s.ReadSetting(section, key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    return s.ReadSettingBool(section, key);
}

// Amounts within half a cent are equal: 19.0 and 19.004 match, 10.00 and 10.01 do not.
bool Same(double a, double b) { return std::fabs(a - b) < 0.005; }

// Raised inside the save transaction when the rows it works on changed on another workstation;
// the transaction rolls back and the user reads the reason.
struct Refused {
    QString message;
};

}  // namespace

// The inner join drops headers whose rgid is still NULL, so started but unsaved notes never
// appear. Values are read by column index and must follow the SELECT order.
std::vector<CreditNoteListRow> ListCreditNotes(store::Database& db) {
    QSqlQuery q = db.Query(
        S("SELECT rechnungen.rn, rechnungen.r1, gutschriften.ID, gutschriften.gutschr_nr, "
          "gutschriften.datum, gutschriften.rgid, gutschriften.kdid, gutschriften.id_gut_bed, "
          "gutschriften.kd_name, gutschriften.netto, gutschriften.brutto, gutschriften.steuer, "
          "gutschriften.status, gutschriften.rgrn\n"
          "FROM rechnungen INNER JOIN gutschriften ON rechnungen.[id] = gutschriften.[rgid] "
          "ORDER BY gutschr_nr DESC"));
    std::vector<CreditNoteListRow> rows;
    while (q.next()) {
        CreditNoteListRow r;
        r.invoiceNumber = Text(q.value(0));
        r.invoiceDate = DateOf(q.value(1));
        r.id = q.value(2).toLongLong();
        r.number = q.value(3).toLongLong();
        r.date = DateOf(q.value(4));
        r.invoiceId = q.value(5).toLongLong();
        r.customer = Text(q.value(8));
        r.net = Stored(q.value(9));
        r.gross = Stored(q.value(10));
        r.vat = Stored(q.value(11));
        rows.push_back(r);
    }
    return rows;
}

// The same filter that Save checks again under its transaction. hasCustomer is set when kunde is
// not empty, which TakeInvoice also requires.
std::vector<CreditableInvoice> CreditableInvoices(store::Database& db) {
    QSqlQuery q =
        db.Query(S("SELECT id, rn, r1, r3, r5, kunde FROM rechnungen WHERE r4=2 AND skonto=0 AND "
                   "gutschrift=0 ORDER BY r1 desc"));
    std::vector<CreditableInvoice> rows;
    while (q.next()) {
        CreditableInvoice r;
        r.id = q.value(0).toLongLong();
        r.number = Text(q.value(1));
        r.date = DateOf(q.value(2));
        r.customer = Text(q.value(3));
        r.amount = Stored(q.value(4));
        r.hasCustomer = !Text(q.value(5)).isEmpty();
        rows.push_back(r);
    }
    return rows;
}

std::vector<RepaymentTerm> RepaymentTerms(store::Database& db) {
    QSqlQuery q = db.Query(S("SELECT ID, beschr, inhalt FROM gut_bedingungen ORDER BY ID"));
    std::vector<RepaymentTerm> rows;
    while (q.next()) rows.push_back({q.value(0).toLongLong(), Text(q.value(1)), Text(q.value(2))});
    return rows;
}

CreditNoteSession::CreditNoteSession(store::Database& db, const Settings& settings, Ui& ui)
    : db_(db), settings_(settings), ui_(ui) {}

// Reset runs first so that nothing from an earlier invoice carries over. Only the date comes from
// the caller.
void CreditNoteSession::Start(const QDate& today) {
    Reset();
    date = today;
    const std::vector<CreditNoteListRow> listed = ListCreditNotes(db_);
    // One above the highest finished number, because the list holds only joined rows. For example,
    // 41 gives 42 and an empty list gives 1. Unfinished headers are not counted, which is why Save
    // may renumber.
    number_ = listed.empty() ? 1 : listed.front().number + 1;
    // The header is remembered by its key: another workstation may start the same number at the
    // same time, and saving settles who keeps it.
    headerId_ =
        db_.Insert(S("INSERT INTO gutschriften (gutschr_nr) VALUES (:nr)"), {{S(":nr"), number_}});
}

// customer stays invalid when there is no id, no invoice row or an empty kunde. All three end in
// the message, Abandon and false.
bool CreditNoteSession::TakeInvoice(std::optional<qint64> invoiceId) {
    QVariant customer;
    if (invoiceId) {
        QSqlQuery inv =
            db_.Query(S("SELECT kunde, rabatt, rn, steuermodus FROM rechnungen WHERE id = :id"),
                      {{S(":id"), *invoiceId}});
        if (inv.next() && !Text(inv.value(0)).isEmpty()) {
            customer = inv.value(0);
            discount_ = Stored(inv.value(1));
            invoiceNumber_ = Text(inv.value(2));
            const std::optional<double> stored = ParseStoredNumber(inv.value(3));
            // The invoice's own tax mode, where the booking kept it: a credit in the other mode
            // would not take back what the invoice charged.
            const int preset = stored && (*stored == 0 || *stored == 1)
                                   ? int(*stored)
                                   : settings_.ReadSettingInt(S("User"), S("Bruttopreise"), 0);
            // Examples: a stored 1 gives Gross, a stored 0 gives Net, and anything else falls back
            // to the Bruttopreise setting, where 1 means Gross.
            taxMode = preset == 1 ? CreditTaxMode::Gross : CreditTaxMode::Net;
            // Tax is off when either user setting is true, or when the invoice stored 2 or 3. In
            // that case taxMode still comes from the setting but Save ignores it.
            taxEnabled = !(SettingTrue(settings_, S("User"), S("Kleinunternehmer")) ||
                           SettingTrue(settings_, S("User"), S("Sub")) ||
                           (stored && (*stored == 2 || *stored == 3)));
        }
    }
    if (!customer.isValid()) {
        ui_.Message(S("Keine Rechnung vorhanden! Vorgang wird abgebrochen"), S("Information"),
                    MessageKind::Information);
        Abandon();
        return false;
    }
    // customer is valid only when invoiceId held a value, so the dereference is reached only then.
    invoiceId_ = *invoiceId;
    customerId_ = customer.toLongLong();
    QSqlQuery k = db_.Query(S("SELECT k3, k4, k5, PLZ, k6, k7, k9 FROM kunden WHERE id = :id"),
                            {{S(":id"), customerId_}});
    recipient_.clear();
    if (k.next()) {
        // The recipient lines are k3, k4 and k5, then postcode and k6 joined by a space, then k7.
        // Empty fields stay as empty lines.
        recipient_ << Text(k.value(0)) << Text(k.value(1)) << Text(k.value(2))
                   << Text(k.value(3)) + QLatin1Char(' ') + Text(k.value(4)) << Text(k.value(5));
        email_ = Text(k.value(6)).trimmed();
    }
    positions_.clear();
    // Positions come from the copy keyed by the invoice id. Rows without a rate are skipped, and
    // the rows are ordered by group and then id. That order is the grid row index that SetTicked
    // and SetTotal use.
    QSqlQuery p = db_.Query(
        S("SELECT id, Art_Nr, Art_Name, Art_Menge, Art_Einzelpreis, Art_Steuersatz, Art_Rabatt, "
          "Art_Gesamt FROM gutschriften_artikel WHERE RGID = :id AND NOT Art_Steuersatz IS NULL "
          "ORDER BY Art_Gruppe ASC, id ASC"),
        {{S(":id"), invoiceId_}});
    while (p.next()) {
        CreditPosition c;
        c.id = p.value(0).toLongLong();
        c.articleNumber = Text(p.value(1));
        c.name = Text(p.value(2));
        c.quantity = Stored(p.value(3));
        c.unitPrice = Stored(p.value(4));
        c.rate = Stored(p.value(5));
        c.discount = Stored(p.value(6));
        c.billed = Stored(p.value(7));
        // A ticked row credits the full booked amount unless the user lowers it.
        c.total = c.billed;
        positions_.push_back(c);
    }
    return true;
}

// The question is asked only when an invoice and positions are loaded. Yes means the user wants to
// finish, so everything is kept and false is returned. No, or nothing to ask, abandons the note
// and returns true.
bool CreditNoteSession::Discard() {
    const bool filled = HasInvoice() && !positions_.empty();
    if (filled &&
        ui_.AskYesNo(S("Die Gutschrift wurde noch nicht fertiggestellt und wird jetzt gelöscht! "
                       "Wollen Sie die Gutschrift jetzt fertigstellen?"))) {
        return false;
    }
    Abandon();
    return true;
}

void CreditNoteSession::Abandon() {
    // Only this start's own header, and only while it is unfinished.
    if (headerId_ != 0) {
        // The rgid guard matters because Save fills rgid. Once saved, the row is a finished note
        // and this delete leaves it alone.
        db_.Execute(S("DELETE FROM gutschriften WHERE ID = :id AND rgid IS NULL"),
                    {{S(":id"), headerId_}});
    }
    Reset();
}

// date, taxMode and taxEnabled survive, and termId is the only public field cleared.
void CreditNoteSession::Reset() {
    headerId_ = 0;
    number_ = 0;
    invoiceId_ = 0;
    discount_ = 0;
    customerId_ = 0;
    invoiceNumber_.clear();
    email_.clear();
    recipient_.clear();
    positions_.clear();
    termId.reset();
}

void CreditNoteSession::SetTicked(int row, bool ticked) {
    // Rows outside the list are ignored without a message.
    if (row >= 0 && row < int(positions_.size())) positions_[size_t(row)].ticked = ticked;
}

bool CreditNoteSession::SetTotal(int row, double total) {
    if (row < 0 || row >= int(positions_.size())) return false;
    CreditPosition& p = positions_[size_t(row)];
    const double value = AmountValue(total);
    // For a positive booked amount the value must lie in (0, billed + 0.0049]. A negative one is
    // mirrored. With billed 100.00, a value of 100.004 passes while 0 and 100.01 are refused; with
    // billed -20.00, -20.004 passes.
    const bool inRange = p.billed >= 0 ? value > 0 && value <= p.billed + 0.0049
                                       : value < 0 && value >= p.billed - 0.0049;
    if (!std::isfinite(total) || !inRange) {
        ui_.ShowNotice(S("Der gutzuschreibende Betrag muss zwischen 0,00 EUR und dem berechneten "
                         "Betrag von %1 EUR liegen. Der Betrag wurde nicht geändert.")
                           .arg(FormatMoney(p.billed)));
        return false;
    }
    p.total = value;
    return true;
}

bool CreditNoteSession::Save() {
    // Each precondition returns false. Only the missing term and the missing tick also show a
    // notice.
    if (!HasInvoice() || !Started()) return false;
    if (!termId) {
        ui_.ShowNotice(S("Bitte wählen Sie eine Rückerstattungsbedingung aus!"));
        return false;
    }
    std::vector<const CreditPosition*> ticked;
    for (const CreditPosition& p : positions_)
        if (p.ticked) ticked.push_back(&p);
    if (ticked.empty()) {
        ui_.ShowNotice(S("Bitte wählen Sie erst einen Posten zur Gutschrift aus!"));
        return false;
    }

    // With tax off the kind is None, whatever the mode combo says.
    const invoicing::TaxKind kind = !taxEnabled                       ? invoicing::TaxKind::None
                                    : taxMode == CreditTaxMode::Gross ? invoicing::TaxKind::Gross
                                                                      : invoicing::TaxKind::Net;
    const Params key{{S(":id"), invoiceId_}};
    std::optional<qint64> renumbered;
    try {
        store::Transaction tx(db_);

        // Read again under the write lock: another workstation may have credited the invoice,
        // or finished a credit note with the same number, since this one was started.
        QSqlQuery inv = db_.Query(
            S("SELECT r4, skonto, gutschrift, kunde, rn, r5 FROM rechnungen WHERE id = :id"), key);
        // A missing row, or any flag changed since the wizard listed the invoice, throws Refused.
        // The throw leaves tx uncommitted, so nothing written so far stays.
        if (!inv.next() || inv.value(0).toInt() != 2 || inv.value(1).toInt() != 0 ||
            inv.value(2).toInt() != 0) {
            throw Refused{S("Die Rechnung %1 ist nicht mehr bezahlt oder hat inzwischen eine "
                            "Gutschrift erhalten. Die Gutschrift wurde nicht gespeichert.")
                              .arg(invoiceNumber_)};
        }
        const QVariant customer = inv.value(3);
        const QVariant rn = inv.value(4);
        const double gross = Stored(inv.value(5));
        // The header must still exist unfinished. An Abandon on this workstation, or a save
        // elsewhere, would have removed it or filled its rgid.
        if (!db_.Scalar(S("SELECT ID FROM gutschriften WHERE ID = :id AND rgid IS NULL"),
                        {{S(":id"), headerId_}})
                 .isValid()) {
            throw Refused{S("Die begonnene Gutschrift %1 ist nicht mehr vorhanden. Bitte beginnen "
                            "Sie die Gutschrift neu.")
                              .arg(number_)};
        }
        qint64 number = number_;
        // The header's own row is excluded by ID. If a finished note already holds the number, the
        // highest finished number plus one is used. For example, 42 taken with 45 as the maximum
        // gives 46.
        if (db_.Scalar(S("SELECT ID FROM gutschriften WHERE gutschr_nr = :nr AND ID <> :id AND "
                         "rgid IS NOT NULL"),
                       {{S(":nr"), number}, {S(":id"), headerId_}})
                .isValid()) {
            number = db_.Scalar(S("SELECT MAX(gutschr_nr) FROM gutschriften WHERE rgid IS NOT "
                                  "NULL"))
                         .toLongLong() +
                     1;
            renumbered = number;
        }

        // The ticks and credited totals go into the copies; the rest of the copies leave.
        for (const CreditPosition& p : positions_) {
            // Exactly one row must change. A copy that was deleted, or that now belongs to another
            // invoice, refuses the save. Unticked copies get zurueck 0 and their booked total
            // back, and are deleted further down.
            const int changed =
                db_.Execute(S("UPDATE gutschriften_artikel SET zurueck = :z, Art_Gesamt = :g "
                              "WHERE id = :pid AND RGID = :id"),
                            {{S(":z"), p.ticked ? 1 : 0},
                             {S(":g"), p.ticked ? p.total : p.billed},
                             {S(":pid"), p.id},
                             {S(":id"), invoiceId_}});
            if (changed != 1) {
                throw Refused{S("Die Posten der Rechnung %1 wurden inzwischen geändert. Die "
                                "Gutschrift wurde nicht gespeichert.")
                                  .arg(invoiceNumber_)};
            }
        }

        // The invoice's priced positions; each ticked row at its full total takes exactly one.
        struct InvoiceLine {
            qint64 id;
            QString nr, name;
            double rate, total, quantity;
            bool taken = false;
        };
        std::vector<InvoiceLine> lines;
        QSqlQuery ip = db_.Query(
            S("SELECT id, Art_Nr, Art_Name, Art_Steuersatz, Art_Gesamt, Art_Menge FROM "
              "rechnungen_artikel WHERE RGID = :id AND NOT Art_Steuersatz IS NULL ORDER BY id"),
            key);
        while (ip.next()) {
            lines.push_back({ip.value(0).toLongLong(), Text(ip.value(1)), Text(ip.value(2)),
                             Stored(ip.value(3)), Stored(ip.value(4)), Stored(ip.value(5))});
        }
        std::vector<qint64> removed;
        // Only rows credited in full remove an invoice line, while part credits leave the invoice
        // positions as they are. Each line is taken once, so two identical positions match two
        // different lines.
        for (const CreditPosition* p : ticked) {
            if (!Same(p->total, p->billed)) continue;
            for (InvoiceLine& l : lines) {
                if (!l.taken && l.nr == p->articleNumber && l.name == p->name &&
                    Same(l.rate, p->rate) && Same(l.total, p->billed) &&
                    std::fabs(l.quantity - p->quantity) < 1e-9) {
                    l.taken = true;
                    removed.push_back(l.id);
                    break;
                }
            }
        }
        // Every priced line must be matched. An invoice without priced lines is never full.
        const bool full = !lines.empty() && removed.size() == lines.size();

        // What is credited, per rate, with the invoice's discount, computed as the booking
        // computed the invoice: a full credit takes back exactly what was charged.
        std::vector<invoicing::PricedLine> credited;
        // Part totals enter as lowered, so the VAT below follows what is actually credited.
        for (const CreditPosition* p : ticked) credited.push_back({p->rate, p->total});
        const invoicing::BookingTotals c =
            invoicing::ComputeBookingTotals(credited, discount_, kind);
        // With tax off the per-rate net is subtracted instead of the summary amount. A rate the
        // credit does not contain subtracts 0, so its booked amount is left as it was.
        auto creditedVat = [&](double rate) {
            for (size_t i = 0; i < c.rates.size(); ++i)
                if (Same(c.rates[i], rate))
                    return kind == invoicing::TaxKind::None ? c.rateNet[i] : c.summary[i];
            return 0.0;
        };

        // The invoice's rates and their booked amounts.
        std::vector<double> rates;
        // At most three rates, in ascending order, matching the three Satz slots written below.
        QSqlQuery r = db_.Query(
            S("SELECT DISTINCT Art_Steuersatz FROM rechnungen_artikel WHERE RGID = :id AND NOT "
              "Art_Steuersatz IS NULL ORDER BY Art_Steuersatz ASC LIMIT 3"),
            key);
        while (r.next()) rates.push_back(Stored(r.value(0)));
        QSqlQuery b =
            db_.Query(S("SELECT Satz1, Satz2, Satz3, Satz1_Betrag, Satz2_Betrag, Satz3_Betrag FROM "
                        "rechnungen_betraege WHERE RGID = :id"),
                      key);
        const bool hasSummary = b.next();
        std::vector<double> remaining;
        for (const double rate : rates) {
            double held = 0;
            for (int i = 0; hasSummary && i < 3; ++i) {
                const auto stored = ParseStoredNumber(b.value(i));
                // held is the booked amount in the slot whose rate matches. With no summary row or
                // no matching slot it is 0, so remaining can go below zero. Example: 38.00 booked
                // at 19 minus 19.00 credited leaves 19.00.
                if (stored && Same(*stored, rate)) held = Stored(b.value(i + 3));
            }
            remaining.push_back(AmountValue(held - creditedVat(rate)));
        }
        // An invoice settled partly from the customer account holds less than its gross in r5;
        // the journal keeps the gross. Each is reduced by what is credited, r5 not below zero.
        const double newGross = std::max(0.0, AmountValue(gross - c.journalGross));
        // Example: r5 50.00, journal 119.00 and a credit of 80.00 give r5 0.00 and a journal of
        // 39.00. Only r5 is clamped.
        const double journalGross =
            AmountValue(Stored(db_.Scalar(S("SELECT betrag FROM steuer WHERE rg_id = :id"), key)) -
                        c.journalGross);
        Params summary{{S(":id"), invoiceId_}};
        QStringList sets;
        // All three slots are rewritten. Slots beyond the number of rates are set to NULL.
        for (size_t i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            sets << S("Satz") + n + S(" = :s") + n << S("Satz") + n + S("_Betrag = :b") + n;
            summary.emplace_back(S(":s") + n, i < rates.size() ? QVariant(rates[i]) : QVariant());
            summary.emplace_back(S(":b") + n,
                                 i < rates.size() ? QVariant(remaining[i]) : QVariant());
        }
        db_.Execute(S("UPDATE rechnungen_betraege SET %1 WHERE RGID = :id").arg(sets.join(", ")),
                    summary);
        // With tax off, both the gross and the net of the journal take the same amount.
        if (kind == invoicing::TaxKind::None) {
            db_.Execute(
                S("UPDATE steuer SET betrag = :g, nettobetrag = :g2 WHERE rg_id = :id"),
                {{S(":g"), journalGross}, {S(":g2"), journalGross}, {S(":id"), invoiceId_}});
        } else {
            double vatLeft = 0;
            for (const double v : remaining) vatLeft += v;
            auto at = [&](size_t i) { return i < remaining.size() ? remaining[i] : 0.0; };
            QString journal = S("UPDATE steuer SET betrag = :g, nettobetrag = :n");
            Params jp{{S(":g"), journalGross},
                      {S(":n"), AmountValue(journalGross - vatLeft)},
                      {S(":id"), invoiceId_}};
            // With three rates, satz1 and satz2 take the remainders of the second and third rates.
            // With two rates, the two remainders go in order. With one rate, only satz1 is
            // written. With no rate, only the amounts are written.
            if (remaining.size() == 3) {
                journal += S(", satz1 = :v1, satz2 = :v2");
                jp.emplace_back(S(":v1"), at(1));
                jp.emplace_back(S(":v2"), at(2));
            } else if (remaining.size() == 2) {
                journal += S(", satz1 = :v1, satz2 = :v2");
                jp.emplace_back(S(":v1"), at(0));
                jp.emplace_back(S(":v2"), at(1));
            } else if (remaining.size() == 1) {
                journal += S(", satz1 = :v1");
                jp.emplace_back(S(":v1"), at(0));
            }
            db_.Execute(journal + S(" WHERE rg_id = :id"), jp);
        }
        // gutschrift = 1 keeps the invoice out of the wizard and out of this check on later saves.
        db_.Execute(S("UPDATE rechnungen SET gutschrift = 1, r5 = :g WHERE id = :id"),
                    {{S(":g"), newGross}, {S(":id"), invoiceId_}});

        // Only a part credit deletes the matched invoice lines. A full credit keeps them all and
        // cancels the invoice below instead.
        if (!full) {
            for (const qint64 id : removed)
                db_.Execute(S("DELETE FROM rechnungen_artikel WHERE id = :pid"), {{S(":pid"), id}});
        }
        // What remains of the copy after this delete is the ticked positions, which serve as the
        // credit note's own positions.
        db_.Execute(S("DELETE FROM gutschriften_artikel WHERE (zurueck = 0 OR zurueck IS NULL) "
                      "AND RGID = :id"),
                    key);

        // The credit note's own VAT summary, in the copy of the invoice's summary.
        Params own{{S(":id"), invoiceId_}, {S(":nr"), Text(rn)}};
        // The note's summary comes from the credit's own totals, with NULL in the slots it does
        // not use.
        for (size_t i = 0; i < 3; ++i) {
            const QString n = QString::number(i + 1);
            own.emplace_back(S(":s") + n, i < c.rates.size() ? QVariant(c.rates[i]) : QVariant());
            own.emplace_back(S(":b") + n, i < c.rates.size() ? QVariant(c.summary[i]) : QVariant());
        }
        const QString ownSets =
            S("Satz1 = :s1, Satz1_Betrag = :b1, Satz2 = :s2, Satz2_Betrag = :b2, Satz3 = :s3, "
              "Satz3_Betrag = :b3");
        // Updating first and inserting only when no row changed keeps a single summary row per
        // invoice.
        if (db_.Execute(
                S("UPDATE gutschriften_betraege SET RGNR = :nr, %1 WHERE RGID = :id").arg(ownSets),
                own) == 0) {
            db_.Execute(S("INSERT INTO gutschriften_betraege (RGID, RGNR, Satz1, Satz1_Betrag, "
                          "Satz2, Satz2_Betrag, Satz3, Satz3_Betrag) VALUES (:id, :nr, :s1, :b1, "
                          ":s2, :b2, :s3, :b3)"),
                        own);
        }

        // The customer comes from the invoice read under the lock, not from the one TakeInvoice
        // stored. kd_name joins the non-empty fields among the first six.
        QSqlQuery k = db_.Query(S("SELECT k3, k4, k5, PLZ, k6, k7, konto FROM kunden WHERE id = "
                                  ":id"),
                                {{S(":id"), customer}});
        QStringList name;
        double account = 0;
        if (k.next()) {
            for (int i = 0; i < 6; ++i)
                if (!Text(k.value(i)).trimmed().isEmpty()) name << Text(k.value(i)).trimmed();
            account = Stored(k.value(6));
        }
        const double net = AmountValue(c.journalNet);
        const double creditGross = AmountValue(c.journalGross);
        const double vat = kind == invoicing::TaxKind::None ? 0.0 : AmountValue(c.vatSum);
        // Setting rgid is what makes the header appear in ListCreditNotes and puts it out of reach
        // of Abandon. The NULL guard lets this happen only once.
        db_.Execute(
            S("UPDATE gutschriften SET gutschr_nr = :nr, datum = :datum, rgid = :rgid, kdid = "
              ":kdid, id_gut_bed = :term, kd_name = :name, netto = :netto, brutto = :brutto, "
              "steuer = :steuer, status = 0, rgrn = :rgrn WHERE ID = :hid AND rgid IS NULL"),
            {{S(":nr"), number},
             {S(":datum"), date},
             {S(":rgid"), invoiceId_},
             {S(":kdid"), customer},
             {S(":term"), *termId},
             {S(":name"), name.join(QLatin1Char(' '))},
             {S(":netto"), net},
             {S(":brutto"), creditGross},
             {S(":steuer"), vat},
             {S(":rgrn"), rn},
             {S(":hid"), headerId_}});

        // The account term adds the credit's gross to the customer account. For example, a balance
        // of 10.00 and a credit of 25.00 give 35.00. The change is logged in the history.
        if (*termId == kAccountTerm) {
            db_.Execute(S("UPDATE kunden SET konto = :konto WHERE id = :id"),
                        {{S(":konto"), AmountValue(account + creditGross)}, {S(":id"), customer}});
            db_.Execute(S("INSERT INTO kunden_konto_history (kdid, Datum, betrag, status) "
                          "VALUES (:kdid, :datum, :betrag, '1')"),
                        {{S(":kdid"), customer}, {S(":datum"), date}, {S(":betrag"), creditGross}});
        }
        if (full) {
            // The text carries today's date, not the note's date field.
            db_.Execute(S("UPDATE rechnungen SET r4 = 1, zahlungseingang = :text WHERE id = :id"),
                        {{S(":text"), S("Gutschriftstorno - ") + GermanDate(QDate::currentDate())},
                         {S(":id"), invoiceId_}});
            db_.Execute(S("UPDATE steuer SET status = 1 WHERE rg_id = :id"), key);
        }
        tx.Commit();
        // number_ changes only after the commit, so a refused save keeps the started number.
        number_ = number;
    } catch (const Refused& refused) {
        ui_.ShowNotice(refused.message);
        return false;
    }
    // The new number is reported only after the commit succeeded.
    if (renumbered) {
        ui_.ShowNotice(S("Die Gutschrift-Nummer wurde inzwischen an einem anderen Arbeitsplatz "
                         "vergeben. Die Gutschrift wurde unter der Nummer %1 gespeichert.")
                           .arg(*renumbered));
    }
    return true;
}

}  // namespace quorvin::receivables
