/*
 * Tests supplier storage and the order flow without a window. `SaveSupplier`/`LoadSupplier` keep
 * all 16 columns and store the shop password only in protected form; `PlaceSupplierOrder` turns a
 * supplier's open `bestellungen` rows into one order through an `OrderChannels` bundle and marks
 * those rows '1' only when the channel reports success. `Recorder` supplies the user-side channels
 * (sheet, browser) and fails the test if printing or export is touched. `MailWorld` wires in the
 * real order document printer and the configured mail module for the mail cases, with SMTP sent to
 * a loopback test server. Each test builds its own company file, so ids and counts start fresh.
 */
#include "masterdata/suppliers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include "common/secret_box.h"
#include "devices/mail_module.h"
#include "mail_server_fixture.h"
#include "masterdata/supplier_order.h"
#include "test_context.h"

using namespace quorvin;
using namespace quorvin::masterdata;
using namespace quorvin::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Fixed date passed as "today", so subjects and documents show 09.03.2026.
const QDate kToday(2026, 3, 9);
const QString kPassword = S("Geh31m!Shop");

// Fills every supplier column 1–16. The tests show L(4) is the contact, L(5) the salutation, L(9)
// the mail address, L(10) the shop address, L(11) the phone, L(13) the customer number, L(14) the
// shop user, L(15) the shop password and L(16) the order method.
Supplier MakeSupplier(const QString& method) {
    Supplier s;
    s.L(1) = S("L-100");
    s.L(2) = S("Schraubenhandel Nord GmbH");
    s.L(3) = S("Jens Ohlsen");
    s.L(4) = S("Frau Kruse");
    s.L(5) = S("Sehr geehrte Frau");
    s.L(6) = S("Hafenstraße 4");
    s.L(7) = S("24103 Kiel");
    s.L(8) = S("Deutschland");
    s.L(9) = S("bestellung@schrauben-nord.example");
    s.L(10) = S("https://shop.schrauben-nord.example/login");
    s.L(11) = S("0431 55 66 77");
    s.L(12) = S("0431 55 66 78");
    s.L(13) = S("K-4711");
    s.L(14) = S("werkstatt-sonne");
    s.L(15) = kPassword;
    s.L(16) = method;
    return s;
}

// Inserts one order entry; state "0" is open and "1" already ordered. Returns the row id.
qint64 AddEntry(CompanyFile& file, qint64 supplier, const QString& artikel, const QString& menge,
                const QString& state = S("0")) {
    return file.Insert(S("bestellungen"), {{S("datum"), S("01.03.2026")},
                                           {S("lieferant_id"), supplier},
                                           {S("lieferant"), S("Schraubenhandel Nord GmbH Jens")},
                                           {S("artikel"), artikel},
                                           {S("menge"), menge},
                                           {S("bestellt"), state}});
}

// Reads the `bestellt` flag of one entry as text, "0" or "1".
QString State(CompanyFile& file, qint64 entry) {
    return file.Value(S("SELECT bestellt FROM bestellungen WHERE id = %1").arg(entry)).toString();
}

// Writes the workshop's own address into `adresse` row 1; the country is bound separately so a
// test can try an empty one.
void SetOwnAddress(CompanyFile& file, const QString& country) {
    file.db().Execute(S("UPDATE adresse SET a1 = 'Werkstatt Sonne', a2 = 'Mara', a3 = 'Sonne', "
                        "a4 = 'Lindenweg 2', a5 = '24105 Kiel', a6 = '0431 1234', a7 = '0431 "
                        "1235', a8 = 'info@sonne.example', a9 = 'www.sonne.example', a10 = "
                        "'19/123/45678', land = :land WHERE id = 1"),
                      {{S(":land"), country}});
}

// The channels of a test: the sheet and the browser are the user's side and answer as told;
// print and mail are the real ones where a test gives them.
struct Recorder {
    // Every sheet shown, in order; tests expect exactly one per order attempt.
    std::vector<OrderSheet> sheets;
    std::vector<QUrl> opened;
    // Answer of the sheet: true stands for closing with "Fertig".
    bool sheetConfirmed = true;
    // Runs while the sheet is "open", before its answer comes back, so a test can change the
    // database in the middle of an order.
    std::function<void()> whileSheetShows;

