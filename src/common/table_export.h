#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvin {

// A value as one field of a ";"-separated file: quoted (quotes doubled) when it holds ";", a
// quote or a line break, so that no value can break the file.
QString CsvField(const QString& value);
QString CsvLine(const QStringList& values);

// Line breaks of a memo as the list files keep them: CR → "»", LF → "«".
QString CsvMemo(QString text);

// `path` with `extension` (".csv") appended when it has none.
QString WithExtension(const QString& path, const QString& extension);

// Writes `bytes` to `path` in one piece (a half-written file never replaces an older one).
// Throws std::runtime_error with a German message naming the file.
void WriteWholeFile(const QString& path, const QByteArray& bytes);

// A ";"-separated text file: UTF-8 with byte-order mark (spreadsheet programs take it as UTF-8).
void WriteCsvFile(const QString& path, const QString& text);

// A table as a ";"-separated file in the form it is shown (CR LF line ends).
void ExportCsvTable(const QString& path, const QStringList& headers,
                    const std::vector<QStringList>& rows);

// A table as one HTML page with the given document title; every value is escaped.
void ExportHtmlTable(const QString& path, const QString& title, const QStringList& headers,
                     const std::vector<QStringList>& rows);

}  // namespace quorvin
