/*
 * Books incoming payments, cash-discount payments, dunning-fee write-offs, cancellations and plain
 * state changes against invoices in `rechnungen`, and keeps the `steuer` journal, the
 * `rechnungen_betraege` VAT breakdown, the customer payment log and the customer credit in step.
 * The payment bookings first check the invoice as the list showed it and collect input through
 * PaymentPrompts or ctx_.ui. They then open a store::Transaction, re-read the invoice and check
 * again before writing; each failed check rolls back and shows a notice. BookFull and BookPart
 * share BookPayment, MarkCancelled and Reopen share SetState, and BookPayment and WriteOffFees
 * call FiguresChanged after committing.
 */
#include "receivables/payment_booking.h"

#include <QLocale>
#include <cmath>

#include "common/money.h"
#include "common/text_utils.h"
#include "common/ui.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

using store::Params;

// `zahlungseingang` and `zahlungseingang_art` hold at most this many characters.
constexpr int kBookingTextLength = 100;

// A rest of at most half a cent is what rounding leaves behind, not money still owed.
constexpr double kHalfCent = 0.005;

// One `rechnungen` row; `state` is column r4, where NotBookable treats any value but 0 as not
// open, Cancel writes 1 and the payment bookings write 2.
struct Invoice {
    qint64 id = 0;
    qint64 customer = 0;
    qint64 number = 0;
    int state = 0;
    double gross = 0;  // r5
    double part = 0;   // teil
    double fees = 0;   // mahn

    // Fees count as owed on top of the unpaid rest: gross 100, part 30 and fees 5 give 75.
    double Open() const { return gross - part + fees; }
};

// A stored value that is NULL or cannot be read as a number counts as 0 instead of stopping the
// booking.
double Num(const QVariant& v) { return ParseStoredNumber(v).value_or(0.0); }

// The columns are read by position, so the order in the SELECT must match the assignments below;
// nullopt when no row has this id.
std::optional<Invoice> LoadInvoice(store::Database& db, qint64 id) {
    QSqlQuery q = db.Query(S("SELECT id, kunde, rn, r4, r5, teil, mahn FROM rechnungen "
                             "WHERE id = :id"),
                           {{S(":id"), id}});
    if (!q.next()) return std::nullopt;
    Invoice inv;
    inv.id = q.value(0).toLongLong();
    inv.customer = q.value(1).toLongLong();
    inv.number = q.value(2).toLongLong();
    inv.state = q.value(3).toInt();
    inv.gross = Num(q.value(4));
    inv.part = Num(q.value(5));
    inv.fees = Num(q.value(6));
    return inv;
}

// Amounts are compared and stored after this two-decimal step, so two figures that differ only
// beyond the cent compare equal.
double Round2(double value) { return AmountValue(value); }

QString NotANumber(const QString& typed) {
    return S("\"%1\" ist keine gültige Zahl.\n\nBitte den Betrag mit Dezimalkomma eingeben, zum "
             "Beispiel 12,50! Es wurde nichts gebucht.")
        .arg(typed);
}

const char* const kMissing = "Die Rechnung wurde nicht gefunden - es wurde nichts gebucht.";

// The message names the invoice number (rn), not the row id.
QString NotOpen(const Invoice& inv) {
    return S("Die Rechnung %1 ist nicht mehr offen (sie wurde inzwischen bezahlt oder "
             "storniert). Es wurde nichts gebucht.")
        .arg(inv.number);
}

// Why the invoice cannot take a payment now; empty when it is there and open.
QString NotBookable(const std::optional<Invoice>& inv) {
    if (!inv) return S(kMissing);
    return inv->state != 0 ? NotOpen(*inv) : QString();
}

const char* const kPartPaid =
    "Da schon eine Teilzahlung geleistet wurde ist eine Skontozahlung nicht buchbar!";

// The booking text with the method shortened so the whole text fits the column; a long method
// name must not stop a booking halfway.
QString BookingText(const QString& before, const QString& method, const QString& after) {
    // With a 17-character prefix and a 1-character suffix the room is 82, so a longer method is
    // cut to 82 characters. QString::left returns the whole string for a negative count, so the
    // clamp to 0 is what drops the method when prefix and suffix alone fill the column.
    const int room = kBookingTextLength - before.size() - after.size();
    return before + method.left(std::max(0, room)) + after;
}

