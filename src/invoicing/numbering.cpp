/*
 * Hands out invoice numbers and tracks who holds them. Each number is taken either from the
 * FREIE_RN pool or from the number after the newest rechnungen row. Every reserved number is
 * backed by a placeholder row with neither kunde nor r1, and is recorded in invoice_number_owners
 * under this connection's OwnerId. Each reservation runs in one transaction, and a UNIQUE conflict
 * is retried up to twenty times. Discarding returns a number to the pool and releases ownership.
 * RepairFreeNumbers, run at start, rebuilds the pool from the placeholder rows.
 */
#include "invoicing/numbering.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <optional>
#include <vector>

#include "invoicing/booking.h"
#include "invoicing/invoice_draft.h"

namespace quorvin::invoicing {

namespace {

// Counts the first try as well, so the twentieth UNIQUE conflict is rethrown.
constexpr int kReserveAttempts = 20;

// Takes the lowest id among rows with that number. The placeholder flag is set only when a row is
// found, so callers must initialise it.
std::optional<qint64> KeyOfNumber(store::Database& db, qint64 rn, bool* placeholder) {
    QSqlQuery q = db.Query(QStringLiteral("SELECT id, kunde, r1 FROM rechnungen WHERE rn = :rn "
                                          "ORDER BY id LIMIT 1"),
                           {{QStringLiteral(":rn"), rn}});
    if (!q.next()) return std::nullopt;
    *placeholder = q.value(1).isNull() && q.value(2).isNull();
    return q.value(0).toLongLong();
}

qint64 InsertPlaceholder(store::Database& db, qint64 rn) {
    return db.Insert(QStringLiteral("INSERT INTO rechnungen (rn) VALUES (:rn)"),
                     {{QStringLiteral(":rn"), rn}});
}

QString OwnerOf(store::Database& db, qint64 rn) {
    return db
        .Scalar(QStringLiteral("SELECT owner FROM invoice_number_owners WHERE rn = :rn"),
                {{QStringLiteral(":rn"), rn}})
        .toString();
}

// Deleting first replaces any earlier owner row for the number, so each number has at most one
// owner row.
void MarkOwned(store::Database& db, qint64 rn) {
    const QString owner = db.OwnerId();
    db.Execute(QStringLiteral("DELETE FROM invoice_number_owners WHERE rn = :rn"),
               {{QStringLiteral(":rn"), rn}});
    db.Execute(QStringLiteral("INSERT INTO invoice_number_owners (rn, owner) VALUES (:rn, :owner)"),
               {{QStringLiteral(":rn"), rn}, {QStringLiteral(":owner"), owner}});
}

// Held by another open program (a pool entry left over from an older version's start repair).
bool HeldElsewhere(store::Database& db, qint64 rn) {
    // A number with no recorded owner, held by this connection itself, or held by an owner that is
    // no longer alive counts as free.
    const QString owner = OwnerOf(db, rn);
    return !owner.isEmpty() && owner != db.OwnerId() && db.OwnerAlive(owner);
}

// One attempt under the write lock. A pool entry whose number has meanwhile become a booked
// invoice (an entry pooled twice), or that another program is writing, is dropped instead of
// handing out that invoice a second time.
ReservedNumber ReserveOnce(store::Database& db) {
    store::Transaction tx(db);
    // Pool entries are consumed oldest first. Each entry is deleted before it is checked, so a
    // dropped entry never returns.
    for (;;) {
        QSqlQuery pool = db.Query(
            QStringLiteral("SELECT id, RN FROM FREIE_RN WHERE RN IS NOT NULL ORDER BY id LIMIT 1"));
        if (!pool.next()) break;
        const qint64 entry = pool.value(0).toLongLong();
        const qint64 rn = pool.value(1).toLongLong();
        // Releases the pool query before further statements run on the same connection.
        pool.finish();
        db.Execute(QStringLiteral("DELETE FROM FREIE_RN WHERE id = :id"),
                   {{QStringLiteral(":id"), entry}});
        bool placeholder = false;
        const auto key = KeyOfNumber(db, rn, &placeholder);
        // For example, if the pool holds 42 but the row for 42 already has a customer, the entry
        // is gone and the loop tries the next one.
        if (key && !placeholder) continue;
        if (HeldElsewhere(db, rn)) continue;
        // An existing placeholder row's key is reused; only when no row carries the number is a
        // new one inserted.
        const ReservedNumber r{rn, key ? *key : InsertPlaceholder(db, rn)};
        MarkOwned(db, rn);
        tx.Commit();
        return r;
    }
    const QVariant last =
        db.Scalar(QStringLiteral("SELECT rn FROM rechnungen ORDER BY id DESC LIMIT 1"));
    // The pool is empty here: the newest row by id plus one, or 1 for an empty table.
    qint64 rn = last.isValid() ? last.toLongLong() + 1 : 1;
    // A file whose newest row does not hold the highest number would collide; continue after
    // the highest number then.
    if (db.Scalar(QStringLiteral("SELECT count(*) FROM rechnungen WHERE rn = :rn"),
                  {{QStringLiteral(":rn"), rn}})
            .toInt() > 0) {
        // For example, if the newest row holds 7 but 8 already exists and the highest number is
        // 12, the reservation takes 13.
        rn = db.Scalar(QStringLiteral("SELECT MAX(rn) FROM rechnungen")).toLongLong() + 1;
    }
    const ReservedNumber r{rn, InsertPlaceholder(db, rn)};
    MarkOwned(db, rn);
    tx.Commit();
    return r;
}

bool IsUniqueConflict(const store::DbError& e) {
    // A conflict is recognised only by the driver's message text containing "UNIQUE", in any case.
    return e.Message().contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive);
}

// Back into the pool, and no longer held by this program.
void PoolNumber(store::Database& db, qint64 rn) {
    const store::Params p{{QStringLiteral(":rn"), rn}};
    db.Execute(QStringLiteral("INSERT INTO FREIE_RN (RN) VALUES (:rn)"), p);
    db.Execute(QStringLiteral("DELETE FROM invoice_number_owners WHERE rn = :rn"), p);
}

bool HasPricedPosition(store::Database& db, qint64 key) {
    return db.Scalar(QStringLiteral("SELECT count(*) FROM rechnungen_artikel WHERE RGID = :key "
                                    "AND NOT Art_Steuersatz IS NULL"),
                     {{QStringLiteral(":key"), key}})
               .toInt() > 0;
}

}  // namespace

