#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "store/database.h"

namespace quorvin::masterdata {

enum class ImportKind { Articles, Customers };

struct ImportResult {
    int imported = 0;  // rows stored; 0 whenever the file was refused or rolled back
    bool ok = true;
    int failedLine = 0;      // line of the file that stopped the import (1-based), 0 when none
    QString message;         // German text for the user when !ok
    bool ownExport = false;  // the file was one of this program's own list exports
};

// The text of an import file: UTF-8 when the bytes are valid UTF-8 (a byte-order mark is
// dropped), else Windows-1252, the code page spreadsheet programs save in on German systems.
QString DecodeImportText(const QByteArray& bytes);

// One ";"-separated record of the file with the line it starts on.
struct ImportRecord {
    int line = 0;
    QStringList fields;
};

// Cuts `text` into records. The plain layout has no quoting: a quote is part of the value and a
// ";" always separates. The program's own exports quote values (doubled quotes inside), so
// `quoted` honours them, also across line breaks. Empty lines give no record.
std::vector<ImportRecord> SplitImportText(const QString& text, bool quoted);

// Reads `path` and inserts one article or customer per line, all in one transaction: a line that
// cannot be stored leaves the company file as it was and the result names the line and the
// reason. `progress(done, total)` follows the lines.
ImportResult ImportFile(store::Database& db, ImportKind kind, const QString& path,
                        const std::function<void(int, int)>& progress = {});

// The same for text already read (tests and the benchmark pass it directly).
ImportResult ImportText(store::Database& db, ImportKind kind, const QString& text,
                        const std::function<void(int, int)>& progress = {});

// The notice after an import.
QString ImportCountNotice(int imported);

}  // namespace quorvin::masterdata
