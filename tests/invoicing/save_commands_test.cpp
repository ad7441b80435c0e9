/*
 * Tests the three save commands of an invoice session against a fake printer and a fake mail
 * module that record their calls. The fixture can write the sender's address and mail text. Each
 * test opens a draft for a customer, adds one position, and runs SaveAndMail, SaveAndPrint or
 * SaveOnly. The tests check what is refused before anything is written: no recipient, no mail
 * address, or no closing text. They also check the order of printer calls, the mail subject and
 * body built from the sender data, and that a successful booking leaves the session on a fresh
 * draft with the next number.
 */
#include "invoicing/save_commands.h"

#include <gtest/gtest.h>

#include "invoice_fixture.h"

using namespace quorvin;
using namespace quorvin::test;

namespace {

const QString kNoRecipient = QStringLiteral(
    "Sie haben keinen Empfänger ausgewählt! \r\n\r\nBitte wählen Sie zuerst einen Empfänger aus!");

class SaveCommandTest : public InvoiceTest {
  protected:
    // Fills sender row 1 and the mail text t8 that the body is built from. An empty country adds
    // no country line to the signature; a non-empty one follows the postal line.
    void Sender(const QString& country) {
        file.db().Execute(
            QStringLiteral(
                "UPDATE adresse SET a1 = 'Werkstatt Sonne', a2 = 'Erika', a3 = 'Muster', "
                "a4 = 'Weg 2', a5 = '12345 Sonnendorf', land = :land, a6 = '030 1', "
                "a7 = '030 2', a8 = 'info@sonne.example', a9 = 'www.sonne.example', "
                "a10 = '12/345/678' WHERE id = 1"),
            {{QStringLiteral(":land"), country}});
        file.db().Execute(
            QStringLiteral("UPDATE texte SET t8 = 'anbei erhalten Sie Ihre Rechnung.' "
                           "WHERE id = 1"));
    }
    void Setting(const QString& section, const QString& key, const QString& value) {
        file.settings().WriteSetting(section, key, value);
    }
    // Only rows with a customer set are counted. The open draft is not counted even after a
    // recipient is chosen, as the first test's 0 shows.
    int Booked() {
        return file.Count(QStringLiteral("rechnungen"), QStringLiteral("kunde IS NOT NULL"));
    }
};

TEST_F(SaveCommandTest, MailWithoutAddressWritesNothingAndKeepsTheInvoice) {
    OpenFor(file.AddCustomer());
    const auto before = session->Draft();
    AddFree(1, 10, 19);
    // The missing address is detected before booking, so the invoice, tax journal, statistics,
    // number, key and positions all stay as they were.
    EXPECT_FALSE(session->SaveAndMail());
    EXPECT_EQ(ui.notices, QStringList{QStringLiteral(
                              "Das Mailmodul konnte keine E-Mailadresse des Empfängers "
                              "finden!\r\n\r\nBitte drucken Sie die Rechnung aus! Der Vorgang wird "
                              "angehalten!")});
    EXPECT_EQ(Booked(), 0);
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 0);
    EXPECT_EQ(file.Count(QStringLiteral("Statistik_Artikel")), 0);
    EXPECT_EQ(session->Draft().number, before.number);
    EXPECT_EQ(session->Draft().key, before.key);
    EXPECT_FALSE(session->Draft().booked);
    EXPECT_EQ(session->Positions().size(), 1u);
    EXPECT_TRUE(printer.calls.isEmpty());
    EXPECT_TRUE(mail.sent.empty());
}

