/*
 * Brings a company database and the print templates up to date through two numbered ladders. Steps
 * lists the database migrations. RunSteps runs every step above the highest number stored in the
 * updates table, each in a transaction that re-checks that number, with every statement in its own
 * savepoint, and then stores the step number. When imports are on, it reloads postcodes after
 * steps 3, 6 and 9 and splits customer postcodes after step 3. RunTemplateLadder applies each
 * text-replacement level above the User/Vorlagen setting to the .lst files it finds, recording
 * each finished level. UpgradeCompany runs the database ladder, then EnsureIndexes, then the
 * templates.
 */
#include "store/upgrade.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <vector>

#include "store/schema.h"

namespace quorvin::store {

namespace {

// The three lists run in the order statements, group, after. All of them run inside one
// transaction together with the row that records the step.
struct Step {
    int number;
    std::vector<const char*> statements;  // each on its own; a failure is skipped
    std::vector<const char*> group;       // all or the rest skipped at the first failure
    std::vector<const char*> after;       // statements after the group
};

// Used by both step 2 and step 3. Whichever runs second fails because the table exists, and that
// failure is skipped.
const char* const kCreatePlz =
    "CREATE TABLE PLZ ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [PLZ] VARCHAR(5), "
    "[ORT] VARCHAR(150))";

// Builds a single literal by concatenation. STANDARD goes in unquoted as ISTSTANDARD, while ZWECK
// and GRUNDLAGE go between single quotes, so they must contain no single quote.
#define VVZ_INSERT(STANDARD, ZWECK, GRUNDLAGE)                                                  \
    "INSERT INTO vvz ([ISTSTANDARD], [VERANTWORTLICH], [ZWECK], [GRUNDLAGE], [KATEGORIE], "     \
    "[KAT-DATEN], [VERARBEITUNG], [EMPF], [LOESCHUNG], [SICHERUNG]) VALUES (" STANDARD ", "     \
    "'Verantwortlicher fehlt!', '" ZWECK "', '" GRUNDLAGE "', 'Kunde', "                        \
    "'Name,Adresse,E-Mail,Telefonnummer,Faxnummer,Webseite', 'per Post, per E-Mail', "          \
    "'nur intern', 'nach Ablauf von gesetzlichen Aufbewahrungspflichten', "                     \
    "'regelmäßige Sicherung über Software')"

// Each step in SQLite's dialect. Widening a text column (step 4) has no meaning in SQLite, whose
// text columns have no length limit: the step runs no statement and is recorded.
const std::vector<Step>& Steps() {
    // Built once on first use. Steps must stay in ascending number order, because RunSteps stops
    // at the first number above lastStep.
    static const std::vector<Step> steps = {
        {1,
         {"ALTER TABLE rechnungen ADD COLUMN zahlungseingang VARCHAR(100)",
          "ALTER TABLE rechnungen_artikel ADD COLUMN [Art_Position] INTEGER DEFAULT 1"},
         {},
         {}},
        {2,
         {"CREATE TABLE kunden_zahlungen ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [kdid] INTEGER, "
          "[datum] DATE, [betrag] FLOAT, [status] TEXT, [zahlungsart] TEXT)",
          kCreatePlz},
         {},
         {}},
        {3, {"ALTER TABLE kunden ADD COLUMN [PLZ] VARCHAR(7)", kCreatePlz}, {}, {}},
        {4, {}, {}, {}},
        {5,
         {"ALTER TABLE artikel ADD COLUMN [preis2] CURRENCY",
          "ALTER TABLE artikel ADD COLUMN [ekpreis] CURRENCY",
          "ALTER TABLE kunden ADD COLUMN [preisgruppe] VARCHAR(2)",
          "UPDATE kunden SET [preisgruppe] = 1", "UPDATE artikel SET [preis2] = 0",
          "UPDATE artikel SET [ekpreis] = 0"},
         {},
         {}},
        {6, {"UPDATE kunden SET [preisgruppe] = 1 WHERE kunden.[preisgruppe] IS NULL"}, {}, {}},
        {7,
         {"CREATE TABLE postenliste ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [ARTID] VARCHAR(50), "
          "[ARTNAME] VARCHAR(150))"},
         {},
         {}},
        {8, {"ALTER TABLE Statistik_Artikel ADD COLUMN art_nr VARCHAR(100)"}, {}, {}},
        {9,
         {"CREATE TABLE zahl_methoden ([id] INTEGER PRIMARY KEY AUTOINCREMENT, "
          "[METHODE] VARCHAR(200), [ISTSTANDARD] BIT)"},
         {"INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES ('Barzahlung', 0)",
          "INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES ('Überweisung', 1)",
          "INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES ('Kreditkarte', 0)",
          "INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES ('Nachnahme', 0)",
          "INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES ('PayPal', 0)",
          "INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES ('Sofort-Überweisung', 0)",
          "INSERT INTO zahl_methoden ([METHODE], [ISTSTANDARD]) VALUES "
          "('Sonstige Zahlungsart', 0)"},
         {}},
        {10,
         {"CREATE TABLE vvz ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [ISTSTANDARD] BIT, "
          "[VERANTWORTLICH] TEXT, [ZWECK] TEXT, [GRUNDLAGE] TEXT, [KATEGORIE] VARCHAR(200), "
          "[KAT-DATEN] TEXT, [VERARBEITUNG] TEXT, [EMPF] TEXT, [LOESCHUNG] TEXT, "
          "[SICHERUNG] TEXT)"},
         {VVZ_INSERT("1", "Belieferung mit Waren", "Auftrag"),
          VVZ_INSERT("0", "Beratung", "Auftrag/Vertrag"),
          VVZ_INSERT("0", "Erbringen von Dienstleistungen", "Auftrag/Vertrag")},
         {"ALTER TABLE rechnungen ADD COLUMN zahlungseingang_art VARCHAR(100)"}},
        // The tax mode of the booking, so that a reprint need not guess it from the amounts:
        // 0 net prices, 1 gross prices, 2 small business, 3 reverse charge; empty for invoices
        // booked before.
        {11, {"ALTER TABLE rechnungen ADD COLUMN steuermodus INTEGER"}, {}, {}},
        // The e-invoice form a customer gets (0 none, 1 ZUGFeRD PDF, 2 XRechnung XML) and the
        // Leitweg-ID public-sector buyers require as buyer reference.
        {12,
         {"ALTER TABLE kunden ADD COLUMN erechnung INTEGER",
          "ALTER TABLE kunden ADD COLUMN leitweg_id VARCHAR(50)"},
         {},
         {}},
    };
    return steps;
}

// A statement in its own savepoint, so that its failure leaves the step's transaction usable
// (the server refuses every further statement of a transaction after an error).
void ExecuteAlone(Database& db, const char* sql) {
    Transaction step(db);
    db.Execute(QString::fromUtf8(sql));
    step.Commit();
}

void RunSkippingFailure(Database& db, const char* sql) {
    try {
        // A failure of a statement here does not end the step; the step is still recorded as done.
        ExecuteAlone(db, sql);
    } catch (const DbError&) {
        // the engine's error is the check: the column or table is there already
    }
}

// A group stops at its first failure; the rows it wrote before stay, as the step always did.
void RunGroup(Database& db, const std::vector<const char*>& group) {
    for (const char* sql : group) {
        try {
            ExecuteAlone(db, sql);
        } catch (const DbError&) {
            // The rest of the group is skipped, but the step is still recorded. For example, in
            // step 9, if the fifth insert fails, the first four payment methods stay and the last
            // two are never added.
            return;
        }
    }
}

void EnsureUpdatesTable(Database& db) {
    // CurrentStand reports 0 until this table exists.
    if (db.TableExists(QStringLiteral("updates"))) return;
    db.Execute(QStringLiteral(
        "CREATE TABLE updates ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [stand] INTEGER)"));
}

struct Replacement {
    QString from;
    QString to;
};

// Several patches may share a level (level 1 has two). They run in list order within that level.
struct TemplatePatch {
    int level;
    QStringList files;
    std::vector<Replacement> replacements;
};

const std::vector<TemplatePatch>& TemplatePatches() {
    // The six invoice templates patched at levels 1, 7 and 8.
    static const QStringList invoices = {"0.lst", "0_1.lst", "1.lst", "1_1.lst", "2.lst", "2_1.lst"};
    // Inside each line the replacements run in list order. At level 1, removing an existing
    // "Sum4=…" comes before adding one after the Art_Gesamt line; swapped, the freshly added one
    // would be erased at once. A "\r" in a replacement later becomes a line break.
    static const std::vector<TemplatePatch> patches = {
        {1,
         invoices,
         {{"Text=Fstr$ (LL.FCountPrintedData,\"######\")", "Text=str$ (@Summe_Positionen+1,2,0)"},
          {"Sum4=@Summe_Positionen;F;Art_Position", ""},
          {"Art_Gesamt - @Rechnungsbetra_Netto",
           "Art_Gesamt - @Rechnungsbetra_Netto\rSum4=@Summe_Positionen;F;Art_Position\r"},
          {"LCondition=(Page()==1)",
           "LCondition=(LL.FCountPrintedData < Count(Art_Position)) or (Page()==1)"},
          {"AND Art_Einzelpreis > 0", ""}}},
        {1, {"Angebot.lst", "Angebot_1.lst"}, {{"LL.FCountData", "LL.FCountPrintedData"}}},
        {2,
         {"lieferschein.lst", "lieferschein_1.lst", "lieferschein_stapel.lst"},
         {{"Art_Menge > 0 AND Art_Einzelpreis > 0", "Art_Menge > 0"}}},
        {3, {"Angebot.lst", "Angebot_1.lst"}, {{"LCondition=Gruppierung", "LCondition=False"}}},
        {4,
         {"0_1.lst", "0.lst", "1_1.lst", "1.lst", "2_1.lst", "2.lst", "Gutschrift.lst",
          "Gutschrift_1.lst", "Lieferant.lst", "Lieferant_1.lst", "Lieferschein.lst",
          "Lieferschein_1.lst", "lieferschein_stapel.lst"},
         {{"OriginalSize=True", "OriginalSize=False"}}},
        {5,
         {"Mahnung.lst", "Mahnung_1.lst"},
         {{"Cond(Lieferadresse > \"\",Lieferadresse,Rechnungsempf\\'e4nger)",
           "Cond(Lieferadresse > \"\",Rechnungsempf\\'e4nger,Rechnungsempf\\'e4nger)"}}},
        {6,
         {"Mahnung.lst", "Mahnung_1.lst"},
         {{"Text=r5 - mahn", "Text=r5"}, {"Text=r5-teil", "Text=r5+mahn-teil"}}},
        // Level 7 patches 2.lst differently; handled where the patch is applied.
        {7,
         invoices,
         {{"LCondition=LastPage() AND  r4=0", "LCondition=LastPage()"},
          {"LCondition=LastPage() AND  r4=2", "LCondition=LastPage() AND  r4=6"}}},
        {8, invoices, {{"Text=@Summe01", "Text=@Summe01/2"}}},
    };
    return patches;
}

// Finds a file in the folder without regard to case (templates are named in mixed case).
QString FindTemplate(const QString& folder, const QString& name) {
    // The exact name is tried first. Only if it is missing is the folder listed and compared
    // without case; the first match in listing order wins. An empty result means the file is
    // skipped.
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact)) return exact;
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    }
    return {};
}

