#pragma once

#include <QString>

#include "common/program_folder.h"
#include "common/settings.h"

namespace quorvin::store {

enum class Engine { Sqlite, Postgres };

// Where a PostgreSQL company lives. `host` may also be the folder of the server's Unix socket.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslMode = QStringLiteral("prefer");
};

// Where a company's data lives: an SQLite file or a database on a PostgreSQL server.
struct Location {
    Engine engine = Engine::Sqlite;
    QString path;
    ServerAddress server;

    static Location File(const QString& path);
    static Location Server(const ServerAddress& server);
    // For messages: the file, or "PostgreSQL-Datenbank <db> auf <host>:<port> (Benutzer <user>)";
    // never the password.
    QString Display() const;
    // "postgresql://user@host:port/database?sslmode=…" (the host percent-encoded, so that a
    // socket folder fits), never with the password; the file path for SQLite.
    QString Address() const;
    // The reverse of Address(): a "postgresql://" address, else a file path.
    static Location FromAddress(const QString& address);
};

// config.ini keeps each company slot's engine in its own section "Firma1" … "Firma8":
// Datenbank=SQLite|PostgreSQL, Server, Port, Datenbankname, Benutzer, Passwort (protected),
// SSLMode. A missing or unknown engine means the SQLite file.
QString LocationSection(const QString& companyNumber);
Location CompanyLocation(const ProgramFolder& folder, const Settings& settings,
                         const QString& companyNumber);
// The server connection written for a slot, whatever its engine now is.
ServerAddress CompanyServer(const Settings& settings, const QString& companyNumber);
// The active slot (User/actual).
Location ActiveCompanyLocation(const ProgramFolder& folder, const Settings& settings);
void WriteCompanyLocation(const Settings& settings, const QString& companyNumber,
                          const Location& location);

}  // namespace quorvin::store
