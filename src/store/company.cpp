#include "store/company.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "store/location.h"
#include "store/schema.h"
#include "store/upgrade.h"

namespace quorvin::store {

namespace {

constexpr int kStarterTermDays = 14;

void RemoveWithJournal(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

// The settings a new company starts with.
void StartNewCompanySettings(const ProgramFolder& folder, const Settings& settings) {
    // New invoices fall due when the starter payment term says, not after the 7-day default.
    const std::optional<QString> due = settings.ReadRaw(QStringLiteral("User"), QStringLiteral("RE"));
    if (!due || due->trimmed().isEmpty())
        settings.WriteSettingInt(QStringLiteral("User"), QStringLiteral("RE"), kStarterTermDays);
    RunTemplateLadder(folder.TemplatesFolder(), settings);
}

}  // namespace

std::unique_ptr<Database> OpenCompany(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                                      ProgressReporter* progress) {
    const Location location = ActiveCompanyLocation(folder, settings);
    if (location.engine == Engine::Postgres) {
        auto db = Database::Open(location);
        const bool created = PrepareServerCompany(*db, ui, progress,
                                                  folder.File(QStringLiteral("data/PLZ.dat")));
        if (created) {
            StartNewCompanySettings(folder, settings);
        } else {
            UpgradeCompany(*db, ui, progress, folder.File(QStringLiteral("data/PLZ.dat")),
                           folder.TemplatesFolder(), settings);
        }
        return db;
    }
    const QString path =
        folder.CompanyFile(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")));
    const QString postcodes = folder.File(QStringLiteral("data/PLZ.dat"));
    if (!QFileInfo::exists(path)) {
        auto db = CreateNewCompany(path, ui, progress, postcodes);
        StartNewCompanySettings(folder, settings);
        return db;
    }
    std::unique_ptr<Database> db = Database::Open(path);
    UpgradeCompany(*db, ui, progress, postcodes, folder.TemplatesFolder(), settings);
    return db;
}

std::unique_ptr<Database> CreateNewCompany(const QString& path, Ui& ui, ProgressReporter* progress,
                                           const QString& postcodeFile) {
    const QString building = path + QStringLiteral(".neu");
    RemoveWithJournal(building);  // left over by a start that was interrupted
    try {
        auto db = CreateCompanyFile(building);
        BringNewFileToCurrentStand(*db, ui, progress, postcodeFile);
        EnsureIndexes(*db);
        AddStarterTexts(*db);
        db.reset();  // the last connection folds the journal into the file
    } catch (...) {
        RemoveWithJournal(building);
        throw;
    }
    // Another instance may have created the file meanwhile: then that one is used.
    if (!QFile::rename(building, path)) RemoveWithJournal(building);
    return Database::Open(path);
}

bool PrepareServerCompany(Database& db, Ui& ui, ProgressReporter* progress,
                          const QString& postcodeFile) {
    if (db.TableExists(QStringLiteral("adresse"))) return false;
    // One transaction: the server creates tables transactionally, so an interrupted start leaves
    // an empty database, and a second workstation starting at the same moment waits for the
    // write lock and then finds the company complete.
    // Its notices (an unreadable postcode file) wait until the transaction has ended: no dialog
    // may hold the other workstations' write lock.
    class LaterNotices : public SilentUi {
      public:
        void ShowNotice(const QString& text) override { texts << text; }
        QStringList texts;
    } later;
    {
        Transaction tx(db);
        if (db.TableExists(QStringLiteral("adresse"))) return false;
        CreateCompanyTables(db);
        BringNewFileToCurrentStand(db, later, progress, postcodeFile);
        EnsureIndexes(db);
        AddStarterTexts(db);
        tx.Commit();
    }
    for (const QString& text : later.texts) ui.ShowNotice(text);
    return true;
}

void AddStarterTexts(Database& db) {
    Transaction tx(db);
    db.Execute(
        QStringLiteral("INSERT INTO zahl_bedingungen (bedingung) VALUES (:b)"),
        {{QStringLiteral(":b"), QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.")}});
    db.Execute(QStringLiteral("INSERT INTO RG_TEXTE_VOR (Beschr, Inhalt) VALUES (:b, :i)"),
               {{QStringLiteral(":b"), QStringLiteral("Standard")},
                {QStringLiteral(":i"),
                 QStringLiteral("vielen Dank für Ihren Auftrag. Wir berechnen Ihnen folgende "
                                "Lieferungen und Leistungen:")}});
    db.Execute(QStringLiteral("INSERT INTO RG_TEXTE (Beschr, Inhalt) VALUES (:b, :i)"),
               {{QStringLiteral(":b"), QStringLiteral("Standard")},
                {QStringLiteral(":i"),
                 QStringLiteral("Wir bedanken uns für die gute Zusammenarbeit und freuen uns auf "
                                "Ihren nächsten Auftrag.")}});
    // The default group that articles without a group carry, so that the group lists are not empty.
    db.Execute(QStringLiteral("INSERT INTO warengruppen (gruppe_beschreibung) VALUES (:g)"),
               {{QStringLiteral(":g"), QStringLiteral("Allgemein")}});
    // The offer texts of row 1, left alone when the user has written any.
    db.Execute(QStringLiteral("UPDATE texte SET t1 = :t1 WHERE id = 1 AND IFNULL(t1, '') = ''"),
               {{QStringLiteral(":t1"),
                 QStringLiteral("vielen Dank für Ihre Anfrage. Gerne bieten wir Ihnen Folgendes "
                                "an:")}});
    db.Execute(QStringLiteral("UPDATE texte SET t2 = :t2 WHERE id = 1 AND IFNULL(t2, '') = ''"),
               {{QStringLiteral(":t2"),
                 QStringLiteral("Wir würden uns über Ihren Auftrag freuen. Bei Fragen sind wir "
                                "gerne für Sie da.")}});
    // Repayment term 1 is the built-in one that credits the customer account; without it the
    // first term a user writes would take that meaning.
    db.Execute(
        QStringLiteral("INSERT INTO gut_bedingungen (ID, beschr, inhalt) VALUES (1, :b, :i)"),
        {{QStringLiteral(":b"), QStringLiteral("Gutschrift auf Kundenkonto")},
         {QStringLiteral(":i"),
          QStringLiteral("Den Betrag schreiben wir Ihrem Kundenkonto gut; er wird mit Ihrer "
                         "nächsten Rechnung verrechnet.")}});
    db.Execute(QStringLiteral("INSERT INTO gut_bedingungen (beschr, inhalt) VALUES (:b, :i)"),
               {{QStringLiteral(":b"), QStringLiteral("Rücküberweisung")},
                {QStringLiteral(":i"),
                 QStringLiteral("Den Betrag überweisen wir Ihnen in den nächsten Tagen auf Ihr "
                                "Konto.")}});
    tx.Commit();
}

}  // namespace quorvin::store
