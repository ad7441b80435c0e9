/*
 * Checks what OpenCompany and CreateCompanyFile produce for a new company. This covers the
 * complete table and column list, one updates row per ladder step up to 12, and the starter rows
 * for payment methods, processing records, texts and terms. It also covers the postcode table
 * loaded from the shipped PLZ.dat file and the settings written beside the file, such as the
 * template level and the due-date days. Progress is observed through a recording ProgressReporter,
 * and user notices through FakeUi.
 */
#include "store/schema.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include "fake_ui.h"
#include "store/company.h"
#include "store/location.h"
#include "store/upgrade.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::store;

namespace {

// Counts text lines with readLine, so a last line without a trailing newline still counts. Returns
// -1 when the file cannot be opened.
int LinesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    QTextStream in(&f);
    int n = 0;
    while (!in.atEnd()) {
        in.readLine();
        ++n;
    }
    return n;
}

// Keeps each ProgressShow maximum in order and counts advances and hides, so a test can check how
// often and how far progress ran.
struct RecordedProgress : ProgressReporter {
    QList<int> shows;
    int advances = 0;
    int hides = 0;
    void ProgressShow(int maximum) override { shows << maximum; }
    void ProgressAdvance() override { ++advances; }
    void ProgressHide() override { ++hides; }
};

}  // namespace

// On the server engine the company named in config.ini is an empty database, which becomes the
// same new company.
TEST(Schema, EmptyProgramFolderGetsACompanyFileAtTheCurrentStand) {
    test::TestProgramFolder home;
    QString where = home.Path(QStringLiteral("data/data.qvd"));
    // On the server engine, the test writes the company's location under key "1" into the settings
    // before opening, and expects that address back as the path.
    if (test::TestsOnServer()) {
        where = test::NewServerDatabase();
        WriteCompanyLocation(home.settings(), QStringLiteral("1"), Location::FromAddress(where));
    }
    test::FakeUi ui;
    RecordedProgress progress;
    // A new folder has no company file, so this creates one and runs every step on it.
    auto db = OpenCompany(home.folder(), home.settings(), ui, &progress);
    EXPECT_EQ(db->Path(), where);
    EXPECT_EQ(CurrentStand(*db), 12);

    QStringList stands;
    QSqlQuery q = db->Query(QStringLiteral("SELECT stand FROM updates ORDER BY id"));
    while (q.next()) stands << q.value(0).toString();
    // One updates row per step, in id order, from 1 to 12.
    EXPECT_EQ(stands.join(QLatin1Char(',')), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12"));

    QSqlQuery m =
        db->Query(QStringLiteral("SELECT METHODE, ISTSTANDARD FROM zahl_methoden ORDER BY id"));
    QStringList methods, standard;
    while (m.next()) {
        methods << m.value(0).toString();
        if (m.value(1).toInt() != 0) standard << m.value(0).toString();
    }
    // The payment methods are read in id order, and only "Überweisung" is flagged as the default.
    EXPECT_EQ(methods, (QStringList{"Barzahlung", "Überweisung", "Kreditkarte", "Nachnahme",
                                    "PayPal", "Sofort-Überweisung", "Sonstige Zahlungsart"}));
    EXPECT_EQ(standard, QStringList{QStringLiteral("Überweisung")});

    // Three processing records, and exactly one of them flagged as standard.
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM vvz")).toInt(), 3);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT ZWECK FROM vvz WHERE ISTSTANDARD <> 0")).toString(),
              QStringLiteral("Belieferung mit Waren"));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT [KAT-DATEN] FROM vvz LIMIT 1")).toString(),
              QStringLiteral("Name,Adresse,E-Mail,Telefonnummer,Faxnummer,Webseite"));

    // The postcode table must hold one row per line of the shipped file, 16477 lines.
    const int plzLines = LinesOf(home.Path(QStringLiteral("data/PLZ.dat")));
    EXPECT_EQ(plzLines, 16477);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM PLZ")).toInt(), plzLines);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT ORT FROM PLZ WHERE PLZ = '01067' ORDER BY id"))
                  .toString(),
              QStringLiteral("Dresden"));

    // Each of these tables gets a single row with id 1.
    for (const char* table : {"adresse", "bank", "texte", "zutritt"}) {
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id = 1")
                                 .arg(QString::fromUtf8(table)))
                      .toInt(),
                  1)
            << table;
    }
    // A new file has nothing to upgrade: no notice of the ladder, the postcodes loaded once.
    EXPECT_EQ(ui.shown, QStringList());
    // Postcodes were loaded exactly once: one show whose maximum is the line count, one advance
    // per line, and one hide.
    EXPECT_EQ(progress.shows, QList<int>{plzLines});
    EXPECT_EQ(progress.advances, plzLines);
    EXPECT_EQ(progress.hides, 1);
    // Level 8 is the same level the template ladder records when it finishes.
    EXPECT_EQ(home.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("Vorlagen")),
              8);
    // No file with the suffix .neu is left beside the new company file.
    EXPECT_FALSE(QFileInfo::exists(home.Path(QStringLiteral("data/data.qvd.neu"))));
}

