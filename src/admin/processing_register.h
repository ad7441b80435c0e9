#pragma once

#include <QString>
#include <vector>

#include "store/database.h"

namespace quorvin::admin {

// One processing activity of the register (table vvz).
struct ProcessingRecord {
    qint64 id = 0;  // 0: not stored yet
    bool standard = false;
    QString responsible;  // VERANTWORTLICH
    QString purpose;      // ZWECK
    QString basis;        // GRUNDLAGE
    QString deletion;     // LOESCHUNG
    QString category;     // KATEGORIE, at most kCategoryLength characters
    QString dataKinds;    // KAT-DATEN
    QString recipients;   // EMPF
    QString safeguards;   // SICHERUNG
    QString processing;   // VERARBEITUNG: shown, never written here

    bool SameEditableFields(const ProcessingRecord& other) const;
};

constexpr int kCategoryLength = 200;

// Every record, highest id first.
std::vector<ProcessingRecord> LoadRegister(store::Database& db);

// Stores a new record (id 0) or the edited fields of an existing one and returns its id. A
// record that carries the standard mark takes it from every other record in the same
// transaction. Throws store::DbError when the record is gone (deleted at another workstation) or
// the category is too long; nothing is changed then.
qint64 SaveProcessingRecord(store::Database& db, const ProcessingRecord& record);

// Deletes a record, the standard one included. Deleting a record that is already gone is no error.
void DeleteProcessingRecord(store::Database& db, qint64 id);

}  // namespace quorvin::admin
