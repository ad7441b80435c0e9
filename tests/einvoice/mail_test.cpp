/*
 * Runs real invoice and credit-note mailing end to end: a session books a draft, the document
 * printer exports the PDF through the e-invoice mail hook, and the configured mail module sends it
 * to an SMTP server on loopback, where each received mail is split into its attachment files. The
 * fixture wraps that hook so every export records the bytes and paths it produced. Tests compare
 * the arrived attachments byte for byte with that record and with XML written fresh by the CII
 * writer from the reloaded invoice or credit note. XML embedded in a PDF is pulled out with the
 * external pdfdetach tool, and refused cases are checked through the messages shown and the files
 * left on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "einvoice/cii_writer.h"
#include "einvoice/mail_form.h"
#include "einvoice_fixture.h"
#include "invoicing/document_printing.h"
#include "mail_server_fixture.h"
#include "receivables/credit_note_printing.h"
#include "receivables/invoice_overview.h"
#include "validation.h"

namespace quorvin::test {
namespace {

using einvoice::Form;

// "Speichern und Mailen" with the real printing and mail module against an SMTP server on
// loopback: what arrives is what the program made, in the form the customer gets.
class MailFormTest : public EInvoiceTest {
  protected:
    // Points the mail module at the loopback server; server is a member, so its port is known
    // before this body runs. The session is built last, once the printer carries the wrapped hook,
    // so every export it triggers is recorded.
    MailFormTest() {
        const Settings& s = file.settings();
        const QString M = QStringLiteral("Mailmodul");
        s.WriteSetting(M, QStringLiteral("setting"), QStringLiteral("1"));
        s.WriteSetting(M, QStringLiteral("smtp"), QStringLiteral("127.0.0.1"));
        s.WriteSetting(M, QStringLiteral("port"), QString::number(server.smtpPort()));
        s.WriteSetting(M, QStringLiteral("popbefore"), QStringLiteral("0"));
        s.WriteSetting(M, QStringLiteral("sender"), QStringLiteral("Holzwerk Beispiel"));
        s.WriteSetting(M, QStringLiteral("sendermail"), QStringLiteral("info@holzwerk.example"));
        // The wrapper returns the real hook's result unchanged. On success made holds the PDF
        // bytes read at export time, before sending can delete the file, and on failure it is
        // empty; madePdf and madeMore keep the paths so tests can check later that the files were
        // removed.
        auto hook = einvoice::MailFormHook(ctx);
        printer.SetExportHook([this, hook](qint64 key, const QString& pdf, QStringList& more) {
            const bool ok = hook(key, pdf, more);
            made = ok ? FileBytes(pdf) : QByteArray();
            madePdf = pdf;
            madeMore = more;
            return ok;
        });
        mailSession = std::make_unique<invoicing::InvoiceSession>(ctx, printer, smtp);
    }

    // A paid invoice of one device and its booked credit note.
    struct BookedCreditNote {
        qint64 invoice = 0;
        qint64 header = 0;  // gutschriften.ID
        qint64 number = 0;  // gutschr_nr
    };
    // Returns with header and number still 0 when saving the credit note fails, which callers
    // catch by asserting a non-zero header. The number is read back from gutschriften by the saved
    // header id.
    BookedCreditNote BookCreditNote() {
        BookedCreditNote c;
        c.invoice = BookPaid({{QStringLiteral("Gerät"), 100, 19}});
        auto s = Prepare(c.invoice, {QStringLiteral("Gerät")}, 1);
        if (!s->Save()) return c;
        c.header = s->HeaderId();
        c.number = file.Value(QStringLiteral("SELECT gutschr_nr FROM gutschriften WHERE ID = %1")
                                  .arg(c.header))
                       .toLongLong();
        return c;
    }

    // Books and mails an invoice of one position to the customer; the attachments that arrived.
    QStringList SaveAndMail(qint64 buyer) {
        // Fills the draft as a user would: a fixed invoice date, the base fixture's payment term
        // and texts, and one position of 2 × 50 at 19 %.
        mailSession->Open();
        EXPECT_TRUE(mailSession->ChooseRecipient(buyer));
        auto& d = mailSession->Draft();
        d.SetInvoiceDate(QDate(2026, 3, 2));
        d.paymentTermId = paymentTerm;
        d.openingTextId = openingText;
        d.closingTextId = closingText;
        // Taken from the draft before saving, so tests can reload or count the booked invoice by
        // it afterwards.
        number = d.number;
        invoicing::NewPosition p;
        p.name = QStringLiteral("Eichenbrett");
        p.date = QDate(2026, 3, 1);
        p.quantity = 2;
        p.unitPrice = 50;
        p.vatRate = 19;
        mailSession->AddPosition(p);
        EXPECT_TRUE(mailSession->SaveAndMail());
        QStringList files;
        // Received() lists every mail taken so far, including mails from earlier calls in the same
        // test, so the result accumulates. Each mail goes into a folder named after the number of
        // files collected so far, e.g. 0 for the first mail and 2 after a mail with two
        // attachments.
        for (const QString& eml : server.Received()) {
            const QString folder = attachments.filePath(QString::number(files.size()));
            QDir().mkpath(folder);
            ParseMail(eml, folder);
            for (const QString& f : QDir(folder).entryList(QDir::Files))
                files << folder + QLatin1Char('/') + f;
        }
        return files;
    }

    // Declaration order matters: ctx refers to the base's file and ui, printer and smtp are built
    // from ctx and the settings, and the constructor body reads the server's port, so each member
    // must stay above its users.
    LoopbackMailServer server{{}};
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    invoicing::DocumentPrinter printer{ctx};
    devices::ConfiguredMailModule smtp{file.settings(), ui};
    std::unique_ptr<invoicing::InvoiceSession> mailSession;
    QTemporaryDir attachments;
    // Overwritten on every export, so a test reads these right after the call it checks.
    QByteArray made;
    QString madePdf;
    QStringList madeMore;
    qint64 number = 0;
};

// Writes the first file embedded in the PDF to out, waiting up to 30 seconds. When the PDF has no
// attachment, nothing appears at out, and tests use that as their negative check. Returns the
// tool's standard output.
QString Detach(const QString& pdf, const QString& out) {
    QProcess p;
    p.start(QStringLiteral("pdfdetach"),
            {QStringLiteral("-save"), QStringLiteral("1"), QStringLiteral("-o"), out, pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll());
}

TEST_F(MailFormTest, BusinessCustomerGetsTheZugferdPdfByteIdentical) {
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    // A company, no form chosen, no Leitweg-ID.
    const QStringList files = SaveAndMail(AddBuyer({{QStringLiteral("leitweg_id"), QString()}}));
    ASSERT_EQ(files.size(), 1) << ui.shown.join('\n').toStdString();
    ASSERT_FALSE(made.isEmpty());
    // The buyer keeps AddBuyer's company name but has no Leitweg-ID and no erechnung value, so
    // only the PDF arrives, and it must be exactly the bytes the hook recorded.
    EXPECT_EQ(FileBytes(files.first()), made);
    const QString xml = attachments.filePath(QStringLiteral("factur-x.xml"));
    // The embedded XML must equal the Factur-X form of the reloaded invoice.
    Detach(files.first(), xml);
    EXPECT_EQ(FileBytes(xml), einvoice::WriteCii(Invoice(number).document, Form::FacturX));
}

// A public body (Leitweg-ID) and a customer who chose XRechnung: the ZUGFeRD PDF and the XRechnung
// XML arrive in one mail, each byte-identical to the file written alone, and the XML passes the
// official rules. Both files are gone afterwards.
TEST_F(MailFormTest, XRechnungCustomersGetThePdfAndTheXmlByteIdentical) {
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    // The first pass uses the fixture customer, which has a Leitweg-ID. The second uses a buyer
    // with erechnung 2, which this test treats as having chosen XRechnung.
    const qint64 chose = AddBuyer({{QStringLiteral("erechnung"), 2}});
    QStringList xmlFiles;
    for (const qint64 buyer : {customer, chose}) {
        SCOPED_TRACE(buyer);
        const qsizetype before = server.Received().size();
        QStringList files = SaveAndMail(buyer);
        ASSERT_EQ(server.Received().size(), before + 1) << ui.shown.join('\n').toStdString();
        // SaveAndMail returns the attachments of every mail so far, so only the last two belong to
        // this pass. The assertion below requires the PDF to sort before the XML.
        files = files.mid(files.size() - 2);
        ASSERT_EQ(files.size(), 2);
        ASSERT_TRUE(files[0].endsWith(QLatin1String(".pdf")) &&
                    files[1].endsWith(QLatin1String(".xml")))
            << files.join(' ').toStdString();
        const einvoice::Loaded loaded = Invoice(number);
        EXPECT_EQ(FileBytes(files[0]), made);
        EXPECT_EQ(FileBytes(files[1]), einvoice::WriteCii(loaded.document, Form::XRechnung));
        const QString inner = attachments.filePath(QStringLiteral("inner-%1.xml").arg(buyer));
        Detach(files[0], inner);
        EXPECT_EQ(FileBytes(inner), einvoice::WriteCii(loaded.document, Form::FacturX));
        // Exactly one extra file went out with the PDF, and both recorded paths must be gone once
        // the mail has been sent.
        ASSERT_EQ(madeMore.size(), 1);
        EXPECT_FALSE(QFile::exists(madePdf) || QFile::exists(madeMore[0]))
            << "sent attachments are deleted";
        xmlFiles << files[1];
    }
    // Both XML files are validated against the xrechnung rules after the loop.
    for (const QString& xml : xmlFiles) {
        const Validation v = ValidateEInvoice(xml, QStringLiteral("xrechnung"));
        EXPECT_TRUE(v.passed) << v.report.toStdString();
    }
}

// The overview's "Rechnung per Mail versenden" of a booked invoice sends the same two files.
TEST_F(MailFormTest, TheOverviewMailCarriesThePdfAndTheXml) {
    ASSERT_TRUE(server.startError().isEmpty());
    // Booked through the fixture, not the mail session: 2 × 50 at 19 % and 1 × 10 at 7 %.
    // MailInvoice takes the rechnungen row id, which is looked up by the invoice number.
    const qint64 booked = Book(customer, {{{2, 50, 19}, {1, 10, 7}}});
    const qint64 key =
        file.Value(QStringLiteral("SELECT id FROM rechnungen WHERE rn = %1").arg(booked))
            .toLongLong();
    ASSERT_TRUE(receivables::MailInvoice(ctx, printer, smtp, key))
        << ui.shown.join('\n').toStdString();
    ASSERT_EQ(server.Received().size(), 1);
    ParseMail(server.Received()[0], attachments.path());
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    const einvoice::Loaded loaded = Invoice(booked);
    // The shared printer still carries the recording hook, so made holds the PDF that this
    // overview mail exported.
    EXPECT_EQ(FileBytes(attachments.filePath(files.filter(QStringLiteral(".pdf")).value(0))), made);
    EXPECT_EQ(FileBytes(attachments.filePath(files.filter(QStringLiteral(".xml")).value(0))),
              einvoice::WriteCii(loaded.document, Form::XRechnung));
}

// XRechnung chosen but no Leitweg-ID: named before anything leaves, and no file is left behind.
TEST_F(MailFormTest, AnXRechnungWithoutLeitwegIdIsNotSent) {
    ASSERT_TRUE(server.startError().isEmpty());
    // Without a Leitweg-ID but with erechnung 2, the invoice is still booked (the count below is
    // 1), while the mail is stopped and the gap is named.
    const qint64 buyer =
        AddBuyer({{QStringLiteral("erechnung"), 2}, {QStringLiteral("leitweg_id"), QString()}});
    EXPECT_TRUE(SaveAndMail(buyer).isEmpty());
    EXPECT_TRUE(server.Received().isEmpty());
    EXPECT_TRUE(ui.Showed(QStringLiteral(
        "Die E-Rechnung kann nicht erstellt werden, es fehlen Angaben:\n– Für eine XRechnung fehlt "
        "die Leitweg-ID des Kunden.\n\nDie Rechnung wurde nicht versendet.")))
        << ui.shown.join('\n').toStdString();
    // A set madePdf proves the export ran before the refusal. Neither that PDF nor an XML with the
    // same base name in its folder may remain.
    ASSERT_FALSE(madePdf.isEmpty());
    EXPECT_FALSE(QFile::exists(madePdf));
    EXPECT_FALSE(QFile::exists(QFileInfo(madePdf).path() + QLatin1Char('/') +
                               QFileInfo(madePdf).completeBaseName() + QStringLiteral(".xml")));
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen"), QStringLiteral("rn = %1").arg(number)), 1);
}

// Credit notes leave in the customer's form too: the ZUGFeRD PDF of the credit note, and the
// XRechnung XML for the customer with a Leitweg-ID.
TEST_F(MailFormTest, CreditNotesCarryTheirEInvoice) {
    ASSERT_TRUE(server.startError().isEmpty());
    // The credit note covers the device position of 100 at 19 %, which is where the 119,00 checked
    // in the PDF text comes from.
    const BookedCreditNote booked = BookCreditNote();
    ASSERT_NE(booked.header, 0);
    const qint64 invoice = booked.invoice;
    const qint64 creditNumber = booked.number;
    // The fixture customer keeps its Leitweg-ID, so the credit-note mail must carry both the PDF
    // and the XRechnung XML.
    receivables::CreditNotePrinter credit(ctx);
    ASSERT_TRUE(
        credit.MailCreditNote(smtp, invoice, booked.header, creditNumber, QDate(2026, 4, 1)))
        << ui.shown.join('\n').toStdString();
    ASSERT_EQ(server.Received().size(), 1) << ui.errors.join('\n').toStdString();
    const QString folder = attachments.filePath(QStringLiteral("credit"));
    QDir().mkpath(folder);
    ParseMail(server.Received()[0], folder);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    const QString pdf = folder + QLatin1Char('/') + files.filter(QStringLiteral(".pdf")).value(0);
    const QString xml = folder + QLatin1Char('/') + files.filter(QStringLiteral(".xml")).value(0);
    const einvoice::Loaded loaded = CreditNote(creditNumber);
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    EXPECT_EQ(FileBytes(xml), einvoice::WriteCii(loaded.document, Form::XRechnung));
    const QString inner = attachments.filePath(QStringLiteral("credit-inner.xml"));
    Detach(pdf, inner);
    EXPECT_EQ(FileBytes(inner), einvoice::WriteCii(loaded.document, Form::FacturX));
    EXPECT_TRUE(PdfWords(pdf).contains(QLatin1String("Gutschriftsbetrag 119,00")))
        << PdfWords(pdf).toStdString();
    // The PDF the printer exported for the mail must be deleted after sending.
    EXPECT_FALSE(QFile::exists(credit.ExportedPath()));
    const Validation v = ValidateEInvoice(xml, QStringLiteral("xrechnung"));
    EXPECT_TRUE(v.passed) << v.report.toStdString();
}

// "E-Rechnung speichern" of a booked credit note: the file type chosen decides the form, and the
// quiet PDF export it needed is gone afterwards.
TEST_F(MailFormTest, CreditNoteEInvoiceIsSavedInTheChosenForm) {
    const BookedCreditNote booked = BookCreditNote();
    ASSERT_NE(booked.header, 0);
    const qint64 invoice = booked.invoice;
    const qint64 creditNumber = booked.number;
    QTemporaryDir dir;
    const QString xml = dir.filePath(QStringLiteral("gutschrift.xml"));
    const QString pdf = dir.filePath(QStringLiteral("gutschrift.pdf"));
    // Three file-dialog answers are used in order: the first call saves to the .xml path, the
    // second to the .pdf path, and the third is cancelled and must return false.
    // ExpectAllAnswersUsed then checks that none is left over.
    ui.AnswerFile(xml);
    ui.AnswerFile(pdf);
    ui.AnswerFileCancel();
    receivables::CreditNotePrinter credit(ctx);
    EXPECT_TRUE(credit.SaveEInvoice(invoice, booked.header, creditNumber))
        << ui.shown.join('\n').toStdString();
    EXPECT_TRUE(credit.SaveEInvoice(invoice, booked.header, creditNumber))
        << ui.shown.join('\n').toStdString();
    EXPECT_FALSE(credit.SaveEInvoice(invoice, booked.header, creditNumber));
    ui.ExpectAllAnswersUsed();

    const einvoice::Loaded loaded = CreditNote(creditNumber);
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    // The .xml target holds the XRechnung form, and the .pdf target embeds the Factur-X form; both
    // are compared with output rebuilt from the reloaded credit note.
    EXPECT_EQ(FileBytes(xml), einvoice::WriteCii(loaded.document, Form::XRechnung));
    const QString inner = dir.filePath(QStringLiteral("inner.xml"));
    Detach(pdf, inner);
    EXPECT_EQ(FileBytes(inner), einvoice::WriteCii(loaded.document, Form::FacturX));
    EXPECT_TRUE(PdfWords(pdf).contains(QLatin1String("Gutschriftsbetrag 119,00")));
    EXPECT_FALSE(QFile::exists(credit.ExportedPath()));
}

// A missing item stops the credit-note mail before anything is sent, and says so.
TEST_F(MailFormTest, ACreditNoteLackingAnItemIsNotSent) {
    ASSERT_TRUE(server.startError().isEmpty());
    const BookedCreditNote booked = BookCreditNote();
    ASSERT_NE(booked.header, 0);
    const qint64 invoice = booked.invoice;
    // Changed after the credit note is saved, so only the e-invoice built when mailing sees the
    // missing Leitweg-ID, and the send stops there.
    file.db().Execute(
        QStringLiteral("UPDATE kunden SET erechnung = 2, leitweg_id = '' WHERE id = %1")
            .arg(customer));
    receivables::CreditNotePrinter credit(ctx);
    EXPECT_FALSE(credit.MailCreditNote(smtp, invoice, booked.header, 1, QDate(2026, 4, 1)))
        << ui.shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(server.Received().isEmpty());
    EXPECT_TRUE(ui.Showed(QStringLiteral(
        "Die E-Rechnung kann nicht erstellt werden, es fehlen Angaben:\n– Für eine XRechnung fehlt "
        "die Leitweg-ID des Kunden.\n\nDie Gutschrift wurde nicht versendet.")))
        << ui.shown.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(credit.ExportedPath()));
}

TEST_F(MailFormTest, PrivateCustomersAndThoseWhoChoseNoneGetThePlainPdf) {
    ASSERT_TRUE(server.startError().isEmpty());
    // Two buyers who must get no e-invoice: one with an empty company name in k3, and one with
    // erechnung 0.
    const qint64 privateCustomer = AddBuyer({{QStringLiteral("k3"), QString()}});
    const qint64 declined = AddBuyer({{QStringLiteral("erechnung"), 0}});
    for (const qint64 buyer : {privateCustomer, declined}) {
        const QStringList files = SaveAndMail(buyer);
        ASSERT_FALSE(files.isEmpty());
        // Both passes share the none.xml path. It must never be created, which means the PDF
        // carries no embedded file.
        const QString xml = attachments.filePath(QStringLiteral("none.xml"));
        Detach(files.last(), xml);
        EXPECT_FALSE(QFile::exists(xml)) << "no e-invoice inside";
        EXPECT_TRUE(PdfWords(files.last()).contains(QLatin1String("Eichenbrett")));
    }
}

// The customer has not been told anything the rules require: the user is, and no mail leaves.
TEST_F(MailFormTest, MissingItemsStopTheMail) {
    ASSERT_TRUE(server.startError().isEmpty());
    // An empty company IBAN makes the e-invoice incomplete for the fixture customer; the invoice
    // stays booked while no mail leaves.
    file.db().Execute(QStringLiteral("UPDATE bank SET b4 = '' WHERE id = 1"));
    const QStringList files = SaveAndMail(customer);
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(ui.Showed(QStringLiteral(
        "Die E-Rechnung kann nicht erstellt werden, es fehlen Angaben:\n– Die IBAN der eigenen "
        "Bankverbindung fehlt (Zahlung per SEPA-Überweisung).\n\nDie Rechnung wurde nicht "
        "versendet.")))
        << ui.shown.join('\n').toStdString();
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen"), QStringLiteral("rn = %1").arg(number)), 1);
}

}  // namespace
}  // namespace quorvin::test
