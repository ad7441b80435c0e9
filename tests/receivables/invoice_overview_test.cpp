/*
 * Exercises the receivables queries and text helpers against a temporary company file. It covers
 * the invoice lists capped at 500 rows and the uncapped search, the literal case-insensitive
 * matching of search terms, and the open-amount, state and dunning texts. It also covers the
 * resubmission list with its done marking, and which commands are enabled after a row click or a
 * refresh. The OverviewMail fixture books real invoices through the editor's session and mails
 * them with the real printer to a loopback SMTP server, then reads the received message and its
 * PDF back.
 */
#include "receivables/invoice_overview.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "common/text_utils.h"
#include "devices/mail_module.h"
#include "invoice_fixture.h"
#include "invoicing/document_printing.h"
#include "mail_server_fixture.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Inserts one invoice for customer 1 with fixed dates and r7 0, and returns the new row id; a test
// that needs another r7 updates it by that id afterwards.
qint64 AddInvoice(test::CompanyFile& file, qint64 rn, const QString& r3, int r4 = 0,
                  double r5 = 100, double teil = 0, double mahn = 0) {
    return file.Insert(S("rechnungen"), {{S("rn"), rn},
                                         {S("kunde"), 1},
                                         {S("r1"), QDate(2026, 3, 1)},
                                         {S("r3"), r3},
                                         {S("r4"), r4},
                                         {S("r5"), r5},
                                         {S("r6"), QDate(2026, 3, 15)},
                                         {S("r7"), 0},
                                         {S("teil"), teil},
                                         {S("mahn"), mahn}});
}

std::vector<qint64> Numbers(const std::vector<InvoiceRow>& rows) {
    std::vector<qint64> n;
    for (const InvoiceRow& r : rows) n.push_back(r.rn);
    return n;
}

TEST(InvoiceLists, HoldTheFiveHundredNewestAndOnlyTheSearchReachesOlderOnes) {
    test::CompanyFile file;
    {
        store::Transaction tx(file.db());
        // Adds 501 invoices with r4 0 in one transaction, then one with r4 2 and one with a
        // negative r4.
        for (int rn = 1; rn <= 501; ++rn) AddInvoice(file, rn, S("Kunde %1").arg(rn));
        AddInvoice(file, 502, S("Kunde 502"), 2);
        AddInvoice(file, 9001, S("Entwurf"), -1);
        tx.Commit();
    }
    const auto all = ListAllInvoices(file.db());
    // The list is newest first and capped at 500, giving 502, 501 … 3, so 2 and 1 fall off the
    // end.
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front().rn, 502);  // newest first, the negative state left out
    EXPECT_EQ(all.back().rn, 3);
    for (const InvoiceRow& r : all) EXPECT_GE(r.r4, 0);

    const auto open = ListOpenInvoices(file.db());
    // Only r4 0 rows are counted here: 501 down to 2 makes 500 rows, so rn 1 lands in neither
    // list.
    ASSERT_EQ(open.size(), 500u);
    EXPECT_EQ(open.front().rn, 501);
    EXPECT_EQ(open.back().rn, 2);  // the 501st open invoice is in neither list
    for (const InvoiceRow& r : open) EXPECT_EQ(r.r4, 0);

    const auto found = SearchInvoices(file.db(), S("Kunde 1"));
    EXPECT_EQ(found.back().rn, 1);
    // Rows 1, 10–19 and 100–199 all contain "Kunde 1": 1 + 10 + 100 = 111 rows, more than any cap
    // of 100 would allow.
    EXPECT_GT(found.size(), 100u);  // no row limit: "Kunde 1", "Kunde 10…", "Kunde 1xx"
    // The search does not leave out rows with a negative state.
    EXPECT_EQ(Numbers(SearchInvoices(file.db(), S("entwurf"))), std::vector<qint64>{9001});
}

