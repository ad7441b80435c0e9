/*
 * Lists the company slots with their names without changing any file, turns each slot into a
 * caption, and records the chosen slot in User/actual. ReadCompanySlots follows each slot's stored
 * location. Server slots are read through store::Database, and file slots through ReadOnlyCompany,
 * an RAII wrapper over the sqlite3 C API. A failure of either kind becomes an Unreadable slot
 * carrying the engine's message; it does not propagate out of the loop. ChooseCompany only writes
 * the setting, and its notice tells the user that the change takes effect at the restart.
 */
#include "admin/company_switch.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

#include "store/database.h"
#include "store/location.h"

namespace quorvin::admin {

namespace {

// A read-only connection that never writes beside the file. A WAL file that nobody has open has
// no journal, and all its data is in the file itself: it is read as immutable, which needs no
// journal index. A file with a journal (its program runs) is read through that journal.
class ReadOnlyCompany {
  public:
    // Either a -wal or a -shm file beside the database counts as an open journal. Without one,
    // immutable=1 stops SQLite from creating a -shm file of its own.
    explicit ReadOnlyCompany(const QString& path) {
        const bool journal = QFileInfo::exists(path + QStringLiteral("-wal")) ||
                             QFileInfo::exists(path + QStringLiteral("-shm"));
        // QUrl percent-encodes the path, so spaces or '?' in a folder name cannot break into the
        // URI's query.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setScheme(QStringLiteral("file"));
        uri.setQuery(journal ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
        // SQLITE_OPEN_URI is needed for the mode and immutable parameters to take effect.
        const int rc = sqlite3_open_v2(uri.toEncoded().constData(), &db_,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        // sqlite3_open_v2 usually returns a handle even when it fails. Fail reads the error
        // message from that handle, and the destructor closes it.
        if (rc != SQLITE_OK) Fail();
        // Waits up to two seconds while another process holds a lock, instead of failing at once.
        sqlite3_busy_timeout(db_, 2000);
    }
    ~ReadOnlyCompany() { sqlite3_close_v2(db_); }
    ReadOnlyCompany(const ReadOnlyCompany&) = delete;
    ReadOnlyCompany& operator=(const ReadOnlyCompany&) = delete;

    // Returns only the first column of the first row. No row, or a NULL value, gives an empty
    // string.
    QString FirstText(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail();
        const int rc = sqlite3_step(stmt);
        QString value;
        if (rc == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        // The statement is finalized before any throw so that it is not leaked. After a failed
        // prepare, stmt is null.
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
        return value;
    }

  private:
    [[noreturn]] void Fail() {
        throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : "out of memory");
    }
    sqlite3* db_ = nullptr;
};

QString SlotFile(const ProgramFolder& folder, int slot) {
    return folder.CompanyFile(QString::number(slot));
}

}  // namespace

QString ReadCompanyName(const QString& path) {
    // Checked first so that a missing path, or a folder, gives this short message instead of the
    // engine's.
    if (!QFileInfo(path).isFile()) throw std::runtime_error("Datei fehlt");
    ReadOnlyCompany db(path);
    return db.FirstText("SELECT a1 FROM adresse WHERE id=1");
}

std::vector<CompanySlot> ReadCompanySlots(const ProgramFolder& folder) {
    return ReadCompanySlots(folder, Settings(folder.ConfigIni()));
}

// Slots 1 to 8 are appended in order, so slot n always sits at index n-1.
std::vector<CompanySlot> ReadCompanySlots(const ProgramFolder& folder, const Settings& settings) {
    std::vector<CompanySlot> found;
    for (int n = 1; n <= kCompanySlots; ++n) {
        CompanySlot slot;
        slot.number = n;
        const QString path = SlotFile(folder, n);
        const store::Location where = store::CompanyLocation(folder, settings, QString::number(n));
        if (where.engine == store::Engine::Postgres) {
            try {
                auto db = store::Database::Open(where);
                // An empty server database has no adresse table and counts as Missing, so choosing
                // it makes the next start set it up.
                if (!db->TableExists(QStringLiteral("adresse"))) {
                    slot.state = CompanySlot::State::Missing;
                } else {
                    slot.name = db->Scalar(QStringLiteral("SELECT a1 FROM adresse WHERE id = 1"))
                                    .toString();
                    slot.state = CompanySlot::State::Company;
                }
            } catch (const store::DbError& e) {
                slot.state = CompanySlot::State::Unreadable;
                slot.detail = e.Message();
            }
        } else if (!QFileInfo::exists(path)) {
            slot.state = CompanySlot::State::Missing;
        } else {
            try {
                slot.name = ReadCompanyName(path);
                slot.state = CompanySlot::State::Company;
            } catch (const std::runtime_error& e) {
                slot.state = CompanySlot::State::Unreadable;
                slot.detail = QString::fromUtf8(e.what());
            }
        }
        found.push_back(slot);
    }
    return found;
}

// toInt gives 0 for text that is not a number, and no slot has number 0.
int ActiveSlot(const Settings& settings) {
    return CompanyNumber(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")))
        .toInt();
}

QString SlotCaption(const CompanySlot& slot, bool active) {
    QString text;
    switch (slot.state) {
        case CompanySlot::State::Company:
            text = slot.name;
            break;
        case CompanySlot::State::Missing:
            text = QStringLiteral("Neue Firma anlegen (Firmendatei %1)").arg(slot.number);
            break;
        case CompanySlot::State::Unreadable:
            text = QStringLiteral("Firmendatei %1 nicht lesbar").arg(slot.number);
            break;
    }
    // Example: active slot 3 named "Muster GmbH" shows "Muster GmbH (aktiv)".
    return active ? text + QStringLiteral(" (aktiv)") : text;
}

QString ChooseCompany(const Settings& settings, const CompanySlot& slot) {
    // The empty result is the refusal signal, and the setting stays untouched.
    if (slot.state == CompanySlot::State::Unreadable) return {};
    // The setting is written for both Missing and Company slots, before the notice text is chosen.
    settings.WriteSetting(QStringLiteral("User"), QStringLiteral("actual"),
                          QString::number(slot.number));
    if (slot.state == CompanySlot::State::Missing) {
        return QStringLiteral(
            "Die neue Firma wird beim Neustart angelegt und steht gleich zur Verfügung!");
    }
    return QStringLiteral("Die Firma ") + slot.name +
           QStringLiteral(" steht gleich zur Verfügung!");
}

}  // namespace quorvin::admin
