/*
 * Guards the start of the program with the password in row 1 of zutritt. CheckAccess opens a
 * connection only long enough to read the protection, then closes it before prompting. After a
 * correct entry it reopens the database only when the stored password is still in the clear, and
 * replaces it with its hash. ReadAccessProtection and StoreAccessPassword are the shared row
 * readers and writers.
 */
#include "app/access.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <stdexcept>

namespace quorvin::app {

namespace {

const QString kCaption = QStringLiteral("Passwortgeschützter Zugang");
const QString kPrompt =
    QStringLiteral("Bitte das Passwort eingeben.\r\rBitte beachten Sie Groß- und Kleinschreibung!");

}  // namespace

// Without row 1 the result has an empty passwort and status 0, so On() is false.
AccessProtection ReadAccessProtection(store::Database& db) {
    AccessProtection p;
    QSqlQuery q = db.Query(QStringLiteral("SELECT passwort, status FROM zutritt WHERE id=1"));
    if (q.next()) {
        p.passwort = q.value(0).toString();
        p.status = q.value(1).toInt();
    }
    return p;
}

void StoreAccessPassword(store::Database& db, const QString& plain) {
    // An empty password leaves the row unchanged. Only an UPDATE is run, so nothing is stored when
    // row 1 does not exist.
    if (plain.isEmpty()) return;
    db.Execute(QStringLiteral("UPDATE zutritt SET passwort = :p WHERE id = 1"),
               {{QStringLiteral(":p"), HashPassword(plain)}});
}

AccessResult CheckAccess(const QString& companyFile, Ui& ui) {
    return CheckAccess(store::Location::FromAddress(companyFile), ui);
}

AccessResult CheckAccess(const store::Location& company, Ui& ui) {
    // A company not created yet has no protection; it is created at this start.
    if (company.engine == store::Engine::Sqlite && !QFileInfo::exists(company.path))
        return AccessResult::Granted;
    AccessProtection protection;
    {
        auto db = store::Database::Open(company);
        // An old file without the table has no protection to check.
        if (!db->TableExists(QStringLiteral("zutritt"))) return AccessResult::Granted;
        protection = ReadAccessProtection(*db);
    }
    if (!protection.On()) return AccessResult::Granted;
    // Wrong entries repeat the prompt without limit; only a correct password or a cancel leaves
    // the loop.
    for (;;) {
        const std::optional<QString> typed = ui.AskText(kCaption, kPrompt, QString(), true);
        if (!typed) {
            ui.Message(QStringLiteral("Der Vorgang wurde abgebrochen! \r\n\r\nDas Programm wird "
                                      "beendet!"),
                       QStringLiteral("Vorgang abgebrochen ..."), MessageKind::Error);
            return AccessResult::Cancelled;
        }
        if (PasswordMatches(protection.passwort, *typed)) {
            // A stored hash is left as it is. A stored clear-text password is rewritten as the
            // hash of what was typed, which matched it.
            if (!IsPasswordHash(protection.passwort)) {
                auto db = store::Database::Open(company);
                StoreAccessPassword(*db, *typed);
            }
            return AccessResult::Granted;
        }
        ui.Message(QStringLiteral("Passwort falsch - bitte erneut eingeben!"),
                   QStringLiteral("Quorvin Rechnungsprogramm"), MessageKind::Warning);
    }
}

}  // namespace quorvin::app
