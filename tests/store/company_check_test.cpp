/*
 * Checks that CheckCompanyFile sorts a path into missing, empty, company, foreign, not-a-database
 * or damaged, and that it leaves the file exactly as it found it. It must also leave no -wal or
 * -shm files behind, except for a real company file. Two helpers build the inputs: one writes a
 * closed company file with a chosen number of customers, and the other overwrites the customer
 * table's root page in the raw bytes. The last test checks that MissingWriteAccess returns an
 * empty string for a writable folder, both for a file that does not exist yet and for one that
 * does.
 */
#include "store/company_check.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "store/database.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::store;

namespace {

// A closed company file with enough customers for a table of several pages.
QString ClosedCompanyFile(test::CompanyFile& file, int customers) {
    {
        // All customers go into one transaction, which writes thousands of rows in a single
        // commit; without Commit the destructor would roll them back.
        Transaction tx(file.db());
        for (int i = 0; i < customers; ++i)
            file.AddCustomer({{QStringLiteral("k4"), QStringLiteral("Kundin %1").arg(i)}});
        tx.Commit();
    }
    // The file is closed before its path is handed out, so the check opens it with no other
    // connection of the test holding it.
    file.Close();
    return file.path();
}

// Overwrites the root page of the customer table: reading it reports a malformed disk image.
void DamageCustomerTable(const QString& path) {
    // Root page and page size are read inside their own scope, so the connection is closed before
    // the raw bytes are rewritten underneath it.
    int root = 0, pageSize = 0;
    {
        auto db = Database::Open(path);
        root = db->Scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='kunden'"))
                   .toInt();
        pageSize = db->Scalar(QStringLiteral("PRAGMA page_size")).toInt();
    }
    QByteArray bytes = test::FileBytes(path);
    // In SQLite, page 1 holds the schema, so the customer table must have its own root beyond it.
    ASSERT_GT(root, 1);
    // SQLite numbers pages from 1, so page n starts at byte (n-1)*pageSize; for example, root 5
    // with 4096-byte pages overwrites bytes 16384 to 20479 with 'Z'.
    bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, 'Z'));
    test::WriteFile(path, bytes);
}

}  // namespace

TEST(CompanyFileCheck, TellsWhatAFileIsAndLeavesItAsItWas) {
    QUORVIN_SQLITE_ONLY();
    struct Case {
        const char* name;
        std::function<QString(test::CompanyFile&)> make;
        CompanyFileKind expected;
    };
    const std::vector<Case> cases = {
        {"missing",
         [](test::CompanyFile& f) {
             f.Close();
             QFile::remove(f.path());
             return f.path();
         },
         CompanyFileKind::Missing},
        {"0 bytes",
         [](test::CompanyFile& f) {
             f.Close();
             test::WriteFile(f.path(), {});
             return f.path();
         },
         CompanyFileKind::Empty},
        {"company file", [](test::CompanyFile& f) { return ClosedCompanyFile(f, 10); },
         CompanyFileKind::Company},
        {"database of another program",
         [](test::CompanyFile& f) {
             f.Close();
             QFile::remove(f.path());
             // The path was just removed, so this database holds only the notizen table: SQLite,
             // but no company tables.
             auto other = Database::Open(f.path(), true);
             other->Execute(QStringLiteral("CREATE TABLE notizen (id INTEGER, text TEXT)"));
             other->Execute(QStringLiteral("INSERT INTO notizen VALUES (1, 'Einkauf')"));
             // Leaving WAL mode puts the content into the main file and leaves no -wal beside it,
             // so the later side-file assertions test only the checker.
             other->Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
             return f.path();
         },
         CompanyFileKind::Foreign},
        {"text file",
         [](test::CompanyFile& f) {
             f.Close();
             test::WriteFile(f.path(), "Kundennummer;Name\n10001;Meier\n");
             return f.path();
         },
         CompanyFileKind::NotADatabase},
        {"damaged pages",
         [](test::CompanyFile& f) {
             // With 3000 customers the table spans several pages, so damage to its root page shows
             // up as a malformed image and not as an empty table.
             const QString path = ClosedCompanyFile(f, 3000);
             DamageCustomerTable(path);
             return path;
         },
         CompanyFileKind::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CompanyFile file;
        const QString path = c.make(file);
        // Existence and bytes are taken before the check and compared after it; in the missing
        // case both sides stay absent and empty.
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = test::FileBytes(path);
        const CompanyFileCheck check = CheckCompanyFile(path);
        EXPECT_EQ(check.kind, c.expected);
        EXPECT_EQ(QFileInfo::exists(path), existed);
        EXPECT_EQ(test::FileBytes(path), before);
        if (c.expected != CompanyFileKind::Company) {
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-shm")));
        }
        if (c.expected == CompanyFileKind::Damaged)
            EXPECT_TRUE(check.detail.contains(QStringLiteral("malformed")))
                << check.detail.toStdString();
    }
}

TEST(CompanyFileCheck, AnEmptyFileBesideAJournalIsNotTakenForEmpty) {
    QUORVIN_SQLITE_ONLY();
    test::CompanyFile file;
    const QString path = ClosedCompanyFile(file, 1);
    // Reading it through SQLite would delete the journal as stale: it must stay for inspection.
    const QString wal = path + QStringLiteral("-wal");
    test::WriteFile(wal, QByteArray(8192, 'x'));
    test::WriteFile(path, {});
    // A 0-byte file next to an 8192-byte journal must count as Damaged, not Empty, and the journal
    // must come through byte for byte.
    EXPECT_EQ(CheckCompanyFile(path).kind, CompanyFileKind::Damaged);
    EXPECT_EQ(test::FileBytes(wal), QByteArray(8192, 'x'));
}

TEST(CompanyFileCheck, WritableFolderNeedsNothing) {
    QUORVIN_SQLITE_ONLY();
    QTemporaryDir dir;
    // The folder data does not exist yet; an empty result still means nothing is missing.
    EXPECT_EQ(MissingWriteAccess(dir.filePath(QStringLiteral("data/data.qvd"))), QString());
    test::WriteFile(dir.filePath(QStringLiteral("data.qvd")), "x");
    EXPECT_EQ(MissingWriteAccess(dir.filePath(QStringLiteral("data.qvd"))), QString());
}
