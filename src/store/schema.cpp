/*
 * Holds the SQL that builds a company database: the base tables of the earlier versions' files,
 * the single rows with id 1, the program's own owner tables, and the indexes. CreateCompanyFile
 * refuses an existing path, opens a new file and runs CreateCompanyTables in one transaction. If
 * anything throws, it deletes the file with its -wal and -shm companions. EnsureIndexes also runs
 * on existing databases: it creates missing owner tables and tries each index in its own
 * savepoint, so a failing index is dropped without spoiling the surrounding transaction.
 * BaseTableStatements hands out the CREATE TABLE text without running it.
 */
#include "store/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace quorvin::store {

namespace {

// Type names keep the Jet names where SQLite's affinity rules give the right storage:
// FLOAT → REAL, VARCHAR/TEXT → TEXT, DATE/CURRENCY/BIT → NUMERIC (dates are ISO text).
const char* const kBaseTables[] = {
    "CREATE TABLE adresse ([id] INTEGER PRIMARY KEY AUTOINCREMENT, a1 TEXT, a2 TEXT, a3 TEXT, "
    "a4 TEXT, a5 TEXT, a6 TEXT, a7 TEXT, a8 TEXT, a9 TEXT, a10 TEXT, ust TEXT, land TEXT, "
    "frei TEXT, paypal TEXT, logo LONGBINARY)",

    "CREATE TABLE bank ([id] INTEGER PRIMARY KEY AUTOINCREMENT, b1 VARCHAR(255), b2 VARCHAR(255), "
    "b3 VARCHAR(255), b4 VARCHAR(255), b5 VARCHAR(255), b6 VARCHAR(255), b7 VARCHAR(255), "
    "b8 VARCHAR(255), b9 VARCHAR(255), b10 VARCHAR(255))",

    "CREATE TABLE texte ([id] INTEGER PRIMARY KEY AUTOINCREMENT, t1 TEXT, t2 TEXT, t3 TEXT, "
    "t4 TEXT, t5 TEXT, t6 TEXT, t7 TEXT, t8 TEXT, t9 TEXT, t10 TEXT)",

    "CREATE TABLE zutritt ([id] INTEGER PRIMARY KEY AUTOINCREMENT, passwort VARCHAR(100), "
    "status INTEGER)",

    "CREATE TABLE kunden ([id] INTEGER PRIMARY KEY AUTOINCREMENT, k1 VARCHAR(100), "
    "k2 VARCHAR(120), k3 VARCHAR(150), k4 VARCHAR(150), k5 VARCHAR(200), k6 VARCHAR(160), "
    "k7 VARCHAR(100), k8 FLOAT, k9 VARCHAR(120), frei VARCHAR(180), web VARCHAR(100), "
    "fon VARCHAR(100), fax VARCHAR(100), ust VARCHAR(100), liefer TEXT, bemerkung TEXT, "
    "konto FLOAT, zahlung_id INTEGER, text_vor_id INTEGER, text_nach_id INTEGER, "
    "field1 VARCHAR(255), field2 VARCHAR(255), field3 VARCHAR(255))",

    "CREATE TABLE artikel ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, artikelnummer VARCHAR(255), "
    "artikelname VARCHAR(50), beschreibung TEXT, ve VARCHAR(50), preis FLOAT, da VARCHAR(50), "
    "mindest VARCHAR(50), warengruppe VARCHAR(50), lieferant INTEGER)",

    "CREATE TABLE warengruppen ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
    "gruppe_beschreibung VARCHAR(255))",

    "CREATE TABLE lieferanten ([id] INTEGER PRIMARY KEY AUTOINCREMENT, l1 VARCHAR(50), "
    "l2 VARCHAR(50), l3 VARCHAR(50), l4 VARCHAR(50), l5 VARCHAR(50), l6 VARCHAR(50), "
    "l7 VARCHAR(50), l8 VARCHAR(50), l9 VARCHAR(50), l10 VARCHAR(50), l11 VARCHAR(50), "
    "l12 VARCHAR(50), l13 VARCHAR(50), l14 VARCHAR(50), l15 VARCHAR(50), l16 VARCHAR(50))",

    "CREATE TABLE bestellungen ([id] INTEGER PRIMARY KEY AUTOINCREMENT, datum VARCHAR(50), "
    "lieferant_id INTEGER, lieferant VARCHAR(200), artikel VARCHAR(200), menge VARCHAR(50), "
    "bestellt VARCHAR(50))",

    "CREATE TABLE zahl_bedingungen ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
    "bedingung VARCHAR(255))",

    "CREATE TABLE gut_bedingungen ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, beschr VARCHAR(255), "
    "inhalt TEXT)",

    "CREATE TABLE RG_TEXTE_VOR ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, Beschr VARCHAR(255), "
    "Inhalt TEXT)",

    "CREATE TABLE RG_TEXTE ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, Beschr VARCHAR(255), "
    "Inhalt TEXT)",

    "CREATE TABLE rechnungen ([id] INTEGER PRIMARY KEY AUTOINCREMENT, rn INTEGER, kunde INTEGER, "
    "r1 DATE, r2 TEXT, r3 TEXT, r4 INTEGER, r5 FLOAT, r6 DATE, r7 INTEGER, teil FLOAT, "
    "mahn FLOAT, rabatt FLOAT, skonto INTEGER, gutschrift INTEGER, EU_Lieferung INTEGER, "
    "ANGKEY INTEGER, konto FLOAT, rg_text TEXT, zahlung_ID INTEGER, text_vor_id INTEGER, "
    "text_nach_id INTEGER)",

    "CREATE TABLE rechnungen_artikel ([id] INTEGER PRIMARY KEY AUTOINCREMENT, RGID INTEGER, "
    "RGNR INTEGER, Art_Nr VARCHAR(255), Art_Name VARCHAR(255), Art_Datum DATE, Art_Menge FLOAT, "
    "Art_Einzelpreis FLOAT, Art_Steuersatz FLOAT, Art_Beschr TEXT, Art_Rabatt FLOAT, "
    "Art_Gesamt FLOAT, Art_Max INTEGER, Art_Gruppe INTEGER)",

    "CREATE TABLE rechnungen_betraege ([id] INTEGER PRIMARY KEY AUTOINCREMENT, RGID INTEGER, "
    "RGNR VARCHAR(255), Satz1 FLOAT, Satz2 FLOAT, Satz3 FLOAT, Satz1_Betrag FLOAT, "
    "Satz2_Betrag FLOAT, Satz3_Betrag FLOAT)",

    "CREATE TABLE steuer ([id] INTEGER PRIMARY KEY AUTOINCREMENT, rg_id INTEGER, datum DATE, "
    "betrag FLOAT, status INTEGER, kunde TEXT, kdnr VARCHAR(150), satz1 FLOAT, satz2 FLOAT, "
    "nettobetrag FLOAT, mahngeb FLOAT, renr VARCHAR(255), Satz3_Betrag VARCHAR(255))",

    "CREATE TABLE FREIE_RN ([id] INTEGER PRIMARY KEY AUTOINCREMENT, RN INTEGER)",

    "CREATE TABLE wieder ([id] INTEGER PRIMARY KEY AUTOINCREMENT, datum DATE, kd_id INTEGER, "
    "rg_id INTEGER, kunde VARCHAR(255), Status INTEGER)",

    "CREATE TABLE Statistik_Artikel (RG_NR VARCHAR(50), art1 VARCHAR(255), art2 FLOAT, "
    "art3 FLOAT)",

    "CREATE TABLE Statistik_Kunden (RG_NR VARCHAR(50), kunde INTEGER, kunde0 VARCHAR(255), "
    "kunde1 VARCHAR(255), kunde2 TEXT, kunde3 DATE, kunde4 FLOAT)",

    "CREATE TABLE kunden_konto_history ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, kdid INTEGER, "
    "Datum DATE, betrag FLOAT, status VARCHAR(255))",

    "CREATE TABLE kunden_konto ([id] INTEGER PRIMARY KEY AUTOINCREMENT, kdid INTEGER, "
    "datum DATE, betrag FLOAT, status VARCHAR(255))",

    "CREATE TABLE angebot ([id] INTEGER PRIMARY KEY AUTOINCREMENT, ANGKEY INTEGER, "
    "ANGEBNR INTEGER, ANGEBDATE DATE, ANGEBDATE2 DATE, KDID INTEGER, KDNR VARCHAR(255), "
    "ANGKUNDE VARCHAR(255), ANGBETRAG FLOAT, ANGBETRAG_BRUTTO FLOAT, ANGRABATT FLOAT)",

    "CREATE TABLE angebot_artikel ([id] INTEGER PRIMARY KEY AUTOINCREMENT, ANGKEY INTEGER, "
    "DATUM DATE, ARTNR VARCHAR(150), ARTNAME VARCHAR(200), ARTBESCHR TEXT, ARTSTEUER FLOAT, "
    "ARTBETR FLOAT, ARTRABATT FLOAT, ARTMENGE FLOAT, ARTGESAMT FLOAT, ARTGRUPPE INTEGER)",

    "CREATE TABLE gutschriften ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, gutschr_nr INTEGER, "
    "datum DATE, rgid INTEGER, rgrn INTEGER, kdid INTEGER, kd_name VARCHAR(255), "
    "id_gut_bed INTEGER, netto FLOAT, brutto FLOAT, steuer FLOAT, status INTEGER)",

    "CREATE TABLE gutschriften_artikel ([id] INTEGER PRIMARY KEY AUTOINCREMENT, RGID INTEGER, "
    "RGNR INTEGER, Art_Nr VARCHAR(255), Art_Name VARCHAR(255), Art_Datum DATE, Art_Menge FLOAT, "
    "Art_Einzelpreis FLOAT, Art_Steuersatz FLOAT, Art_Beschr TEXT, Art_Rabatt FLOAT, "
    "Art_Gesamt FLOAT, Art_Max INTEGER, Art_Gruppe INTEGER, zurueck BIT)",

    "CREATE TABLE gutschriften_betraege ([id] INTEGER PRIMARY KEY AUTOINCREMENT, RGID INTEGER, "
    "RGNR VARCHAR(255), Satz1 FLOAT, Satz2 FLOAT, Satz3 FLOAT, Satz1_Betrag FLOAT, "
    "Satz2_Betrag FLOAT, Satz3_Betrag FLOAT)",

    "CREATE TABLE inkasso ([id] INTEGER PRIMARY KEY AUTOINCREMENT, r1 TEXT, r2 VARCHAR(255), "
    "r3 TEXT, r4 TEXT, r5 TEXT, r6 TEXT, r7 TEXT, rn TEXT, mahn TEXT)",

    "CREATE TABLE Schedules (KEYFIELD VARCHAR(50), SUBJECT VARCHAR(255), NOTES VARCHAR(255), "
    "CREATIONDATE DATE, DUEDATE DATE, COMPLETIONDATE DATE, COMPLETE BIT, RESOURCE VARCHAR(255), "
    "STATUS INTEGER, PRIORITY INTEGER)",
};

// Readers fetch these rows with WHERE id = 1 (sender data, template suffix). Without them those
// queries find no row and their fields stay empty. They are inserted after all tables exist.
const char* const kSingleRows[] = {
    "INSERT INTO adresse (id) VALUES (1)",
    "INSERT INTO bank (id) VALUES (1)",
    "INSERT INTO texte (id) VALUES (1)",
    "INSERT INTO zutritt (id, passwort, status) VALUES (1, '', 0)",
};

// Tables of this program alone, not of the earlier versions' files.
const char* const kOwnTables[] = {
    // Which open connection holds a reserved invoice number, so that no other program hands it
    // out while it is being written.
    "CREATE TABLE IF NOT EXISTS invoice_number_owners (rn INTEGER PRIMARY KEY, owner TEXT NOT "
    "NULL)",
    // Which open connection is writing an unfinished offer, so that no other program's clean-up
    // deletes it.
    "CREATE TABLE IF NOT EXISTS offer_owners (ANGKEY INTEGER PRIMARY KEY, owner TEXT NOT NULL)",
};

// Two entries can fail on purpose and are then skipped by EnsureIndexes. The unique index on
// rechnungen.rn fails when an older file already holds a duplicate invoice number. The index on
// PLZ fails on a new file, because PLZ is created only by the upgrade ladder; UpgradeCompany calls
// EnsureIndexes again after the ladder, and then it succeeds.
const char* const kIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS ux_rechnungen_rn ON rechnungen (rn)",
    "CREATE INDEX IF NOT EXISTS ix_rechnungen_kunde ON rechnungen (kunde)",
    "CREATE INDEX IF NOT EXISTS ix_rechnungen_artikel_rgid ON rechnungen_artikel (RGID)",
    "CREATE INDEX IF NOT EXISTS ix_rechnungen_artikel_rgnr ON rechnungen_artikel (RGNR)",
    "CREATE INDEX IF NOT EXISTS ix_rechnungen_betraege_rgid ON rechnungen_betraege (RGID)",
    "CREATE INDEX IF NOT EXISTS ix_steuer_rg_id ON steuer (rg_id)",
    "CREATE INDEX IF NOT EXISTS ix_freie_rn ON FREIE_RN (RN)",
    "CREATE INDEX IF NOT EXISTS ix_statistik_kunden_kunde ON Statistik_Kunden (kunde)",
    "CREATE INDEX IF NOT EXISTS ix_statistik_artikel_rg_nr ON Statistik_Artikel (RG_NR)",
    "CREATE INDEX IF NOT EXISTS ix_gutschriften_artikel_rgid ON gutschriften_artikel (RGID)",
    "CREATE INDEX IF NOT EXISTS ix_angebot_artikel_angkey ON angebot_artikel (ANGKEY)",
    "CREATE INDEX IF NOT EXISTS ix_plz_plz ON PLZ (PLZ)",
};

}  // namespace

