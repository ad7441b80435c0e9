#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "store/database.h"

namespace quorvin::store {

// Creates a new, empty company file: every table that does not come from the upgrade ladder,
// with the single rows id = 1 of adresse, bank, texte and zutritt. The ladder then brings it to
// the current stand. Throws DbError; a half-created file is removed.
std::unique_ptr<Database> CreateCompanyFile(const QString& path);
// The tables, single rows and indexes of a new company, in one transaction, into an empty
// database (a new file, or a server database).
void CreateCompanyTables(Database& db);
// The CREATE TABLE statements of a new company, in SQLite's dialect.
std::vector<QString> BaseTableStatements();

// Indexes that keep lookups fast and invoice numbers unique, and the program's own helper
// tables; created when missing. A file of an earlier version that already holds a duplicate
// number keeps working without the unique index.
void EnsureIndexes(Database& db);

}  // namespace quorvin::store
