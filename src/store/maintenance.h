#pragma once

#include <QString>

namespace quorvin::store {

// Reclaims the free space of a company file. Fails (returns false, file unchanged) when the file
// is missing, not a database, another connection still has it open, or another program holds
// the instance lock of its folder (the caller gives up its own first). The password is that of
// files of the earlier version; SQLite files have none.
bool CompactDatabase(const QString& path, const QString& password = {});

// A consistent copy of a company file, also while other connections write to it: written to a
// temporary name beside the target and renamed over it, so an older copy is never half
// overwritten. False when the source is missing or unreadable.
bool WriteSnapshot(const QString& source, const QString& target);

}  // namespace quorvin::store
