#pragma once

#include <QString>

namespace quorvin::store {

// What a file at a company file's place is, decided before anything is written to it.
enum class CompanyFileKind {
    Missing,       // no file: a new one is created
    Empty,         // 0 bytes and no journal that could hold data: counts as missing
    Company,       // a database with the company tables; may be of an older stand
    Foreign,       // a database of another program
    NotADatabase,  // some other file
    Damaged,       // a database whose pages fail the check
    Unreadable,    // cannot be read at all (permission, locked, I/O error)
};

struct CompanyFileCheck {
    CompanyFileKind kind = CompanyFileKind::Missing;
    QString detail;  // the engine's words for Damaged and Unreadable
};

// Reads the file through a read-only connection (header, quick_check, the company tables). The
// file's bytes stay as they were; journal files that the read-only connection had to create next
// to a file that is then refused are removed again.
CompanyFileCheck CheckCompanyFile(const QString& path);

// The folder or file that this process may not write to although the company file needs it
// there (the data folder to create the file and its journal, the file itself); empty when
// everything is writable.
QString MissingWriteAccess(const QString& path);

}  // namespace quorvin::store
