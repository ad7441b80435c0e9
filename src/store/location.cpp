#include "store/location.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

namespace quorvin::store {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Used when the stored port is missing, not a number or outside 1…65535.
constexpr int kDefaultPort = 5432;

}  // namespace

Location Location::File(const QString& path) {
    Location l;
    l.engine = Engine::Sqlite;
    l.path = path;
    return l;
}

Location Location::Server(const ServerAddress& server) {
    Location l;
    l.engine = Engine::Postgres;
    l.server = server;
    return l;
}

QString Location::Display() const {
    // Native separators, so on Windows the path shows with backslashes.
    if (engine == Engine::Sqlite) return QDir::toNativeSeparators(path);
    // An empty host is shown as localhost.
    return S("PostgreSQL-Datenbank %1 auf %2:%3 (Benutzer %4)")
        .arg(server.database, server.host.isEmpty() ? S("localhost") : server.host)
        .arg(server.port)
        .arg(server.user);
}

QString Location::Address() const {
    if (engine == Engine::Sqlite) return path;
    // Joined, not through arg(): the encoded parts hold "%2F" and the like.
    const auto enc = [](const QString& t) { return QString::fromUtf8(QUrl::toPercentEncoding(t)); };
    return S("postgresql://") + enc(server.user) + QLatin1Char('@') + enc(server.host) +
           QLatin1Char(':') + QString::number(server.port) + QLatin1Char('/') +
           enc(server.database) + S("?sslmode=") + enc(server.sslMode);
}

Location Location::FromAddress(const QString& address) {
    const QString scheme = S("postgresql://");
    // The scheme test is case-sensitive; any other text is taken as an SQLite file path.
    if (!address.startsWith(scheme)) return File(address);
    ServerAddress a;
    QString rest = address.mid(scheme.size());
    // The query is cut off first, so the later searches for "/", "@" and ":" only see the part
    // before "?". Other query items are ignored, and a missing or empty sslmode keeps the default
    // "prefer".
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        const QUrlQuery q(rest.mid(query + 1));
        const QString ssl = q.queryItemValue(S("sslmode"), QUrl::FullyDecoded);
        if (!ssl.isEmpty()) a.sslMode = ssl;
        rest = rest.left(query);
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // The database name is everything after the first slash, decoded.
    a.database = QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
    QString authority = slash >= 0 ? rest.left(slash) : rest;
    const qsizetype at = authority.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        a.user = QUrl::fromPercentEncoding(authority.left(at).toUtf8());
        authority = authority.mid(at + 1);
    }
    // The last colon separates the port; a colon inside an encoded host is "%3A" and cannot match.
    // A port that is not a number keeps 5432, but the text after the colon is still dropped from
    // the host.
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        const int port = authority.mid(colon + 1).toInt(&ok);
        if (ok) a.port = port;
        authority = authority.left(colon);
    }
    // The host is decoded only after "@" and the port are removed, so "%2Frun%2Fpg" becomes the
    // socket folder "/run/pg".
    a.host = QUrl::fromPercentEncoding(authority.toUtf8());
    return Server(a);
}

QString LocationSection(const QString& companyNumber) {
    return S("Firma") + CompanyNumber(companyNumber);
}

ServerAddress CompanyServer(const Settings& settings, const QString& companyNumber) {
    const QString section = LocationSection(companyNumber);
    ServerAddress a;
    a.host = settings.ReadSetting(section, S("Server")).trimmed();
    bool ok = false;
    const int port = settings.ReadSetting(section, S("Port")).trimmed().toInt(&ok);
    // For example, "0", "70000" or "abc" give 5432, and " 5433 " gives 5433 after trimming.
    a.port = ok && port > 0 && port < 65536 ? port : kDefaultPort;
    a.database = settings.ReadSetting(section, S("Datenbankname")).trimmed();
    a.user = settings.ReadSetting(section, S("Benutzer")).trimmed();
    // The password alone goes through the protected reader; every other field is a plain setting.
    a.password = settings.ReadProtected(section, S("Passwort"));
    const QString ssl = settings.ReadSetting(section, S("SSLMode")).trimmed();
    // An empty SSLMode entry keeps the struct's default "prefer".
    if (!ssl.isEmpty()) a.sslMode = ssl;
    return a;
}

Location CompanyLocation(const ProgramFolder& folder, const Settings& settings,
                         const QString& companyNumber) {
    const QString engine =
        settings.ReadSetting(LocationSection(companyNumber), S("Datenbank")).trimmed();
    // Only "PostgreSQL" in any letter case selects the server. "SQLite", a missing key or an
    // unknown value all give the file.
    if (engine.compare(S("PostgreSQL"), Qt::CaseInsensitive) != 0)
        return Location::File(folder.CompanyFile(companyNumber));
    return Location::Server(CompanyServer(settings, companyNumber));
}

Location ActiveCompanyLocation(const ProgramFolder& folder, const Settings& settings) {
    // The slot number is read from User/actual.
    return CompanyLocation(folder, settings, settings.ReadSetting(S("User"), S("actual")));
}

void WriteCompanyLocation(const Settings& settings, const QString& companyNumber,
                          const Location& location) {
    const QString section = LocationSection(companyNumber);
    // Only the engine key is written, so the slot's server fields stay and CompanyServer can still
    // read them after switching back to a file.
    if (location.engine == Engine::Sqlite) {
        settings.WriteSetting(section, S("Datenbank"), S("SQLite"));
        return;
    }
    const ServerAddress& a = location.server;
    settings.WriteSetting(section, S("Server"), a.host);
    settings.WriteSetting(section, S("Port"), QString::number(a.port));
    settings.WriteSetting(section, S("Datenbankname"), a.database);
    settings.WriteSetting(section, S("Benutzer"), a.user);
    settings.WriteProtected(section, S("Passwort"), a.password);
    settings.WriteSetting(section, S("SSLMode"), a.sslMode);
    // Last: a reader never sees the engine switched before its connection is complete.
    settings.WriteSetting(section, S("Datenbank"), S("PostgreSQL"));
}

}  // namespace quorvin::store
