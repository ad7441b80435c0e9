/*
 * Tests CustomerLoader, which is built from a company file location and loads customer rows
 * without blocking the caller. It reports Started with the expected count, Chunk with each batch
 * and the running total, then Finished or Failed. WaitUntilLoaded runs a local event loop, so the
 * connected signals reach the test, and polls Running() every 5 ms with a 30 s cap. The tests
 * cover chunking, newest-first order, limits, a load replacing a running one, and the error for a
 * missing file.
 */
#include "masterdata/customer_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include "store/database.h"
#include "test_folder.h"

namespace quorvin::masterdata {
namespace {

using test::CompanyFile;

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// The inserts share one transaction. k1 holds the running number 1..count, so the order of the
// loaded rows can be checked by k1.
void AddCustomers(CompanyFile& file, int count) {
    store::Transaction tx(file.db());
    for (int i = 1; i <= count; ++i) file.AddCustomer({{"k1", QString::number(i)}});
    tx.Commit();
}

bool WaitUntilLoaded(const CustomerLoader* loader) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Quits as soon as the loader is no longer running. Signals are delivered while the loop
        // runs.
        if (!loader->Running()) loop.quit();
    });
    // Ends the loop after 30 s so a hung load fails the test instead of blocking it. The return
    // value then stays false.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return !loader->Running();
}

TEST(CustomerLoading, DeliversEveryRowInChunksNewestFirst) {
    CompanyFile file;
    AddCustomers(file, 2345);
    // The loader receives the location of the file, not the open database object.
    CustomerLoader loader(file.db().Where());
    loader.SetChunkSize(500);
    CustomerRows rows;
    QStringList progress;
    qint64 expectedSeen = -1;
    qint64 finishedWith = -1;
    QObject::connect(&loader, &CustomerLoader::Started, [&](qint64 e) { expectedSeen = e; });
    QObject::connect(&loader, &CustomerLoader::Chunk,
                     [&](const CustomerRows& chunk, qint64 arrived, qint64 expected) {
                         rows.insert(rows.end(), chunk.begin(), chunk.end());
                         // arrived must equal the rows collected so far, so no chunk is lost or
                         // repeated.
                         EXPECT_EQ(static_cast<qint64>(rows.size()), arrived);
                         progress << QString::number(arrived * 100 / expected);
                     });
    QObject::connect(&loader, &CustomerLoader::Finished, [&](qint64 n) { finishedWith = n; });
    // No limit, ordered by Id descending (the third member true gives newest first), so 2345 rows
    // arrive with k1 from 2345 down to 1.
    loader.Start({std::nullopt, CustomerField::Id, true});
    ASSERT_TRUE(WaitUntilLoaded(&loader));
    EXPECT_EQ(expectedSeen, 2345);
    EXPECT_EQ(finishedWith, 2345);
    ASSERT_EQ(rows.size(), 2345u);
    EXPECT_EQ(rows.front().k1, S("2345"));
    EXPECT_EQ(rows.back().k1, S("1"));
    // Chunks of 500 out of 2345 give five signals with integer percentages 21, 42, 63, 85 and 100,
    // for example 500*100/2345 = 21.
    EXPECT_EQ(progress.first(), S("21"));
    EXPECT_EQ(progress.last(), S("100"));
    EXPECT_EQ(progress.size(), 5);

    // A limited load, and a load that replaces a running one: only the new rows arrive.
    rows.clear();
    loader.Start({std::nullopt, CustomerField::Id, true});
    // The second Start replaces the first before it finishes. Only the 150 newest rows of the new
    // load arrive, and Started reports 150.
    loader.Start({150, CustomerField::Id, true});
    ASSERT_TRUE(WaitUntilLoaded(&loader));
    ASSERT_EQ(rows.size(), 150u);
    EXPECT_EQ(rows.front().k1, S("2345"));
    EXPECT_EQ(expectedSeen, 150);
}

TEST(CustomerLoading, MissingFileIsReportedNotHidden) {
    // The location points at a file that does not exist. The loader must emit Failed with a
    // message and still stop running.
    CustomerLoader loader(store::Location::File(QDir::temp().filePath(S("no-such-company-file.qvd"))));
    QString error;
    QObject::connect(&loader, &CustomerLoader::Failed, [&](const QString& e) { error = e; });
    loader.Start({50, CustomerField::Id, true});
    ASSERT_TRUE(WaitUntilLoaded(&loader));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace quorvin::masterdata