TEST(InvoiceSearch, MatchesNumberOrRecipientTextLiterallyAndWithoutCase) {
    test::CompanyFile file;
    AddInvoice(file, 12, S("Alpha GmbH - Ring 3 - 10115 Berlin"));
    AddInvoice(file, 112, S("Beta"));
    AddInvoice(file, 120, S("Gamma"));
    AddInvoice(file, 21, S("Delta - Weg 12 - 20095 Hamburg"));
    AddInvoice(file, 7, S("Epsilon - 01067 Dresden"));
    AddInvoice(file, 8, S("Müller & Söhne - 10% Rabatt"));
    AddInvoice(file, 9, S("Zeta_Nord"));
    AddInvoice(file, 10, S("Zeta Süd"));

    struct Case {
        QString term;
        std::vector<qint64> numbers;  // newest (highest id) first
    };
    for (const Case& c : {
             // "12" finds 12, 112 and 120 by their numbers and 21 through "Weg 12" in its text;
             // hits come back by descending id, the reverse of insertion order. The
             // quote-and-comment term is taken as plain text and finds nothing, rather than every
             // row.
             Case{S("12"), {21, 120, 112, 12}},
             Case{S("MÜLLER"), {8}},
             Case{S("%"), {8}},  // a wildcard in LIKE, an ordinary character here
             Case{S("_"), {9}},
             Case{S("Zeta_"), {9}},
             Case{S("' OR 1=1 --"), {}},
             Case{S("nichts"), {}},
         }) {
        // The trace names the failing term, since every case shares one EXPECT.
        SCOPED_TRACE(c.term.toStdString());
        EXPECT_EQ(Numbers(SearchInvoices(file.db(), c.term)), c.numbers);
    }
}

TEST(InvoiceSearch, AFailingStatementThrowsInsteadOfLookingLikeNoHit) {
    test::CompanyFile file;
    AddInvoice(file, 1, S("Alpha"));
    // Renaming the table makes the search statement fail, and the test requires a DbError rather
    // than an empty result.
    file.db().Execute(S("ALTER TABLE rechnungen RENAME TO rechnungen_alt"));
    EXPECT_THROW(SearchInvoices(file.db(), S("Alpha")), store::DbError);
}

TEST(InvoiceCells, OpenAmountStateAndDunningTexts) {
    test::CompanyFile file;
    struct Case {
        int r4, r7;
        double r5, teil, mahn;
        QString open, state, dunning;
    };
    // While r4 is 0 or 1, the open amount is r5 − teil + mahn, e.g. 100 − 40 + 5,50 = 65,50. For
    // r4 2 it is 0,00 whatever teil and mahn hold. With r4 7, 0.1 + 0.2 is not exactly 0.3 in
    // doubles, yet the text must still read 0,00 €. A half cent on 10.005 must show as 10,01.
    const Case cases[] = {
        {0, 0, 100, 40, 0, S("60,00 €"), S("offen"), S("ohne Mahnung")},
        {0, 2, 100, 40, 5.5, S("65,50 €"), S("offen"), S("1. Mahnung")},
        // Paid with a difference left in the figures: nothing is open any more.
        {2, 0, 100, 40, 5, S("0,00 €"), S("bezahlt"), S("ohne Mahnung")},
        {2, 0, 100, 99.99, 0, S("0,00 €"), S("bezahlt"), S("ohne Mahnung")},
        {1, 3, 100, 0, 10, S("110,00 €"), S("storniert"), S("2. Mahnung")},
        {7, 4, 0.3, 0.1 + 0.2, 0, S("0,00 €"), QString(), S("im Inkasso")},
        {0, 1, 10.005, 0, 0, S("10,01 €"), S("offen"), S("Zahlungserinnerung")},
        {0, 9, 50, 0, 0, S("50,00 €"), S("offen"), QString()},
    };
    for (const Case& c : cases) {
        const qint64 id =
            AddInvoice(file, 100 + int(&c - cases), S("x"), c.r4, c.r5, c.teil, c.mahn);
        file.db().Execute(S("UPDATE rechnungen SET r7 = :r7 WHERE id = :id"),
                          {{S(":r7"), c.r7}, {S(":id"), id}});
    }
    const auto rows = SearchInvoices(file.db(), S("x"));  // every state, newest first
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows arrive newest first, so row i belongs to the case inserted last minus i.
        const Case& c = cases[std::size(cases) - 1 - i];
        SCOPED_TRACE(rows[i].rn);
        EXPECT_EQ(OpenAmountText(rows[i], S("€")), c.open);
        EXPECT_EQ(InvoiceStateText(rows[i].r4), c.state);
        EXPECT_EQ(DunningStateText(rows[i].r7), c.dunning);
    }
}