    // `mail` is left unset here, so only `MailWorld` gives a mail channel.
    OrderChannels Channels() {
        OrderChannels c;
        c.showSheet = [this](const OrderSheet& s) {
            sheets.push_back(s);
            if (whileSheetShows) whileSheetShows();
            return sheetConfirmed;
        };
        c.openUrl = [this](const QUrl& u) {
            opened.push_back(u);
            return true;
        };
        // Print and export must stay unused in sheet-based orders; any call records a test failure
        // and reports that nothing was done.
        c.print = [](qint64, const std::vector<qint64>&) -> bool {
            ADD_FAILURE() << "nothing should print";
            return false;
        };
        c.exportPdf = [](qint64, const std::vector<qint64>&) -> std::optional<QString> {
            ADD_FAILURE() << "nothing should be exported";
            return std::nullopt;
        };
        return c;
    }
};

}  // namespace

// Password protection at rest, and reading older clear-text values.
TEST(SupplierRows, SaveAndLoadKeepEveryColumnAndProtectThePassword) {
    CompanyFile file;
    const qint64 id = SaveSupplier(file.db(), MakeSupplier(S("per E-Mail")));
    const QString stored =
        file.Value(S("SELECT l15 FROM lieferanten WHERE id = %1").arg(id)).toString();
    EXPECT_TRUE(IsProtectedForm(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(kPassword));
    // Reads both the database file and its write-ahead log, so a clear password in not-yet-merged
    // pages would also be caught.
    EXPECT_FALSE(QString::fromLatin1(FileBytes(file.path()) + FileBytes(file.path() + S("-wal")))
                     .contains(kPassword));

    const auto back = LoadSupplier(file.db(), id);
    ASSERT_TRUE(back);
    // Compares all columns at once; the password comes back in clear after being stored protected.
    EXPECT_EQ(back->l, MakeSupplier(S("per E-Mail")).l);

    // A password an older version kept in clear is still read; an update writes it protected.
    file.db().Execute(S("UPDATE lieferanten SET l15 = 'alt123' WHERE id = :id"), {{S(":id"), id}});
    Supplier old = *LoadSupplier(file.db(), id);
    EXPECT_EQ(old.L(15), S("alt123"));
    old.L(2) = S("Schraubenhandel Süd");
    // Saving for an unrelated change rewrites l15 in protected form while the readable value stays
    // the same.
    SaveSupplier(file.db(), old);
    EXPECT_TRUE(IsProtectedForm(
        file.Value(S("SELECT l15 FROM lieferanten WHERE id = %1").arg(id)).toString()));
    EXPECT_EQ(LoadSupplier(file.db(), id)->L(15), S("alt123"));
}

// A password protected under another user's key cannot be shown here; saving the row for
// another change must not wipe it.
TEST(SupplierRows, APasswordThisUserCannotReadSurvivesASave) {
    CompanyFile file;
    // A protected-looking value built so that this user's key cannot open it.
    const QString foreign = S("sbx1:") + QString::fromLatin1(QByteArray(64, 'x').toBase64());
    const qint64 id = SaveSupplier(file.db(), MakeSupplier(S("Per Telefon")));
    file.db().Execute(S("UPDATE lieferanten SET l15 = :pw WHERE id = :id"),
                      {{S(":pw"), foreign}, {S(":id"), id}});
    Supplier s = *LoadSupplier(file.db(), id);
    // An unreadable password loads as empty rather than as the stored text.
    EXPECT_TRUE(s.L(15).isEmpty());
    s.L(2) = S("Neuer Name");
    SaveSupplier(file.db(), s);
    // Saving with that empty field leaves the stored value untouched, instead of writing an empty
    // password over it.
    EXPECT_EQ(file.Value(S("SELECT l15 FROM lieferanten WHERE id = %1").arg(id)).toString(),
              foreign);
    // A password typed anew replaces it.
    s.L(15) = S("neu");
    SaveSupplier(file.db(), s);
    EXPECT_EQ(LoadSupplier(file.db(), id)->L(15), S("neu"));
}

// `LoadSuppliers` sorts by a named column and ignores any name it does not know.
TEST(SupplierRows, SortByAColumnInBothDirectionsAndRefuseUnknownColumns) {
    CompanyFile file;
    for (const char* company : {"Beta", "alpha", "Gamma"}) {
        Supplier s;
        s.L(2) = S(company);
        SaveSupplier(file.db(), s);
    }
    const auto companies = [&](const QString& column, bool ascending) {
        QStringList out;
        for (const Supplier& s : LoadSuppliers(file.db(), column, ascending)) out << s.L(2);
        return out.join(QLatin1Char(','));
    };
    // The order is by raw text: "Beta" and "Gamma" come before "alpha" because capitals sort
    // before lower case.
    EXPECT_EQ(companies(S("l2"), true), S("Beta,Gamma,alpha"));
    EXPECT_EQ(companies(S("l2"), false), S("alpha,Gamma,Beta"));
    // No column gives insertion order: Beta, alpha, Gamma.
    EXPECT_EQ(companies({}, true), S("Beta,alpha,Gamma"));
    // A column name that is not a real column is treated like no column, so the order is insertion
    // order again and the table survives with all 3 rows.
    EXPECT_EQ(companies(S("l2; DROP TABLE lieferanten"), true), S("Beta,alpha,Gamma"));
    EXPECT_EQ(file.Count(S("lieferanten")), 3);
}

// Deleting open reorders needs a chosen supplier and a confirmation, and touches only that
// supplier's open rows.
TEST(OpenOrders, DeletingAsksAndLeavesTheDoneEntriesAndOtherSuppliers) {
    CompanyFile file;
    const qint64 a = SaveSupplier(file.db(), MakeSupplier(S("Per Telefon")));
    const qint64 b = SaveSupplier(file.db(), MakeSupplier(S("Per Telefon")));
    AddEntry(file, a, S("Schrauben"), S("3"));
    AddEntry(file, a, S("Muttern"), S("5"));
    const qint64 done = AddEntry(file, a, S("Dübel"), S("2"), S("1"));
    const qint64 other = AddEntry(file, b, S("Nägel"), S("9"));

    FakeUi ui;
    // Id 0 means no supplier chosen: a notice, no question, nothing deleted.
    EXPECT_FALSE(DeleteOpenReorders(file.db(), ui, 0));
    EXPECT_EQ(ui.notices, QStringList{S("Wählen Sie bitte erst einen Lieferanten aus!")});

    ui.AnswerNo();
    // The first scripted answer is No, so all 4 rows remain.
    EXPECT_FALSE(DeleteOpenReorders(file.db(), ui, a));
    EXPECT_EQ(file.Count(S("bestellungen")), 4);

    ui.AnswerYes();
    EXPECT_TRUE(DeleteOpenReorders(file.db(), ui, a));
    EXPECT_EQ(ui.questions.last(),
              S("Wollen Sie wirklich alle offenen Bestellungen des Lieferanten löschen?"));
    // Of 4 rows, only supplier a's two open ones go; its done entry and supplier b's open entry
    // remain.
    EXPECT_EQ(file.Count(S("bestellungen")), 2);
    EXPECT_EQ(State(file, done), S("1"));
    EXPECT_EQ(State(file, other), S("0"));
    // Fails if a scripted answer was never asked for.
    ui.ExpectAllAnswersUsed();
}

// Subject is "Neue Bestellung vom <date> (KD-NR <customer number>)", and the body is built from
// the supplier and the sender data.
TEST(OrderMail, BodyAndSubjectNameTheSupplierAndLeaveOutAnEmptyCountry) {
    CompanyFile file;
    const Supplier s = MakeSupplier(S("per E-Mail"));
    EXPECT_EQ(SupplierOrderSubject(s, kToday), S("Neue Bestellung vom 09.03.2026 (KD-NR K-4711)"));
    for (const QString& country : {S("Deutschland"), QString()}) {
        SCOPED_TRACE(country.toStdString());
        SetOwnAddress(file, country);
        const QStringList lines =
            SupplierOrderMailBody(s, store::LoadSenderData(file.db())).split(QLatin1Char('\n'));
        // Salutation and contact are joined with a space, so "Sehr geehrte Frau" + "Frau Kruse"
        // gives the doubled "Frau".
        EXPECT_EQ(lines.first(), S("Sehr geehrte Frau Frau Kruse"));
        const qsizetype town = lines.indexOf(S("24105 Kiel"));
        ASSERT_GE(town, 0);
        // With a country, the line after the town is the country and the phone sits three lines
        // below the town; without one, that line is empty and the phone sits two lines below, so
        // no empty country line is added.
        EXPECT_EQ(lines.value(town + 1), country.isEmpty() ? QString() : country);
        EXPECT_EQ(lines.value(town + (country.isEmpty() ? 2 : 3)), S("Telefonnummer: 0431 1234"));
        // The body ends with the last own-address field, a10.
        EXPECT_EQ(lines.last(), S("19/123/45678"));
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(kPassword));
    }
}

