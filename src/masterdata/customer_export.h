#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "store/database.h"

namespace quorvin::masterdata {

// The first line of the customer list file.
extern const QString kCustomerCsvHeader;

// A value as one field of a ";"-separated file: quoted (quotes doubled) when it holds ";", a
// quote or a line break, so that no value can break the file.
QString CsvField(const QString& value);
QString CsvLine(const QStringList& values);

// `path` with `extension` (".csv") appended when it has none.
QString WithExtension(const QString& path, const QString& extension);

// Writes every customer (table order) to `path`: UTF-8 with byte-order mark, CR LF line ends.
// `progress(position, maximum)` follows the rows. Throws std::runtime_error when the file cannot
// be written; the number of customers written otherwise.
int ExportCustomersCsv(store::Database& db, const QString& path,
                       const std::function<void(int, int)>& progress = {});

// A table as it is shown, written as a ";"-separated file in the same form.
void ExportCsvTable(const QString& path, const QStringList& headers,
                    const std::vector<QStringList>& rows);

// A table as one HTML page with the given document title; every value is escaped.
void ExportHtmlTable(const QString& path, const QString& title, const QStringList& headers,
                     const std::vector<QStringList>& rows);

}  // namespace quorvin::masterdata
