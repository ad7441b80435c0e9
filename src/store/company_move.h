#pragma once

#include <QString>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::store {

struct CopySummary {
    int tables = 0;
    qint64 rows = 0;
};

// Copies every table of `from` (its rows, keys and the engine's next keys) into `to`, inside one
// transaction of `to`, creating the tables `to` lacks, and compares the row count and the sum of
// every number column of each table afterwards. `to` must not hold rows of those tables. Holds
// the write lock of `from` while reading, so that no workstation books in between. Throws
// DbError with a German text; `to` is then as it was.
CopySummary CopyCompanyData(Database& from, Database& to, ProgressReporter* progress);

// A company file at `file` with everything of `from` (a server company for a backup): built
// under a temporary name beside it and moved into place complete. Throws DbError.
CopySummary WriteCompanySnapshot(Database& from, const QString& file);

enum class MoveDirection { ToServer, ToFile };

// Moves company `number` ("1" … "8") between its file and its server database (the connection
// in config.ini's section FirmaN), then switches the company to its new place. To the server:
// the database must be empty; the file stays as data/dataN_vor_Umzug.qvd. To a file: no other
// workstation may be connected, and the company file must not exist. The caller keeps every
// other program of this folder away (the instance lock). Returns the German report; throws
// DbError, and then the company stays where it was.
QString MoveCompany(const ProgramFolder& folder, const Settings& settings, const QString& number,
                    MoveDirection direction, ProgressReporter* progress);

}  // namespace quorvin::store