TEST(WebShop, OnlyHttpAndHttpsAddressesOpen) {
    struct Case {
        const char* typed;
        const char* url;  // nullptr: refused
    };
    for (const Case& c :
         {Case{"https://shop.example/login", "https://shop.example/login"},
          Case{"http://shop.example", "http://shop.example"},
          Case{" www.shop.example ", "https://www.shop.example"}, Case{"", nullptr},
          Case{"file:///etc/passwd", nullptr}, Case{"javascript:alert(1)", nullptr},
          Case{"ftp://shop.example", nullptr}, Case{"mailto:a@b.example", nullptr}}) {
        SCOPED_TRACE(c.typed);
        const auto url = WebShopAddress(S(c.typed));
        if (c.url) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->toString(), S(c.url));
        } else {
            EXPECT_FALSE(url) << url->toString().toStdString();
        }
    }
}

// The sheets: each order line is "menge x artikel"; the entries are marked only when the sheet
// is closed with "Fertig"; the web shop is opened first and its password is never in the text.
TEST(PlaceOrder, SheetsListTheLinesAndMarkTheEntriesOnlyWhenConfirmed) {
    // Four runs: phone or web shop, each confirmed or not.
    for (const bool webShop : {false, true}) {
        for (const bool confirmed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "webShop " << webShop << " confirmed " << confirmed);
            CompanyFile file;
            const qint64 id = SaveSupplier(
                file.db(),
                MakeSupplier(webShop ? S("Online direkt beim Lieferanten") : S("Per Telefon")));
            const std::vector<qint64> entries{
                AddEntry(file, id, S("Schrauben M4 - verzinkt"), S("3")),
                AddEntry(file, id, S("Muttern M4"), S("2,5")),
                AddEntry(file, id, S("Dübel 6 mm"), S("100"))};
            const qint64 done = AddEntry(file, id, S("Altes"), S("1"), S("1"));
            FakeUi ui;
            Recorder r;
            r.sheetConfirmed = confirmed;
            // The outcome follows the sheet's answer alone; all other steps are the same in both
            // runs.
            EXPECT_EQ(PlaceSupplierOrder(file.db(), ui, id, r.Channels(), kToday),
                      confirmed ? OrderOutcome::Placed : OrderOutcome::NotPlaced);
            ASSERT_EQ(r.sheets.size(), 1u);
            const OrderSheet& sheet = r.sheets.front();
            const QStringList lines{S("3 x Schrauben M4 - verzinkt"), S("2,5 x Muttern M4"),
                                    S("100 x Dübel 6 mm")};
            // The order lines are the last three sheet lines; a web shop sheet puts its user and
            // password lines in front of them.
            EXPECT_EQ(sheet.lines.mid(sheet.lines.size() - 3), lines);
            EXPECT_EQ(sheet.company, S("Schraubenhandel Nord GmbH"));
            EXPECT_EQ(sheet.contact, S("Frau Kruse"));
            EXPECT_EQ(sheet.customerNumber, S("K-4711"));
            if (webShop) {
                EXPECT_EQ(sheet.title, S("Bestellung per Webshop"));
                EXPECT_EQ(sheet.firstLine, S("Die Internetseite wurde schon geöffnet!"));
                ASSERT_EQ(r.opened.size(), 1u);
                EXPECT_EQ(r.opened.front().toString(),
                          S("https://shop.schrauben-nord.example/login"));
                EXPECT_TRUE(sheet.lines.contains(S("Benutzer: werkstatt-sonne")));
                // The mask is a fixed eight dots, while kPassword has 11 characters, so the mask
                // gives no hint of the length.
                EXPECT_TRUE(sheet.lines.contains(S("Passwort: ●●●●●●●●")));
                EXPECT_FALSE(sheet.lines.join(QLatin1Char('\n')).contains(kPassword));
                EXPECT_EQ(sheet.password, kPassword);  // for the copy button only
            } else {
                EXPECT_EQ(sheet.title, S("Bestellung per Telefon"));
                EXPECT_EQ(sheet.firstLine, S("0431 55 66 77"));
                EXPECT_EQ(sheet.lines, lines);
                EXPECT_TRUE(sheet.password.isEmpty());
                EXPECT_TRUE(r.opened.empty());
            }
            // The three open entries follow the sheet's answer; the entry that was already done
            // stays "1" either way.
            for (const qint64 e : entries) EXPECT_EQ(State(file, e), confirmed ? S("1") : S("0"));
            EXPECT_EQ(State(file, done), S("1"));
            EXPECT_TRUE(ui.shown.isEmpty()) << ui.shown.join(S(" | ")).toStdString();
        }
    }
}

