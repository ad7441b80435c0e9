/*
 * Prints booked invoices and delivery notes end to end and checks the resulting PDFs through
 * poppler tools. Each test builds a fresh `InvoiceWorld` and books an invoice. Invoices are
 * exported, and delivery notes are captured through the preview window. The tests check the
 * closing signature, wording, group numbering, info-block spacing, logo and footer per design, due
 * dates, EU notes and gross-price headings. Most checks loop over the three designs selected by
 * the Design/Setting value. A final test bounds the amount a Giro code payload accepts.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "invoice_fixture.h"

namespace quorvin::test {
namespace {

using invoicing::PrintMode;

// Collapses runs of spaces and tabs to one space but keeps newlines, so expectations can be
// written with single spaces.
QString Flat(const QString& text) {
    return QString(text).replace(QRegularExpression(QStringLiteral("[ \\t]+")),
                                 QStringLiteral(" "));
}

// Exports the invoice and returns the text of its PDF (blanks reduced to one).
QString InvoiceText(InvoiceWorld& w, qint64 key, QString* pdf = nullptr) {
    // On failure, shows the notices the printer sent to the fake UI.
    EXPECT_TRUE(w.printer().PrintInvoice(key, PrintMode::Export))
        << w.ui().notices.join(QStringLiteral(" | ")).toStdString();
    const QString path = w.printer().ExportedPath();
    const QString text = Flat(PdfText(path));
    // The PDF is kept only when the caller asks for its path, and that caller must remove it.
    if (pdf)
        *pdf = path;
    else
        QFile::remove(path);
    return text;
}

// The delivery note is captured through the preview window into a temporary folder. Its text is
// read before the folder is removed at return.
QString DeliveryNoteText(InvoiceWorld& w, qint64 key) {
    QTemporaryDir dir;
    PreviewResult seen;
    const QString pdf = dir.filePath(QStringLiteral("l.pdf"));
    EXPECT_TRUE(WithPreview([&] { return w.printer().PrintDeliveryNote(key); }, pdf, &seen));
    return Flat(PdfText(pdf));
}

// The three designs; "2" is the one for preprinted paper, as the test below shows.
const QStringList kDesigns{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};

// The signer falls back from first plus last name, to last name only, to company name, to no
// closing at all. The sample name "Mustermann" must never appear.
TEST(InvoiceTemplates, SignedByTheOwnerOrTheCompanyNeverBySampleData) {
    struct Case {
        QString first, last, company;
        QString signer;  // empty: no closing at all
    };
    for (const Case& c :
         {Case{"Jana", "Brandt", "Holzwerk Brandt GmbH", "Jana Brandt"},
          Case{"", "Brandt", "Holzwerk Brandt GmbH", "Brandt"},
          Case{"", "", "Holzwerk Brandt GmbH", "Holzwerk Brandt GmbH"}, Case{"", "", "", ""}}) {
        SCOPED_TRACE(c.signer.toStdString());
        InvoiceWorld w;
        w.SetSender({{QStringLiteral("a1"), c.company},
                     {QStringLiteral("a2"), c.first},
                     {QStringLiteral("a3"), c.last}});
        // An invoice with no positions is enough to check the closing.
        const qint64 key = w.AddInvoice({});
        const QString invoice = InvoiceText(w, key);
        const QString closing =
            c.signer.isEmpty() ? QString() : QStringLiteral("Mit freundlichen Grüßen\n") + c.signer;
        EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Abschlussformel")), closing);
        const QString note = DeliveryNoteText(w, key);
        for (const QString& text : {invoice, note}) {
            EXPECT_FALSE(text.contains(QStringLiteral("Mustermann")));
            EXPECT_EQ(text.contains(QStringLiteral("Mit freundlichen Grüßen")),
                      !c.signer.isEmpty());
            if (!c.signer.isEmpty())
                EXPECT_TRUE(text.contains(
                    QRegularExpression(QStringLiteral("Mit freundlichen Grüßen\\s+") + c.signer)))
                    << text.toStdString();
        }
    }
}

TEST(InvoiceTemplates, DeliveryNoteSpeaksOfDeliveringNotCharging) {
    InvoiceWorld w;
    InvoiceInput inv;
    inv.positions = {{.name = QStringLiteral("Werkbank")}};
    const qint64 key = w.AddInvoice(inv);
    const QString note = DeliveryNoteText(w, key);
    EXPECT_TRUE(note.contains(QStringLiteral("wir liefern Ihnen:"))) << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("berechnen")));
    EXPECT_TRUE(InvoiceText(w, key).contains(QStringLiteral("Wir berechnen Ihnen:")));
}

// Positions are numbered "group.index". The text row in group 2 takes no number, so Gamma is 2.1,
// and no 2.3 may appear. The second number in each expected string is the quantity 1.
TEST(InvoiceTemplates, GroupedPositionsAreNumberedWithinTheirGroup) {
    for (const QString& design : kDesigns) {
        SCOPED_TRACE(design.toStdString());
        InvoiceWorld w;
        w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), design);
        InvoiceInput inv;
        inv.positions = {{.name = QStringLiteral("Alpha"), .group = 1},
                         {.name = QStringLiteral("Beta"), .group = 1},
                         {.name = QStringLiteral("Zwischentitel"), .rate = QString(), .group = 2},
                         {.name = QStringLiteral("Gamma"), .group = 2},
                         {.name = QStringLiteral("Delta"), .group = 2}};
        const qint64 key = w.AddInvoice(inv);
        for (const QString& text : {InvoiceText(w, key), DeliveryNoteText(w, key)}) {
            for (const char* expected : {"1.1 1 Alpha", "1.2 1 Beta", "2.1 1 Gamma", "2.2 1 Delta"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                        << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("2.3")));
        }
    }
}

// Words of page 1 with their distance from the top edge, in mm.
std::map<QString, double> WordTops(const QString& pdf) {
    // `pdftotext -bbox` on page 1 writes XHTML with one `<word>` element per word to standard
    // output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    std::map<QString, double> out;
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[-0-9.]+\" yMin=\"([-0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        // Converts points to mm: 72 pt becomes 25.4 mm. `emplace` keeps the first occurrence of a
        // repeated word.
        out.emplace(m.captured(2), m.captured(1).toDouble() * 25.4 / 72);
    }
    return out;
}

TEST(InvoiceTemplates, InfoBlockClosesUpEmptyLines) {
    for (const QString& design : {QStringLiteral("0"), QStringLiteral("2")}) {
        SCOPED_TRACE(design.toStdString());
        InvoiceWorld w;
        w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), design);
        // No contact person and no telephone: the tax number follows the delivery date directly.
        w.SetSender({{QStringLiteral("a3"), QString()}, {QStringLiteral("a6"), QString()}});
        QString pdf;
        InvoiceText(w, w.AddInvoice({}), &pdf);
        const auto tops = WordTops(pdf);
        ASSERT_TRUE(tops.count(QStringLiteral("Rechnungsdatum:")) &&
                    tops.count(QStringLiteral("Leistungsdatum:")) &&
                    tops.count(QStringLiteral("Steuernummer:")));
        // `pitch` is the spacing of two adjacent info lines. The tax number must sit exactly one
        // pitch lower, so no empty line is left where the removed lines were.
        const double pitch =
            tops.at(QStringLiteral("Leistungsdatum:")) - tops.at(QStringLiteral("Rechnungsdatum:"));
        EXPECT_NEAR(
            tops.at(QStringLiteral("Steuernummer:")) - tops.at(QStringLiteral("Leistungsdatum:")),
            pitch, 0.2);
        EXPECT_NEAR(pitch, 4.5, 0.3);
        QFile::remove(pdf);
    }
}

TEST(InvoiceTemplates, DesignForPreprintedPaperPrintsNoLogoAndNoFooter) {
    for (const QString& design : kDesigns) {
        SCOPED_TRACE(design.toStdString());
        InvoiceWorld w;
        w.WriteLogo();
        w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), design);
        QString pdf;
        const QString text = InvoiceText(w, w.AddInvoice({}), &pdf);
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        images.waitForFinished(30000);
        // `pdfimages -list` prints two header lines, so the remaining line count is the number of
        // images.
        const int pictures = int(QString::fromUtf8(images.readAllStandardOutput())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                     .size()) -
                             2;
        // The preprinted design leaves out the logo, the bank and the email address, but the tax
        // number and the customer stay.
        const bool preprinted = design == QStringLiteral("2");
        EXPECT_EQ(pictures > 0, !preprinted);
        EXPECT_EQ(text.contains(QStringLiteral("Sparkasse Leipzig")), !preprinted);
        EXPECT_EQ(text.contains(QStringLiteral("info@holzwerk-brandt.de")), !preprinted);
        // What the law asks of the invoice itself stays.
        EXPECT_TRUE(text.contains(QStringLiteral("231/456/78901")));
        EXPECT_TRUE(text.contains(QStringLiteral("Meier Bau KG")));
        QFile::remove(pdf);
    }
}

TEST(InvoiceTemplates, EveryInvoicePrintsItsDueDate) {
    for (const QString& design : kDesigns) {
        for (const QString& term :
             {QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug."), QString()}) {
            SCOPED_TRACE((design + QLatin1Char(' ') + term).toStdString());
            InvoiceWorld w;
            w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), design);
            InvoiceInput inv;
            inv.paymentTerm = term;
            inv.positions = {{.name = QStringLiteral("Beratung")}};
            const QString text = InvoiceText(w, w.AddInvoice(inv));  // due 14 days after 05.03.
            // 05.03.2024 plus 14 days is 19.03.2024. A given term is followed by "Zahlungsziel:",
            // and without one "Zahlbar bis" is printed.
            EXPECT_TRUE(text.contains(term.isEmpty()
                                          ? QStringLiteral("Zahlbar bis 19.03.2024")
                                          : term + QStringLiteral(" Zahlungsziel: 19.03.2024")))
                << text.toStdString();
        }
    }
}

TEST(InvoiceTemplates, EuNoteLeavesOutAnEmptyVatIdLine) {
    for (const QString& design : kDesigns) {
        for (const QString& vatId : {QStringLiteral("ATU12345678"), QString()}) {
            SCOPED_TRACE((design + QLatin1Char(' ') + vatId).toStdString());
            InvoiceWorld w;
            w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), design);
            InvoiceInput inv;
            inv.euDelivery = true;
            // Overrides only the customer's `ust` column. The empty case checks that the line
            // naming the recipient's VAT id disappears, while the own VAT id always prints.
            inv.customer = w.AddCustomer({{QStringLiteral("ust"), vatId}});
            inv.positions = {{.name = QStringLiteral("Werkbank"), .rate = QStringLiteral("0")}};
            const QString text = InvoiceText(w, w.AddInvoice(inv));
            EXPECT_TRUE(
                text.contains(QStringLiteral("Steuerfreie Lieferung gem. § 4 Nr1 a/b UStG")));
            EXPECT_EQ(text.contains(QStringLiteral("des Leistungsempfängers")), !vatId.isEmpty());
            if (!vatId.isEmpty())
                EXPECT_TRUE(
                    text.contains(QStringLiteral("USt-IdNr. des Leistungsempfängers: ") + vatId));
            EXPECT_TRUE(text.contains(QStringLiteral("Unsere USt-IdNr.: DE123456789")));
        }
    }
}

TEST(InvoiceTemplates, GrossPricesSayBruttoInThePositionColumns) {
    for (const QString& design : kDesigns) {
        for (bool gross : {true, false}) {
            SCOPED_TRACE(design.toStdString());
            InvoiceWorld w;
            w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), design);
            InvoiceInput inv;
            inv.grossPrices = gross;
            inv.positions = {{.name = QStringLiteral("Hocker"), .price = 119}};
            const QString text = InvoiceText(w, w.AddInvoice(inv));
            // Gross invoices label both price columns "brutto", and net invoices use "Einzelpreis
            // Gesamt".
            EXPECT_EQ(text.contains(QStringLiteral("Preis brutto Gesamt brutto")), gross)
                << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("Einzelpreis Gesamt")), !gross);
        }
    }
}

TEST(GiroCode, NoCodeBeyondTheLargestAmountItCanCarry) {
    store::SenderData s;
    s.companyName = QStringLiteral("Holzwerk Brandt GmbH");
    s.iban1 = QStringLiteral("DE89 3704 0044 0532 0130 00");
    s.swift1 = QStringLiteral("WELADE8LXXX");
    // The amount is written with a dot and an "EUR" prefix. From 1000000000.00 upward no payload
    // is produced at all.
    EXPECT_TRUE(invoicing::GiroCodePayload(s, 999999999.99, QStringLiteral("1"))
                    .contains(QStringLiteral("EUR999999999.99")));
    EXPECT_EQ(invoicing::GiroCodePayload(s, 1000000000.00, QStringLiteral("1")), QString());
    EXPECT_EQ(invoicing::GiroCodePayload(s, 1e15, QStringLiteral("1")), QString());
}

}  // namespace
}  // namespace quorvin::test