QString Limited(const QString& text) { return text.left(kBookingTextLength); }

// The log row is keyed by customer, not invoice; the invoice number travels only inside `status`.
void AddPaymentLog(store::Database& db, const Invoice& inv, const QDate& date, double amount,
                   const QString& status, const QString& method) {
    db.Execute(S("INSERT INTO kunden_zahlungen (kdid, datum, betrag, status, zahlungsart) "
                 "VALUES (:kdid, :datum, :betrag, :status, :art)"),
               {{S(":kdid"), inv.customer},
                {S(":datum"), date},
                {S(":betrag"), amount},
                {S(":status"), status},
                {S(":art"), method}});
}

// Updates every `steuer` row of the invoice, unlike LoadJournal, which reads only the first.
void SetJournalState(store::Database& db, qint64 id, int state) {
    db.Execute(S("UPDATE steuer SET status = :s WHERE rg_id = :id"),
               {{S(":s"), state}, {S(":id"), id}});
}

// The share of VAT in the gross amount x at rate s, with the third-decimal tie-break that
// makes an amount ending in exactly 5 at the third decimal round down.
struct Split {
    double gross, vat, net;
};
// Example x = 119, s = 19: v = 119 * 19 / 119 = 19, giving gross 119, VAT 19, net 100.
Split SplitAtRate(double x, double s) {
    double v = x * s / (100.0 + s);
    // The check reads the German text of v. It lowers v by 0.001 only when the first '5' after the
    // comma is the third decimal: "0,125" becomes 0.124 and rounds to 0.12. "0,535" is left as it
    // is, because its first '5' is the first decimal. A value without a comma is never changed.
    const QString text = FormatGeneral(v);
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        const int five = text.indexOf(QLatin1Char('5'), comma);
        if (five == comma + 3) v -= 0.001;
    }
    const double gross = Round2(x);
    const double vat = Round2(v);
    // Net is taken from the already rounded gross and VAT, so gross = VAT + net holds exactly at
    // two decimals.
    return {gross, vat, Round2(gross - vat)};
}

// The first `rechnungen_betraege` row of an invoice: s1 to s3 are the rates (Satz1–3), v1 to v3
// the amounts stored for them (Satz1_Betrag–Satz3_Betrag).
struct Breakdown {
    qint64 rowId = 0;
    double s1 = 0, s2 = 0, s3 = 0, v1 = 0, v2 = 0, v3 = 0;
};

// The first `steuer` row of an invoice: gross is betrag, vat1 and vat2 are satz1 and satz2, net is
// nettobetrag.
struct JournalRow {
    qint64 rowId = 0;
    double gross = 0, vat1 = 0, vat2 = 0, net = 0;
};

// Only the lowest-id row is read; nullopt when there is none, which makes the cash-discount
// booking abort.
std::optional<Breakdown> LoadBreakdown(store::Database& db, qint64 id) {
    QSqlQuery q = db.Query(S("SELECT id, Satz1, Satz2, Satz3, Satz1_Betrag, Satz2_Betrag, "
                             "Satz3_Betrag FROM rechnungen_betraege WHERE RGID = :id "
                             "ORDER BY id LIMIT 1"),
                           {{S(":id"), id}});
    if (!q.next()) return std::nullopt;
    return Breakdown{q.value(0).toLongLong(), Num(q.value(1)), Num(q.value(2)), Num(q.value(3)),
                     Num(q.value(4)),         Num(q.value(5)), Num(q.value(6))};
}

std::optional<JournalRow> LoadJournal(store::Database& db, qint64 id) {
    QSqlQuery q = db.Query(S("SELECT id, betrag, satz1, satz2, nettobetrag FROM steuer "
                             "WHERE rg_id = :id ORDER BY id LIMIT 1"),
                           {{S(":id"), id}});
    if (!q.next()) return std::nullopt;
    return JournalRow{q.value(0).toLongLong(), Num(q.value(1)), Num(q.value(2)), Num(q.value(3)),
                      Num(q.value(4))};
}