// An entry that another workstation adds while the order is under way was not part of it.
TEST(PlaceOrder, AnEntryAddedMeanwhileStaysOpen) {
    CompanyFile file;
    const qint64 id = SaveSupplier(file.db(), MakeSupplier(S("Per Telefon")));
    const qint64 first = AddEntry(file, id, S("Schrauben"), S("3"));
    qint64 late = 0;
    Recorder r;
    // Runs while the sheet is up and inserts through a second connection to the same file, the way
    // another workstation would.
    r.whileSheetShows = [&] {
        auto other = store::Database::Open(file.path());
        late = other->Insert(S("INSERT INTO bestellungen (datum, lieferant_id, lieferant, "
                               "artikel, menge, bestellt) VALUES ('09.03.2026', :id, 'x', "
                               "'Nägel', '4', '0')"),
                             {{S(":id"), id}});
    };
    FakeUi ui;
    EXPECT_EQ(PlaceSupplierOrder(file.db(), ui, id, r.Channels(), kToday), OrderOutcome::Placed);
    ASSERT_GT(late, 0);
    EXPECT_EQ(State(file, first), S("1"));
    // The late row was not on the sheet, so it stays open even though the order was confirmed.
    EXPECT_EQ(State(file, late), S("0"));
}

// Missing method, missing mail address or a refused shop address stops the order with exactly one
// notice, before any sheet or browser.
TEST(PlaceOrder, WithoutSupplierMethodOrAddressNothingIsMarked) {
    struct Case {
        const char* method;
        const char* field;  // emptied or changed
        const char* value;
        OrderOutcome outcome;
        const char* notice;  // start of the notice
    };
    for (const Case& c :
         {Case{"", nullptr, nullptr, OrderOutcome::NoMethod, "Für diesen Lieferanten ist noch"},
          Case{"per E-Mail", "l9", "", OrderOutcome::NotPlaced,
               "Für diesen Lieferanten ist keine E-Mail"},
          Case{"Online direkt beim Lieferanten", "l10", "file:///etc/passwd",
               OrderOutcome::NotPlaced, "Die Homepage dieses Lieferanten"}}) {
        SCOPED_TRACE(c.method);
        CompanyFile file;
        Supplier s = MakeSupplier(S(c.method));
        // The field name's digits pick the column: "l9" gives L(9), the mail address, and "l10"
        // gives L(10), the shop address.
        if (c.field) s.L(QString::fromLatin1(c.field).mid(1).toInt()) = S(c.value);
        const qint64 id = SaveSupplier(file.db(), s);
        const qint64 entry = AddEntry(file, id, S("Schrauben"), S("3"));
        FakeUi ui;
        Recorder r;
        EXPECT_EQ(PlaceSupplierOrder(file.db(), ui, id, r.Channels(), kToday), c.outcome);
        ASSERT_EQ(ui.notices.size(), 1);
        EXPECT_TRUE(ui.notices.first().startsWith(S(c.notice))) << ui.notices.first().toStdString();
        EXPECT_TRUE(r.sheets.empty());
        EXPECT_TRUE(r.opened.empty());
        EXPECT_EQ(State(file, entry), S("0"));
    }
    // No supplier chosen, and a supplier with nothing open.
    CompanyFile file;
    const qint64 id = SaveSupplier(file.db(), MakeSupplier(S("Per Telefon")));
    FakeUi ui;
    Recorder r;
    // Id 0 returns NoSupplier with the choose-a-supplier notice.
    EXPECT_EQ(PlaceSupplierOrder(file.db(), ui, 0, r.Channels(), kToday), OrderOutcome::NoSupplier);
    EXPECT_EQ(ui.notices, QStringList{S("Wählen Sie bitte erst einen Lieferanten aus!")});
    // A supplier with no open entries returns NothingOpen without another notice; the count stays
    // at the one from the line above.
    EXPECT_EQ(PlaceSupplierOrder(file.db(), ui, id, r.Channels(), kToday),
              OrderOutcome::NothingOpen);
    EXPECT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(r.sheets.empty());
}

