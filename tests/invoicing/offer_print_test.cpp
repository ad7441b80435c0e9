/*
 * Runs offers through the real report engine and checks the exported PDF's text, its file name and
 * folder, the chosen template, and a full save and mail through a loopback SMTP server.
 * OfferPrintTest builds an AppContext on the fixture's company file, a DocumentPrinter on that
 * context and a KeepingPrinter around it; Save creates, fills and finishes an offer through
 * OfferCommands and the free offer functions. KeepingPrinter copies each exported file's bytes
 * right after a successful export, so the mail test can compare them with the received attachment
 * once the file is gone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "common/text_utils.h"
#include "devices/mail_module.h"
#include "invoice_fixture.h"
#include "invoicing/document_printing.h"
#include "invoicing/offer_commands.h"
#include "invoicing/offers.h"
#include "mail_server_fixture.h"

using namespace quorvin;
using namespace quorvin::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The real report engine; keeps the bytes of each export before the mail module removes it.
class KeepingPrinter : public invoicing::OfferPrinter {
  public:
    explicit KeepingPrinter(invoicing::DocumentPrinter& printer) : printer_(printer) {}
    // Bytes are kept only for successful exports; a print or a failed export leaves the last kept
    // bytes as they were.
    bool PrintOffer(qint64 key, invoicing::PrintMode mode) override {
        const bool ok = printer_.PrintOffer(key, mode);
        if (ok && mode == invoicing::PrintMode::Export) bytes = FileBytes(printer_.ExportedPath());
        return ok;
    }
    QString ExportedPath() const override { return printer_.ExportedPath(); }
    QByteArray bytes;

  private:
    invoicing::DocumentPrinter& printer_;
};

class OfferPrintTest : public InvoiceTest {
  protected:
    // Members are built in declaration order, so ctx exists before printer and printer before
    // keeping, each taking the previous one by reference.
    OfferPrintTest()
        : ctx{file.db(), file.settings(), file.home().folder(), ui, nullptr},
          printer(ctx),
          keeping(printer) {
        customer = file.AddCustomer({{S("k3"), S("Werkstatt Nord GmbH")},
                                     {S("k9"), S("nord@example.org")},
                                     {S("k1"), S("20001")}});
        // Sets the company's own address in the adresse row with id 1.
        file.db().Execute(
            S("UPDATE adresse SET a1 = 'Sonne GmbH', a2 = 'Eva', a3 = 'Licht', "
              "a4 = 'Weg 1', a5 = '12345 Hell' WHERE id = 1"));
    }

    // A saved offer of 119,00 at 19 % and 107,00 at 7 % (net prices) with 10 % discount, plus
    // `more` positions of 1,00 at 19 %.
    qint64 Save(int more) {
        // Uses the scripted dialogs and the recording mail, so only printing goes through the real
        // engine.
        invoicing::OfferCommands offers(file.db(), file.settings(), ui, dialogs, keeping, mail);
        // The answer is queued before Open and NewOffer run.
        ui.Answer(S("1"));
        offers.Open();
        EXPECT_TRUE(offers.NewOffer());
        const qint64 key = offers.Draft().key;
        dialogs.customer = customer;
        EXPECT_TRUE(offers.ChooseRecipient());
        const auto add = [&](const QString& name, double price, double rate) {
            invoicing::NewOfferPosition p;
            p.name = name;
            p.date = offerDate;
            p.quantity = 1;
            p.unitPrice = price;
            p.vatRate = rate;
            invoicing::AddOfferPosition(file.db(), key, p);
        };
        add(S("Beratung vor Ort"), 119, 19);
        add(S("Fachbuch Fliesen"), 107, 7);
        for (int i = 0; i < more; ++i) add(S("Kleinteil %1").arg(i + 1), 1, 19);
        invoicing::AddOfferText(file.db(), key, S("Lieferung frei Haus"));
        // Discount and date are set on the draft after the positions are stored, just before
        // FinishOffer; the shown messages are printed if finishing fails.
        offers.Draft().discount = S("10");
        offers.Draft().SetOfferDate(offerDate);
        EXPECT_TRUE(invoicing::FinishOffer(file.db(), ui, offers.Draft()))
            << ui.shown.join(S(" | ")).toStdString();
        return key;
    }

    AppContext ctx;
    invoicing::DocumentPrinter printer;
    KeepingPrinter keeping;
    ScriptedDialogs dialogs;
    qint64 customer = 0;
    QDate offerDate{2026, 5, 4};
};

// Worked numbers: 119 + 107 = 226, less 10 % (22,60) gives 203,40; the 7 % base is 107 × 0,9 =
// 96,30 with 6,74 tax, the 19 % base 119 × 0,9 = 107,10 with 20,35 tax, total 230,49; valid until
// is 30 days after 04.05.2026, i.e. 03.06.2026.
TEST_F(OfferPrintTest, TheExportedPdfShowsHeadingDatesRecipientPositionsAndVatPerRate) {
    const qint64 key = Save(0);
    ASSERT_TRUE(printer.PrintOffer(key, invoicing::PrintMode::Export))
        << ui.shown.join(S(" | ")).toStdString();
    const QString pdf = printer.ExportedPath();
    EXPECT_EQ(QFileInfo(pdf).fileName(), S("Angebot%1.pdf").arg(key));
    // A folder of its own, not a fixed name in the shared temporary folder.
    EXPECT_NE(QFileInfo(pdf).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    // The export folder must not be readable by other users.
    EXPECT_EQ(QFileInfo(QFileInfo(pdf).absolutePath()).permissions() & QFile::ReadOther,
              QFile::Permissions());
    EXPECT_EQ(printer.LastJobName(), S("Angebot%1_04.05.2026").arg(key));
    EXPECT_EQ(printer.LastPdfTitle(), S("Angebot"));
    EXPECT_TRUE(printer.LastTemplate().endsWith(S("Vorlagen/Angebot.lst")));

    const QString text = PdfWords(pdf);
    for (const QString& expected :
         {S("Angebot Nr. %1").arg(key), S("Angebotsnummer: %1").arg(key),
          S("Angebotsdatum: 04.05.2026"), S("Gültig bis: 03.06.2026"),
          S("gültig bis zum 03.06.2026"), S("Werkstatt Nord GmbH"), S("Max Mustermann"),
          S("10115 Berlin"), S("Kundennummer: 20001"), S("Beratung vor Ort"), S("Fachbuch Fliesen"),
          S("Lieferung frei Haus"), S("Summe der Positionen 226,00 €"),
          S("abzüglich 10 % Rabatt -22,60 €"), S("Nettobetrag 203,40 €"),
          S("USt. auf 96,30 € 6,74 €"), S("USt. auf 107,10 € 20,35 €"), S("Gesamtbetrag 230,49 €"),
          S("Seite 1 von 1")}) {
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();
    }
    // No invoice wording may appear on an offer.
    EXPECT_FALSE(text.contains(S("Rechnung"))) << text.toStdString();
    // Setting QUORVIN_SCREENSHOTS copies the PDF into that folder for inspection.
    if (const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOTS"); !shots.isEmpty())
        QFile::copy(pdf, QDir(shots).filePath(S("angebot.pdf")));
    QFile::remove(pdf);
}

TEST_F(OfferPrintTest,
       ALongOfferCarriesItsSumOverThePageBreakAndTheSecondBankTakesTheOtherTemplate) {
    // With these bank fields filled the printer must use the template Angebot_1.lst instead of
    // Angebot.lst.
    file.db().Execute(S("UPDATE bank SET b6 = '123456', b7 = '10010010' WHERE id = 1"));
    // 45 extra positions make the offer run over onto a second page.
    const qint64 key = Save(45);
    ASSERT_TRUE(printer.PrintOffer(key, invoicing::PrintMode::Export))
        << ui.shown.join(S(" | ")).toStdString();
    EXPECT_TRUE(printer.LastTemplate().endsWith(S("Vorlagen/Angebot_1.lst")));
    const QString text = PdfWords(printer.ExportedPath());
    EXPECT_TRUE(text.contains(S("Zwischensumme (Übertrag):"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Übertrag von Seite 1:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Seite 2 von"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Angebot Nr. %1 vom 04.05.2026").arg(key))) << text.toStdString();
    // 226 + 45 = 271, less 10 %: 243,90 net.
    EXPECT_TRUE(text.contains(S("Nettobetrag 243,90 €"))) << text.toStdString();
    QFile::remove(printer.ExportedPath());
}

// "Speichern und Mailen" through the real report engine and mail module to a real SMTP server.
TEST_F(OfferPrintTest, SaveAndMailDeliversTheExportedPdfUnchanged) {
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    const Settings& s = file.settings();
    const QString M = S("Mailmodul");
    s.WriteSetting(M, S("setting"), S("1"));
    s.WriteSetting(M, S("smtp"), S("127.0.0.1"));
    s.WriteSetting(M, S("port"), QString::number(server.smtpPort()));
    s.WriteSetting(M, S("popbefore"), S("0"));
    s.WriteSetting(M, S("sender"), S("Sonne GmbH"));
    s.WriteSetting(M, S("sendermail"), S("info@sonne.example"));
    devices::ConfiguredMailModule realMail(s, ui);

    invoicing::OfferCommands offers(file.db(), s, ui, dialogs, keeping, realMail);
    ui.Answer(S("1"));
    offers.Open();
    ASSERT_TRUE(offers.NewOffer());
    const qint64 key = offers.Draft().key;
    dialogs.customer = customer;
    ASSERT_TRUE(offers.ChooseRecipient());
    invoicing::NewOfferPosition p;
    p.name = S("Wartung");
    // The current date is used here, so the subject is checked against today's date.
    p.date = QDate::currentDate();
    p.quantity = 2;
    p.unitPrice = 50;
    p.vatRate = 19;
    invoicing::AddOfferPosition(file.db(), key, p);
    ASSERT_TRUE(offers.SaveAndMail()) << ui.shown.join(S(" | ")).toStdString();

    EXPECT_TRUE(ui.Showed(S("Die Email wurde erfolgreich verschickt!")));
    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir attachments;
    const QJsonObject m = ParseMail(received.first(), attachments.path());
    EXPECT_EQ(m.value(S("subject")).toString(),
              S("Angebot %1 vom %2").arg(key).arg(GermanDate(QDate::currentDate())));
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first(), S("Angebot%1.pdf").arg(key));
    // An empty copy would make the comparison below meaningless.
    ASSERT_FALSE(keeping.bytes.isEmpty());
    EXPECT_EQ(FileBytes(attachments.filePath(files.first())), keeping.bytes);
    // After mailing, the exported file no longer exists at its path.
    EXPECT_FALSE(QFile::exists(printer.ExportedPath()));
    // The offer row must be saved with the chosen customer.
    EXPECT_EQ(file.Count(S("angebot"), S("ANGKEY = %1 AND KDID = %2").arg(key).arg(customer)), 1);
    EXPECT_EQ(offers.Draft().key, key + 1);  // the next offer is being written
}

}  // namespace
