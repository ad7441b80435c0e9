/*
 * Moves a company's data between its SQLite file and a PostgreSQL database by copying it table by
 * table through two Database connections. CopyCompanyData reads each engine's column lists and
 * creates or widens the target's tables. It then inserts every row, converted to the target's
 * column kind, carries the key sequences over, and checks row counts and column sums before it
 * commits. WriteCompanySnapshot wraps that copy in a fresh file built under a temporary name.
 * MoveCompany picks the direction, checks its preconditions, runs the copy and records the
 * company's new location in the settings only after the copy has succeeded.
 */
#include "store/company_move.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <map>
#include <vector>

#include "common/text_utils.h"
#include "store/location.h"
#include "store/schema.h"
#include "store/upgrade.h"

namespace quorvin::store {

namespace {

// The texts in this file are UTF-8 literals; this turns one into a QString.
QString S(const char* text) { return QString::fromUtf8(text); }

// Makes an identifier safe inside SQL by doubling each embedded double quote and wrapping it in
// quotes, e.g. a"b becomes "a""b". The quotes also keep the exact spelling on the server, which
// would otherwise fold it to lower case.
QString Quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// One column as the copy sees it, reduced to four kinds so that both engines' type names map onto
// the same conversion and sum checks.
struct Column {
    QString name;
    enum Kind { Text, Integer, Real, Blob } kind = Text;
    // True for the key the engine hands out itself: a Postgres identity column, or the primary key
    // of an SQLite table declared with AUTOINCREMENT. Only such columns get their sequence carried
    // over.
    bool identity = false;
    bool Number() const { return kind == Integer || kind == Real; }
};

// Lists the user tables in name order. On SQLite the ESCAPE '^' makes the underscore in 'sqlite_'
// literal rather than LIKE's single-character wildcard, so only the engine's internal tables are
// left out.
QStringList Tables(Database& db) {
    QStringList out;
    QSqlQuery q = db.Query(
        db.engine() == Engine::Postgres
            ? S("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                "current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name")
            : S("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                "'sqlite^_%' ESCAPE '^' ORDER BY name"));
    while (q.next()) out << q.value(0).toString();
    return out;
}

// SQLite's affinity of a declared type; a date column (NUMERIC) holds its ISO text.
Column::Kind SqliteKind(const QString& declared) {
    // The checks run in this order, so the first match wins. "BIGINT" is Integer, "VARCHAR(40)" is
    // Text, "DOUBLE" is Real, and a type that matches nothing, such as "DATETIME" or an empty
    // declaration, falls back to Text.
    const QString t = declared.toUpper();
    if (t.contains(S("INT"))) return Column::Integer;
    if (t.contains(S("CHAR")) || t.contains(S("CLOB")) || t.contains(S("TEXT"))) return Column::Text;
    if (t.contains(S("BLOB")) || t.contains(S("BINARY"))) return Column::Blob;
    if (t.contains(S("REAL")) || t.contains(S("FLOA")) || t.contains(S("DOUB")) ||
        t.contains(S("CURRENCY")))
        return Column::Real;
    return Column::Text;
}

// Returns the columns in declared order. The copy binds values by position, so this order must be
// the same as the SELECT list's order.
std::vector<Column> Columns(Database& db, const QString& table) {
    std::vector<Column> out;
    if (db.engine() == Engine::Postgres) {
        QSqlQuery q = db.Query(S("SELECT column_name, data_type, is_identity FROM "
                                 "information_schema.columns WHERE table_schema = "
                                 "current_schema() AND table_name = :t ORDER BY ordinal_position"),
                               {{S(":t"), table}});
        while (q.next()) {
            Column c;
            c.name = q.value(0).toString();
            const QString type = q.value(1).toString();
            c.kind = type == S("bigint") || type == S("integer") || type == S("smallint")
                         ? Column::Integer
                     : type == S("double precision") || type == S("real") || type == S("numeric")
                         ? Column::Real
                     : type == S("bytea") ? Column::Blob
                                          : Column::Text;
            c.identity = q.value(2).toString() == S("YES");
            out.push_back(c);
        }
        return out;
    }
    QSqlQuery q = db.Query(S("PRAGMA table_info(%1)").arg(Quoted(table)));
    // SQLite keeps an AUTOINCREMENT high-water mark only for tables declared with that word, so
    // the table's CREATE statement decides whether its key is an identity.
    bool autoKey = db.Scalar(S("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                               ":t AND sql LIKE '%AUTOINCREMENT%'"),
                             {{S(":t"), table}})
                       .toInt() > 0;
    while (q.next()) {
        Column c;
        c.name = q.value(1).toString();
        c.kind = SqliteKind(q.value(2).toString());
        // AUTOINCREMENT is only allowed on a single INTEGER PRIMARY KEY, so pk == 1 picks exactly
        // that column.
        c.identity = autoKey && q.value(5).toInt() == 1;
        out.push_back(c);
    }
    return out;
}

// The German refusal the user sees when a text cannot become a number; the key is the first
// selected column of the row.
QString NumberRefusal(const QString& table, const QString& column, const QVariant& key,
                      const QString& value) {
    return S("In der Tabelle %1, Spalte %2 (Datensatz %3) steht \"%4\", wo eine Zahl stehen muss. "
             "Bitte korrigieren Sie den Wert; es wurde nichts verschoben.")
        .arg(table, column, key.toString(), value);
}

// A value of the source as the target column holds it. Only the server is strict: an SQLite
// column takes every value as it is.
QVariant Converted(const QVariant& v, const Column& target, Engine targetEngine,
                   const QString& table, const QVariant& key) {
    // NULL passes unchanged, and so does every value when the target is SQLite, whose columns
    // accept any type.
    if (v.isNull() || targetEngine == Engine::Sqlite) return v;
    switch (target.kind) {
        case Column::Integer:
        case Column::Real: {
            double d = 0;
            if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
                const QString text = v.toString().trimmed();
                // A blank text in a number column becomes NULL rather than a refusal or zero.
                if (text.isEmpty()) return QVariant();  // an empty text is no number
                const std::optional<double> parsed = ParseStoredNumber(text);
                if (!parsed) throw DbError(NumberRefusal(table, target.name, key, text));
                d = *parsed;
            } else {
                d = v.toDouble();
            }
            // An integer column refuses fractions and anything beyond 9.0e15, which stays below
            // 2^53, where doubles still hold every integer exactly. For example, "12.5" is
            // refused, while "12" or 12.0 becomes the qint64 12.
            if (target.kind == Column::Integer) {
                if (d != std::floor(d) || std::fabs(d) > 9.0e15)
                    throw DbError(NumberRefusal(table, target.name, key, v.toString()));
                return QVariant(static_cast<qint64>(d));
            }
            return QVariant(d);
        }
        case Column::Blob:
            // Blob and text targets only change the value's type, so the server driver binds a
            // byte array or a string as the column expects.
            return v.typeId() == QMetaType::QByteArray ? v : QVariant(v.toString().toUtf8());
        case Column::Text:
            return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    }
    return v;
}

// SQLite column types for columns built from a server table. "FLOAT" and "LONGBINARY" map back to
// Real and Blob in SqliteKind, so a round trip keeps each kind.
QString SqliteType(const Column& c) {
    if (c.identity) return S("INTEGER PRIMARY KEY AUTOINCREMENT");
    switch (c.kind) {
        case Column::Integer: return S("INTEGER");
        case Column::Real: return S("FLOAT");
        case Column::Blob: return S("LONGBINARY");
        case Column::Text: return S("TEXT");
    }
    return S("TEXT");
}

// The target's table for a source table: created when missing (from the file's own statement
// on the server, from the server's columns in a file), missing columns added.
void EnsureTargetTable(Database& from, Database& to, const QString& table,
                       const std::vector<Column>& source) {
    // When the table is missing it is created in full and no columns need adding. Otherwise only
    // the columns the target lacks are added; existing ones are never altered.
    if (!to.TableExists(table)) {
        // From a file, the file's own CREATE statement is executed on the target. Execute passes
        // it through the target's dialect first.
        if (from.engine() == Engine::Sqlite) {
            to.Execute(from.Scalar(S("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                     "name = :t"),
                                   {{S(":t"), table}})
                           .toString());
        } else {
            // From the server, a file table is declared column by column; an identity column
            // becomes the AUTOINCREMENT key.
            QStringList defs;
            for (const Column& c : source) defs << Quoted(c.name) + QLatin1Char(' ') + SqliteType(c);
            to.Execute(S("CREATE TABLE %1 (%2)").arg(Quoted(table), defs.join(S(", "))));
        }
        return;
    }
    for (const Column& c : source) {
        if (to.ColumnExists(table, c.name)) continue;
        // SQLite's ALTER TABLE ADD COLUMN cannot add a primary key, so an added column never
        // carries the identity declaration.
        Column plain = c;
        plain.identity = false;
        // Server text columns get the "C" collation, so that comparison and sorting go by bytes.
        const QString type = to.engine() == Engine::Postgres
                                 ? (c.kind == Column::Integer ? S("BIGINT")
                                    : c.kind == Column::Real  ? S("DOUBLE PRECISION")
                                    : c.kind == Column::Blob  ? S("BYTEA")
                                                              : S("TEXT COLLATE \"C\""))
                                 : SqliteType(plain);
        // Names are lowered on the server to match the unquoted spelling the server gave the table
        // when it created it.
        const bool server = to.engine() == Engine::Postgres;
        to.Execute(S("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(Quoted(server ? table.toLower() : table),
                            Quoted(server ? c.name.toLower() : c.name), type));
    }
}

// The highest key the engine has handed out for `table` (also of rows deleted since).
qint64 KeyHighWater(Database& db, const QString& table, const Column& key) {
    // pg_sequence_last_value is NULL for a sequence that has not handed out a value yet, and
    // toLongLong then yields 0.
    if (db.engine() == Engine::Postgres) {
        return db
            .Scalar(S("SELECT pg_sequence_last_value(CAST(pg_get_serial_sequence(:t, :c) AS "
                      "regclass))"),
                    {{S(":t"), Quoted(table)}, {S(":c"), key.name}})
            .toLongLong();
    }
    // sqlite_sequence exists only once a table with AUTOINCREMENT exists, so its absence means no
    // key has been handed out.
    if (!db.TableExists(S("sqlite_sequence"))) return 0;
    return db.Scalar(S("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(:t)"),
                     {{S(":t"), table}})
        .toLongLong();
}

void SetKeyHighWater(Database& db, const QString& table, const Column& key, qint64 high) {
    if (db.engine() == Engine::Postgres) {
        // Takes the largest of the copied rows' highest key, the source's mark and 1; with
        // is_called true the next key is one above it. For example, copied MAX 40 and source mark
        // 57 give 58 as the next key.
        db.Scalar(S("SELECT setval(CAST(pg_get_serial_sequence(:t, :c) AS regclass), "
                    "GREATEST((SELECT COALESCE(MAX(%1), 0) FROM %2), :h, 1), true)")
                      .arg(Quoted(key.name), Quoted(table)),
                  {{S(":t"), Quoted(table)}, {S(":c"), key.name}, {S(":h"), high}});
        return;
    }
    // SQLite only raises the mark. A table without a row in sqlite_sequence (nothing inserted yet)
    // is left unchanged by the UPDATE.
    if (high <= 0) return;
    db.Execute(S("UPDATE sqlite_sequence SET seq = :h WHERE lower(name) = lower(:t) AND seq < :h"),
               {{S(":h"), high}, {S(":t"), table}});
}

// Sums match within a relative 1e-6, with an absolute 1e-6 below magnitude 1. For 1,000,000 a
// difference of up to 1.0 passes; for 0.5 only up to 0.000001 passes.
bool SameSum(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

// Removes the database file together with the WAL, shared-memory and rollback journal files SQLite
// keeps beside it.
void RemoveFileWithJournal(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + S(suffix));
}

}  // namespace

// The destructors of both transactions roll back on any throw. The writing one is destroyed first,
// so a failure leaves the target untouched and releases the source's lock.
CopySummary CopyCompanyData(Database& from, Database& to, ProgressReporter* progress) {
    CopySummary summary;
    // The source's write lock: nobody books between the first and the last table read.
    Transaction reading(from);
    // The table list and counts are taken inside the reading transaction, so they match the rows
    // read later.
    const QStringList tables = Tables(from);
    qint64 total = 0;
    for (const QString& table : tables)
        total += from.Scalar(S("SELECT count(*) FROM %1").arg(Quoted(table))).toLongLong();
    // One progress step per 100 rows plus one, capped to fit an int. For example, 250 rows give 3
    // steps, advanced at rows 100 and 200.
    if (progress) progress->ProgressShow(int(std::min<qint64>(total / 100 + 1, 1 << 30)));

    // All tables go into one transaction of the target, so a refusal at any table discards the
    // ones already copied.
    Transaction writing(to);
    for (const QString& table : tables) {
        const std::vector<Column> source = Columns(from, table);
        // The server folds the file's names to lower case.
        const QString into = to.engine() == Engine::Postgres ? table.toLower() : table;
        EnsureTargetTable(from, to, table, source);
        // A target table that already holds rows would mix two companies' data and break the count
        // check, so the move stops here.
        if (to.Scalar(S("SELECT count(*) FROM %1").arg(Quoted(into))).toLongLong() > 0) {
            throw DbError(S("Die Ziel-Datenbank enthält in der Tabelle %1 bereits Daten; eine "
                            "Firma wird nur in eine leere Datenbank verschoben.")
                              .arg(table));
        }
        // Target columns are matched case-insensitively, because the server may return the
        // lower-cased spelling of a name the file spells in mixed case.
        std::map<QString, Column> targetByName;
        for (const Column& c : Columns(to, into)) targetByName[c.name.toLower()] = c;
        std::vector<Column> target;
        QStringList names, marks, selected;
        for (const Column& c : source) {
            target.push_back(targetByName[c.name.toLower()]);
            names << Quoted(target.back().name);
            marks << S("?");
            selected << Quoted(c.name);
        }
        // A table without columns has nothing to insert; it is created but not counted.
        if (source.empty()) continue;
        QSqlQuery insert = to.Prepare(S("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(Quoted(into), names.join(S(", ")),
                                               marks.join(S(", "))));
        // The source columns are selected in the same order as the insert's placeholders, so value
        // i binds to placeholder i.
        QSqlQuery rows = from.Query(S("SELECT %1 FROM %2").arg(selected.join(S(", ")), Quoted(table)));
        std::vector<double> sums(source.size(), 0.0);
        qint64 count = 0;
        while (rows.next()) {
            // Used only to name the record in a refusal message.
            const QVariant key = rows.value(0);
            for (size_t i = 0; i < source.size(); ++i) {
                const QVariant v = Converted(rows.value(int(i)), target[i], to.engine(), table, key);
                // The sum is taken of the converted value, which is what the target stores, so it
                // can be compared with the target's own SUM later.
                if (target[i].Number() && !v.isNull()) {
                    const std::optional<double> n = ParseStoredNumber(v);
                    sums[i] += n.value_or(0.0);
                }
                insert.bindValue(int(i), v);
            }
            // Binding by position reuses the one prepared statement for every row.
            Database::Run(insert);
            ++count;
            if (progress && count % 100 == 0) progress->ProgressAdvance();
        }
        // Frees the source's result set before more statements run on the source connection.
        rows.finish();
        // Moves the source's key mark onto the target, so new bookings do not reuse keys of rows
        // deleted in the source.
        for (size_t i = 0; i < source.size(); ++i) {
            if (target[i].identity || source[i].identity)
                SetKeyHighWater(to, into, target[i], KeyHighWater(from, table, source[i]));
        }
        // What the target now holds, read back through its own engine.
        const qint64 stored = to.Scalar(S("SELECT count(*) FROM %1").arg(Quoted(into))).toLongLong();
        const qint64 expected =
            from.Scalar(S("SELECT count(*) FROM %1").arg(Quoted(table))).toLongLong();
        // The target's own count must agree with both the rows inserted and a fresh count in the
        // source, so dropped or doubled rows both fail.
        if (stored != count || stored != expected) {
            throw DbError(S("Beim Verschieben der Tabelle %1 stimmt die Zahl der Datensätze nicht "
                            "(%2 statt %3); es wurde nichts verschoben.")
                              .arg(table)
                              .arg(stored)
                              .arg(expected));
        }
        // Only number columns are summed; text and blob columns are checked only through the row
        // count.
        for (size_t i = 0; i < source.size(); ++i) {
            if (!target[i].Number()) continue;
            const double sum =
                ParseStoredNumber(to.Scalar(S("SELECT SUM(%1) FROM %2")
                                                .arg(Quoted(target[i].name), Quoted(into))))
                    .value_or(0.0);
            if (!SameSum(sum, sums[i])) {
                throw DbError(S("Beim Verschieben stimmt die Summe der Spalte %1.%2 nicht (%3 statt "
                                "%4); es wurde nichts verschoben.")
                                  .arg(table, target[i].name)
                                  .arg(sum, 0, 'f', 6)
                                  .arg(sums[i], 0, 'f', 6));
            }
        }
        ++summary.tables;
        summary.rows += count;
    }
    // The file's indexes (the invoice numbers' uniqueness among them) on the server as well.
    if (from.engine() == Engine::Sqlite && to.engine() == Engine::Postgres) {
        QSqlQuery indexes = from.Query(
            S("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        QStringList statements;
        while (indexes.next()) statements << indexes.value(0).toString();
        for (QString sql : statements) {
            // Adds IF NOT EXISTS unless the statement already has it; the (?!IF) keeps it from
            // being added twice. For example, "CREATE UNIQUE INDEX x ON t(a)" becomes "CREATE
            // UNIQUE INDEX IF NOT EXISTS x ON t(a)".
            sql.replace(QRegularExpression(S("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(?!IF)"),
                                           QRegularExpression::CaseInsensitiveOption),
                        S("CREATE \\1INDEX IF NOT EXISTS "));
            to.Execute(sql);
        }
    }
    // Runs inside the writing transaction, so its work is committed or discarded together with the
    // copied rows.
    EnsureIndexes(to);
    writing.Commit();
    // The source was only read; rolling back ends its transaction and releases its write lock.
    reading.Rollback();
    if (progress) progress->ProgressHide();
    return summary;
}

// The source is usually a server company; the result is a complete company file or none at all.
CopySummary WriteCompanySnapshot(Database& from, const QString& file) {
    const QString building = file + S(".neu");
    // Clears what an earlier interrupted attempt may have left under the temporary name.
    RemoveFileWithJournal(building);
    try {
        CopySummary summary;
        {
            // The inner scope closes the new file's connection before the rename, so no handle
            // stays open on the file that is moved.
            auto db = CreateCompanyFile(building);
            SilentUi quiet;
            // Brings the new file to the current table structure first, so CopyCompanyData finds
            // every table and column already in place.
            BringNewFileToCurrentStand(*db, quiet, nullptr, QString());
            // The company's own rows replace those a new file starts with.
            Transaction clear(*db);
            // Empties the rows a new file is created with, because CopyCompanyData refuses any
            // target table that holds data.
            for (const QString& table : Tables(*db))
                db->Execute(S("DELETE FROM %1").arg(Quoted(table)));
            clear.Commit();
            summary = CopyCompanyData(from, *db, nullptr);
        }
        // Replaces any file at the target name; the caller decides whether one may exist there.
        QFile::remove(file);
        if (!QFile::rename(building, file))
            throw DbError(S("Die Datei %1 konnte nicht angelegt werden.").arg(file));
        return summary;
    } catch (...) {
        RemoveFileWithJournal(building);
        throw;
    }
}

// The company stays at its old location on every throw, because WriteCompanyLocation runs only
// after the copy and the rename have succeeded.
QString MoveCompany(const ProgramFolder& folder, const Settings& settings, const QString& number,
                    MoveDirection direction, ProgressReporter* progress) {
    const QString slot = CompanyNumber(number);
    const Location now = CompanyLocation(folder, settings, slot);
    const QString file = folder.CompanyFile(slot);
    const Location server = Location::Server(CompanyServer(settings, slot));
    if (direction == MoveDirection::ToServer) {
        if (now.engine == Engine::Postgres)
            throw DbError(S("Die Firma %1 liegt bereits auf dem Server.").arg(slot));
        if (!QFileInfo::exists(file))
            throw DbError(S("Die Firmendatei %1 ist nicht vorhanden.").arg(file));
        CopySummary summary;
        {
            // Both connections live in this block and are closed before the file is renamed.
            auto source = Database::Open(file);
            auto target = Database::Open(server);
            // The server database must hold no tables at all, not only no company.
            if (target->TableExists(S("adresse")) || !Tables(*target).isEmpty()) {
                throw DbError(S("Die %1 ist nicht leer. Eine Firma wird nur in eine leere "
                                "Datenbank verschoben.")
                                  .arg(server.Display()));
            }
            summary = CopyCompanyData(*source, *target, progress);
        }
        // Company "1" keeps the plain name data/data_vor_Umzug.qvd; others get their number, e.g.
        // data/data3_vor_Umzug.qvd.
        QString kept = folder.File(S("data/data%1_vor_Umzug.qvd").arg(slot == S("1") ? QString() : slot));
        // An earlier kept file is not overwritten; this one gets a _yyyyMMdd_HHmmss time stamp
        // before the extension.
        if (QFileInfo::exists(kept))
            kept.replace(S(".qvd"), QDateTime::currentDateTime().toString(S("_yyyyMMdd_HHmmss")) + S(".qvd"));
        // Renaming the file away makes sure nothing keeps opening the old data now that the
        // company lives on the server.
        if (!QFile::rename(file, kept)) {
            throw DbError(S("Die Firma wurde auf den Server kopiert, aber die Firmendatei %1 "
                            "ließ sich nicht umbenennen. Die Firma bleibt in der Datei.")
                              .arg(file));
        }
        WriteCompanyLocation(settings, slot, server);
        return S("Die Firma wurde auf den Server verschoben: %1 Tabellen mit %2 Datensätzen, "
                 "Zeilenzahlen und Summen geprüft.\n\nSie liegt jetzt in der %3.\nDie bisherige "
                 "Firmendatei bleibt als %4 erhalten.")
            .arg(summary.tables)
            .arg(summary.rows)
            .arg(server.Display(), kept);
    }
    if (now.engine != Engine::Postgres)
        throw DbError(S("Die Firma %1 liegt nicht auf einem Server.").arg(slot));
    // A file at the target name is never replaced here, although WriteCompanySnapshot itself would
    // remove it.
    if (QFileInfo::exists(file)) {
        throw DbError(S("Die Firmendatei %1 ist bereits vorhanden. Benennen Sie sie um, bevor "
                        "die Firma vom Server geholt wird.")
                          .arg(file));
    }
    CopySummary summary;
    {
        auto source = Database::Open(now);
        // Counts every other session on the same database. Bookings made by them after the
        // snapshot would be lost, so the move is refused.
        const int others =
            source
                ->Scalar(S("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid()"))
                .toInt();
        if (others > 0) {
            throw DbError(S("Mit der Firma sind noch %1 andere Verbindungen geöffnet. Beenden Sie "
                            "Quorvin auf allen anderen Arbeitsplätzen und versuchen Sie es "
                            "erneut.")
                              .arg(others));
        }
        // Writes the file while holding the server's write lock through CopyCompanyData's reading
        // transaction; the server rows are left in place.
        summary = WriteCompanySnapshot(*source, file);
    }
    WriteCompanyLocation(settings, slot, Location::File(file));
    return S("Die Firma wurde vom Server in die Firmendatei %1 geholt: %2 Tabellen mit %3 "
             "Datensätzen, Zeilenzahlen und Summen geprüft.\n\nDie Server-Datenbank bleibt "
             "unverändert erhalten.")
        .arg(file)
        .arg(summary.tables)
        .arg(summary.rows);
}

}  // namespace quorvin::store
