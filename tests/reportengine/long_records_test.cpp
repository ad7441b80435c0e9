#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "invoice_fixture.h"

namespace quorvin::test {
namespace {

using invoicing::PrintMode;

constexpr double kPointsPerMm = 72.0 / 25.4;
// The invoice designs' body ends 261 mm from the top; their footer begins at 270 mm.
constexpr double kBodyBottomMm = 261;

struct Word {
    int page = 0;  // from 1
    QString text;
    double top = 0, bottom = 0;  // mm from the page's top edge
};

// Every word of a PDF with its place, as pdftotext -bbox reports it.
std::vector<Word> Words(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> out;
    int page = 0;
    const QRegularExpression token(
        QStringLiteral("<page |<word xMin=\"[-0-9.]+\" yMin=\"([-0-9.]+)\" xMax=\"[-0-9.]+\" "
                       "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    for (auto it = token.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        out.push_back({page, m.captured(3), m.captured(1).toDouble() / kPointsPerMm,
                       m.captured(2).toDouble() / kPointsPerMm});
    }
    return out;
}

// The PDF/A-1b validator beside the repository (../shared/pdfa); its report on failure.
QString PdfaProblems(const QStringList& pdfs) {
    const QString validator = QStringLiteral(QUORVIN_SOURCE_DIR "/../shared/pdfa/validate-pdfa1b");
    if (!QFile::exists(validator)) return QStringLiteral("validator missing: ") + validator;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Through bash: the shared folder may be laid out without execute bits.
    p.start(QStringLiteral("bash"), QStringList{validator} + pdfs);
    p.waitForFinished(300000);
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : out;
}

QString DescriptionLines(int count, bool html) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("Arbeitsschritt-%1 erledigt").arg(i);
    return html
               ? QStringLiteral("<p>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>")
               : lines.join(QLatin1Char('\n'));
}

double Amount(const QString& text) {
    return QString(text)
        .remove(QLatin1Char('.'))
        .replace(QLatin1Char(','), QLatin1Char('.'))
        .toDouble();
}

