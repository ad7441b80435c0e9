/*
 * Runs the save-and-mail command end to end against a real SMTP server on loopback. Settings point
 * the real mail module at that server. A session books one invoice through a printer that writes a
 * genuine PDF on export, and the test parses the single message the server received. It checks the
 * subject, that the attachment bytes equal the PDF the printer wrote, that the export file is gone
 * afterwards, and that the booked row and its total are in the database.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "devices/mail_module.h"
#include "invoicing/invoice_session.h"
#include "invoice_fixture.h"
#include "mail_server_fixture.h"

using namespace quorvin;
using namespace quorvin::test;

namespace {

// Writes a real PDF for each export, as the report engine does, into a folder of the test.
class PdfWritingPrinter : public invoicing::InvoicePrinter {
public:
    explicit PdfWritingPrinter(QString folder) : folder_(std::move(folder)) {}
    // Print mode writes nothing and reports success. Any other mode is treated as an export and
    // writes a PDF named after the invoice key into the folder, e.g. key 7 gives
    // <folder>/rechnung_7.pdf.
    bool PrintInvoice(qint64 key, invoicing::PrintMode mode) override {
        if (mode == invoicing::PrintMode::Print) return true;
        path_ = folder_ + QStringLiteral("/rechnung_%1.pdf").arg(key);
        QPdfWriter writer(path_);
        QPainter painter(&writer);
        painter.drawText(200, 400, QStringLiteral("Rechnung Nr. %1 – Summe 11,90 €").arg(key));
        // Ending the painter finishes the PDF on disk, which the read-back below needs.
        painter.end();
        QFile f(path_);
        // The bytes are kept here because the mail module deletes the export after sending, so
        // this copy is the only thing the arrived attachment can be compared with.
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
        return true;
    }
    bool PrintDeliveryNote(qint64) override { return true; }
    QString ExportedPath() const override { return path_; }
    QByteArray bytes;

private:
    QString folder_;
    // Empty until the first export; afterwards it holds the last exported path.
    QString path_;
};

}  // namespace

// "Speichern und Mailen" through the real mail module to a real SMTP server on loopback.
TEST(SaveAndMailOverSmtp, TheBookedInvoiceArrivesWithItsPdfAndTheFileIsGone) {
    LoopbackMailServer server({});
    // An empty start error means the server is listening; otherwise its text is printed with the
    // failure.
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();

    CompanyFile file;
    QTemporaryDir exports;
    const Settings& s = file.settings();
    const QString M = QStringLiteral("Mailmodul");
    s.WriteSetting(M, QStringLiteral("setting"), QStringLiteral("1"));
    s.WriteSetting(M, QStringLiteral("smtp"), QStringLiteral("127.0.0.1"));
    // The port comes from the running server, so the module connects to this test's own listener.
    s.WriteSetting(M, QStringLiteral("port"), QString::number(server.smtpPort()));
    s.WriteSetting(M, QStringLiteral("popbefore"), QStringLiteral("0"));
    s.WriteSetting(M, QStringLiteral("sender"), QStringLiteral("Werkstatt Sonne"));
    s.WriteSetting(M, QStringLiteral("sendermail"), QStringLiteral("info@sonne.example"));
    // The subject puts a hyphen between this prefix and the number, so RE- becomes RE--<number>,
    // as checked below.
    s.WriteSetting(QStringLiteral("Design"), QStringLiteral("Zusatz"), QStringLiteral("RE-"));

    // The draft gets a payment term and both texts because booking is refused without a closing
    // text, as save_commands_test shows.
    const qint64 term = file.Insert(QStringLiteral("zahl_bedingungen"),
                                    {{QStringLiteral("bedingung"), QStringLiteral("sofort")}});
    const qint64 before = file.Insert(QStringLiteral("RG_TEXTE_VOR"),
                                      {{QStringLiteral("Beschr"), QStringLiteral("a")}});
    const qint64 after = file.Insert(QStringLiteral("RG_TEXTE"),
                                     {{QStringLiteral("Beschr"), QStringLiteral("b")}});
    // k9 holds the address the mail goes to.
    const qint64 customer = file.AddCustomer(
        {{QStringLiteral("k9"), QStringLiteral("kunde@example.org")}});

    FakeUi ui;
    PdfWritingPrinter printer(exports.path());
    devices::ConfiguredMailModule mail(s, ui);
    invoicing::InvoiceSession session(file.db(), s, file.home().folder().DataFolder(), ui, printer,
                                      mail);
    session.Open();
    // Captured before saving, because a successful save moves the session to a new draft with
    // another number.
    const qint64 number = session.Draft().number;
    ASSERT_TRUE(session.ChooseRecipient(customer));
    session.Draft().paymentTermId = term;
    session.Draft().openingTextId = before;
    session.Draft().closingTextId = after;
    invoicing::NewPosition p;
    p.name = QStringLiteral("Reparatur");
    p.date = QDate::currentDate();
    p.quantity = 10;
    p.unitPrice = 1.0;
    p.vatRate = 19;
    session.AddPosition(p);

    ASSERT_TRUE(session.SaveAndMail());

    EXPECT_TRUE(ui.Showed(QStringLiteral("Die Email wurde erfolgreich verschickt!")));
    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir attachments;
    // ParseMail writes each attachment into the given folder and returns the header fields as
    // JSON.
    const QJsonObject mailJson = ParseMail(received.first(), attachments.path());
    EXPECT_EQ(mailJson.value(QStringLiteral("subject")).toString(),
              QStringLiteral("Rechnung RE--%1 vom %2")
                  .arg(number)
                  .arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile arrived(attachments.filePath(files.first()));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), printer.bytes);
    EXPECT_FALSE(QFile::exists(printer.ExportedPath()));  // the mail module removes the export

    EXPECT_EQ(file.Count(QStringLiteral("rechnungen"),
                         QStringLiteral("rn = %1 AND kunde = %2").arg(number).arg(customer)),
              1);
    // Ten pieces at 1.00 with 19% VAT give 10.00 net plus 1.90 tax, so r5 holds the 11.90 total.
    EXPECT_DOUBLE_EQ(file.Value(QStringLiteral("SELECT r5 FROM rechnungen WHERE rn = %1").arg(number))
                         .toDouble(),
                     11.9);
    EXPECT_NE(session.Draft().number, number);  // the next invoice is reserved
}