// New VAT figures for the reduced gross `newGross` of an invoice whose gross was `oldGross`.
void CorrectVat(store::Database& db, const Breakdown& b, const JournalRow& j, double oldGross,
                double newGross) {
    // Writes only the one journal row read into `j` and always marks it paid (status 2).
    const auto writeJournal = [&](double gross, double vat1, double vat2, double net) {
        db.Execute(S("UPDATE steuer SET betrag = :b, satz1 = :v1, satz2 = :v2, nettobetrag = :n, "
                     "status = 2 WHERE id = :id"),
                   {{S(":b"), gross},
                    {S(":v1"), vat1},
                    {S(":v2"), vat2},
                    {S(":n"), net},
                    {S(":id"), j.rowId}});
    };
    // No rate: the journal's gross and net both become the new gross, e.g. 97,50 and 97,50, its
    // VAT columns keep their old values and the breakdown's first amount is set to 0.
    if (b.s1 == 0 && b.s2 == 0) {
        writeJournal(Round2(newGross), j.vat1, j.vat2, Round2(newGross));
        db.Execute(S("UPDATE rechnungen_betraege SET Satz1_Betrag = 0 WHERE id = :id"),
                   {{S(":id"), b.rowId}});
        return;
    }
    // One rate: newGross 116,62 at 19 % gives VAT 2215,78 / 119 = 18,62 and net 98,00. Journal
    // vat1 takes the new VAT and vat2 stays unchanged.
    if (b.s1 > 0 && b.s2 == 0) {
        const Split sp = SplitAtRate(newGross, b.s1);
        writeJournal(sp.gross, sp.vat, j.vat2, sp.net);
        db.Execute(S("UPDATE rechnungen_betraege SET Satz1_Betrag = :v WHERE id = :id"),
                   {{S(":v"), sp.vat}, {S(":id"), b.rowId}});
        return;
    }
    // Several rates: the discount lowers every rate's gross by the same factor, so each rate's
    // VAT falls by that factor too (§ 17 UStG). The journal's own VAT columns scale alike.
    const double f = oldGross != 0 ? newGross / oldGross : 1.0;
    const double v1 = Round2(b.v1 * f), v2 = Round2(b.v2 * f), v3 = Round2(b.v3 * f);
    db.Execute(S("UPDATE rechnungen_betraege SET Satz1_Betrag = :v1, Satz2_Betrag = :v2, "
                 "Satz3_Betrag = :v3 WHERE id = :id"),
               {{S(":v1"), v1}, {S(":v2"), v2}, {S(":v3"), v3}, {S(":id"), b.rowId}});
    const double gross = Round2(newGross);
    // Without VAT (the breakdown then holds net amounts) the journal's net is its gross.
    const bool taxed = std::fabs(j.gross - j.net) >= kHalfCent;
    // Continuing the example: 194 − 18,43 − 6,79 − 0 = 168,78.
    const double net = taxed ? Round2(gross - v1 - v2 - v3) : gross;
    writeJournal(gross, Round2(j.vat1 * f), Round2(j.vat2 * f), net);
}

}  // namespace

QString TwoDecimalText(double value) {
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    const double v = AmountValue(value);
    // Rounding a tiny negative amount yields −0.0, which would print as "-0,00"; the comparison
    // maps it to plain 0.
    return german.toString(v == 0.0 ? 0.0 : v, 'f', 2);
}

PaymentMethodChoices LoadPaymentMethodChoices(store::Database& db) {
    PaymentMethodChoices c;
    // DISTINCT applies to all columns, so two rows with the same METHODE but another differing
    // column both appear in the list.
    QSqlQuery q = db.Query(S("SELECT DISTINCT * FROM zahl_methoden ORDER BY METHODE ASC"));
    while (q.next()) {
        c.methods << q.value(S("METHODE")).toString();
        // `selected` is the index of the row just appended, so a later marked row replaces an
        // earlier one.
        if (q.value(S("ISTSTANDARD")).toInt() != 0) c.selected = int(c.methods.size()) - 1;
    }
    return c;
}

// Only references are kept; ctx and prompts must outlive this object.
PaymentBooking::PaymentBooking(AppContext& ctx, PaymentPrompts& prompts)
    : ctx_(ctx), prompts_(prompts) {}

bool PaymentBooking::BookFull(qint64 invoiceId) { return BookPayment(invoiceId, true); }