// A first position whose description is longer than a page: it continues on the next pages
// under the repeated header, every line once and inside the body, the carry-over counting it
// once, and the file stays PDF/A.
TEST(LongPosition, DescriptionContinuesOnTheNextPagesAndNothingIsLost) {
    QTemporaryDir keep;
    QStringList pdfs;
    struct Case {
        int lines;
        bool html;
        int minPages;
    };
    for (const Case& c : {Case{36, false, 2}, Case{120, true, 3}, Case{120, false, 3}}) {
        SCOPED_TRACE(c.lines);
        InvoiceWorld w;
        InvoiceInput inv;
        inv.positions = {{.name = QStringLiteral("Montage Werkstatt"),
                          .quantity = 1,
                          .price = 1000,
                          .description = DescriptionLines(c.lines, c.html)},
                         {.name = QStringLiteral("Anfahrt"), .quantity = 1, .price = 50}};
        ASSERT_TRUE(w.printer().PrintInvoice(w.AddInvoice(inv), PrintMode::Export))
            << w.ui().notices.join(QStringLiteral(" | ")).toStdString();
        const QString pdf =
            keep.filePath(QStringLiteral("lang-%1-%2.pdf").arg(c.lines).arg(c.html));
        ASSERT_TRUE(QFile::rename(w.printer().ExportedPath(), pdf));
        pdfs << pdf;
        const int pages = PdfPages(pdf);
        EXPECT_GE(pages, c.minPages);
        if (const QString pictures = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
            !pictures.isEmpty() && c.html)
            for (int page = 1; page <= pages; ++page)
                PdfPagePng(pdf, page, 80,
                           pictures + QStringLiteral("/0-lange-beschreibung-seite%1").arg(page));

        std::map<int, int> seen;  // line number → times printed
        for (const Word& word : Words(pdf)) {
            EXPECT_GE(word.top, 0) << word.text.toStdString();
            EXPECT_LE(word.bottom, 297) << word.text.toStdString();
            static const QRegularExpression step(QStringLiteral("^Arbeitsschritt-(\\d+)$"));
            const auto m = step.match(word.text);
            if (!m.hasMatch()) continue;
            ++seen[m.captured(1).toInt()];
            EXPECT_LE(word.bottom, kBodyBottomMm)
                << word.text.toStdString() << " page " << word.page;
        }
        for (int i = 1; i <= c.lines; ++i) EXPECT_EQ(seen[i], 1) << "line " << i;

        const QStringList text = PdfText(pdf).split(QLatin1Char('\f'));
        const QRegularExpression out(
            QStringLiteral("Zwischensumme \\(Übertrag\\):\\s+([0-9.,]+) €"));
        const QRegularExpression in(QStringLiteral("Übertrag von Seite (\\d+):\\s+([0-9.,]+) €"));
        for (int page = 0; page + 1 < pages; ++page) {
            const auto carried = out.match(text[page]);
            const auto arrived = in.match(text[page + 1]);
            ASSERT_TRUE(carried.hasMatch()) << text[page].toStdString();
            ASSERT_TRUE(arrived.hasMatch()) << text[page + 1].toStdString();
            // The position's price stands on page 1, so every carry-over holds it once.
            EXPECT_EQ(Amount(carried.captured(1)), 1000.0);
            EXPECT_EQ(carried.captured(1), arrived.captured(2));
            EXPECT_TRUE(text[page + 1].contains(QStringLiteral("Bezeichnung")));
        }
        EXPECT_TRUE(text[pages - 1].contains(QStringLiteral("Anfahrt")));
        EXPECT_TRUE(text[pages - 1].contains(
            QRegularExpression(QStringLiteral("Nettobetrag\\s+1.050,00 €"))));
        EXPECT_TRUE(
            text[0].contains(QRegularExpression(QStringLiteral("1\\s+1\\s+Montage Werkstatt"))));
    }

    // A plain invoice of four pages with a logo goes into the same validator run.
    InvoiceWorld w;
    w.WriteLogo();
    InvoiceInput inv;
    for (int i = 1; i <= 85; ++i)
        inv.positions.push_back({.name = QStringLiteral("Position %1").arg(i), .price = double(i)});
    ASSERT_TRUE(w.printer().PrintInvoice(w.AddInvoice(inv), PrintMode::Export));
    const QString four = keep.filePath(QStringLiteral("vier-seiten.pdf"));
    ASSERT_TRUE(QFile::rename(w.printer().ExportedPath(), four));
    EXPECT_EQ(PdfPages(four), 4);
    pdfs << four;
    EXPECT_EQ(PdfaProblems(pdfs), QString());
}

// A recipient of eight lines in the 27 mm address field: the text is set smaller and keeps its
// last line (the country) inside the field.
TEST(AddressField, LongRecipientIsSetSmallerAndKeepsItsCountry) {
    InvoiceWorld w;
    InvoiceInput inv;
    inv.customer = w.AddCustomer(
        {{QStringLiteral("k3"), QStringLiteral("Meier Bau KG Niederlassung Sachsen")},
         {QStringLiteral("frei"), QStringLiteral("z. Hd. Einkauf\nGebäude 4, Tor 2\nWareneingang")},
         {QStringLiteral("k7"), QStringLiteral("Österreich")}});
    ASSERT_TRUE(w.printer().PrintInvoice(w.AddInvoice(inv), PrintMode::Export));
    const QString pdf = w.printer().ExportedPath();
    bool country = false;
    for (const Word& word : Words(pdf)) {
        if (word.page != 1 || word.text != QStringLiteral("Österreich")) continue;
        country = true;
        EXPECT_LE(word.bottom, 63 + 27 + 0.5);  // the field: 63 mm from the top, 27 mm high
    }
    EXPECT_TRUE(country);
    QFile::remove(pdf);
}

}  // namespace
}  // namespace quorvin::test