namespace {

// Writes the mail module's settings: mode "1", the loopback host and the given port, no
// POP-before-SMTP login, and the sender name and address.
void UseSmtp(const Settings& s, int port) {
    const QString M = S("Mailmodul");
    s.WriteSetting(M, S("setting"), S("1"));
    s.WriteSetting(M, S("smtp"), S("127.0.0.1"));
    s.WriteSetting(M, S("port"), QString::number(port));
    s.WriteSetting(M, S("popbefore"), S("0"));
    s.WriteSetting(M, S("sender"), S("Werkstatt Sonne"));
    s.WriteSetting(M, S("sendermail"), S("info@sonne.example"));
}

// The real order document and the real mail module over a scripted user.
struct MailWorld {
    // Declared first because members are built in declaration order, and the printer and mail
    // module below take `t`'s context, settings and UI.
    TestContext t;
    SupplierOrderPrinter printer{t.ctx};
    QStringList openedDocuments;
    devices::ConfiguredMailModule mail{
        t.file.settings(), t.ui,
        devices::MailModuleOptions{.openDocument = [this](const QString& path) {
            openedDocuments << path;
            return true;
        }}};
    QString exported;

    MailWorld() {
        // Fixes the document date so printed PDFs show kToday.
        printer.SetToday([] { return kToday; });
    }