// Base tables first, then the program's own tables. No single rows and no indexes are included, so
// a caller that needs those must add them.
std::vector<QString> BaseTableStatements() {
    std::vector<QString> out;
    // Each literal is UTF-8, converted as it is.
    for (const char* sql : kBaseTables) out.push_back(QString::fromUtf8(sql));
    for (const char* sql : kOwnTables) out.push_back(QString::fromUtf8(sql));
    return out;
}

// The own tables are not run here directly: EnsureIndexes creates them inside the same
// transaction.
void CreateCompanyTables(Database& db) {
    Transaction tx(db);
    // Tables must come before the single rows that fill them. A DbError from any base table or row
    // statement leaves this function before Commit is reached.
    for (const char* sql : kBaseTables) db.Execute(QString::fromUtf8(sql));
    for (const char* sql : kSingleRows) db.Execute(QString::fromUtf8(sql));
    // Index failures are swallowed inside, so they never stop the commit.
    EnsureIndexes(db);
    tx.Commit();
}

std::unique_ptr<Database> CreateCompanyFile(const QString& path) {
    // Refusing an existing path matters because the catch below deletes the path; an existing
    // company file would otherwise be removed when creation fails.
    if (QFileInfo::exists(path)) {
        throw DbError(QStringLiteral("Die Datenbankdatei %1 ist bereits vorhanden.").arg(path));
    }
    try {
        auto db = Database::Open(path, true);
        CreateCompanyTables(*db);
        return db;
    } catch (...) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        throw;
    }
}

void EnsureIndexes(Database& db) {
    // These statements run outside any savepoint and are not caught. A failure here propagates to
    // the caller, unlike an index failure.
    for (const char* sql : kOwnTables) db.Execute(QString::fromUtf8(sql));
    for (const char* sql : kIndexes) {
        // Each index is tried separately, so one failure does not keep the following indexes from
        // being created.
        try {
            // Its own savepoint: on the server a failed statement spoils the whole transaction.
            Transaction step(db);
            db.Execute(QString::fromUtf8(sql));
            step.Commit();
        } catch (const DbError&) {
            // table not there yet, or old duplicates: the index follows at a later start
        }
    }
}

}  // namespace quorvin::store