TEST_F(SaveCommandTest, MailBooksPrintsExportsSendsAndStartsTheNextInvoice) {
    Sender(QString());
    // With delivery notes and copies switched on, the mail path asks for the delivery note, then
    // the print, then the PDF export that becomes the attachment.
    Setting(QStringLiteral("Setting"), QStringLiteral("LS"), QStringLiteral("1"));
    Setting(QStringLiteral("Setting"), QStringLiteral("RG_Kopie"), QStringLiteral("1"));
    Setting(QStringLiteral("Design"), QStringLiteral("Zusatz"), QStringLiteral("RE"));
    OpenFor(file.AddCustomer({{QStringLiteral("k9"), QStringLiteral("max@kunde.example")}}));
    session->SetInvoiceDate(QDate(2026, 3, 2));
    const qint64 key = session->Draft().key;
    const qint64 number = session->Draft().number;
    AddFree(1, 10, 19);
    ASSERT_TRUE(session->SaveAndMail());
    EXPECT_EQ(Booked(), 1);
    EXPECT_EQ(printer.calls, (QStringList{QStringLiteral("delivery %1").arg(key),
                                          QStringLiteral("print %1").arg(key),
                                          QStringLiteral("export %1").arg(key)}));
    ASSERT_EQ(mail.sent.size(), 1u);
    const auto& m = mail.sent[0];
    EXPECT_EQ(m.to, QStringLiteral("max@kunde.example"));
    // Zusatz RE, a hyphen and the number, dated by the invoice date set above rather than today.
    EXPECT_EQ(m.subject, QStringLiteral("Rechnung RE-%1 vom 02.03.2026").arg(number));
    EXPECT_EQ(m.attachments, QStringList{printer.ExportedPath()});
    // The body runs salutation, text t8, a closing phrase, then the sender block. In that block
    // the surname comes before the first name (Muster Erika from a3 and a2). Because the country
    // is empty, phone follows the postal line after a blank line.
    EXPECT_EQ(m.body, QStringLiteral("Herr Max Mustermann\r\n\r\nanbei erhalten Sie Ihre "
                                     "Rechnung.\r\n\r\nMit freundlichen Grüßen,\r\n\r\n"
                                     "Werkstatt Sonne\r\nMuster Erika\r\nWeg 2\r\n12345 Sonnendorf"
                                     "\r\n\r\nTelefon: 030 1\r\nTelefax: 030 2\r\n"
                                     "info@sonne.example\r\nwww.sonne.example\r\n12/345/678"));
    // After mailing, the session has reserved the next number and cleared the positions and the
    // recipient.
    EXPECT_EQ(session->Draft().number, number + 1);
    EXPECT_TRUE(session->Positions().empty());
    EXPECT_FALSE(session->Draft().recipient);
}

TEST_F(SaveCommandTest, MailTextVariants) {
    Sender(QStringLiteral("Deutschland"));
    OpenFor(
        file.AddCustomer({{QStringLiteral("k2"), QStringLiteral("Sehr geehrte Damen und Herren")},
                          {QStringLiteral("k9"), QStringLiteral("info@kunde.example")}}));
    session->SetInvoiceDate(QDate(2026, 12, 31));
    // The prefix is taken from the date passed here, not the invoice date. With a Zusatz of Year,
    // 2031-05-01 yields 2031 while the invoice stays dated 2026-12-31.
    const QString prefix = invoicing::InvoiceNumberPrefix(file.settings(), QDate(2031, 5, 1));
    EXPECT_EQ(prefix, QStringLiteral("2031")) << "Zusatz \"Year\" is the current year";
    const auto m = invoicing::InvoiceMail(file.db(), session->Draft(), prefix);
    EXPECT_EQ(m.subject,
              QStringLiteral("Rechnung 2031-%1 vom 31.12.2026").arg(session->Draft().number));
    EXPECT_TRUE(m.body.startsWith(QStringLiteral("Sehr geehrte Damen und Herren\r\n\r\n")));
    // A non-empty country gets its own line between the postal line and the phone block.
    EXPECT_TRUE(m.body.contains(QStringLiteral("12345 Sonnendorf\r\nDeutschland\r\n\r\nTelefon")));
}

TEST_F(SaveCommandTest, FailedExportSendsNothingButStartsTheNextInvoice) {
    OpenFor(file.AddCustomer({{QStringLiteral("k9"), QStringLiteral("max@kunde.example")}}));
    const qint64 number = session->Draft().number;
    AddFree(1, 10, 19);
    // The export fails, so the single recorded call is that attempt and no mail is sent. The
    // booking still stands and the next draft opens.
    printer.exportSucceeds = false;
    ASSERT_TRUE(session->SaveAndMail());
    EXPECT_EQ(printer.calls.size(), 1);
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(session->Draft().number, number + 1);
}

