/*
 * Prints invoices and delivery notes through InvoiceWorld's printer and checks the result from
 * outside. PdfText and PdfInfo read the PDF's text and metadata, pdffonts checks the fonts and
 * zbarimg reads the QR code; the variables, template and names the printer recorded for its last
 * job are checked too. Export mode writes a PDF whose path Exported returns. Print mode and
 * delivery notes go through WithPreview, which saves what the preview shows to a given file and
 * fills a PreviewResult. Several tests share TwoRates and the fixed clock kNow, so file names and
 * printed dates repeat from run to run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "invoice_fixture.h"
#include "reportengine/designer_window.h"

namespace quorvin::test {
namespace {

using invoicing::PrintMode;

// A fixed instant; tests that pass it to SetClock get the same printed date and the same time
// stamp in file and job names.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 30));

// Worked totals: 3 × 80 = 240 and 4 × 45,5 = 182 give 422 at 19 %, and 2 × 9,9 = 19,8 is at 7 %.
// That makes net 441,80, tax 80,18 and 1,39 (1,386 rounded), and a total of 523,37.
std::vector<PositionInput> TwoRates() {
    return {{.name = QStringLiteral("Beratung Werkstattplanung"), .quantity = 3, .price = 80},
            {.name = QStringLiteral("Leimholzplatte Buche"),
             .quantity = 4,
             .price = 45.5,
             .articleNumber = QStringLiteral("LH-40")},
            {.name = QStringLiteral("Fachzeitschrift Holz"),
             .quantity = 2,
             .price = 9.9,
             .rate = QStringLiteral("7")}};
}

// A failed export does not stop the caller: the EXPECT reports it with the printer's notices
// joined, and the path is returned even then.
QString Exported(InvoiceWorld& w, qint64 key) {
    EXPECT_TRUE(w.printer().PrintInvoice(key, PrintMode::Export))
        << w.ui().notices.join(QStringLiteral(" | ")).toStdString();
    return w.printer().ExportedPath();
}

// Text of a PDF with the runs of blanks of the layout reduced to one.
QString Flat(const QString& text) {
    // Only blanks and tabs are collapsed and newlines stay, so checks for text at the end of a
    // line still work on the result.
    return QString(text).replace(QRegularExpression(QStringLiteral("[ \\t]+")),
                                 QStringLiteral(" "));
}

TEST(InvoiceExport, QuietPdfCarriesEverythingAnInvoiceNeeds) {
    InvoiceWorld w;
    w.printer().SetClock([] { return kNow; });
    w.Setting(QStringLiteral("Design"), QStringLiteral("Zusatz"), QStringLiteral("RE-"));
    InvoiceInput inv;
    inv.positions = TwoRates();
    const qint64 key = w.AddInvoice(inv);

    const QString path = Exported(w, key);
    // The name joins the lowercased prefix and the number with the clock stamp in day, month,
    // year, hour, minute order, inside the system temp folder.
    EXPECT_EQ(path, QDir::tempPath() + QStringLiteral("/rechnung_re-17_050320241430.pdf"));
    ASSERT_TRUE(QFileInfo::exists(path));
    const QString text = Flat(PdfText(path));
    // Each amount line is checked as one flattened row: position, quantity, name, rate, unit price
    // and line total, separated by single blanks after Flat.
    for (const char* expected : {"Rechnung Nr. RE-17",
                                 "05.03.2024",
                                 "Beratung Werkstattplanung",
                                 "Leimholzplatte Buche",
                                 "Fachzeitschrift Holz",
                                 "Art.-Nr. LH-40",
                                 "1 3 Beratung Werkstattplanung 19 % 80,00 € 240,00 €",
                                 "2 4 Leimholzplatte Buche 19 % 45,50 € 182,00 €",
                                 "Leistungsdatum: 05.03.2024",
                                 "Nettobetrag 441,80 €",
                                 "zuzüglich 7 % USt. auf 19,80 € 1,39 €",
                                 "zuzüglich 19 % USt. auf 422,00 € 80,18 €",
                                 "Gesamtbetrag 523,37 €",
                                 "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
                                 "Holzwerk Brandt GmbH",
                                 "Lindenallee 12",
                                 "04109 Leipzig",
                                 "Meier Bau KG",
                                 "Am Markt 3",
                                 "01067 Dresden",
                                 "231/456/78901",
                                 "DE123456789",
                                 "Seite 1 von 1"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Herr Meier,")));  // no salutation: Anrede is off
    const QString info = Flat(PdfInfo(path));
    EXPECT_TRUE(info.contains(QStringLiteral("Title: Rechnung RE-17\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Author: Quorvin Rechnungsprogramm\n")))
        << info.toStdString();
    // The PDF title keeps the prefix as typed, while the job name uses only the bare number.
    EXPECT_EQ(w.printer().LastPdfTitle(), QStringLiteral("Rechnung RE-17"));
    EXPECT_EQ(w.printer().LastJobName(), QStringLiteral("Rechnung17"));

    // Every font is embedded, and the file declares PDF/A-1b.
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path});
    fonts.waitForFinished();
    const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdffonts prints a header and a dashed rule before the font rows, hence more than two lines
    // and mid(2). Each remaining row must hold a yes followed by yes or no.
    ASSERT_GT(lines.size(), 2);
    for (const QString& line : lines.mid(2))
        EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+yes\\s+"))) ||
                    line.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+no\\s+"))))
            << line.toStdString();
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The PDF/A identification is searched as plain bytes in the file, for part 1 and conformance
    // B.
    EXPECT_TRUE(bytes.contains("pdfaid:part=\"1\"") && bytes.contains("pdfaid:conformance=\"B\""));
    QFile::remove(path);
}

TEST(InvoiceExport, YearPrefixNamesAndDeliveryNoteNumber) {
    InvoiceWorld w;
    w.printer().SetClock([] { return kNow; });
    InvoiceInput inv;
    inv.positions = TwoRates();
    const qint64 key = w.AddInvoice(inv);

    // Without a Zusatz setting the prefix is the year with a dash. RG_Zusatz holds it and the
    // printed number shows it, but the file name and PDF title join year and number without the
    // dash.
    const QString path = Exported(w, key);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("rechnung_202417_050320241430.pdf"));
    EXPECT_EQ(w.printer().LastVariable(QStringLiteral("RG_Zusatz")), QStringLiteral("2024-"));
    EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Rechnungsnummer")), QStringLiteral("17"));
    EXPECT_EQ(w.printer().LastPdfTitle(), QStringLiteral("Rechnung 202417"));
    EXPECT_TRUE(Flat(PdfText(path)).contains(QStringLiteral("Rechnung Nr. 2024-17")));
    QFile::remove(path);

    QTemporaryDir dir;
    PreviewResult seen;
    const QString note = dir.filePath(QStringLiteral("lieferschein.pdf"));
    EXPECT_TRUE(WithPreview([&] { return w.printer().PrintDeliveryNote(key); }, note, &seen));
    EXPECT_TRUE(seen.shown);
    // For the delivery note the number variable already holds the prefix, and RG_Zusatz and
    // Aussehen are not set at all. LastVariable returns an optional, so EXPECT_FALSE tests for
    // absence.
    EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Rechnungsnummer")),
              QStringLiteral("2024-17"));
    EXPECT_FALSE(w.printer().LastVariable(QStringLiteral("RG_Zusatz")));
    EXPECT_FALSE(w.printer().LastVariable(QStringLiteral("Aussehen")));
    EXPECT_EQ(w.printer().LastPdfTitle(), QStringLiteral("Lieferschein 17"));
    EXPECT_EQ(w.printer().LastJobName(), QStringLiteral("Lieferschein_Rechnung_17_05.03.2024"));
    EXPECT_EQ(w.printer().LastJobTitle(), QStringLiteral("Lieferschein_17_050320241430"));
    // The suggested save path is on the desktop and is named after the job title.
    EXPECT_EQ(w.printer().LastDefaultSavePath(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                  QStringLiteral("/Lieferschein17_050320241430"));
    const QString text = Flat(PdfText(note));
    EXPECT_TRUE(text.contains(QStringLiteral("Lieferschein Nr. 2024-17"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("80,00 €")));  // no prices on a delivery note
}

TEST(InvoicePrint, PreviewShowsPagesKeepsCapitalsAndRemovesItsFile) {
    InvoiceWorld w;
    w.printer().SetClock([] { return kNow; });
    w.Setting(QStringLiteral("Design"), QStringLiteral("Zusatz"), QStringLiteral("RE-"));
    InvoiceInput inv;
    inv.positions = TwoRates();
    const qint64 key = w.AddInvoice(inv);
    QTemporaryDir dir;
    PreviewResult seen;
    const QString saved = dir.filePath(QStringLiteral("gespeichert.pdf"));
    EXPECT_TRUE(
        WithPreview([&] { return w.printer().PrintInvoice(key, PrintMode::Print); }, saved, &seen));
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.pages, 1);
    EXPECT_EQ(seen.pageLabel, QStringLiteral("Seite 1 von 1"));
    EXPECT_FALSE(seen.previewFile.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(seen.previewFile));  // removed after the preview closed
    EXPECT_TRUE(Flat(PdfText(saved)).contains(QStringLiteral("Rechnung Nr. RE-17")));
    // The preview's job title is upper case, unlike the lowercased export file name for the same
    // invoice.
    EXPECT_EQ(w.printer().LastJobTitle(), QStringLiteral("RECHNUNG_RE-17_050320241430"));
    EXPECT_EQ(w.printer().LastDefaultSavePath(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                  QStringLiteral("/RECHNUNG_RE-17_050320241430"));
    // Printing exports nothing, so no exported path is left over.
    EXPECT_TRUE(w.printer().ExportedPath().isEmpty());
    const QString pictures = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
    if (!pictures.isEmpty()) seen.picture.save(pictures + QStringLiteral("/preview-window.png"));
    // The window shows a page, not an empty grey area.
    int dark = 0;
    // Every third pixel is sampled, and a gray value below 100 counts as dark. More than 100 dark
    // samples mean a page is drawn.
    for (int y = 0; y < seen.picture.height(); y += 3)
        for (int x = 0; x < seen.picture.width(); x += 3)
            if (qGray(seen.picture.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 100);
}

TEST(InvoiceVariables, CompanyCustomerAndInvoiceValues) {
    InvoiceWorld w;
    const qint64 customer =
        w.AddCustomer({{QStringLiteral("ust"), QStringLiteral("ATU12345678")},
                       {QStringLiteral("liefer"), QStringLiteral("Baustelle Nord")}});
    InvoiceInput inv;
    inv.customer = customer;
    inv.positions = TwoRates();
    const qint64 key = w.AddInvoice(inv);
    const QString path = Exported(w, key);
    QFile::remove(path);
    // Returns the last job's variable, or the marker <fehlt> when it was not set, so a missing
    // variable fails with a readable value.
    auto v = [&](const char* name) {
        return w.printer()
            .LastVariable(QString::fromUtf8(name))
            .value_or(QStringLiteral("<fehlt>"));
    };
    EXPECT_EQ(v("Absender_Brieffenster"),
              QStringLiteral("Holzwerk Brandt GmbH * Brandt * Lindenallee 12 * 04109 Leipzig"));
    EXPECT_EQ(v("Adresse"),
              QStringLiteral(
                  "Holzwerk Brandt GmbH\nJana Brandt\nLindenallee 12\n04109 Leipzig\nDeutschland"));
    EXPECT_EQ(v("Kommunikationsdaten"),
              QStringLiteral("info@holzwerk-brandt.de\nwww.holzwerk-brandt.de"));
    EXPECT_EQ(v("Steuernummer"), QStringLiteral("Steuernummer\n231/456/78901"));
    EXPECT_EQ(v("Umsatzsteuernummer"), QStringLiteral("DE123456789"));
    EXPECT_EQ(v("Telefon"), QStringLiteral("0341 555123"));
    EXPECT_EQ(v("Telefax"), QStringLiteral("0341 555124"));
    EXPECT_EQ(v("Ansprechpartner"), QStringLiteral("Brandt"));
    EXPECT_EQ(v("Bankverbindung"),
              QStringLiteral("Sparkasse Leipzig÷WELADE8LXXX\nDE89370400440532013000\n\n÷\n"));
    EXPECT_EQ(v("Bankverbindung_Rechnungsbereich"),
              QStringLiteral("Sparkasse Leipzig\nDE89370400440532013000\nWELADE8LXXX"));
    EXPECT_TRUE(v("Abschlussformel").startsWith(QStringLiteral("Mit freundlichen Grüßen\n")));
    // The logo path points into the world's home data folder.
    EXPECT_EQ(v("Logo-Datei"), w.file().home().Path(QStringLiteral("data/Firmenlogo.jpg")));
    EXPECT_EQ(v("Kundennummer"), QStringLiteral("10023"));
    EXPECT_EQ(v("USTID_Kunde"), QStringLiteral("ATU12345678"));
    EXPECT_EQ(v("Lieferadresse"), QStringLiteral("Baustelle Nord"));
    EXPECT_EQ(v("Text_Steuerbefreiung"),
              QStringLiteral("Steuerfreie Lieferung gem. § 4 Nr1 a/b UStG"));
    EXPECT_EQ(v("Kleinunternehmer"), QStringLiteral("False"));
    EXPECT_EQ(v("Sub"), QStringLiteral("False"));
    EXPECT_EQ(v("Aussehen"), QStringLiteral("1"));
    EXPECT_EQ(v("Logodruck"), QStringLiteral("1"));
    // The barcode variable is the invoice key that AddInvoice returned.
    EXPECT_EQ(v("Barcode"), QString::number(key));
    EXPECT_EQ(v("Rechnungsdatum"), QStringLiteral("05.03.2024"));
    EXPECT_EQ(v("Einleitungsstext"), inv.opening);
    EXPECT_EQ(v("Abschlusstext"), inv.closing);
    EXPECT_EQ(v("Zahlungsbedingung"), inv.paymentTerm);
    EXPECT_EQ(v("AngebotsID"), QString());
    // Satz1 is the 7 % rate, and Satz2_Betrag is the 19 % tax: 19 % of 422,00 = 80,18.
    EXPECT_EQ(v("Satz1"), QStringLiteral("7"));
    EXPECT_EQ(v("Satz2_Betrag"), QStringLiteral("80,18"));
    using report::VarType;
    // Besides its value, each variable carries a report::VarType; these checks pin one variable of
    // each kind.
    EXPECT_EQ(w.printer().LastVariableType(QStringLiteral("Kleinunternehmer")), VarType::Boolean);
    EXPECT_EQ(w.printer().LastVariableType(QStringLiteral("Freitext")), VarType::Rtf);
    EXPECT_EQ(w.printer().LastVariableType(QStringLiteral("Lieferadresse")), VarType::Rtf);
    EXPECT_EQ(w.printer().LastVariableType(QStringLiteral("Logo-Datei")), VarType::Picture);
    EXPECT_EQ(w.printer().LastVariableType(QStringLiteral("Barcode")), VarType::Barcode);
    EXPECT_EQ(w.printer().LastVariableType(QStringLiteral("Rechnungsnummer")), VarType::Text);
}

TEST(InvoiceVariables, RecipientBlockAndLetterWindowLine) {
    struct Case {
        QString frei;
        QString expected;
    };
    for (const Case& c :
         {Case{QString(),
               QStringLiteral("Meier Bau KG\nMeier\nAm Markt 3\n01067 Dresden\nDeutschland")},
          Case{QStringLiteral("z. Hd. Einkauf"),
               QStringLiteral("Meier Bau KG\nMeier\nz. Hd. Einkauf\nAm Markt 3\n01067 "
                              "Dresden\nDeutschland")}}) {
        InvoiceWorld w;
        InvoiceInput inv;
        inv.customer = w.AddCustomer({{QStringLiteral("frei"), c.frei}});
        const QString path = Exported(w, w.AddInvoice(inv));
        const QString block =
            w.printer().LastVariable(QStringLiteral("Rechnungsempfänger")).value_or(QString());
        EXPECT_EQ(block, c.expected);
        // Without frei the block has five lines. A frei value is inserted as the third line, which
        // gives six.
        EXPECT_EQ(block.count(QLatin1Char('\n')) + 1, c.frei.isEmpty() ? 5 : 6);
        QFile::remove(path);
    }
    InvoiceWorld w;
    // Clearing a1 changes the first part of the letter-window line. The PDF check shows that the
    // changed line is printed as well as set.
    w.SetSender({{QStringLiteral("a1"), QString()}});
    const QString path = Exported(w, w.AddInvoice({}));
    EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Absender_Brieffenster")),
              QStringLiteral("Jana * Brandt * Lindenallee 12 * 04109 Leipzig"));
    EXPECT_TRUE(PdfText(path).contains(QStringLiteral("Jana * Brandt * Lindenallee 12")));
    QFile::remove(path);
}

TEST(InvoiceVariables, GroupingSalutationAndTemplateSuffix) {
    {  // Highest group 1 and 2.
        for (int group : {1, 2}) {
            InvoiceWorld w;
            InvoiceInput inv;
            // The first position has no group and the second has the tested one, so the tested
            // group is the highest.
            inv.positions = {{.name = QStringLiteral("A")},
                             {.name = QStringLiteral("B"), .group = group}};
            const QString path = Exported(w, w.AddInvoice(inv));
            // With group 2, Gruppierung is True and the table prints a Gr./Pos. column; with group
            // 1 alone, both stay off.
            EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Gruppierung")),
                      group >= 2 ? QStringLiteral("True") : QStringLiteral("False"));
            EXPECT_EQ(PdfText(path).contains(QStringLiteral("Gr./Pos.")), group >= 2);
            QFile::remove(path);
        }
    }
    {  // Salutation.
        struct Case {
            QString anrede;
            QString k2;
            QString k4;
            QString start;
        };
        // A k2 of "Herr" is joined with k4 and a comma, and a k2 that is already a full greeting
        // is used alone. With Anrede 0 the intro starts without a salutation. In every case the
        // intro ends with the opening text.
        for (const Case& c : {Case{"1", "Herr", "Meier", "Herr Meier,\n\n"},
                              Case{"1", "Sehr geehrte Damen und Herren", "Meier",
                                   "Sehr geehrte Damen und Herren,\n\n"},
                              Case{"0", "Herr", "Meier", "vielen Dank"}}) {
            InvoiceWorld w;
            w.Setting(QStringLiteral("Design"), QStringLiteral("Anrede"), c.anrede);
            InvoiceInput inv;
            inv.customer =
                w.AddCustomer({{QStringLiteral("k2"), c.k2}, {QStringLiteral("k4"), c.k4}});
            const qint64 key = w.AddInvoice(inv);
            const QString path = Exported(w, key);
            const QString intro =
                w.printer().LastVariable(QStringLiteral("Einleitungsstext")).value_or(QString());
            EXPECT_TRUE(intro.startsWith(c.start)) << intro.toStdString();
            EXPECT_TRUE(intro.endsWith(inv.opening));
            QFile::remove(path);
            // The delivery note never carries the salutation.
            PreviewResult seen;
            QTemporaryDir dir;
            EXPECT_TRUE(WithPreview([&] { return w.printer().PrintDeliveryNote(key); },
                                    dir.filePath(QStringLiteral("l.pdf")), &seen));
            EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Einleitungsstext")), inv.opening);
        }
    }
    {  // "_1" only with both account number and bank code of the second connection.
        struct Case {
            QString b6, b7;
            QString suffix;
        };
        // The four cases cover neither field, each one alone and both. The second bank's name is
        // checked in the PDF only when _1 was chosen.
        for (const Case& c : {Case{"", "", ""}, Case{"7654321", "", ""}, Case{"", "86096561", ""},
                              Case{"7654321", "86096561", "_1"}}) {
            InvoiceWorld w;
            w.SetSecondBank(c.b6, c.b7);
            // Design/Setting 1 picks template 1, so the expected file name is 1.lst or 1_1.lst.
            w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), QStringLiteral("1"));
            const QString path = Exported(w, w.AddInvoice({}));
            EXPECT_EQ(QFileInfo(w.printer().LastTemplate()).fileName(),
                      QStringLiteral("1") + c.suffix + QStringLiteral(".lst"));
            if (!c.suffix.isEmpty())
                EXPECT_TRUE(PdfText(path).contains(QStringLiteral("Volksbank Leipzig")));
            QFile::remove(path);
        }
    }
}

TEST(InvoiceTaxNotes, SmallBusinessSubcontractorAndEuDelivery) {
    {
        InvoiceWorld w;
        w.Setting(QStringLiteral("User"), QStringLiteral("Kleinunternehmer"), QStringLiteral("1"));
        InvoiceInput inv;
        inv.locked = true;
        // Net 2 × 50 = 100 is also the total, since no tax line may appear.
        inv.positions = {{.name = QStringLiteral("Reparatur"),
                          .quantity = 2,
                          .price = 50,
                          .rate = QStringLiteral("0")}};
        const QString path = Exported(w, w.AddInvoice(inv));
        const QString text = Flat(PdfText(path));
        EXPECT_TRUE(
            text.contains(QStringLiteral("Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.")));
        // Neither a tax-on line nor a line ending in the tax header may appear; Flat keeps the
        // newline the second check looks for.
        EXPECT_FALSE(text.contains(QStringLiteral("USt. auf")));
        EXPECT_FALSE(text.contains(QStringLiteral("USt.\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("Gesamtbetrag 100,00 €"))) << text.toStdString();
        QFile::remove(path);
    }
    {
        InvoiceWorld w;
        w.Setting(QStringLiteral("User"), QStringLiteral("Sub"), QStringLiteral("1"));
        InvoiceInput inv;
        inv.locked = true;
        // The customer's VAT id must be printed beside the reverse-charge note.
        inv.customer = w.AddCustomer({{QStringLiteral("ust"), QStringLiteral("DE999999999")}});
        inv.positions = {{.name = QStringLiteral("Trockenbau"),
                          .quantity = 10,
                          .price = 35,
                          .rate = QStringLiteral("0")}};
        const QString path = Exported(w, w.AddInvoice(inv));
        const QString text = Flat(PdfText(path));
        EXPECT_TRUE(text.contains(QStringLiteral("Steuerschuldnerschaft des Leistungsempfängers")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("DE999999999")));
        QFile::remove(path);
    }
    {
        InvoiceWorld w;
        InvoiceInput inv;
        // An EU delivery prints the exemption note, the customer's VAT id and a 0 % tax line on
        // the full 900,00.
        inv.euDelivery = true;
        inv.customer = w.AddCustomer({{QStringLiteral("ust"), QStringLiteral("ATU12345678")},
                                      {QStringLiteral("k7"), QStringLiteral("Österreich")}});
        inv.positions = {{.name = QStringLiteral("Werkbank"),
                          .quantity = 1,
                          .price = 900,
                          .rate = QStringLiteral("0")}};
        const QString path = Exported(w, w.AddInvoice(inv));
        const QString text = Flat(PdfText(path));
        EXPECT_TRUE(text.contains(QStringLiteral("Steuerfreie Lieferung gem. § 4 Nr1 a/b UStG")))
            << text.toStdString();
        EXPECT_TRUE(
            text.contains(QStringLiteral("USt-IdNr. des Leistungsempfängers: ATU12345678")));
        EXPECT_TRUE(text.contains(QStringLiteral("zuzüglich 0 % USt. auf 900,00 € 0,00 €")));
        QFile::remove(path);
    }
}

TEST(InvoiceTaxNotes, GrossPricesShowTheVatContained) {
    InvoiceWorld w;
    InvoiceInput inv;
    inv.grossPrices = true;
    // With gross prices the tax is taken out of the prices: 119 at 19 % is 100 net plus 19,00, and
    // 21,40 at 7 % is 20 net plus 1,40. That gives net 120,00 and total 140,40, and the tax lines
    // read darin enthalten instead of zuzüglich.
    inv.positions = {{.name = QStringLiteral("Hocker"), .quantity = 1, .price = 119},
                     {.name = QStringLiteral("Bastelbuch"),
                      .quantity = 1,
                      .price = 21.4,
                      .rate = QStringLiteral("7")}};
    const QString path = Exported(w, w.AddInvoice(inv));
    const QString text = Flat(PdfText(path));
    EXPECT_EQ(w.printer().LastVariable(QStringLiteral("Bruttopreise")), QStringLiteral("True"));
    EXPECT_TRUE(text.contains(QStringLiteral("Nettobetrag 120,00 €"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Gesamtbetrag 140,40 €")));
    EXPECT_TRUE(text.contains(QStringLiteral("darin enthalten 7 % USt. auf 20,00 € netto 1,40 €")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("darin enthalten 19 % USt. auf 100,00 € netto 19,00 €")));
    EXPECT_FALSE(text.contains(QStringLiteral("zuzüglich")));
    QFile::remove(path);
}

TEST(InvoiceLayout, SixtyPositionsSpanPagesWithHeaderAndCarriedSubtotal) {
    InvoiceWorld w;
    InvoiceInput inv;
    double total = 0;
    // Price i and quantity 1 make each position's amount equal to its own number. The total is
    // then 1 + … + 60 = 1830, and a page's subtotal can be worked out from the position numbers
    // printed on it.
    for (int i = 1; i <= 60; ++i) {
        inv.positions.push_back(
            {.name = QStringLiteral("Position %1").arg(i), .quantity = 1, .price = double(i)});
        total += i;
    }
    const QString path = Exported(w, w.AddInvoice(inv));
    EXPECT_EQ(PdfPages(path), 3);
    // The text is split on form feeds, one part per page.
    const QStringList pages = PdfText(path).split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(Flat(pages[0]).contains(QStringLiteral("Seite 1 von 3")));
    EXPECT_TRUE(Flat(pages[2]).contains(QStringLiteral("Seite 3 von 3")));
    const QRegularExpression carriedOut(
        QStringLiteral("Zwischensumme \\(Übertrag\\): ([0-9.,]+) €"));
    // The incoming line names the previous page with a single digit, which is enough for three
    // pages.
    const QRegularExpression carriedIn(QStringLiteral("Übertrag von Seite (\\d): ([0-9.,]+) €"));
    double sumOfPage1 = 0;
    for (int i = 0; i < 2; ++i) {
        const QString page = Flat(pages[i]);
        const QString next = Flat(pages[i + 1]);
        const auto out = carriedOut.match(page);
        const auto in = carriedIn.match(next);
        ASSERT_TRUE(out.hasMatch()) << page.toStdString();
        ASSERT_TRUE(in.hasMatch()) << next.toStdString();
        EXPECT_EQ(in.captured(1).toInt(), i + 1);
        EXPECT_EQ(out.captured(1), in.captured(2));  // the same amount leaves and arrives
        // The table header is repeated at the top of each following page.
        EXPECT_TRUE(
            next.contains(QStringLiteral("Pos. Menge Bezeichnung USt. Einzelpreis Gesamt")));
        if (i == 0) {
            // The subtotal is the sum of the positions printed on page 1.
            const QRegularExpression pos(QStringLiteral("Position (\\d+)"));
            for (auto it = pos.globalMatch(page); it.hasNext();)
                sumOfPage1 += it.next().captured(1).toInt();
            // FormatAmountText gives the same amount format as the printed subtotal, so the
            // strings are compared directly.
            EXPECT_EQ(out.captured(1), report::FormatAmountText(sumOfPage1));
        }
    }
    // The last page ends with the totals instead of a carried subtotal.
    EXPECT_FALSE(Flat(pages[2]).contains(QStringLiteral("Zwischensumme")));
    EXPECT_TRUE(Flat(pages[2]).contains(QStringLiteral("Nettobetrag ") +
                                        report::FormatAmountText(total) + QStringLiteral(" €")));
    QFile::remove(path);
}

TEST(InvoicePrint, InvoiceWithoutPositionsPrintsHeadAndTotals) {
    InvoiceWorld w;
    // An invoice with no positions still gets a number and prints a zero total.
    const QString path = Exported(w, w.AddInvoice({}));
    const QString text = Flat(PdfText(path));
    EXPECT_TRUE(text.contains(QStringLiteral("Rechnung Nr. 2024-17")));
    EXPECT_TRUE(text.contains(QStringLiteral("Gesamtbetrag 0,00 €"))) << text.toStdString();
    QFile::remove(path);
}

TEST(InvoicePrint, CancellingInTheProgressBoxEndsWithFalse) {
    InvoiceWorld w;
    InvoiceInput inv;
    for (int i = 0; i < 40; ++i) inv.positions.push_back({.name = QStringLiteral("P%1").arg(i)});
    const qint64 key = w.AddInvoice(inv);
    bool boxHadCancel = false;
    // The hook runs as the job starts and hands over its progress box. The click is posted with a
    // zero timer, so it happens only once events are processed while the job runs.
    w.printer().OnJobStarted([&](report::ReportJob& job) {
        QProgressDialog* box = job.Box();
        ASSERT_NE(box, nullptr);
        auto* button = box->findChild<QPushButton*>();
        boxHadCancel = button != nullptr;
        // The user presses "Abbrechen" while the positions are printed.
        QTimer::singleShot(0, box, [button] {
            if (button) button->click();
        });
    });
    PreviewResult seen;
    QTemporaryDir dir;
    // A cancelled print returns false, shows no preview and raises no notice.
    EXPECT_FALSE(WithPreview([&] { return w.printer().PrintInvoice(key, PrintMode::Print); },
                             dir.filePath(QStringLiteral("x.pdf")), &seen));
    EXPECT_TRUE(boxHadCancel);
    EXPECT_FALSE(seen.shown);
    EXPECT_TRUE(w.ui().notices.isEmpty());
}

TEST(InvoicePrint, BrokenTemplatesAreToldWithFileLineAndReason) {
    // The shipped template 0.lst from the source tree is the valid base for each broken variant.
    const QString good = [] {
        QFile f(QStringLiteral(QUORVIN_SOURCE_DIR "/Vorlagen/0.lst"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    // The one-based line of <body> is the number of newlines before it plus one. Each case inserts
    // text right after <body>, so the error is on the next line, or on the line after that for the
    // text inside a row.
    const int bodyLine =
        good.left(good.indexOf(QStringLiteral("<body>"))).count(QLatin1Char('\n')) + 1;
    struct Case {
        QString text;
        int line;
        QString reason;
    };
    for (const Case& c : {
             Case{QString(good).replace(QStringLiteral("<body>"), QStringLiteral("<body>\n</row>")),
                  bodyLine + 1, QStringLiteral("ungültiges XML")},
             Case{QString(good).replace(QStringLiteral("<body>"),
                                        QStringLiteral("<body>\n<absatz/>")),
                  bodyLine + 1, QStringLiteral("unbekanntes Element <absatz>")},
             Case{QString(good).replace(QStringLiteral("<body>"),
                                        QStringLiteral("<body>\n<row if=\"rabatt >\"/>")),
                  bodyLine + 1, QStringLiteral("Ausdruck „rabatt >“")},
             Case{
                 QString(good).replace(
                     QStringLiteral("<body>"),
                     QStringLiteral(
                         "<body>\n<row>\n<text x=\"25\" w=\"50\">{Rechnungsnumer}</text>\n</row>")),
                 bodyLine + 2, QStringLiteral("unbekannte Variable „Rechnungsnumer“")},
             Case{QString(), 0, QStringLiteral("die Datei fehlt")},
         }) {
        SCOPED_TRACE(c.reason.toStdString());
        InvoiceWorld w;
        const QString file = w.file().home().Path(QStringLiteral("Vorlagen/0.lst"));
        QFile::remove(file);
        // An empty case text leaves the template deleted, which is the missing-file case.
        if (!c.text.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text.toUtf8());
        }
        const qint64 key = w.AddInvoice({});
        // Export and print must fail the same way, each with exactly one notice; takeFirst empties
        // the list, so the second mode starts from none.
        for (PrintMode mode : {PrintMode::Export, PrintMode::Print}) {
            EXPECT_FALSE(w.printer().PrintInvoice(key, mode));
            ASSERT_EQ(w.ui().notices.size(), 1);
            const QString message = w.ui().notices.takeFirst();
            EXPECT_TRUE(message.startsWith(
                QStringLiteral("Fehler beim Start des Designers. Bitte beim Support melden!")));
            EXPECT_TRUE(message.contains(file)) << message.toStdString();
            EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
            if (c.line > 0)
                EXPECT_TRUE(message.contains(QStringLiteral("(Zeile %1)").arg(c.line)))
                    << message.toStdString();
            // A failed export leaves no exported path behind.
            EXPECT_TRUE(w.printer().ExportedPath().isEmpty());
        }
        w.ui().shown.clear();
    }
}

TEST(GiroCode, ScannerReadsTheTransferFromThePrintedPage) {
    InvoiceWorld w;
    InvoiceInput inv;
    inv.positions = TwoRates();
    const QString path = Exported(w, w.AddInvoice(inv));
    QTemporaryDir dir;
    // The first page is rendered at 200 dpi so zbarimg can read the code; --raw prints only the
    // payload and -q hides its summary.
    const QString png = PdfPagePng(path, 1, 200, dir.filePath(QStringLiteral("seite1")));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    const QString decoded = QString::fromUtf8(zbar.readAllStandardOutput());
    // The payload holds EUR523.37, the same total as the TwoRates worked example, and the invoice
    // number as printed with its prefix.
    EXPECT_EQ(decoded.trimmed(),
              QStringLiteral(
                  "BCD\n002\n1\nSCT\nWELADE8LXXX\nHolzwerk Brandt GmbH\nDE89370400440532013000\n"
                  "EUR523.37\n\n\nRechnung 2024-17"));
    EXPECT_TRUE(Flat(PdfText(path)).contains(QStringLiteral("Bezahlen mit Code")));
    QFile::remove(path);

    // No code without an IBAN, or when nothing is left to pay.
    for (int variant : {0, 1}) {
        InvoiceWorld o;
        if (variant == 0) o.SetSender({}, {{QStringLiteral("b4"), QString()}});
        InvoiceInput paid;
        paid.positions = TwoRates();
        paid.state = variant == 1 ? 2 : 0;
        const QString p = Exported(o, o.AddInvoice(paid));
        // In both variants the GiroCode variable is set but empty, and the payment line is left
        // off the page.
        EXPECT_EQ(o.printer().LastVariable(QStringLiteral("GiroCode")), QString());
        EXPECT_FALSE(PdfText(p).contains(QStringLiteral("Bezahlen mit Code")));
        QFile::remove(p);
    }
}

TEST(DeliveryNote, DesignerOpensFirstAndSavesTheTemplateInPlace) {
    InvoiceWorld w;
    // designerMode makes PrintDeliveryNote open the template designer first. The designer is
    // driven from a timer because the print call does not return while it is open.
    w.ctx().designerMode = true;
    InvoiceInput inv;
    inv.positions = TwoRates();
    const qint64 key = w.AddInvoice(inv);
    const QString file = w.file().home().Path(QStringLiteral("Vorlagen/lieferschein.lst"));
    int previewPages = 0;
    int brokenLine = 0;
    QString brokenText;
    QTimer timer;
    timer.setInterval(20);
    // Polls every 20 ms for a visible TemplateDesigner among the top-level widgets and stops the
    // timer the first time it finds one, so the edits run once.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* designer = qobject_cast<report::TemplateDesigner*>(top);
            if (!designer || !designer->isVisible()) continue;
            timer.stop();
            previewPages = designer->PreviewPages();
            const QString original = designer->Text();
            // First comes a broken text with an unknown element right after <body>; Refresh then
            // records the error line and message.
            designer->SetText(QString(original).replace(QStringLiteral("<body>"),
                                                        QStringLiteral("<body>\n<bild/>")));
            designer->Refresh();
            brokenLine = designer->ErrorLine();
            for (QPushButton* b : designer->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Zur &Fehlerzeile")) b->click();  // shows the line
            brokenText = designer->ErrorText();
            if (const QString pictures = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
                !pictures.isEmpty())
                designer->grab().save(pictures +
                                      QStringLiteral("/designer-lieferschein-fehler.png"));
            // Then a valid text with one heading changed is refreshed and saved over the template
            // file. Accepting the designer lets the delivery note print from the saved template.
            designer->SetText(QString(original).replace(
                QStringLiteral("Lieferschein Nr. {Rechnungsnummer}</text>\n</row>"),
                QStringLiteral("Lieferschein Nummer {Rechnungsnummer}</text>\n</row>")));
            designer->Refresh();
            designer->Save();
            designer->accept();
            return;
        }
    });
    timer.start();
    QTemporaryDir dir;
    PreviewResult seen;
    const QString pdf = dir.filePath(QStringLiteral("l.pdf"));
    EXPECT_TRUE(WithPreview([&] { return w.printer().PrintDeliveryNote(key); }, pdf, &seen));
    // The designer's own preview showed one page.
    EXPECT_EQ(previewPages, 1);
    const QString text = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    // The saved file is read back. The edit added no lines before <body>, so bodyLine also fits
    // the broken text.
    const int bodyLine =
        text.left(text.indexOf(QStringLiteral("<body>"))).count(QLatin1Char('\n')) + 1;
    EXPECT_EQ(brokenLine, bodyLine + 1);
    EXPECT_TRUE(brokenText.contains(QStringLiteral("unbekanntes Element <bild>")))
        << brokenText.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lieferschein Nummer {Rechnungsnummer}")));
    // The PDF shows the edited heading, so the print used the saved template.
    EXPECT_TRUE(Flat(PdfText(pdf)).contains(QStringLiteral("Lieferschein Nummer 2024-17")));
}

}  // namespace
}  // namespace quorvin::test
