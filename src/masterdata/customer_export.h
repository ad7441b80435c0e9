#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "common/table_export.h"
#include "store/database.h"

namespace quorvin::masterdata {

// The first line of the customer list file.
extern const QString kCustomerCsvHeader;

// Writes every customer (table order) to `path`: UTF-8 with byte-order mark, CR LF line ends.
// `progress(position, maximum)` follows the rows. Throws std::runtime_error when the file cannot
// be written; the number of customers written otherwise.
int ExportCustomersCsv(store::Database& db, const QString& path,
                       const std::function<void(int, int)>& progress = {});

}  // namespace quorvin::masterdata