void PatchTemplate(const QString& path, const std::vector<Replacement>& replacements,
                   bool isDesign3, int level) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        throw DbError(QStringLiteral("Die Vorlage %1 kann nicht gelesen werden.").arg(path));
    }
    const QByteArray bytes = in.readAll();
    in.close();
    // A single "\r\n" anywhere makes the whole file be written back with "\r\n" endings.
    const bool crlf = bytes.contains("\r\n");
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives a last empty element, which marks a trailing newline. An empty file
    // gives just [""], ends up with no lines and is left unwritten.
    const bool trailingNewline = !lines.isEmpty() && lines.last().isEmpty();
    if (trailingNewline) lines.removeLast();
    if (lines.isEmpty()) return;
    QStringList patched;
    for (QString line : lines) {
        // The "\r" is removed so that replacements see only the line's text.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        for (const Replacement& r : replacements) {
            QString to = r.to;
            // Only for 2.lst at level 7: that one replacement uses "LCondition=()" instead of its
            // listed target.
            if (level == 7 && isDesign3 && r.from == QLatin1String("LCondition=LastPage() AND  r4=0"))
                to = QStringLiteral("LCondition=()");
            // Replaces every occurrence, ignoring case.
            line.replace(r.from, to, Qt::CaseInsensitive);
        }
        // A carriage return put in by a replacement starts a new line.
        patched << line.split(QLatin1Char('\r'));
    }
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // QSaveFile writes to a temporary file and replaces the template only on commit, so a failed
    // write leaves the old template whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw DbError(QStringLiteral("Die Vorlage %1 kann nicht geschrieben werden.").arg(path));
    }
    out.write((patched.join(eol) + (trailingNewline ? eol : QString())).toUtf8());
    if (!out.commit()) {
        throw DbError(QStringLiteral("Die Vorlage %1 kann nicht geschrieben werden.").arg(path));
    }
}

}  // namespace

