/*
 * Tests the export of open collection claims from the inkasso table into a semicolon-separated
 * Windows-1252 file. It also covers the reader and writer of that file, the table model that edits
 * it, the debtor list texts and the stored portal password. AddClaim inserts a claim with an
 * amount of 119,00 and a fee of 15,00, and State reads back its r7 state: "0" unprocessed, "1" in
 * collection, "2" done. Export asks first, writes only claims in state 0 and then sets them to 1,
 * so a cancelled or failed write leaves both the states and an existing file as they were.
 */
#include "receivables/collection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/secret_box.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

using test::CompanyFile;
using test::FakeUi;

QString S(const char* text) { return QString::fromUtf8(text); }

// Inserts a claim as text values: r3 is the address text, r7 the state, r5 the amount, mahn the
// fee and rn the invoice number. Returns the new row's id.
qint64 AddClaim(CompanyFile& file, const QString& rn, const QString& r3, const QString& r7 = S("0"),
                const QString& r5 = S("119,00"), const QString& mahn = S("15,00")) {
    return file.Insert(S("inkasso"), {{S("r1"), S("03.02.2026")},
                                      {S("r3"), r3},
                                      {S("r4"), S("0")},
                                      {S("r5"), r5},
                                      {S("r6"), S("07.04.2026")},
                                      {S("r7"), r7},
                                      {S("rn"), rn},
                                      {S("mahn"), mahn}});
}

QString State(CompanyFile& file, qint64 id) {
    return file.Value(S("SELECT r7 FROM inkasso WHERE id = %1").arg(id)).toString();
}

// The file's lines, decoded from Windows-1252 by hand so that a wrong encoding shows.
QStringList RawLines(const QString& path) {
    const QByteArray bytes = test::FileBytes(path);
    // Every line, the last one included, must end in CRLF. Splitting therefore leaves an empty
    // tail, which removeLast drops.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = Windows1252ToString(bytes).split(S("\r\n"));
    lines.removeLast();
    return lines;
}

TEST(CollectionFile, ExportWritesWindows1252LinesFieldForFieldAndMarksTheClaims) {
    CompanyFile file;
    const qint64 customer = file.AddCustomer({{S("k3"), S("Bäckerei Süß; Söhne")},
                                              {S("k4"), S("Jörg \"Jo\" Weiß")},
                                              {S("k5"), S("Hauptstraße 5")},
                                              {S("PLZ"), S("80331")},
                                              {S("k6"), S("München")},
                                              {S("k7"), S("Deutschland")},
                                              {S("k9"), S("jo@example.de")}});
    file.Insert(S("rechnungen"), {{S("rn"), 1042}, {S("kunde"), customer}});
    // The debtor data comes from invoice 1042's customer, not from this address text.
    const qint64 a = AddClaim(file, S("1042"), S("Bäckerei Süß; Söhne\r\nJörg \"Jo\" Weiß"));
    // A claim already in collection is not exported and keeps its state 1.
    const qint64 done = AddClaim(file, S("1001"), S("X"), S("1"));
    const QString path = file.home().Path(S("inkasso.csv"));

    FakeUi ui;
    ui.AnswerYes();
    ASSERT_EQ(ExportCollectionClaims(file.db(), ui, path), ExportResult::Written);
    EXPECT_TRUE(ui.Showed(S("Wollen Sie wirklich den Inkassovorgang starten?")));

    const QByteArray bytes = test::FileBytes(path);
    // The header's ß and the town's ü must be single Windows-1252 bytes, not UTF-8 sequences.
    EXPECT_TRUE(
        bytes.contains("Stra\xDF"
                       "e"))
        << "header not in Windows-1252";
    EXPECT_TRUE(bytes.contains("M\xFCnchen"));
    const QStringList lines = RawLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], S("Rechnungsnummer;Leistungsdatum;Mahndatum;Forderungsbetrag;Mahnkosten;"
                          "Forderungsgrund;Firma;Geschlecht;Vorname;Nachname;Straße;PLZ;Ort;Land;"
                          "Email"));
    // Fields holding a semicolon or a quote are quoted, with inner quotes doubled. The name splits
    // at its first blank into a first name that keeps the blank and a last name. PLZ gets a
    // trailing blank, and Forderungsgrund and Geschlecht stay empty.
    EXPECT_EQ(lines[1], S("1042;03.02.2026;07.04.2026;119,00;15,00;;\"Bäckerei Süß; Söhne\";;"
                          "Jörg ;\"\"\"Jo\"\" Weiß\";Hauptstraße 5;80331 ;München;Deutschland;"
                          "jo@example.de"));

    // Read back through the program's own reader, field by field.
    const CollectionFile read = ReadCollectionFile(path);
    EXPECT_EQ(read.header, CollectionHeader());
    ASSERT_EQ(read.records.size(), 1u);
    // The reader undoes the quoting and gives back the stored texts unchanged.
    EXPECT_EQ(read.records[0],
              (QStringList{S("1042"), S("03.02.2026"), S("07.04.2026"), S("119,00"), S("15,00"),
                           S(""), S("Bäckerei Süß; Söhne"), S(""), S("Jörg "), S("\"Jo\" Weiß"),
                           S("Hauptstraße 5"), S("80331 "), S("München"), S("Deutschland"),
                           S("jo@example.de")}));
    EXPECT_EQ(State(file, a), S("1"));
    EXPECT_EQ(State(file, done), S("1"));
}

