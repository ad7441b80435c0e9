/*
 * Prints sample invoices and delivery notes through the report engine and turns chosen pages of
 * the PDFs into PNG files. The first test also checks that each picture is not blank; the second
 * only checks that each picture loads. Each case builds a fresh InvoiceWorld, changes settings
 * before adding the invoice, prints it and converts the PDF with PdfPagePng into the output
 * folder, then removes the PDF.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "invoice_fixture.h"

namespace quorvin::test {
namespace {

// Page 1 of every design as a PNG picture for people to look at. The folder is
// $QUORVIN_DESIGN_PICTURES (scripts/render-designs sets it), else a temporary one.
TEST(DesignPictures, RendersPageOneOfEveryTemplate) {
    // The scratch folder lives for the whole test. It is the fallback output and also holds the
    // delivery-note PDFs, so any pictures written into it are deleted when the test ends.
    QTemporaryDir scratch;
    QString out = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
    if (out.isEmpty()) out = scratch.path();
    QDir().mkpath(out);

    // name is the PNG's base name and design goes into the Design/Setting value. secondBank fills
    // both fields of the second bank connection, and deliveryNote prints a delivery note instead
    // of an invoice.
    struct Case {
        QString name;
        QString design;
        bool secondBank;
        bool deliveryNote;
    };
    for (const Case& c :
         {Case{"0", "0", false, false}, Case{"0_1", "0", true, false}, Case{"1", "1", false, false},
          Case{"1_1", "1", true, false}, Case{"2", "2", false, false},
          Case{"2_1", "2", true, false}, Case{"lieferschein", "0", false, true},
          Case{"lieferschein_1", "0", true, true}}) {
        SCOPED_TRACE(c.name.toStdString());
        InvoiceWorld w;
        w.WriteLogo();
        if (c.secondBank) w.SetSecondBank(QStringLiteral("7654321"), QStringLiteral("86096561"));
        w.Setting(QStringLiteral("Design"), QStringLiteral("Setting"), c.design);
        w.Setting(QStringLiteral("Design"), QStringLiteral("Anrede"), QStringLiteral("1"));
        InvoiceInput inv;
        // The positions cover a rich-text description, an article number, a fractional quantity
        // with a discount, a line with an empty rate and only a description, and the 7 % rate, so
        // every design shows each kind of line.
        inv.positions = {
            {.name = QStringLiteral("Eichenholz-Tisch „Leipzig“"),
             .quantity = 1,
             .price = 1290,
             .description = QStringLiteral(
                 "<p>Massivholz, geölt, <b>180 × 90 cm</b>, <i>Lieferung frei Haus</i></p>"),
             .articleNumber = QStringLiteral("T-180")},
            {.name = QStringLiteral("Stuhl „Auwald“"),
             .quantity = 6,
             .price = 189.5,
             .articleNumber = QStringLiteral("S-02")},
            {.name = QStringLiteral("Montage vor Ort"),
             .quantity = 2.5,
             .price = 58,
             .discount = 10},
            {.name = QStringLiteral("Sonderzubehör"),
             .rate = QString(),
             .description = QStringLiteral("Auf Wunsch liefern wir passende Sitzkissen nach.")},
            {.name = QStringLiteral("Fachbuch Holzpflege"),
             .quantity = 1,
             .price = 24.9,
             .rate = QStringLiteral("7")},
        };
        const qint64 key = w.AddInvoice(inv);
        bool ok = false;
        QString pdf;
        if (c.deliveryNote) {
            // The delivery note goes to the preview; the picture is made of what it shows.
            pdf = scratch.filePath(c.name + QStringLiteral(".pdf"));
            PreviewResult seen;
            ok = WithPreview([&] { return w.printer().PrintDeliveryNote(key); }, pdf, &seen);
        } else {
            // Export mode writes the PDF itself, and ExportedPath names it.
            ok = w.printer().PrintInvoice(key, invoicing::PrintMode::Export);
            pdf = w.printer().ExportedPath();
        }
        // On failure, the notices the printer raised are shown with the assertion.
        ASSERT_TRUE(ok) << w.ui().notices.join(QStringLiteral(" | ")).toStdString();
        const QString png = PdfPagePng(pdf, 1, 110, out + QStringLiteral("/") + c.name);
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        // Something is printed on the page: far from all pixels are white.
        int dark = 0;
        // Every fourth pixel in each direction is sampled, a sixteenth of the page. More than 500
        // samples with a gray value below 128 count as printed content.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                if (qGray(image.pixel(x, y)) < 128) ++dark;
        EXPECT_GT(dark, 500);
        QFile::remove(pdf);
    }
}

// Further pages people look at: every page of a long invoice (repeated header, carried subtotal),
// a small business's invoice and one without header and footer for pre-printed paper.
TEST(DesignPictures, RendersLongAndSpecialInvoices) {
    QTemporaryDir scratch;
    QString out = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
    if (out.isEmpty()) out = scratch.path();
    QDir().mkpath(out);
    {
        InvoiceWorld w;
        w.WriteLogo();
        InvoiceInput inv;
        // 60 positions spread over several pages. Quantities cycle 2, 3, 4, 1 through i % 4 + 1,
        // prices rise by 4,5 per position, and positions after 30 move into group 2.
        for (int i = 1; i <= 60; ++i)
            inv.positions.push_back({.name = QStringLiteral("Position %1").arg(i),
                                     .quantity = double(i % 4 + 1),
                                     .price = 4.5 * i,
                                     .group = i > 30 ? 2 : 1});
        ASSERT_TRUE(w.printer().PrintInvoice(w.AddInvoice(inv), invoicing::PrintMode::Export));
        const QString pdf = w.printer().ExportedPath();
        // Every page the layout produced is rendered at 80 dpi.
        for (int page = 1; page <= PdfPages(pdf); ++page)
            EXPECT_FALSE(
                QImage(PdfPagePng(pdf, page, 80,
                                  out + QStringLiteral("/0-60-positionen-seite%1").arg(page)))
                    .isNull());
        QFile::remove(pdf);
    }
    {
        InvoiceWorld w;
        w.WriteLogo();
        w.Setting(QStringLiteral("User"), QStringLiteral("Kleinunternehmer"), QStringLiteral("1"));
        w.Setting(QStringLiteral("Design"), QStringLiteral("Ansicht"), QStringLiteral("0"));
        w.Setting(QStringLiteral("Design"), QStringLiteral("Logo"), QStringLiteral("0"));
        InvoiceInput inv;
        // The invoice is locked and discounted by 5 %, and both positions carry rate 0, together
        // with the Kleinunternehmer setting.
        inv.locked = true;
        inv.discount = 5;
        inv.positions = {{.name = QStringLiteral("Gartenpflege"),
                          .quantity = 6,
                          .price = 32,
                          .rate = QStringLiteral("0")},
                         {.name = QStringLiteral("Grünschnitt entsorgen"),
                          .quantity = 1,
                          .price = 45,
                          .rate = QStringLiteral("0")}};
        ASSERT_TRUE(w.printer().PrintInvoice(w.AddInvoice(inv), invoicing::PrintMode::Export));
        const QString pdf = w.printer().ExportedPath();
        EXPECT_FALSE(
            QImage(PdfPagePng(pdf, 1, 80, out + QStringLiteral("/0-kleinunternehmer-ohne-kopf")))
                .isNull());
        QFile::remove(pdf);
    }
}

}  // namespace
}  // namespace quorvin::test