    OrderChannels Channels(Recorder& r) {
        OrderChannels c = r.Channels();
        // Export runs the real order printer for the supplier and the entry ids; the true argument
        // asks for an exported file, and the path is kept in `exported` for later checks. A failed
        // print returns nullopt.
        c.exportPdf = [this](qint64 id, const std::vector<qint64>& ids) -> std::optional<QString> {
            if (!printer.PrintSupplierOrder(id, true, ids)) return std::nullopt;
            exported = printer.ExportedPath();
            return exported;
        };
        c.mail = &mail;
        return c;
    }
};

}  // namespace

// Full mail path: export the real PDF, send it over SMTP to a loopback server, and mark the
// entries only after the send succeeds.
TEST(PlaceOrder, ByMailTheOrderPdfArrivesAndTheEntriesAreMarked) {
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    MailWorld w;
    UseSmtp(w.t.file.settings(), server.smtpPort());
    SetOwnAddress(w.t.file, S("Deutschland"));
    const qint64 id = SaveSupplier(w.t.file.db(), MakeSupplier(S("per E-Mail")));
    const qint64 a = AddEntry(w.t.file, id, S("Schrauben M4 - verzinkt"), S("3"));
    const qint64 b = AddEntry(w.t.file, id, S("Muttern M4"), S("2,5"));
    Recorder r;

    EXPECT_EQ(PlaceSupplierOrder(w.t.file.db(), w.t.ui, id, w.Channels(r), kToday),
              OrderOutcome::Placed);
    EXPECT_TRUE(w.t.ui.Showed(S("Die Email wurde erfolgreich verschickt!")))
        << w.t.ui.shown.join(S(" | ")).toStdString();
    EXPECT_EQ(State(w.t.file, a), S("1"));
    EXPECT_EQ(State(w.t.file, b), S("1"));

    // The PDF was made in a private folder of this run and is gone after the send.
    const QFileInfo made(w.exported);
    // The file is named after the first entry of the order, "Bestellung<id>.pdf".
    EXPECT_EQ(made.fileName(), S("Bestellung%1.pdf").arg(a));
    // The PDF must be in its own subfolder of the temp directory, not in the temp directory
    // itself.
    EXPECT_NE(made.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(made.absolutePath().startsWith(QDir::tempPath() + S("/quorvin-")));
    // Deleted after a successful send, because nothing else needs it.
    EXPECT_FALSE(made.exists());

    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_FALSE(QString::fromUtf8(FileBytes(received.first())).contains(kPassword));
    QTemporaryDir attachments;
    const QJsonObject m = ParseMail(received.first(), attachments.path());
    EXPECT_EQ(m.value(S("to")).toString(), S("bestellung@schrauben-nord.example"));
    EXPECT_EQ(m.value(S("subject")).toString(), S("Neue Bestellung vom 09.03.2026 (KD-NR K-4711)"));
    EXPECT_TRUE(m.value(S("body")).toString().startsWith(S("Sehr geehrte Frau Frau Kruse")));
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files, QStringList{S("Bestellung%1.pdf").arg(a)});
    const QString pdf = attachments.filePath(files.first());
    const QString words = PdfWords(pdf);
    for (const char* expected :
         {"Bestellung", "3 x Schrauben M4 - verzinkt", "2,5 x Muttern M4",
          "Schraubenhandel Nord GmbH", "Hafenstraße 4", "24103 Kiel", "K-4711", "09.03.2026",
          "Werkstatt Sonne",
          "Wir möchten heute eine Bestellung zu den vereinbarten Konditionen durchführen.",
          "Bitte informieren Sie uns wenn die Bestellung nicht ausgeführt werden kann!"})
        EXPECT_TRUE(words.contains(S(expected))) << expected << "\n" << words.toStdString();
    EXPECT_FALSE(words.contains(kPassword));
    EXPECT_FALSE(QString::fromLatin1(FileBytes(pdf)).contains(kPassword));
    // The saved mail settings must not contain the shop password either.
    EXPECT_FALSE(
        QString::fromLatin1(FileBytes(w.t.file.home().Path(S("config.ini")))).contains(kPassword));
}

