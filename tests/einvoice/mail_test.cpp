#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "einvoice/cii_writer.h"
#include "einvoice/mail_form.h"
#include "einvoice_fixture.h"
#include "invoicing/document_printing.h"
#include "mail_server_fixture.h"

namespace quorvin::test {
namespace {

using einvoice::Form;

// "Speichern und Mailen" with the real printing and mail module against an SMTP server on
// loopback: what arrives is what the program made, in the form the customer gets.
class MailFormTest : public EInvoiceTest {
  protected:
    MailFormTest() {
        const Settings& s = file.settings();
        const QString M = QStringLiteral("Mailmodul");
        s.WriteSetting(M, QStringLiteral("setting"), QStringLiteral("1"));
        s.WriteSetting(M, QStringLiteral("smtp"), QStringLiteral("127.0.0.1"));
        s.WriteSetting(M, QStringLiteral("port"), QString::number(server.smtpPort()));
        s.WriteSetting(M, QStringLiteral("popbefore"), QStringLiteral("0"));
        s.WriteSetting(M, QStringLiteral("sender"), QStringLiteral("Holzwerk Beispiel"));
        s.WriteSetting(M, QStringLiteral("sendermail"), QStringLiteral("info@holzwerk.example"));
        auto hook = einvoice::MailFormHook(ctx);
        printer.SetExportHook([this, hook](qint64 key, const QString& pdf) {
            const bool ok = hook(key, pdf);
            made = ok ? FileBytes(pdf) : QByteArray();
            return ok;
        });
        mailSession = std::make_unique<invoicing::InvoiceSession>(ctx, printer, smtp);
    }

    // Books and mails an invoice of one position to the customer; the attachments that arrived.
    QStringList SaveAndMail(qint64 buyer) {
        mailSession->Open();
        EXPECT_TRUE(mailSession->ChooseRecipient(buyer));
        auto& d = mailSession->Draft();
        d.SetInvoiceDate(QDate(2026, 3, 2));
        d.paymentTermId = paymentTerm;
        d.openingTextId = openingText;
        d.closingTextId = closingText;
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
        for (const QString& eml : server.Received()) {
            const QString folder = attachments.filePath(QString::number(files.size()));
            QDir().mkpath(folder);
            ParseMail(eml, folder);
            for (const QString& f : QDir(folder).entryList(QDir::Files))
                files << folder + QLatin1Char('/') + f;
        }
        return files;
    }

    LoopbackMailServer server{{}};
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    invoicing::DocumentPrinter printer{ctx};
    devices::ConfiguredMailModule smtp{file.settings(), ui};
    std::unique_ptr<invoicing::InvoiceSession> mailSession;
    QTemporaryDir attachments;
    QByteArray made;
    qint64 number = 0;
};

QString Detach(const QString& pdf, const QString& out) {
    QProcess p;
    p.start(QStringLiteral("pdfdetach"),
            {QStringLiteral("-save"), QStringLiteral("1"), QStringLiteral("-o"), out, pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAll());
}

TEST_F(MailFormTest, BusinessCustomerGetsTheZugferdPdfByteIdentical) {
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    const QStringList files = SaveAndMail(customer);  // a company, no form chosen
    ASSERT_EQ(files.size(), 1) << ui.shown.join('\n').toStdString();
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(FileBytes(files.first()), made);
    const QString xml = attachments.filePath(QStringLiteral("factur-x.xml"));
    Detach(files.first(), xml);
    EXPECT_EQ(FileBytes(xml), einvoice::WriteCii(Invoice(number).document, Form::FacturX));
}

TEST_F(MailFormTest, PrivateCustomersAndThoseWhoChoseNoneGetThePlainPdf) {
    ASSERT_TRUE(server.startError().isEmpty());
    const qint64 privateCustomer = AddBuyer({{QStringLiteral("k3"), QString()}});
    const qint64 declined = AddBuyer({{QStringLiteral("erechnung"), 0}});
    for (const qint64 buyer : {privateCustomer, declined}) {
        const QStringList files = SaveAndMail(buyer);
        ASSERT_FALSE(files.isEmpty());
        const QString xml = attachments.filePath(QStringLiteral("none.xml"));
        Detach(files.last(), xml);
        EXPECT_FALSE(QFile::exists(xml)) << "no e-invoice inside";
        EXPECT_TRUE(PdfWords(files.last()).contains(QLatin1String("Eichenbrett")));
    }
}

// The customer has not been told anything the rules require: the user is, and no mail leaves.
TEST_F(MailFormTest, MissingItemsStopTheMail) {
    ASSERT_TRUE(server.startError().isEmpty());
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