std::vector<QString> LadderTableStatements() {
    // Not only CREATE TABLE: every INSERT, UPDATE and ALTER of every step is included, in the
    // order they run. kCreatePlz appears twice.
    std::vector<QString> out{QStringLiteral(
        "CREATE TABLE updates ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [stand] INTEGER)")};
    for (const Step& step : Steps()) {
        for (const auto* list : {&step.statements, &step.group, &step.after})
            for (const char* sql : *list) out.push_back(QString::fromUtf8(sql));
    }
    return out;
}

int CurrentStand(Database& db) {
    // 0 on a file that has never been upgraded.
    if (!db.TableExists(QStringLiteral("updates"))) return 0;
    return db.Scalar(QStringLiteral("SELECT stand FROM updates ORDER BY stand DESC LIMIT 1"))
        .toInt();
}

namespace {

// The ladder's steps; `imports` runs the postcode imports and the customer split after their
// steps, as an older file needs them.
void RunSteps(Database& db, Ui& ui, ProgressReporter* progress, const QString& postcodeFile,
              int lastStep, bool imports) {
    EnsureUpdatesTable(db);
    for (const Step& step : Steps()) {
        // lastStep limits how far the ladder goes; for example, lastStep 5 leaves steps 6 and
        // later for another call.
        if (step.number > lastStep) break;
        // A quick check before taking the transaction; the check inside is the one that counts.
        if (CurrentStand(db) >= step.number) continue;
        {
            Transaction tx(db);
            // Another workstation may have taken this step while this one waited for the lock.
            if (CurrentStand(db) >= step.number) continue;
            for (const char* sql : step.statements) RunSkippingFailure(db, sql);
            RunGroup(db, step.group);
            for (const char* sql : step.after) RunSkippingFailure(db, sql);
            // The step number is written inside the step's transaction, before Commit, together
            // with its changes.
            db.Execute(QStringLiteral("INSERT INTO updates ([stand]) VALUES (:stand)"),
                       {{QStringLiteral(":stand"), step.number}});
            tx.Commit();
        }
        // New files pass false and load postcodes once at the end instead.
        if (!imports) continue;
        // Each load first deletes all PLZ rows, so a repeat replaces the table rather than adding
        // to it. At step 3 the postcodes are loaded before the customers are split. These run
        // after the step's commit, outside its transaction.
        if (step.number == 3 || step.number == 6 || step.number == 9) {
            ImportPostcodes(db, ui, progress, postcodeFile);
        }
        if (step.number == 3) SplitCustomerPostcodes(db, ui, progress);
    }
}

QString UnreadablePostcodesText(const QString& postcodeFile) {
    return QStringLiteral(
               "Die Postleitzahlendatei %1 konnte nicht gelesen werden. Die "
               "bisherigen Postleitzahlen bleiben erhalten.")
        .arg(postcodeFile);
}

}  // namespace