TEST(PlaceOrder, ARefusedMailLeavesTheEntriesOpen) {
    // The server is started only to get a free port and is destroyed at the end of the block, so
    // sending to that port fails.
    int port = 0;
    {
        LoopbackMailServer gone({});
        ASSERT_TRUE(gone.startError().isEmpty()) << gone.startError().toStdString();
        port = gone.smtpPort();
    }  // nobody answers on this port any more
    MailWorld w;
    UseSmtp(w.t.file.settings(), port);
    const qint64 id = SaveSupplier(w.t.file.db(), MakeSupplier(S("per E-Mail")));
    const qint64 a = AddEntry(w.t.file, id, S("Schrauben"), S("3"));
    Recorder r;
    // A failed send returns NotPlaced and keeps the entry open, after the mail module reports the
    // failure.
    EXPECT_EQ(PlaceSupplierOrder(w.t.file.db(), w.t.ui, id, w.Channels(r), kToday),
              OrderOutcome::NotPlaced);
    EXPECT_TRUE(w.t.ui.Showed(S("Die Email konnte nicht verschickt werden")))
        << w.t.ui.shown.join(S(" | ")).toStdString();
    EXPECT_EQ(State(w.t.file, a), S("0"));
}

// Both designs: the second bank connection chooses lieferant_1.lst.
TEST(SupplierOrderDocument, BothDesignsPrintTheOpenLinesOnly) {
    // Runs without and with a second bank account; only entry a is passed, so the document prints
    // only the entries it is given.
    for (const bool secondBank : {false, true}) {
        SCOPED_TRACE(secondBank);
        TestContext t;
        // Filling b6–b8 of bank row 1 is what makes the printer pick the second template and print
        // that bank's name.
        if (secondBank)
            t.file.db().Execute(
                S("UPDATE bank SET b6 = '4711', b7 = '86095604', b8 = 'Zweitbank "
                  "Kiel' WHERE id = 1"));
        SetOwnAddress(t.file, S("Deutschland"));
        const qint64 id = SaveSupplier(t.file.db(), MakeSupplier(S("per Brief / Fax")));
        const qint64 a = AddEntry(t.file, id, S("Schrauben"), S("3"));
        AddEntry(t.file, id, S("Schon bestellt"), S("7"), S("1"));
        AddEntry(t.file, id, S("Nicht dabei"), S("9"));
        SupplierOrderPrinter printer(t.ctx);
        ASSERT_TRUE(printer.PrintSupplierOrder(id, true, {a}))
            << t.ui.shown.join(S(" | ")).toStdString();
        EXPECT_TRUE(printer.Printer().LastTemplate().endsWith(secondBank ? S("/lieferant_1.lst")
                                                                         : S("/lieferant.lst")));
        EXPECT_EQ(printer.Printer().LastPdfTitle(), S("Bestellung"));
        EXPECT_EQ(*printer.Printer().LastVariable(S("Rechnungsempfänger")),
                  S("Schraubenhandel Nord GmbH\nJens Ohlsen\nHafenstraße 4\n24103 Kiel"));
        // The barcode carries the supplier id.
        EXPECT_EQ(*printer.Printer().LastVariable(S("Barcode")), QString::number(id));
        EXPECT_FALSE(
            printer.Printer().LastVariable(S("Absender_Brieffenster"))->contains(S(" * ")));
        const QString words = PdfWords(printer.ExportedPath());
        EXPECT_TRUE(words.contains(S("3 x Schrauben"))) << words.toStdString();
        // A done entry and an open entry that was not passed are both left out of the printed
        // lines.
        EXPECT_FALSE(words.contains(S("Schon bestellt")));
        EXPECT_FALSE(words.contains(S("Nicht dabei")));
        EXPECT_EQ(words.contains(S("Zweitbank Kiel")), secondBank) << words.toStdString();
        // The export stays on disk after printing, so the test removes it.
        QFile::remove(printer.ExportedPath());
    }
}