TEST(Resubmissions, ListedLatestFirstAndOnlyOpenPastOnesAreOverdue) {
    test::CompanyFile file;
    const QDate today = QDate::currentDate();
    // Each resubmission points at this invoice by rg_id; the rn and r3 on the listed rows come
    // from it.
    const qint64 model = AddInvoice(file, 5, S("Vorlage GmbH"));
    auto add = [&](const QDate& date, int status) {
        return file.Insert(S("wieder"), {{S("datum"), date},
                                         {S("kd_id"), 1},
                                         {S("rg_id"), model},
                                         {S("kunde"), S("Vorlage GmbH")},
                                         {S("Status"), status}});
    };
    const qint64 donePast = add(today.addDays(-10), 1);
    const qint64 openToday = add(today, 0);
    const qint64 openPast = add(today.addDays(-1), 0);
    const qint64 openFuture = add(today.addDays(5), 0);

    const auto rows = ListResubmissions(file.db());
    ASSERT_EQ(rows.size(), 4u);
    // The list is sorted by date, latest first: the future entry, then today's, then yesterday's,
    // then the done one from ten days ago.
    EXPECT_EQ(rows[0].id, openFuture);
    EXPECT_EQ(rows[3].id, donePast);
    EXPECT_EQ(rows[0].rn, 5);
    EXPECT_EQ(rows[0].r3, S("Vorlage GmbH"));
    for (const ResubmissionRow& r : rows) {
        SCOPED_TRACE(r.id);
        // Only an open entry dated before today is overdue; today's open entry, the future one and
        // the done one are not.
        EXPECT_EQ(ResubmissionOverdue(r, today), r.id == openPast);
    }
    EXPECT_EQ(ResubmissionStateText(rows[3].status), S("erledigt"));

    SetResubmissionDone(file.db(), openToday);
    EXPECT_EQ(file.Count(S("wieder"), S("Status = 1")), 2);
    // Marking an entry done updates its Status to 1 and keeps the row, so the count stays at four.
    EXPECT_EQ(file.Count(S("wieder")), 4);  // done, never deleted
}