bool PaymentBooking::BookPart(qint64 invoiceId) { return BookPayment(invoiceId, false); }

// `fullCommand` only chooses the notice for a part payment; the same amount books the same way
// from either command.
bool PaymentBooking::BookPayment(qint64 invoiceId, bool fullCommand) {
    // This first read happens outside the transaction and only supplies the open amount for the
    // dialog and an early rejection.
    const auto shown = LoadInvoice(ctx_.db, invoiceId);
    if (const QString why = NotBookable(shown); !why.isEmpty()) {
        ctx_.ui.ShowNotice(why);
        return false;
    }
    // The dialog gets the unrounded open amount; TwoDecimalText formats it there.
    const auto entry = prompts_.AskPayment(shown->Open());
    if (!entry) return false;
    const auto amount = ParseGermanNumber(entry->amountText);
    if (!amount) {
        ctx_.ui.ShowNotice(NotANumber(entry->amountText));
        return false;
    }
    if (entry->method.trimmed().isEmpty()) {
        ctx_.ui.ShowNotice(S("Bitte eine Zahlungsart auswählen! Es wurde nichts gebucht."));
        return false;
    }
    if (!entry->date.isValid()) {
        ctx_.ui.ShowNotice(S("Bitte ein gültiges Datum angeben! Es wurde nichts gebucht."));
        return false;
    }
    const double a = *amount;
    const QString date = GermanDate(entry->date);
    const QString& method = entry->method;

    store::Transaction tx(ctx_.db);
    // The write lock is held from here on: the stored invoice, not the one the list showed.
    const auto inv = LoadInvoice(ctx_.db, invoiceId);
    if (const QString why = NotBookable(inv); !why.isEmpty()) {
        tx.Rollback();
        ctx_.ui.ShowNotice(why);
        return false;
    }
    // From here on the figures of the re-read invoice count, not those shown in the dialog.
    const double o = Round2(inv->Open());
    // Negative amounts are rejected. Zero is accepted only when nothing is open (o <= 0), which
    // closes an invoice whose part payments already covered it.
    if (a < 0 || (a == 0 && o > 0)) {
        tx.Rollback();
        ctx_.ui.ShowNotice(S("Bitte einen Betrag größer als 0 eingeben! Es wurde nichts gebucht."));
        return false;
    }
    const QString number = QString::number(inv->number);
    // Part payment: with 100 open and 40 paid, teil rises by 40 and the invoice stays open. Each
    // part payment overwrites `zahlungseingang` with its own "TZ - date [method]" text.
    if (o > a) {
        ctx_.db.Execute(S("UPDATE rechnungen SET teil = :t, zahlungseingang = :z WHERE id = :id"),
                        {{S(":t"), Round2(a + inv->part)},
                         {S(":z"), BookingText(S("TZ - ") + date + S(" ["), method, S("]"))},
                         {S(":id"), inv->id}});
        AddPaymentLog(ctx_.db, *inv, entry->date, a,
                      S("Teilzahlungseingang für Rechnung ") + number, method);
        tx.Commit();
        ctx_.ui.ShowNotice(fullCommand ? S("Da nicht die gesamte Rechnungssumme gebucht wurde, "
                                           "wurde nur ein Teilbetrag gebucht!")
                                       : S("Teilbetrag wurde gebucht!"));
        FiguresChanged();
        return true;
    }

    // Full payment: the journal and the invoice are both set to paid (2) before the log row is
    // written, all inside the same transaction.
    SetJournalState(ctx_.db, inv->id, 2);
    ctx_.db.Execute(S("UPDATE rechnungen SET r4 = 2, r7 = 0, zahlungseingang = :z, "
                      "zahlungseingang_art = :art WHERE id = :id"),
                    {{S(":z"), Limited(date)}, {S(":art"), Limited(method)}, {S(":id"), inv->id}});
    AddPaymentLog(ctx_.db, *inv, entry->date, a, S("Zahlungseingang für Rechnung ") + number,
                  method);
    if (a > o) {
        // Overpayment goes to the customer's account: 100 open and 120,004 paid credit 20,004,
        // which the 3-decimal rounding keeps, and a history row with status '1' is added.
        const double surplus = RoundTo(3, a - o);
        // The credit is read and rewritten inside the transaction, so it includes bookings that
        // committed before the lock was taken.
        const double credit = Num(ctx_.db.Scalar(S("SELECT konto FROM kunden WHERE id = :id"),
                                                 {{S(":id"), inv->customer}}));
        ctx_.db.Execute(S("UPDATE kunden SET konto = :k WHERE id = :id"),
                        {{S(":k"), RoundTo(3, credit + surplus)}, {S(":id"), inv->customer}});
        ctx_.db.Execute(
            S("INSERT INTO kunden_konto_history (kdid, Datum, betrag, status) "
              "VALUES (:kdid, :datum, :betrag, '1')"),
            {{S(":kdid"), inv->customer}, {S(":datum"), entry->date}, {S(":betrag"), surplus}});
    }
    tx.Commit();
    ctx_.ui.ShowNotice(S("Rechnungseingang wurde gebucht!"));
    FiguresChanged();
    return true;
}