void RunDatabaseLadder(Database& db, Ui& ui, ProgressReporter* progress,
                       const QString& postcodeFile, int lastStep) {
    RunSteps(db, ui, progress, postcodeFile, lastStep, true);
}

void BringNewFileToCurrentStand(Database& db, Ui& ui, ProgressReporter* progress,
                                const QString& postcodeFile) {
    // Only an unreadable file shows a notice here. A readable file counts as success even when it
    // loads 0 lines, because an engaged optional converts to true.
    RunSteps(db, ui, progress, postcodeFile, kCurrentStand, false);
    if (!LoadPostcodes(db, progress, postcodeFile))
        ui.ShowNotice(UnreadablePostcodesText(postcodeFile));
}

std::optional<int> LoadPostcodes(Database& db, ProgressReporter* progress,
                                 const QString& postcodeFile) {
    QFile file(postcodeFile);
    // nullopt only when the file cannot be opened. A readable empty file still empties PLZ and
    // returns 0.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QStringList lines;
    {
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) lines << in.readLine();
    }
    if (progress) progress->ProgressShow(static_cast<int>(lines.size()));
    int count = 0;
    {
        Transaction tx(db);
        db.Execute(QStringLiteral("DELETE FROM PLZ"));
        QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO PLZ (PLZ, ORT) VALUES (?, ?)"));
        for (const QString& line : lines) {
            // The extra ';' guarantees a separator. For example, "12345;Berlin" becomes
            // "12345;Berlin;", with first 5 and second 12, which gives PLZ "12345" and ORT
            // "Berlin". "12345" alone gives an empty ORT, and fields after the second ';' are
            // dropped.
            const QString withSeparator = line + QLatin1Char(';');
            const qsizetype first = withSeparator.indexOf(QLatin1Char(';'));
            const qsizetype second = withSeparator.indexOf(QLatin1Char(';'), first + 1);
            insert.bindValue(0, withSeparator.left(first));
            insert.bindValue(1, withSeparator.mid(first + 1, second - first - 1));
            insert.exec();  // a failing line is skipped and still counted
            ++count;
            if (progress) progress->ProgressAdvance();
        }
        tx.Commit();
    }
    if (progress) progress->ProgressHide();
    return count;
}