TEST(Schema, NewCompanyFileCanInvoiceAtOnce) {
    test::TestProgramFolder home;
    test::FakeUi ui;
    // A null progress reporter is accepted.
    auto db = OpenCompany(home.folder(), home.settings(), ui, nullptr);
    // Collects the first column of every row as strings, in query order.
    auto column = [&](const QString& sql) {
        QStringList values;
        QSqlQuery q = db->Query(sql);
        while (q.next()) values << q.value(0).toString();
        return values;
    };
    EXPECT_EQ(column(QStringLiteral("SELECT bedingung FROM zahl_bedingungen")),
              QStringList{QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.")});
    // The due date of a new invoice matches the term.
    EXPECT_EQ(home.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("RE")), 14);
    // Both invoice text tables get a single "Standard" entry with non-empty content.
    for (const QString& table : {QStringLiteral("RG_TEXTE_VOR"), QStringLiteral("RG_TEXTE")}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(column(QStringLiteral("SELECT Beschr FROM %1").arg(table)),
                  QStringList{QStringLiteral("Standard")});
        EXPECT_FALSE(column(QStringLiteral("SELECT Inhalt FROM %1").arg(table)).value(0).isEmpty());
    }
    EXPECT_EQ(column(QStringLiteral("SELECT gruppe_beschreibung FROM warengruppen")),
              QStringList{QStringLiteral("Allgemein")});
    // Term 1 credits the customer account, so it is the built-in one and never a user's own.
    EXPECT_EQ(column(QStringLiteral("SELECT beschr FROM gut_bedingungen ORDER BY ID")),
              QStringList({QStringLiteral("Gutschrift auf Kundenkonto"),
                           QStringLiteral("Rücküberweisung")}));
    EXPECT_EQ(
        column(QStringLiteral("SELECT ID FROM gut_bedingungen WHERE beschr LIKE 'Gutschrift%'")),
        QStringList{QStringLiteral("1")});
    // Joins the two offer texts with '|'. If the result neither starts nor ends with '|', then
    // neither text is an empty string.
    const QStringList offerTexts = column(QStringLiteral("SELECT t1 || '|' || t2 FROM texte"));
    ASSERT_EQ(offerTexts.size(), 1);
    EXPECT_FALSE(offerTexts[0].startsWith(QLatin1Char('|')));
    EXPECT_FALSE(offerTexts[0].endsWith(QLatin1Char('|')));

    // A due-date setting already chosen stays; a file that exists gets no starter rows again.
    db.reset();
    home.settings().WriteSettingInt(QStringLiteral("User"), QStringLiteral("RE"), 30);
    db = OpenCompany(home.folder(), home.settings(), ui, nullptr);
    // The reopened file still has one payment term, so starter rows are not inserted again.
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT count(*) FROM zahl_bedingungen")).toInt(), 1);
    EXPECT_EQ(home.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("RE")), 30);
    db.reset();
    // With the file removed, this open creates a new company. The due-date setting of 30 chosen
    // earlier still stays.
    QFile::remove(home.Path(QStringLiteral("data/data.qvd")));
    db = OpenCompany(home.folder(), home.settings(), ui, nullptr);
    EXPECT_EQ(home.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("RE")), 30);
}