bool PaymentBooking::BookWithCashDiscount(qint64 invoiceId) {
    const auto shown = LoadInvoice(ctx_.db, invoiceId);
    if (const QString why = NotBookable(shown); !why.isEmpty()) {
        ctx_.ui.ShowNotice(why);
        return false;
    }
    // Part-paid invoices are refused here and again after the re-read inside the transaction.
    if (shown->part > 0) {
        ctx_.ui.Message(S(kPartPaid), QString(), MessageKind::Information);
        return false;
    }
    const QString caption = S("Zahlungseingang buchen");
    // A leaves out dunning fees, unlike Open(); part is 0 at this point, so A is the rounded
    // gross.
    const double A = Round2(shown->gross - shown->part);

    const auto rateAnswer =
        ctx_.ui.AskText(caption, S("Bitte den gewährten Skontosatz (ohne %) eingeben!"), S("0"));
    if (!rateAnswer) return false;
    // A '%' sign is stripped, so "2 %" is read as 2.
    const QString rateText = QString(*rateAnswer).remove(QLatin1Char('%')).trimmed();
    const auto R = ParseGermanNumber(rateText);
    if (!R) {
        ctx_.ui.ShowNotice(NotANumber(rateText));
        return false;
    }
    // The rate must lie in [0, 100); 100 would make the amount due 0.
    if (*R < 0 || *R >= 100) {
        ctx_.ui.ShowNotice(
            S("Der Skontosatz muss zwischen 0 und 100 liegen! Es wurde nichts "
              "gebucht."));
        return false;
    }
    // Example A = 200, R = 3: discount 6 and D = 194.
    const double discount = A / 100.0 * *R;
    const double D = Round2(A - discount);
    const QString cur = ctx_.currencySymbol;
    const QString prompt =
        S("Bitte den zu zahlenden Betrag eingeben und bestätigen! (mit Nachkommastellen!) "
          "\r\n\r\nder zu zahlenden Betrag wäre: ") +
        FormatGeneral(D) + S(" ") + cur + S("\r\n\r\n[ ") + FormatGeneral(A) + S(" ") + cur +
        S(" - ") + rateText + S(" % (") + FormatGeneral(discount) + S(") -> ") + FormatGeneral(D) +
        S(" ") + cur + S(" ]");
    const auto amountAnswer = ctx_.ui.AskText(caption, prompt, TwoDecimalText(D));
    if (!amountAnswer) return false;
    // Only a "€" sign is stripped before parsing.
    const QString amountText = QString(*amountAnswer).remove(QStringLiteral("€")).trimmed();
    const auto E = ParseGermanNumber(amountText);
    if (!E) {
        ctx_.ui.ShowNotice(NotANumber(amountText));
        return false;
    }
    if (*E <= 0) {
        ctx_.ui.ShowNotice(S("Bitte einen Betrag größer als 0 eingeben! Es wurde nichts gebucht."));
        return false;
    }
    const QString today = GermanDate(QDate::currentDate());
    // Cancelling the date prompt falls back to today instead of aborting, unlike the other
    // prompts.
    const QString dateText = ctx_.ui
                                 .AskText(S("Zahlungseingang"),
                                          S("Bitte das Datum des Zahlungseingangs angeben!"), today)
                                 .value_or(today)
                                 .trimmed();
    const QDate date = ParseGermanDate(dateText);
    if (!date.isValid()) {
        ctx_.ui.ShowNotice(
            S("\"%1\" ist kein gültiges Datum. Es wurde nichts gebucht.").arg(dateText));
        return false;
    }
    const auto method = prompts_.AskCashDiscountMethod();
    if (!method) return false;
    if (method->trimmed().isEmpty()) {
        ctx_.ui.ShowNotice(S("Bitte eine Zahlungsart angeben! Es wurde nichts gebucht."));
        return false;
    }
    // Any difference from D, even a cent, needs the user's confirmation, and B then replaces D as
    // the new gross.
    const bool adjusted = *E != D;
    if (adjusted &&
        !ctx_.ui.AskYesNo(S("Achtung - die eingebene Summe stimmt nicht mit der erforderlichen "
                            "Summe überein! Soll diese Summe übernommen werden und der "
                            "Rechnungsbetrag angepasst werden !?"))) {
        ctx_.ui.ShowNotice(
            S("Die Buchung wurde nicht vorgenommen - bitte überprüfen Sie "
              "nochmals den Zahlungseingang und den Rechnungsbetrag!"));
        return false;
    }
    const double B = adjusted ? *E : D;

    store::Transaction tx(ctx_.db);
    const auto inv = LoadInvoice(ctx_.db, invoiceId);
    if (const QString why = NotBookable(inv); !why.isEmpty()) {
        tx.Rollback();
        ctx_.ui.ShowNotice(why);
        return false;
    }
    if (inv->part > 0) {
        tx.Rollback();
        ctx_.ui.Message(S(kPartPaid), QString(), MessageKind::Information);
        return false;
    }
    // The discount was computed on A before the prompts, so a change to gross or part by another
    // booking meanwhile aborts instead of booking on stale figures.
    if (Round2(inv->gross - inv->part) != A) {
        tx.Rollback();
        ctx_.ui.ShowNotice(
            S("Der Rechnungsbetrag wurde inzwischen geändert - es wurde nichts "
              "gebucht. Bitte die Skontobuchung erneut beginnen."));
        return false;
    }
    const auto breakdown = LoadBreakdown(ctx_.db, inv->id);
    const auto journal = LoadJournal(ctx_.db, inv->id);
    // Both the breakdown and the journal row must exist, or the VAT cannot be corrected and
    // nothing is written.
    if (!breakdown || !journal) {
        tx.Rollback();
        ctx_.ui.ShowNotice(S("Zu der Rechnung %1 fehlen die Steuerbeträge oder der Eintrag im "
                             "RAB - die Umsatzsteuer kann nicht korrigiert werden. Es wurde "
                             "nichts gebucht.")
                               .arg(inv->number));
        return false;
    }
    CorrectVat(ctx_.db, *breakdown, *journal, A, B);
    // The gross (r5) is replaced by the discounted amount B and the invoice is marked paid with
    // skonto = 1, so Open() of the stored row no longer includes the discount.
    ctx_.db.Execute(S("UPDATE rechnungen SET skonto = 1, r4 = 2, r5 = :r5, zahlungseingang = :z, "
                      "zahlungseingang_art = :art WHERE id = :id"),
                    {{S(":r5"), B},
                     {S(":z"), Limited(GermanDate(date))},
                     {S(":art"), Limited(*method)},
                     {S(":id"), inv->id}});
    // The log records the amount E as entered, which equals B whenever the user confirmed an
    // adjusted amount.
    AddPaymentLog(ctx_.db, *inv, date, *E,
                  S("Zahlungseingang (Skonto) für Rechnung ") + QString::number(inv->number),
                  *method);
    tx.Commit();
    ctx_.ui.ShowNotice(adjusted ? S("Der Rechnungsbetrag wurde an Ihre Eingabe angepasst und wurde "
                                    "verbucht!")
                                : S("Die Rechnung wurde verbucht und im RAB korrigiert!"));
    return true;
}