int ImportPostcodes(Database& db, Ui& ui, ProgressReporter* progress, const QString& postcodeFile) {
    ui.ShowNotice(QStringLiteral(
        "Es werden nun die aktuellen und aktualisierten Postleitzahlen eingespielt! Dies kann "
        "einige Zeit in Anspruch nehmen!"));
    // A count of 0 from an empty file is reported as "0 Postleitzahlen importiert", not as
    // unreadable.
    const std::optional<int> count = LoadPostcodes(db, progress, postcodeFile);
    if (!count) {
        ui.ShowNotice(UnreadablePostcodesText(postcodeFile));
        return 0;
    }
    ui.ShowNotice(QStringLiteral("Es wurden %1 Postleitzahlen importiert!").arg(*count));
    return *count;
}

void SplitCustomerPostcodes(Database& db, Ui& ui, ProgressReporter* progress) {
    ui.ShowNotice(QStringLiteral(
        "Es werden nun die bestehenden Kunden an das neue Postleitzahlensystem angepasst! Dies "
        "kann einige Zeit in Anspruch nehmen!"));
    struct Customer {
        qint64 id;
        QString k6;
    };
    std::vector<Customer> customers;
    {
        // All ids and addresses are read into memory first, and the updates run afterwards in one
        // transaction.
        QSqlQuery q = db.Query(QStringLiteral("SELECT id, k6 FROM kunden"));
        while (q.next()) customers.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    }
    if (progress) progress->ProgressShow(static_cast<int>(customers.size()));
    int adjusted = 0;
    {
        Transaction tx(db);
        QSqlQuery update =
            db.Prepare(QStringLiteral("UPDATE kunden SET k6 = ?, PLZ = ? WHERE id = ?"));
        for (const Customer& c : customers) {
            // The first five characters must all be digits; only the first may instead be '-' or
            // '+'. For example, "12345 Berlin" gives PLZ "12345" and k6 "Berlin", because mid(6)
            // skips the separator character. "1234 Berlin" and "D-12345" stay unchanged.
            const QString head = c.k6.left(5);
            bool isNumber = head.size() == 5;
            for (qsizetype i = 0; i < head.size() && isNumber; ++i) {
                const QChar ch = head[i];
                isNumber = ch.isDigit() || (i == 0 && (ch == QLatin1Char('-') || ch == QLatin1Char('+')));
            }
            if (isNumber) {
                update.bindValue(0, c.k6.mid(6));
                update.bindValue(1, head);
                update.bindValue(2, c.id);
                // Only updates that succeed are counted. Customers without a leading postcode
                // appear only in the total.
                if (update.exec()) ++adjusted;
            }
            if (progress) progress->ProgressAdvance();
        }
        tx.Commit();
    }
    if (progress) progress->ProgressHide();
    ui.ShowNotice(QStringLiteral("Es wurden %1 von insgesamt %2 Kundenadressen angepasst! Bitte "
                                 "prüfen Sie die restlichen manuell!")
                      .arg(adjusted)
                      .arg(customers.size()));
}

void RunTemplateLadder(const QString& templatesFolder, const Settings& settings) {
    const int applied = settings.ReadSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen"));
    // Levels run one at a time in ascending order, starting after the level already recorded.
    for (int level = applied + 1; level <= kCurrentTemplateLevel; ++level) {
        for (const TemplatePatch& patch : TemplatePatches()) {
            if (patch.level != level) continue;
            for (const QString& name : patch.files) {
                const QString path = FindTemplate(templatesFolder, name);
                // A missing template is skipped silently, and the level is still recorded.
                if (path.isEmpty()) continue;
                // Only a file named 2.lst, in any letter case, gets the special level-7 target.
                PatchTemplate(path, patch.replacements,
                              name.compare(QLatin1String("2.lst"), Qt::CaseInsensitive) == 0,
                              level);
            }
        }
        // Recorded after each level. If PatchTemplate throws, that level is not recorded and runs
        // again next time, including on files it had already patched.
        settings.WriteSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen"), level);
    }
}

void UpgradeCompany(Database& db, Ui& ui, ProgressReporter* progress, const QString& postcodeFile,
                    const QString& templatesFolder, const Settings& settings) {
    RunDatabaseLadder(db, ui, progress, postcodeFile);
    // Runs after the ladder so that indexes on tables created by steps, such as PLZ, can now be
    // built.
    EnsureIndexes(db);
    RunTemplateLadder(templatesFolder, settings);
}

}  // namespace quorvin::store