// The desktop mail program (mode "0") and the compose window (mode "2") take the mail: the order
// counts as placed and the PDF stays for the program. Without a mail program it stays open.
TEST(PlaceOrder, MailProgramModesMarkOnlyWhenTheProgramTookTheMail) {
    struct Case {
        const char* mode;
        bool programRuns;
        bool placed;
    };
    // Mode "0" and mode "2" with a working program count as placed; mode "0" with a missing
    // program does not.
    for (const Case& c : {Case{"0", true, true}, Case{"2", true, true}, Case{"0", false, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " program " << c.programRuns);
        MailWorld w;
        QTemporaryDir work;
        const QString record = work.filePath(S("args.json"));
        // The working program records its arguments into `record`; the other path does not exist,
        // so starting it fails.
        const QString program =
            c.programRuns ? S("/usr/bin/python3 %1 %2 0 0").arg(RecordArgsScript(), record)
                          : S("/nonexistent/xdg-email");
        // Both client commands are set, so whichever one the mode reads is configured.
        const Settings& settings = w.t.file.settings();
        settings.WriteSetting(S("Mailmodul"), S("setting"), S(c.mode));
        settings.WriteSetting(S("Mailmodul"), S("client0"), program);
        settings.WriteSetting(S("Mailmodul"), S("client2"), program);
        const qint64 id = SaveSupplier(w.t.file.db(), MakeSupplier(S("per E-Mail")));
        const qint64 a = AddEntry(w.t.file, id, S("Schrauben"), S("3"));
        Recorder r;
        EXPECT_EQ(PlaceSupplierOrder(w.t.file.db(), w.t.ui, id, w.Channels(r), kToday),
                  c.placed ? OrderOutcome::Placed : OrderOutcome::NotPlaced);
        EXPECT_EQ(State(w.t.file, a), c.placed ? S("1") : S("0"));
        if (c.programRuns) {
            // The compose window's arguments come percent-encoded.
            const QString args = QUrl::fromPercentEncoding(FileBytes(record));
            EXPECT_TRUE(args.contains(S("Neue Bestellung vom 09.03.2026 (KD-NR K-4711)")))
                << args.toStdString();
            // The PDF must outlive the call, because the launched program reads it after
            // `PlaceSupplierOrder` returns.
            EXPECT_TRUE(QFileInfo::exists(w.exported)) << "the mail program reads it later";
            EXPECT_FALSE(args.contains(kPassword));
        } else {
            EXPECT_TRUE(w.t.ui.Showed(S("Keinen E-Mail-Client gefunden!")))
                << w.t.ui.shown.join(S(" | ")).toStdString();
            // With no mail program, the exported PDF is handed to the document opener once so the
            // user still gets it.
            EXPECT_EQ(w.openedDocuments, QStringList{w.exported});
        }
        // Removed by hand in every run, since no step deletes it in these cases.
        QFile::remove(w.exported);
    }
}