ReservedNumber ReserveInvoiceNumber(store::Database& db) {
    for (int attempt = 1;; ++attempt) {
        try {
            return ReserveOnce(db);
        } catch (const store::DbError& e) {
            // Other database errors, and the conflict on the last attempt, propagate to the
            // caller.
            if (!IsUniqueConflict(e) || attempt >= kReserveAttempts) throw;
        }
    }
}

void DiscardCurrentInvoice(store::Database& db, Ui& ui, InvoiceDraft& draft) {
    // Nothing is done when no number is reserved (0) or the invoice is already booked.
    if (draft.number == 0 || draft.booked) return;
    // Without a priced position the number is pooled without asking the user.
    if (!HasPricedPosition(db, draft.key)) {
        store::Transaction tx(db);
        PoolNumber(db, draft.number);
        tx.Commit();
        return;
    }
    if (ui.AskYesNo(QStringLiteral("Die Rechnung wurde noch nicht gespeichert. Wollen Sie die "
                                   "Rechnung jetzt speichern?"))) {
        // Answering Yes books the invoice; the booking result is not looked at here.
        BookInvoice(db, ui, draft);
        return;
    }
    const store::Params key{{QStringLiteral(":key"), draft.key}};
    // The statistics tables are keyed by the number as text, the other tables by the row key.
    const store::Params number{{QStringLiteral(":nr"), QString::number(draft.number)}};
    // Pooling and all the deletes commit together.
    store::Transaction tx(db);
    PoolNumber(db, draft.number);
    db.Execute(QStringLiteral("DELETE FROM rechnungen_artikel WHERE RGID = :key"), key);
    db.Execute(QStringLiteral("DELETE FROM rechnungen_betraege WHERE RGID = :key"), key);
    db.Execute(QStringLiteral("DELETE FROM Statistik_Artikel WHERE RG_NR = :nr"), number);
    db.Execute(QStringLiteral("DELETE FROM Statistik_Kunden WHERE RG_NR = :nr"), number);
    db.Execute(QStringLiteral("DELETE FROM steuer WHERE rg_id = :key"), key);
    tx.Commit();
}

void StartNewInvoice(store::Database& db, const Settings& settings, InvoiceDraft& draft) {
    const ReservedNumber r = ReserveInvoiceNumber(db);
    // If reservation throws, the draft keeps its previous state.
    draft.Reset(r.key, r.number, settings);
}

void RepairFreeNumbers(store::Database& db) {
    store::Transaction tx(db);
    QHash<qint64, QString> owners;
    {
        QSqlQuery q = db.Query(QStringLiteral("SELECT rn, owner FROM invoice_number_owners"));
        while (q.next()) owners.insert(q.value(0).toLongLong(), q.value(1).toString());
    }
    QHash<QString, bool> alive;
    // Caches OwnerAlive per owner, so each owner is checked at most once per repair.
    const auto held = [&](qint64 rn) {
        const QString owner = owners.value(rn);
        if (owner.isEmpty()) return false;
        if (!alive.contains(owner)) alive.insert(owner, db.OwnerAlive(owner));
        return alive.value(owner);
    };
    std::vector<qint64> numbers;
    QSet<qint64> placeholders;
    {
        QSqlQuery q = db.Query(
            QStringLiteral("SELECT rn FROM rechnungen WHERE (kunde IS NULL) AND (r1 IS NULL) AND "
                           "rn IS NOT NULL ORDER BY id"));
        while (q.next()) {
            numbers.push_back(q.value(0).toLongLong());
            placeholders.insert(numbers.back());
        }
    }
    for (const qint64 rn : numbers) {
        const store::Params p{{QStringLiteral(":rn"), rn}};
        // All pool entries for the number are removed before at most one is added back. For
        // example, number 15 pooled twice ends with exactly one entry.
        db.Execute(QStringLiteral("DELETE FROM FREIE_RN WHERE RN = :rn"), p);
        // A number another running program is writing stays with it; that of a program that
        // ended without giving it back (a crash) returns to the pool.
        if (held(rn)) continue;
        db.Execute(QStringLiteral("INSERT INTO FREIE_RN (RN) VALUES (:rn)"), p);
    }
    // Owner rows survive only for placeholder numbers still held by a live owner; rows for booked
    // numbers and for dead owners are removed.
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        if (placeholders.contains(it.key()) && held(it.key())) continue;
        db.Execute(QStringLiteral("DELETE FROM invoice_number_owners WHERE rn = :rn"),
                   {{QStringLiteral(":rn"), it.key()}});
    }
    tx.Commit();
    // Runs after the commit, outside the repair's transaction.
    db.RemoveDeadOwners();
}

}  // namespace quorvin::invoicing