TEST_F(SaveCommandTest, RefusedBookingNeitherPrintsNorMails) {
    OpenFor(file.AddCustomer({{QStringLiteral("k9"), QStringLiteral("max@kunde.example")}}));
    const qint64 number = session->Draft().number;
    // Without a closing text booking is refused. Each of the three commands returns false with one
    // message, leaving number, printer, mail and bookings untouched.
    session->Draft().closingTextId.reset();
    AddFree(1, 10, 19);
    EXPECT_FALSE(session->SaveAndMail());
    EXPECT_FALSE(session->SaveAndPrint());
    EXPECT_FALSE(session->SaveOnly());
    EXPECT_EQ(ui.messages.size(), 3);
    EXPECT_TRUE(printer.calls.isEmpty());
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_EQ(session->Draft().number, number);
    EXPECT_EQ(Booked(), 0);
}

TEST_F(SaveCommandTest, PrintThenDeliveryNoteOnlyAfterASuccessfulPrint) {
    Setting(QStringLiteral("Setting"), QStringLiteral("LS"), QStringLiteral("1"));
    // Runs once with a working print and once with a failing one. SaveAndPrint returns true both
    // times because the booking succeeds, and the delivery note follows only a successful print.
    for (const bool printWorks : {true, false}) {
        printer.calls.clear();
        printer.printSucceeds = printWorks;
        OpenFor(file.AddCustomer());
        const qint64 key = session->Draft().key;
        const qint64 number = session->Draft().number;
        AddFree(1, 10, 19);
        ASSERT_TRUE(session->SaveAndPrint());
        QStringList expected{QStringLiteral("print %1").arg(key)};
        if (printWorks) expected << QStringLiteral("delivery %1").arg(key);
        EXPECT_EQ(printer.calls, expected);
        EXPECT_EQ(session->Draft().number, number + 1);
    }
    // One booking per loop pass.
    EXPECT_EQ(Booked(), 2);
}

TEST_F(SaveCommandTest, PrinterErrorIsShownAndTheNextInvoiceStartsAnyway) {
    OpenFor(file.AddCustomer());
    const qint64 number = session->Draft().number;
    AddFree(1, 10, 19);
    // The thrown printer error is caught and shown. The booking remains, and the new draft starts
    // unbooked.
    printer.throwOnPrint = true;
    ASSERT_TRUE(session->SaveAndPrint());
    EXPECT_EQ(ui.errors, QStringList{QStringLiteral("Drucker nicht bereit")});
    EXPECT_EQ(Booked(), 1);
    EXPECT_EQ(session->Draft().number, number + 1);
    EXPECT_FALSE(session->Draft().booked);
}

TEST_F(SaveCommandTest, SaveOnlyChecksRecipientThenBooksAndStartsTheNextInvoice) {
    // Opened without choosing a recipient, so SaveOnly must stop with the notice and book nothing.
    session->Open();
    AddFree(1, 10, 19);
    EXPECT_FALSE(session->SaveOnly());
    EXPECT_EQ(ui.notices, QStringList{kNoRecipient});
    EXPECT_EQ(Booked(), 0);

    ASSERT_TRUE(session->ChooseRecipient(file.AddCustomer()));
    auto& d = session->Draft();
    // The fixture's payment term and text ids are set by hand here, since this draft was not
    // opened through OpenFor.
    d.paymentTermId = paymentTerm;
    d.openingTextId = openingText;
    d.closingTextId = closingText;
    const qint64 number = d.number;
    ASSERT_TRUE(session->SaveOnly());
    EXPECT_EQ(Booked(), 1);
    EXPECT_EQ(session->Draft().number, number + 1);
    EXPECT_TRUE(session->Positions().empty());
    // The new draft starts with no positions, a zero subtotal and no payment term.
    EXPECT_DOUBLE_EQ(session->Subtotal(), 0);
    EXPECT_FALSE(session->Draft().paymentTermId);
    // Closing the editor now only pools the fresh number.
    session->Close();
    // Exactly one FREIE_RN row holds number + 1, the reserved number that no invoice used.
    EXPECT_EQ(file.Count(QStringLiteral("FREIE_RN"), QStringLiteral("RN = %1").arg(number + 1)), 1);
    EXPECT_TRUE(printer.calls.isEmpty());
}

}  // namespace