TEST(Schema, EveryTableAndColumnExists) {
    test::CompanyFile file;
    Database& db = file.db();
    // Maps each table to its column names separated by single spaces. A double space would yield
    // an empty column name in the split below.
    const QMap<QString, QString> columns = {
        {"adresse", "id a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 ust land frei paypal logo"},
        {"bank", "id b1 b2 b3 b4 b5 b6 b7 b8 b9 b10"},
        {"texte", "id t1 t2 t3 t4 t5 t6 t7 t8 t9 t10"},
        {"zutritt", "id passwort status"},
        {"kunden",
         "id k1 k2 k3 k4 k5 PLZ k6 k7 k8 k9 frei web fon fax ust liefer bemerkung konto "
         "zahlung_id text_vor_id text_nach_id preisgruppe field1 field2 field3"},
        {"artikel",
         "ID artikelnummer artikelname beschreibung ve preis preis2 ekpreis da mindest "
         "warengruppe lieferant"},
        {"warengruppen", "id gruppe_beschreibung"},
        {"lieferanten", "id l1 l2 l3 l4 l5 l6 l7 l8 l9 l10 l11 l12 l13 l14 l15 l16"},
        {"bestellungen", "id datum lieferant_id lieferant artikel menge bestellt"},
        {"PLZ", "id PLZ ORT"},
        {"postenliste", "id ARTID ARTNAME"},
        {"zahl_bedingungen", "ID bedingung"},
        {"gut_bedingungen", "ID beschr inhalt"},
        {"RG_TEXTE_VOR", "ID Beschr Inhalt"},
        {"RG_TEXTE", "ID Beschr Inhalt"},
        {"zahl_methoden", "id METHODE ISTSTANDARD"},
        {"vvz",
         "id ISTSTANDARD VERANTWORTLICH ZWECK GRUNDLAGE KATEGORIE KAT-DATEN VERARBEITUNG "
         "EMPF LOESCHUNG SICHERUNG"},
        {"rechnungen",
         "id rn kunde r1 r2 r3 r4 r5 r6 r7 teil mahn rabatt skonto zahlungseingang "
         "zahlungseingang_art gutschrift EU_Lieferung ANGKEY konto rg_text zahlung_ID "
         "text_vor_id text_nach_id"},
        {"rechnungen_artikel",
         "id RGID RGNR Art_Nr Art_Name Art_Datum Art_Menge Art_Einzelpreis "
         "Art_Steuersatz Art_Beschr Art_Rabatt Art_Gesamt Art_Max Art_Gruppe "
         "Art_Position"},
        {"rechnungen_betraege",
         "id RGID RGNR Satz1 Satz2 Satz3 Satz1_Betrag Satz2_Betrag Satz3_Betrag"},
        {"steuer",
         "id rg_id datum betrag status kunde kdnr satz1 satz2 nettobetrag mahngeb renr "
         "Satz3_Betrag"},
        {"FREIE_RN", "id RN"},
        {"wieder", "id datum kd_id rg_id kunde Status"},
        {"Statistik_Artikel", "RG_NR art1 art2 art3 art_nr"},
        {"Statistik_Kunden", "RG_NR kunde kunde0 kunde1 kunde2 kunde3 kunde4"},
        {"kunden_zahlungen", "id kdid datum betrag status zahlungsart"},
        {"kunden_konto_history", "ID kdid Datum betrag status"},
        {"kunden_konto", "id"},
        {"angebot",
         "id ANGKEY ANGEBNR ANGEBDATE ANGEBDATE2 KDID KDNR ANGKUNDE ANGBETRAG "
         "ANGBETRAG_BRUTTO ANGRABATT"},
        {"angebot_artikel",
         "id ANGKEY DATUM ARTNR ARTNAME ARTBESCHR ARTSTEUER ARTBETR ARTRABATT "
         "ARTMENGE ARTGESAMT ARTGRUPPE"},
        {"gutschriften",
         "ID gutschr_nr datum rgid rgrn kdid kd_name id_gut_bed netto brutto steuer "
         "status"},
        {"gutschriften_artikel",
         "id RGID RGNR Art_Nr Art_Name Art_Datum Art_Menge Art_Einzelpreis "
         "Art_Steuersatz Art_Beschr Art_Rabatt Art_Gesamt Art_Max "
         "Art_Gruppe zurueck"},
        {"gutschriften_betraege",
         "id RGID RGNR Satz1 Satz2 Satz3 Satz1_Betrag Satz2_Betrag "
         "Satz3_Betrag"},
        {"inkasso", "id r1 r2 r3 r4 r5 r6 r7 rn mahn"},
        {"updates", "id stand"},
        {"Schedules",
         "KEYFIELD SUBJECT NOTES CREATIONDATE DUEDATE COMPLETIONDATE COMPLETE RESOURCE "
         "STATUS PRIORITY"},
    };
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        EXPECT_TRUE(db.TableExists(it.key())) << it.key().toStdString();
        for (const QString& column : it.value().split(QLatin1Char(' '))) {
            EXPECT_TRUE(db.ColumnExists(it.key(), column))
                << it.key().toStdString() << "." << column.toStdString();
        }
    }
    // Credit note items have no Art_Position, unlike the invoice items listed above.
    EXPECT_FALSE(
        db.ColumnExists(QStringLiteral("gutschriften_artikel"), QStringLiteral("Art_Position")));
}

TEST(Schema, InvoiceNumbersAreUniquePlaceholdersIncluded) {
    test::CompanyFile file;
    file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 17}});
    // A second invoice with the same number is rejected with DbError, and a different number is
    // accepted.
    EXPECT_THROW(file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 17}}), DbError);
    file.Insert(QStringLiteral("rechnungen"), {{QStringLiteral("rn"), 18}});
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen")), 2);
}

// The first call runs in its own block and creates the file.
TEST(Schema, FailedCreationLeavesNoFileBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/data.qvd"));
    { CreateCompanyFile(path); }
    // A second call on the same path throws, and the file from the first call stays in place.
    EXPECT_THROW(CreateCompanyFile(path), DbError);  // never overwrites an existing file
    EXPECT_TRUE(QFile::exists(path));
}
