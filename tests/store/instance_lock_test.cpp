/*
 * Checks the instance lock through two types: FileLock, where shared holders of one lock file
 * coexist and an exclusive holder excludes everyone, and OwnerMark, whose id counts as alive in
 * its folder only while the mark object exists. The lock file path comes from InstanceLockFile
 * applied to a data folder.
 */
#include "store/instance_lock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <thread>

using namespace quorvin::store;
using std::chrono::milliseconds;

TEST(FileLock, SharedHoldersRunTogetherAndKeepAnExclusiveOneOut) {
    QTemporaryDir dir;
    const QString path = InstanceLockFile(dir.filePath(QStringLiteral("data")));
    // A zero timeout asks for the lock without waiting for it.
    auto first = FileLock::Take(path, FileLock::Mode::Shared, milliseconds(0));
    auto second = FileLock::Take(path, FileLock::Mode::Shared, milliseconds(0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Refused within 50 ms because both shared holders are still present.
    EXPECT_FALSE(FileLock::Take(path, FileLock::Mode::Exclusive, milliseconds(50)));
    // Only the first holder goes here, and the second keeps the lock until the thread below drops
    // it.
    first.reset();
    // The exclusive taker waits for the last shared holder to go.
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(200));
        second.reset();
    });
    // The 5000 ms timeout outlasts the thread's 200 ms sleep, so this take can succeed only once
    // the second shared holder is gone.
    auto alone = FileLock::Take(path, FileLock::Mode::Exclusive, milliseconds(5000));
    release.join();
    ASSERT_TRUE(alone);
    EXPECT_FALSE(FileLock::Take(path, FileLock::Mode::Shared, milliseconds(50)));
    alone.reset();
    EXPECT_TRUE(FileLock::Take(path, FileLock::Mode::Shared, milliseconds(0)));
}

TEST(OwnerMark, AliveWhileItsOwnerLivesAndGoneAfterwards) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("instances"));
    QString id;
    {
        OwnerMark mark(folder);
        id = mark.Id();
        EXPECT_TRUE(OwnerAlive(folder, id));
        // A second mark in the same folder gets its own id.
        OwnerMark other(folder);
        EXPECT_NE(other.Id(), id);
    }
    // The marks left their scope at the closing brace, so the recorded id is no longer alive.
    EXPECT_FALSE(OwnerAlive(folder, id));
    // An id that was never issued, and an empty id, are both reported as not alive.
    EXPECT_FALSE(OwnerAlive(folder, QStringLiteral("unbekannt")));
    EXPECT_FALSE(OwnerAlive(folder, QString()));
}