TEST(OverviewCommands, RefreshDisablesRowCommandsUntilARowIsClickedAndStateDecides) {
    auto row = [](qint64 id, int r4) {
        InvoiceRow r;
        r.id = id;
        r.r4 = r4;
        return r;
    };
    struct Case {
        InvoiceRow row;
        bool booking, print, printMenu;
    };
    // Booking commands follow r4, on for 0 and 7 and off for 1 and 2; the print buttons are off
    // only for id 1, while the print menu and the cancel menu stay on in every case.
    for (const Case& c : {Case{row(5, 0), true, true, true}, Case{row(5, 1), false, true, true},
                          Case{row(5, 2), false, true, true}, Case{row(5, 7), true, true, true},
                          Case{row(1, 0), true, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.row.id << "/" << c.row.r4);
        const OverviewCommands clicked = CommandsAfterRowClick(c.row);
        EXPECT_EQ(clicked.bookingButtons, c.booking);
        EXPECT_EQ(clicked.bookingMenu, c.booking);
        EXPECT_EQ(clicked.printButtons, c.print);
        EXPECT_EQ(clicked.printMenu, c.printMenu);
        EXPECT_TRUE(clicked.cancelMenu);

        // A refresh switches every row command off, whatever the click enabled, but keeps the
        // cancel menu.
        const OverviewCommands refreshed = CommandsAfterRefresh(clicked);
        EXPECT_FALSE(refreshed.bookingButtons);
        EXPECT_FALSE(refreshed.bookingMenu);
        EXPECT_FALSE(refreshed.printButtons);
        EXPECT_FALSE(refreshed.printMenu);
        EXPECT_TRUE(refreshed.cancelMenu);
    }
}

// Invoices booked through the editor's session, mailed from the list with the real printing to
// a real mail server on loopback.
class OverviewMail : public test::InvoiceTest {
  protected:
    // Opens the editor session for the customer, adds one free "Wartung" position and saves it
    // with SaveOnly, then returns the highest invoice id that has a customer, which is the one
    // just saved.
    qint64 BookInvoice(qint64 customer) {
        OpenFor(customer);
        AddFree(2, 50, 19, S("Wartung"));
        EXPECT_TRUE(session->SaveOnly());
        return file.Value(S("SELECT max(id) FROM rechnungen WHERE kunde IS NOT NULL")).toLongLong();
    }
    // Points the mail module at the loopback server's SMTP port with the given mode, popbefore 0
    // and a fixed sender.
    void UseServer(const test::LoopbackMailServer& server, const QString& mode) {
        const Settings& s = file.settings();
        const QString M = S("Mailmodul");
        s.WriteSetting(M, S("setting"), mode);
        s.WriteSetting(M, S("smtp"), S("127.0.0.1"));
        s.WriteSetting(M, S("port"), QString::number(server.smtpPort()));
        s.WriteSetting(M, S("popbefore"), S("0"));
        s.WriteSetting(M, S("sender"), S("Werkstatt Sonne"));
        s.WriteSetting(M, S("sendermail"), S("info@sonne.example"));
    }
};

TEST_F(OverviewMail, TheInvoiceArrivesAsPdfWithSubjectAndSalutation) {
    test::LoopbackMailServer server({});
    // The server must have started, or every later expectation would fail for an unrelated reason.
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    UseServer(server, S("1"));
    // k9 holds the recipient address, and k2 followed by k4 forms the salutation checked in the
    // body below.
    const qint64 customer = file.AddCustomer({{S("k9"), S("kunde@example.org")},
                                              {S("k2"), S("Sehr geehrter Herr")},
                                              {S("k4"), S("Meier")}});
    const qint64 id = BookInvoice(customer);
    const QString rn = file.Value(S("SELECT rn FROM rechnungen WHERE id = %1").arg(id)).toString();
    const QDate r1 = file.Value(S("SELECT r1 FROM rechnungen WHERE id = %1").arg(id)).toDate();

    // The context shares the fixture's ui, so the success notice can be checked on it.
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    invoicing::DocumentPrinter printer(ctx);
    devices::ConfiguredMailModule mailModule(file.settings(), ui);
    ASSERT_TRUE(MailInvoice(ctx, printer, mailModule, id));

    EXPECT_TRUE(ui.Showed(S("Die Email wurde erfolgreich verschickt!")));
    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir attachments;
    const QJsonObject mail = test::ParseMail(received.first(), attachments.path());
    EXPECT_EQ(mail.value(S("subject")).toString(),
              S("Rechnung ") + rn + S(" vom ") + GermanDate(r1));
    // Either CRLF or LF line ends are accepted after the salutation, since the message parser may
    // return either.
    EXPECT_TRUE(
        mail.value(S("body")).toString().startsWith(S("Sehr geehrter Herr Meier\r\n\r\n")) ||
        mail.value(S("body")).toString().startsWith(S("Sehr geehrter Herr Meier\n\n")))
        << mail.value(S("body")).toString().toStdString();
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QProcess text;
    // pdftotext must be on the path; it writes the attachment's text to standard output because of
    // the "-" argument, and is given 30 seconds.
    text.start(S("pdftotext"), {attachments.filePath(files.first()), S("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdfText = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdfText.contains(rn)) << pdfText.toStdString();
    EXPECT_TRUE(pdfText.contains(S("Wartung")));
    // The exported PDF file no longer exists once the mail has been sent.
    EXPECT_FALSE(QFile::exists(printer.ExportedPath()));
}

// No mode sends a mail without its invoice: a failed export stops mode "3" as well.
TEST_F(OverviewMail, WithoutItsPdfNoModeSendsTheMail) {
    test::LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    const qint64 id = BookInvoice(file.AddCustomer({{S("k9"), S("kunde@example.org")}}));
    // Deleting every .lst template in Vorlagen makes the PDF export fail for this invoice.
    QDir templates(file.home().Path(S("Vorlagen")));
    for (const QString& name : templates.entryList({S("*.lst")}, QDir::Files))
        QFile::remove(templates.filePath(name));

    for (const QString mode : {S("1"), S("3"), S("0")}) {
        SCOPED_TRACE(mode.toStdString());
        UseServer(server, mode);
        // Each mode gets a fresh FakeUi, so the failure notice is checked for that mode alone.
        test::FakeUi mailUi;
        AppContext ctx{file.db(), file.settings(), file.home().folder(), mailUi};
        invoicing::DocumentPrinter printer(ctx);
        devices::ConfiguredMailModule mailModule(file.settings(), mailUi);
        EXPECT_FALSE(MailInvoice(ctx, printer, mailModule, id));
        EXPECT_TRUE(mailUi.Showed(S("die Email wurde nicht verschickt")));
    }
    // No mode may have delivered anything to the server.
    EXPECT_TRUE(server.Received().isEmpty());
}

}  // namespace
}  // namespace quorvin::receivables
