/*
 * Reads and writes the register of processing activities kept in table vvz. LoadRegister turns
 * each row into a ProcessingRecord, newest id first. SaveProcessingRecord inserts or updates one
 * record inside a transaction, using named parameters built by FieldParams. When that record
 * carries the standard mark, it clears the mark on every other row in the same transaction.
 * DeleteProcessingRecord removes one row by id, and failures reach the caller as store::DbError.
 */
#include "admin/processing_register.h"

namespace quorvin::admin {

namespace {

using store::Params;

// The parameter names here must match the placeholders in both the INSERT and the UPDATE
// statement; the UPDATE adds :id on its own.
Params FieldParams(const ProcessingRecord& r) {
    // Texts are never stored as NULL: an emptied field reads back as empty, as a new one does.
    auto text = [](const QString& s) { return QVariant(s.isNull() ? QStringLiteral("") : s); };
    // The standard flag is written as 1 or 0, while reading accepts any non-zero value.
    return {{QStringLiteral(":standard"), r.standard ? 1 : 0},
            {QStringLiteral(":responsible"), text(r.responsible)},
            {QStringLiteral(":purpose"), text(r.purpose)},
            {QStringLiteral(":basis"), text(r.basis)},
            {QStringLiteral(":deletion"), text(r.deletion)},
            {QStringLiteral(":category"), text(r.category)},
            {QStringLiteral(":dataKinds"), text(r.dataKinds)},
            {QStringLiteral(":recipients"), text(r.recipients)},
            {QStringLiteral(":safeguards"), text(r.safeguards)}};
}

}  // namespace

// Compares only what the window lets the user change; id and processing are left out, so a record
// that differs only there counts as the same.
bool ProcessingRecord::SameEditableFields(const ProcessingRecord& o) const {
    return standard == o.standard && responsible == o.responsible && purpose == o.purpose &&
           basis == o.basis && deletion == o.deletion && category == o.category &&
           dataKinds == o.dataKinds && recipients == o.recipients && safeguards == o.safeguards;
}

std::vector<ProcessingRecord> LoadRegister(store::Database& db) {
    std::vector<ProcessingRecord> records;
    // The column order of this SELECT fixes the q.value indexes below, so adding or reordering a
    // column means shifting each index.
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT id, ISTSTANDARD, VERANTWORTLICH, ZWECK, GRUNDLAGE, LOESCHUNG, KATEGORIE, "
        "[KAT-DATEN], EMPF, SICHERUNG, VERARBEITUNG FROM vvz ORDER BY id DESC"));
    while (q.next()) {
        ProcessingRecord r;
        r.id = q.value(0).toLongLong();
        // Files of the earlier version store yes as -1.
        r.standard = q.value(1).toInt() != 0;
        r.responsible = q.value(2).toString();
        r.purpose = q.value(3).toString();
        r.basis = q.value(4).toString();
        r.deletion = q.value(5).toString();
        r.category = q.value(6).toString();
        r.dataKinds = q.value(7).toString();
        r.recipients = q.value(8).toString();
        r.safeguards = q.value(9).toString();
        r.processing = q.value(10).toString();
        records.push_back(r);
    }
    return records;
}

qint64 SaveProcessingRecord(store::Database& db, const ProcessingRecord& record) {
    // Checked before the transaction opens, so an over-long category touches nothing; 201
    // characters give a message citing 200 and 201.
    if (record.category.size() > kCategoryLength) {
        throw store::DbError(
            QStringLiteral("Die Beschreibung der Kategorien betroffener Personen darf höchstens "
                           "%1 Zeichen lang sein (eingegeben: %2).")
                .arg(kCategoryLength)
                .arg(record.category.size()));
    }
    store::Transaction tx(db);
    Params params = FieldParams(record);
    qint64 id = record.id;
    // id 0 marks a record not stored yet; Insert returns the id the database assigned, which is
    // what the function returns.
    if (id == 0) {
        id = db.Insert(QStringLiteral("INSERT INTO vvz (ISTSTANDARD, VERANTWORTLICH, ZWECK, "
                                      "GRUNDLAGE, LOESCHUNG, KATEGORIE, [KAT-DATEN], EMPF, "
                                      "SICHERUNG) VALUES (:standard, :responsible, :purpose, "
                                      ":basis, :deletion, :category, :dataKinds, :recipients, "
                                      ":safeguards)"),
                       params);
    } else {
        params.emplace_back(QStringLiteral(":id"), id);
        const int changed = db.Execute(
            QStringLiteral("UPDATE vvz SET ISTSTANDARD = :standard, VERANTWORTLICH = "
                           ":responsible, ZWECK = :purpose, GRUNDLAGE = :basis, LOESCHUNG = "
                           ":deletion, KATEGORIE = :category, [KAT-DATEN] = :dataKinds, EMPF = "
                           ":recipients, SICHERUNG = :safeguards WHERE id = :id"),
            params);
        // No row matched the id, so the record was deleted meanwhile; the throw leaves the
        // transaction without its Commit.
        if (changed == 0) {
            throw store::DbError(
                QStringLiteral("Der Datensatz %1 des Verarbeitungsverzeichnisses ist nicht mehr "
                               "vorhanden; er wurde inzwischen an einem anderen Arbeitsplatz "
                               "gelöscht. Ihre Änderungen wurden nicht gespeichert.")
                    .arg(id));
        }
    }
    // Runs after the insert or update so the final id is known; saving record 7 with the mark
    // clears it on record 3 while 7 keeps it.
    if (record.standard) {
        db.Execute(QStringLiteral("UPDATE vvz SET ISTSTANDARD = 0 WHERE id <> :id"),
                   {{QStringLiteral(":id"), id}});
    }
    tx.Commit();
    return id;
}

void DeleteProcessingRecord(store::Database& db, qint64 id) {
    store::Transaction tx(db);
    // The number of deleted rows is not checked, so an id that no longer exists passes without an
    // error.
    db.Execute(QStringLiteral("DELETE FROM vvz WHERE id = :id"), {{QStringLiteral(":id"), id}});
    tx.Commit();
}

}  // namespace quorvin::admin