bool PaymentBooking::WriteOffFees(qint64 invoiceId) {
    const auto shown = LoadInvoice(ctx_.db, invoiceId);
    if (const QString why = NotBookable(shown); !why.isEmpty()) {
        ctx_.ui.ShowNotice(why);
        return false;
    }
    if (!ctx_.ui.AskYesNo(S("Sie möchten die Mahngebühren der ausgewählte Rechnung stornieren. "
                            "Wollen Sie diese Aktion jetzt durchführen?"))) {
        return false;
    }
    store::Transaction tx(ctx_.db);
    const auto inv = LoadInvoice(ctx_.db, invoiceId);
    if (const QString why = NotBookable(inv); !why.isEmpty()) {
        tx.Rollback();
        ctx_.ui.ShowNotice(why);
        return false;
    }
    // Part payments that also covered fees leave a negative rest: the invoice is paid as well.
    const bool paid = inv->gross - inv->part <= kHalfCent;
    if (paid) {
        ctx_.db.Execute(S("UPDATE steuer SET status = 2, mahngeb = 0 WHERE rg_id = :id"),
                        {{S(":id"), inv->id}});
    } else {
        ctx_.db.Execute(S("UPDATE steuer SET mahngeb = 0 WHERE rg_id = :id"),
                        {{S(":id"), inv->id}});
    }
    // r4 becomes 2 or 0 to match `paid`, and the fees column goes to 0 so Open() falls to gross −
    // part.
    ctx_.db.Execute(S("UPDATE rechnungen SET r4 = :s, mahn = 0, r5 = :r5 WHERE id = :id"),
                    {{S(":s"), paid ? 2 : 0}, {S(":r5"), Round2(inv->gross)}, {S(":id"), inv->id}});
    tx.Commit();
    ctx_.ui.ShowNotice(paid ? S("Mahngebühren wurden entfernt! - Rechnung bezahlt!")
                            : S("Mahngebühren wurden entfernt! - Rechnungsbetrag noch offen"));
    FiguresChanged();
    return true;
}

