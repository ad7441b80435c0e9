/*
 * Tests the two maintenance operations on a closed or live company file. CompactDatabase must
 * shrink the file and keep its rows. It must also leave the file byte-for-byte unchanged whenever
 * another connection or a shared instance lock is held on it. WriteSnapshot copies a live file,
 * including committed rows still in its write-ahead log, and replaces any earlier copy. Unchanged
 * files are detected by comparing SHA-256 hashes taken before and after.
 */
#include "store/maintenance.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "store/database.h"
#include "store/instance_lock.h"
#include "store/maintenance.h"
#include "store/upgrade.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::store;

namespace {

// Returns an empty array when the file cannot be opened. Two unreadable files would then compare
// equal, so callers check unchanged content only on files that exist.
QByteArray Hash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

TEST(CompactDatabase, ShrinksTheFileAndKeepsItsRows) {
    QUORVIN_SQLITE_ONLY();
    test::CompanyFile file;
    for (int i = 0; i < 50; ++i)
        file.AddCustomer({{QStringLiteral("bemerkung"), QString(2000, QLatin1Char('x'))}});
    // Deleting the postcode rows frees pages, so compaction has something to reclaim.
    file.db().Execute(QStringLiteral("DELETE FROM PLZ"));
    file.Close();
    const qint64 before = QFileInfo(file.path()).size();
    ASSERT_TRUE(CompactDatabase(file.path(), QStringLiteral("mapleon")));
    EXPECT_LT(QFileInfo(file.path()).size(), before);
    file.Reopen();
    EXPECT_EQ(file.Count(QStringLiteral("kunden")), 50);
    // The upgrade records survive compaction, with one row per step up to kCurrentStand.
    EXPECT_EQ(file.Count(QStringLiteral("updates")), store::kCurrentStand);
}

TEST(CompactDatabase, FailsAndLeavesTheFileWhileAnotherConnectionHoldsIt) {
    QUORVIN_SQLITE_ONLY();
    test::CompanyFile file;
    file.AddCustomer();
    file.Close();
    // This open connection must make compaction refuse.
    auto holder = Database::Open(file.path());
    const QByteArray before = Hash(file.path());
    EXPECT_FALSE(CompactDatabase(file.path()));
    // The hash is unchanged, so a refused compaction wrote nothing to the file.
    EXPECT_EQ(Hash(file.path()), before);
    // The holding connection still reads the file normally afterwards.
    EXPECT_EQ(holder->Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt(), 1);
    // A path that does not exist also fails.
    EXPECT_FALSE(CompactDatabase(file.path() + QStringLiteral(".fehlt")));
}

TEST(CompactDatabase, OnlyWhenNoOtherProgramHoldsTheInstanceLock) {
    QUORVIN_SQLITE_ONLY();
    test::CompanyFile file;
    for (int i = 0; i < 50; ++i)
        file.AddCustomer({{QStringLiteral("bemerkung"), QString(2000, QLatin1Char('x'))}});
    file.db().Execute(QStringLiteral("DELETE FROM kunden"));
    file.Close();
    // The instance lock belongs to the folder that contains the company file.
    const QString lockFile = InstanceLockFile(QFileInfo(file.path()).absolutePath());
    // A shared hold on the instance lock, as a running program holds it, must block compaction
    // even though no database connection is open.
    auto running = FileLock::Take(lockFile, FileLock::Mode::Shared, std::chrono::milliseconds(0));
    ASSERT_TRUE(running);
    const QByteArray before = Hash(file.path());
    EXPECT_FALSE(CompactDatabase(file.path()));
    EXPECT_EQ(Hash(file.path()), before);

    // Once the hold is dropped, the same file compacts and shrinks.
    running.reset();
    const qint64 size = QFileInfo(file.path()).size();
    ASSERT_TRUE(CompactDatabase(file.path()));
    EXPECT_LT(QFileInfo(file.path()).size(), size);
    // The replacement is already in write-ahead mode (header bytes 18 and 19 are 2).
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray header = f.read(20);
    EXPECT_EQ(header.at(18), 2);
    EXPECT_EQ(header.at(19), 2);
    // No file matching ~SM* is left in the company folder after compaction.
    EXPECT_TRUE(QDir(QFileInfo(file.path()).absolutePath())
                    .entryList({QStringLiteral("~SM*")}, QDir::Files)
                    .isEmpty());
}

TEST(WriteSnapshot, ConsistentCopyOfALiveFileReplacingTheOldCopy) {
    QUORVIN_SQLITE_ONLY();
    test::CompanyFile file;
    file.AddCustomer({{QStringLiteral("k1"), QStringLiteral("alt")}});
    // The copy sits beside the live file in the same data folder.
    const QString copy = file.home().Path(QStringLiteral("data/data_sv.qvd"));
    ASSERT_TRUE(WriteSnapshot(file.path(), copy));
    // Committed rows that still sit in the live file's WAL reach the copy.
    file.AddCustomer({{QStringLiteral("k1"), QStringLiteral("neu")}});
    ASSERT_TRUE(WriteSnapshot(file.path(), copy));
    auto snapshot = Database::Open(copy);
    // A count of two proves the newer row reached the copy, not just the first snapshot's single
    // row.
    EXPECT_EQ(snapshot->Scalar(QStringLiteral("SELECT count(*) FROM kunden")).toInt(), 2);
    EXPECT_EQ(snapshot->Scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    // The temporary .tmp file is gone once the copy is in place.
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".tmp")));
    // A source file that does not exist fails, and no copy is created for it.
    EXPECT_FALSE(WriteSnapshot(file.home().Path(QStringLiteral("data/data3.qvd")),
                               file.home().Path(QStringLiteral("data/data3_sv.qvd"))));
    EXPECT_FALSE(QFile::exists(file.home().Path(QStringLiteral("data/data3_sv.qvd"))));
}
