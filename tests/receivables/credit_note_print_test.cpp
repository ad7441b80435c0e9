/*
 * Prints and mails credit notes through CreditNotePrinter and reads the words of the produced PDF
 * back. The fixture extends CreditNoteTest with a sender address, a letter text and a customer
 * salutation, so the window address line and the mail body have known content. Each test books a
 * paid invoice and saves a credit note for some of its positions through Prepare. It then prints
 * or mails that note by the invoice key and the saved header id.
 */
#include <QDir>
#include <QFile>
#include <QProcess>

#include "common/app_context.h"
#include "credit_note_fixture.h"
#include "receivables/credit_note_printing.h"

namespace quorvin::test {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class CreditNotePrintTest : public CreditNoteTest {
  protected:
    // Fills row 1 of adresse, the letter text in texte and the customer's k2, so that printed and
    // mailed output can be compared word for word.
    CreditNotePrintTest() {
        file.db().Execute(
            S("UPDATE adresse SET a1 = 'Werkstatt Sonne', a2 = 'Eva', a3 = 'Sonne', "
              "a4 = 'Lindenweg 5', a5 = '04109 Leipzig' WHERE id = 1"));
        file.db().Execute(
            S("UPDATE texte SET t3 = 'anbei erhalten Sie Ihre Gutschrift.' "
              "WHERE id = 1"));
        file.db().Execute(
            S("UPDATE kunden SET k2 = 'Sehr geehrter Herr' WHERE id = %1").arg(customer));
    }

    // As a member it is built after the base class constructor has run, when file and ui already
    // exist.
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
};

TEST_F(CreditNotePrintTest, ExportedPdfNamesTheCorrectedInvoiceAndTheVatPerRate) {
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19, S("G-1")},
                                 {S("Buch"), 50, 7, S("B-7")},
                                 {S("Kabel"), 20, 7, S("K-1")}});
    // rn is read back because both the PDF name and the printed invoice reference embed it.
    const QString rn = file.Value(S("SELECT rn FROM rechnungen WHERE id = %1").arg(inv)).toString();
    auto s = Prepare(inv, {S("Gerät"), S("Kabel")});
    ASSERT_TRUE(s->Save());

    receivables::CreditNotePrinter printer(ctx);
    ASSERT_TRUE(printer.PrintCreditNote(inv, s->HeaderId(), invoicing::PrintMode::Export))
        << ui.shown.join(S(" | ")).toStdString();
    // Export writes to the temp folder under a name built from "Gutschrift" and the invoice's rn.
    EXPECT_EQ(printer.ExportedPath(), QDir::tempPath() + S("/Gutschrift") + rn + S(".pdf"));
    EXPECT_EQ(printer.Printer().LastPdfTitle(), S("Gutschrift"));
    // The window address line joins a1, a3, a4 and a5 with spaces; a2 is not part of it.
    EXPECT_EQ(printer.Printer().LastVariable(S("Absender_Brieffenster")),
              S("Werkstatt Sonne Sonne Lindenweg 5 04109 Leipzig"));
    const QString text = PdfWords(printer.ExportedPath());
    // Setting CREDIT_NOTE_PDF keeps a copy of the PDF for inspection before the file is removed.
    if (qEnvironmentVariableIsSet("CREDIT_NOTE_PDF"))
        QFile::copy(printer.ExportedPath(), qEnvironmentVariable("CREDIT_NOTE_PDF"));
    QFile::remove(printer.ExportedPath());
    // Gerät (100,00 at 19 %) and Kabel (20,00 at 7 %) are credited: net 120,00, VAT 19,00 + 1,40,
    // gross 140,40.
    for (const QString& expected :
         {S("Gutschrift Nr. 1"), S("Gutschrift-Nr.: 1"), S("Datum: 01.04.2026"),
          S("zur Rechnung Nr.: 2026-") + rn, S("vom: 02.03.2026"),
          S("Rechnungskorrektur zu unserer Rechnung Nr. 2026-") + rn + S(" vom 02.03.2026"),
          S("Gerät"), S("Art.-Nr. G-1"), S("Kabel"), S("Nettobetrag 120,00 €"),
          S("zuzüglich 7 % USt. auf 20,00 € 1,40 €"), S("zuzüglich 19 % USt. auf 100,00 € 19,00 €"),
          S("Gutschriftsbetrag 140,40 €"), S("Wir überweisen den Betrag auf Ihr Konto.")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    // Only the credited positions are printed.
    EXPECT_FALSE(text.contains(S("Buch"))) << text.toStdString();
}

TEST_F(CreditNotePrintTest, MailCarriesTheExportedCreditNote) {
    // This customer declined e-invoices: the credit note goes as the plain PDF.
    file.db().Execute(
        QStringLiteral("UPDATE kunden SET erechnung = 0 WHERE id = %1").arg(customer));
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19}});
    // Term 1 is chosen so that the PDF carries that term's account text, which is checked below.
    auto s = Prepare(inv, {S("Gerät")}, 1);
    ASSERT_TRUE(s->Save());
    receivables::CreditNotePrinter printer(ctx);
    ASSERT_TRUE(printer.MailCreditNote(mail, inv, s->HeaderId(), 1, QDate(2026, 4, 1)));
    ASSERT_EQ(mail.sent.size(), 1u);
    const devices::MailMessage& m = mail.sent.front();
    EXPECT_EQ(m.to, S("kunde@example.org"));
    EXPECT_EQ(m.subject, S("Gutschrift 1 vom 01.04.2026"));
    // The body is built from the customer's k2 salutation and contact name, the letter text from
    // texte, and the sender's a1 and a3, joined with CRLF.
    EXPECT_EQ(m.body, S("Sehr geehrter Herr Max Mustermann\r\n\r\nanbei erhalten Sie Ihre "
                        "Gutschrift.\r\n\r\nMit freundlichen Grüßen,\r\n\r\nWerkstatt Sonne\r\n"
                        "Sonne"));
    EXPECT_TRUE(m.attachments.value(0).endsWith(S(".pdf")));
    const QString text = PdfWords(m.attachments.value(0));
    QFile::remove(m.attachments.value(0));
    EXPECT_TRUE(text.contains(S("Der Betrag wird Ihrem Kundenkonto gutgeschrieben.")))
        << text.toStdString();
    // The single position of 100,00 at 19 % gives 119,00.
    EXPECT_TRUE(text.contains(S("Gutschriftsbetrag 119,00 €"))) << text.toStdString();
}

TEST_F(CreditNotePrintTest, GrossPricesPrintTheIncludedVat) {
    // Tax mode 1 enters the price as gross, and a 10 % invoice discount is added.
    const qint64 inv = BookPaid({{S("Ware"), 119, 19}}, 1, S("10"));
    auto s = Prepare(inv, {S("Ware")});
    ASSERT_TRUE(s->Save());
    receivables::CreditNotePrinter printer(ctx);
    ASSERT_TRUE(printer.PrintCreditNote(inv, s->HeaderId(), invoicing::PrintMode::Export));
    const QString text = PdfWords(printer.ExportedPath());
    QFile::remove(printer.ExportedPath());
    // 10 % off 119,00 is 107,10 gross, with 17,10 VAT on 90,00 net.
    for (const QString& expected : {S("abzüglich 10 % Rabatt der Rechnung -11,90 €"),
                                    S("Nettobetrag 90,00 €"), S("Gutschriftsbetrag 107,10 €"),
                                    S("darin enthalten 19 % USt. auf 90,00 € netto 17,10 €")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
}

}  // namespace
}  // namespace quorvin::test