// Cancel accepts the invoice in any state, including paid ones; it only requires that the row
// exists.
bool PaymentBooking::Cancel(qint64 invoiceId) {
    if (!ctx_.ui.AskYesNo(S("Sie möchten die ausgewählte Rechnung stornieren. Wollen Sie diese "
                            "Aktion jetzt durchführen?"))) {
        return false;
    }
    store::Transaction tx(ctx_.db);
    const auto inv = LoadInvoice(ctx_.db, invoiceId);
    if (!inv) {
        tx.Rollback();
        ctx_.ui.ShowNotice(S(kMissing));
        return false;
    }
    // The fees are cleared and `zahlungseingang` is overwritten with today's date and the
    // "[Storniert]" marker.
    ctx_.db.Execute(
        S("UPDATE rechnungen SET r4 = 1, mahn = 0, zahlungseingang = :z "
          "WHERE id = :id"),
        {{S(":z"), GermanDate(QDate::currentDate()) + S(" [Storniert]")}, {S(":id"), inv->id}});
    SetJournalState(ctx_.db, inv->id, 1);
    // The statistics tables are keyed by the invoice number as text, not by the row id.
    const Params nr{{S(":nr"), QString::number(inv->number)}};
    ctx_.db.Execute(S("DELETE FROM Statistik_Kunden WHERE RG_NR = :nr"), nr);
    ctx_.db.Execute(S("DELETE FROM Statistik_Artikel WHERE RG_NR = :nr"), nr);
    tx.Commit();
    return true;
}

bool PaymentBooking::MarkCancelled(qint64 invoiceId) { return SetState(invoiceId, 1); }

bool PaymentBooking::Reopen(qint64 invoiceId) { return SetState(invoiceId, 0); }

// The row count returned by the UPDATE tells whether the invoice exists; with zero rows the
// journal is left untouched.
bool PaymentBooking::SetState(qint64 invoiceId, int state) {
    store::Transaction tx(ctx_.db);
    if (ctx_.db.Execute(S("UPDATE rechnungen SET r4 = :s WHERE id = :id"),
                        {{S(":s"), state}, {S(":id"), invoiceId}}) == 0) {
        tx.Rollback();
        ctx_.ui.ShowNotice(S(kMissing));
        return false;
    }
    SetJournalState(ctx_.db, invoiceId, state);
    tx.Commit();
    return true;
}

}  // namespace quorvin::receivables