TEST(CollectionFile, DebtorComesFromTheCustomerAndOnlyWithoutOneFromTheAddressText) {
    struct Case {
        const char* what;
        QVariantMap customer;  // empty: the invoice's customer no longer exists
        QString r3;
        QStringList expected;  // Firma, Vorname, Nachname, Straße, PLZ, Ort, Land, Email
    };
    const QVariantMap erika{{S("k3"), S("")},
                            {S("k4"), S("Erika Mustermann")},
                            {S("k5"), S("Heidestraße 17")},
                            {S("PLZ"), S("51147")},
                            {S("k6"), S("Köln")},
                            {S("k7"), S("Deutschland")},
                            {S("k9"), S("erika@example.de")}};
    // In the third case, the first line becomes the company and "Heidestraße 17" splits at its
    // blank into first and last name. Cut lengths are 20 for the last name
    // ("Einzigername-der-seh") and 30 for the town.
    const Case cases[] = {
        {"customer without company keeps the name in its place",
         erika,
         S("ignored"),
         {S(""), S("Erika "), S("Mustermann"), S("Heidestraße 17"), S("51147 "), S("Köln"),
          S("Deutschland"), S("erika@example.de")}},
        {"customer gone: lines of the address text, e-mail by name",
         {},
         S("Muster GmbH - Erika Mustermann - Heidestraße 17 - 51147 Köln - Deutschland"),
         {S("Muster GmbH"), S("Erika "), S("Mustermann"), S("Heidestraße 17"), S("51147 "),
          S("Köln"), S("Deutschland"), S("namesake@example.de")}},
        {"customer gone, no company line: the lines shift",
         {},
         S("Erika Mustermann\nHeidestraße 17\n51147 Köln"),
         {S("Erika Mustermann"), S("Heidestraße "), S("17"), S("51147 Köln"), S(""), S(""), S(""),
          S("")}},
        {"long names are cut, a name without blank is the last name",
         {},
         S("Firma\nEinzigername-der-sehr-lang-ist\nWeg 1\n12345 "
           "Ortsname-der-über-dreißig-Zeichen-lang-ist"),
         {S("Firma"), S(""), S("Einzigername-der-seh"), S("Weg 1"), S("12345 "),
          S("Ortsname-der-über-dreißig-Zeic"), S(""), S("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompanyFile file;
        // Every file also holds a customer with the same name but a different e-mail, so the case
        // of a vanished customer can find that e-mail by name.
        file.AddCustomer({{S("k4"), S("Erika Mustermann")}, {S("k9"), S("namesake@example.de")}});
        if (!c.customer.isEmpty()) {
            file.Insert(S("rechnungen"),
                        {{S("rn"), 7}, {S("kunde"), file.AddCustomer(c.customer)}});
        } else {
            // Invoice 7 then names id 999, which none of the customers in this fresh file has.
            file.Insert(S("rechnungen"), {{S("rn"), 7}, {S("kunde"), 999}});
        }
        const QStringList record = CollectionRecord(file.db(), S("7"), S("01.01.2026"), c.r3,
                                                    S("10,00"), S("01.03.2026"), S("5,00"));
        // Every record has kCollectionFieldCount fields, indexed by the k-named constants.
        ASSERT_EQ(record.size(), kCollectionFieldCount);
        EXPECT_EQ(
            (QStringList{record[kFirma], record[kVorname], record[kNachname], record[kStrasse],
                         record[kPlz], record[kOrt], record[kLand], record[kEmail]}),
            c.expected);
    }
}

TEST(CollectionFile, FailedWriteLeavesClaimsUnprocessedAndTheOldFileInPlace) {
    CompanyFile file;
    const qint64 id = AddClaim(file, S("5"), S("A\nB C"));
    const QString blocked = file.home().Path(S("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + S("/inkasso.csv")));  // a folder where the file belongs
    FakeUi ui;
    ui.AnswerYes();
    // The folder in the way makes the write fail. Exactly one error must name the file, and the
    // claim must stay at 0.
    EXPECT_EQ(ExportCollectionClaims(file.db(), ui, blocked + S("/inkasso.csv")),
              ExportResult::Failed);
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains(S("inkasso.csv")));
    EXPECT_EQ(State(file, id), S("0"));

    // A cancelled question changes nothing either, and the earlier file stays as it was.
    const QString path = file.home().Path(S("inkasso.csv"));
    test::WriteFile(path, "old\r\n");
    FakeUi no;
    no.AnswerNo();
    EXPECT_EQ(ExportCollectionClaims(file.db(), no, path), ExportResult::Cancelled);
    EXPECT_EQ(State(file, id), S("0"));
    EXPECT_EQ(test::FileBytes(path), QByteArray("old\r\n"));
}

TEST(CollectionFile, LaterExportHoldsOnlyNewAndResetClaims) {
    CompanyFile file;
    const qint64 first = AddClaim(file, S("1"), S("A\nB C"));
    const QString path = file.home().Path(S("inkasso.csv"));
    FakeUi ui;
    ui.DefaultYesNo(true);
    ASSERT_EQ(ExportCollectionClaims(file.db(), ui, path), ExportResult::Written);
    const QByteArray firstFile = test::FileBytes(path);
    // With no claim left in state 0, nothing is written and the earlier file keeps its bytes.
    EXPECT_EQ(ExportCollectionClaims(file.db(), ui, path), ExportResult::NothingToDo);
    EXPECT_EQ(test::FileBytes(path), firstFile);

    const qint64 second = AddClaim(file, S("2"), S("D\nE F"));
    // State 2 keeps the first claim out of the next export. Each export overwrites the file with
    // that run's claims only.
    SetClaimState(file.db(), first, S("2"));
    ASSERT_EQ(ExportCollectionClaims(file.db(), ui, path), ExportResult::Written);
    auto numbers = [&] {
        QStringList rns;
        for (const QStringList& r : ReadCollectionFile(path).records) rns << r[kRechnungsnummer];
        return rns;
    };
    EXPECT_EQ(numbers(), QStringList{S("2")});

    SetClaimState(file.db(), first, S("0"));  // Ctrl+F12 in the debtor list
    ASSERT_EQ(ExportCollectionClaims(file.db(), ui, path), ExportResult::Written);
    // A claim set back to 0 is exported again, alone, and both claims end in state 1.
    EXPECT_EQ(numbers(), QStringList{S("1")});
    EXPECT_EQ(State(file, first), S("1"));
    EXPECT_EQ(State(file, second), S("1"));
}

TEST(CollectionFile, EditedRecordsAreWrittenBackAndCutToTheFieldLength) {
    test::TestProgramFolder home;
    const QString path = home.Path(S("inkasso.csv"));
    CollectionFile f;
    f.header = CollectionHeader();
    // One record in which every field is "x", written so that the model starts from a real file.
    f.records.push_back(QStringList(kCollectionFieldCount, S("x")));
    WriteCollectionFile(path, f);

    CollectionTableModel model;
    model.SetFile(ReadCollectionFile(path));
    EXPECT_FALSE(model.Modified());
    EXPECT_TRUE(model.setData(model.index(0, kGeschlecht), S("Frau")));
    // After writing and reading back, the over-long reason has exactly kCollectionFieldLength
    // characters; its quotes and semicolon survive the round trip.
    EXPECT_TRUE(model.setData(model.index(0, kForderungsgrund),
                              S("Fliesenlegearbeiten Bad \"Süd\"; ") + QString(100, QChar('z'))));
    EXPECT_TRUE(model.Modified());
    WriteCollectionFile(path, model.File());

    const CollectionFile read = ReadCollectionFile(path);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0][kGeschlecht], S("Frau"));
    EXPECT_EQ(read.records[0][kForderungsgrund].size(), kCollectionFieldLength);
    EXPECT_TRUE(
        read.records[0][kForderungsgrund].startsWith(S("Fliesenlegearbeiten Bad \"Süd\"; ")));
    // Fields that were not edited are written back unchanged.
    EXPECT_EQ(read.records[0][kFirma], S("x"));
}

TEST(DebtorList, StatesTextsAndOneLineAddress) {
    CompanyFile file;
    const qint64 a = AddClaim(file, S("1"), S("Firma\r\nErika Mustermann\r\nWeg 1"), S("0"));
    AddClaim(file, S("2"), S("X"), S("1"));
    SetClaimState(file.db(), a, S("2"));
    const auto rows = LoadDebtors(file.db());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, a);
    EXPECT_EQ(ClaimStateText(rows[0].r7), S("Erledigt"));
    EXPECT_EQ(ClaimStateText(rows[1].r7), S("Im Inkasso"));
    EXPECT_EQ(ClaimStateText(S("0")), S("unbearbeitet"));
    // Lines of the address text, CRLF breaks included, are joined with " - ".
    EXPECT_EQ(DebtorOneLine(rows[0].r3), S("Firma - Erika Mustermann - Weg 1"));
}

TEST(PortalAccess, OlderHexadecimalPasswordIsReadAndRewrittenProtected) {
    test::TestProgramFolder home;
    const Settings& settings = home.settings();
    // "Geheim€" with the euro sign as its Windows-1252 code 0x80.
    settings.WriteSetting(S("Inkasso"), S("pass"), S("47656865696d80"));
    // Reading the older hex form gives the password and rewrites the setting in protected form, so
    // the hex text is gone from the settings file.
    EXPECT_EQ(ReadPortalPassword(settings), S("Geheim€"));
    const QString stored = settings.ReadSetting(S("Inkasso"), S("pass"), QString());
    EXPECT_TRUE(IsProtectedForm(stored)) << stored.toStdString();
    EXPECT_FALSE(test::FileBytes(settings.Path()).contains("47656865696d80"));
    EXPECT_EQ(ReadPortalPassword(settings), S("Geheim€"));

    // The user is stored as plain text, the password only in protected form, and reading returns
    // it intact, semicolon included.
    SavePortalAccess(settings, S("kunde17"), S("neu;pass"));
    EXPECT_EQ(settings.ReadSetting(S("Inkasso"), S("user")), S("kunde17"));
    EXPECT_FALSE(test::FileBytes(settings.Path()).contains("neu;pass"));
    EXPECT_EQ(ReadPortalPassword(settings), S("neu;pass"));
}

}  // namespace
}  // namespace quorvin::receivables
