#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "invoice_fixture.h"
#include "reportengine/designer_window.h"
#include "reportengine/report_job.h"
#include "reportengine/report_template.h"

namespace quorvin::report {
namespace {

QString Template(const QString& body, const QString& bands = {}) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<report title=\"Test\">\n"
               "<page width=\"210\" height=\"297\" first-top=\"20\" top=\"20\" bottom=\"100\"/>\n"
               "%1"
               "<body>\n%2</body>\n"
               "</report>\n")
        .arg(bands, body);
}

const QString kTable = QStringLiteral(
    "<table>\n"
    "<sum name=\"Summe\" value=\"Betrag\"/>\n"
    "<sum name=\"Seitensumme\" value=\"Betrag\" per=\"page\"/>\n"
    "<header h=\"10\">\n<text x=\"20\" w=\"50\">Kopf</text>\n</header>\n"
    "<carry-top h=\"10\">\n<text x=\"20\" w=\"80\">Übertrag {Amount(Summe)}</text>\n</carry-top>\n"
    "<record h=\"10\">\n<text x=\"20\" w=\"80\">Zeile {Nr} {Amount(Betrag)}</text>\n</record>\n"
    "<carry-bottom h=\"10\">\n<text x=\"20\" w=\"80\">Zwischensumme {Amount(Summe)} Seite "
    "{Amount(Seitensumme)}</text>\n</carry-bottom>\n"
    "</table>\n"
    "<row h=\"10\">\n<text x=\"20\" w=\"80\">Ende {Amount(Summe)}</text>\n</row>\n");

TEST(Template, ErrorsNameTheirLine) {
    struct Case {
        QString text;
        int line;
        QString reason;
    };
    for (const Case& c : {
             Case{Template(QStringLiteral("<row>\n<text x=\"1\" w=\"5\">a</text>\n")), 7,
                  QStringLiteral("ungültiges XML")},
             Case{Template(QStringLiteral("<row>\n<kreis x=\"1\"/>\n</row>\n")), 6,
                  QStringLiteral("unbekanntes Element <kreis>")},
             Case{Template(QStringLiteral(
                      "<row>\n<text x=\"1\" w=\"5\" farbe=\"rot\">a</text>\n</row>\n")),
                  6, QStringLiteral("unbekanntes Attribut „farbe“")},
             Case{Template(QStringLiteral("<row if=\"(a\">\n</row>\n")), 5,
                  QStringLiteral("Ausdruck „(a“")},
             Case{Template(QStringLiteral("<row>\n\n<text x=\"1\" w=\"5\">{1 +}</text>\n</row>\n")),
                  7, QStringLiteral("Text „{1 +}“")},
             Case{Template(QStringLiteral(
                      "<row>\n<text x=\"1\" w=\"5\" font=\"fett\">a</text>\n</row>\n")),
                  6, QStringLiteral("unbekannte Schrift „fett“")},
             Case{Template(QStringLiteral("<row>\n<image x=\"1\" w=\"5\">a</image>\n</row>\n")), 6,
                  QStringLiteral("braucht eine Höhe")},
             Case{
                 Template(QStringLiteral(
                     "<row>\n<barcode x=\"1\" w=\"5\" h=\"5\" type=\"ean\">a</barcode>\n</row>\n")),
                 6, QStringLiteral("Strichcode-Typ")},
         }) {
        try {
            ParseTemplate(c.text, QStringLiteral("t.lst"));
            ADD_FAILURE() << "accepted: " << c.reason.toStdString();
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.reason)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("t.lst")));
        }
    }
}

TEST(ReportJob, UnknownNamesStopTheStartWithTheirLine) {
    ReportJob job;
    job.DefineVariable(QStringLiteral("Bekannt"), QStringLiteral("x"));
    job.DefineField(QStringLiteral("Feld"), 1);
    const QString text =
        Template(QStringLiteral("<row>\n<text x=\"1\" w=\"50\">{Bekannt} {Feld}</text>\n"
                                "<text x=\"1\" w=\"50\">{Unbekannt}</text>\n</row>\n"));
    EXPECT_EQ(job.StartWithText(text, QStringLiteral("t.lst"), Target::Memory), kTemplateBroken);
    ASSERT_TRUE(job.Error());
    EXPECT_EQ(job.Error()->Line(), 7);
    EXPECT_TRUE(job.ErrorMessage().contains(QStringLiteral("unbekannte Variable „Unbekannt“")));
}

// Body 20 … 100 mm: with header (10) and the reserve for the carry-over line (10), six records of
// 10 mm fit on the first page; later pages also carry the "Übertrag" line.
TEST(ReportJob, PageFullRepeatsHeaderAndCarriesSums) {
    ReportJob job;
    job.DefineField(QStringLiteral("Nr"), 0);
    job.DefineField(QStringLiteral("Betrag"), 0);
    ASSERT_EQ(job.StartWithText(Template(kTable), QStringLiteral("t.lst"), Target::Memory), kOk);
    ASSERT_EQ(job.Print(), kOk);
    std::vector<int> pageFullAt;
    for (int i = 1; i <= 14; ++i) {
        job.DefineField(QStringLiteral("Nr"), i);
        job.DefineField(QStringLiteral("Betrag"), 10.0 * i);
        int rc = job.PrintFields();
        while (rc == kPageFull) {
            pageFullAt.push_back(i);
            ASSERT_EQ(job.Print(), kOk);
            rc = job.PrintFields();
        }
        ASSERT_EQ(rc, kOk);
    }
    int rc;
    while ((rc = job.PrintFieldsEnd()) == kPageFull) job.Print();
    ASSERT_EQ(rc, kOk);
    ASSERT_EQ(job.End(), kOk);
    EXPECT_EQ(pageFullAt, (std::vector<int>{7, 12}));
    ASSERT_EQ(job.Document()->PageCount(), 3);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    QString why;
    ASSERT_TRUE(job.Document()->WritePdf(pdf, QStringLiteral("T"), QStringLiteral("A"), &why))
        << why.toStdString();
    const QStringList pages = test::PdfText(pdf).split(QLatin1Char('\f'));
    // Page 1: records 1-6 = 210; page 2 starts with the carried 210, holds 7-11 (page sum 450).
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Zwischensumme 210,00 Seite 210,00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Kopf")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Übertrag 210,00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Zwischensumme 660,00 Seite 450,00")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Übertrag 660,00")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Zeile 14 140,00")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Ende 1.050,00")));
    EXPECT_FALSE(pages[2].contains(QStringLiteral("Zwischensumme")));
}

TEST(ReportJob, RichTextKeepsItsFormattingAndRtfShowsAsText) {
    const QString bands = QStringLiteral(
        "<band>\n"
        "<rich x=\"10\" y=\"10\" w=\"150\" size=\"30\">{Html}</rich>\n"
        "<rich x=\"10\" y=\"60\" w=\"150\">{Rtf}</rich>\n"
        "<barcode x=\"10\" y=\"80\" w=\"60\" h=\"15\" type=\"code128\">{Code}</barcode>\n"
        "</band>\n");
    ReportJob job;
    job.DefineVariable(
        QStringLiteral("Html"),
        QStringLiteral("<p><b>Fett</b> <i>kursiv</i> <u>unter</u> "
                       "<span style=\"color:#ff0000\">Rot</span> "
                       "<span style=\"font-family:'DejaVu Serif'\">Serif</span></p>"),
        VarType::Rtf);
    job.DefineVariable(
        QStringLiteral("Rtf"),
        QStringLiteral(
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Alte \\b Daten\\b0\\par}"),
        VarType::Rtf);
    job.DefineVariable(QStringLiteral("Code"), QStringLiteral("4711"), VarType::Barcode);
    ASSERT_EQ(
        job.StartWithText(Template(QString(), bands), QStringLiteral("t.lst"), Target::Memory),
        kOk);
    job.Print();
    ASSERT_EQ(job.PrintFieldsEnd(), kOk);
    ASSERT_EQ(job.End(), kOk);

    const QImage page = job.Document()->RenderPage(0, 100);
    int red = 0;
    for (int y = 0; y < page.height() / 4; ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(red, 50);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    QString why;
    ASSERT_TRUE(job.Document()->WritePdf(pdf, QStringLiteral("T"), QStringLiteral("A"), &why));
    const QString text = test::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Alte Daten")));
    EXPECT_FALSE(text.contains(QStringLiteral("rtf1")));
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    fonts.waitForFinished();
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(QStringLiteral("LiberationSans-Bold")));
    EXPECT_TRUE(list.contains(QStringLiteral("LiberationSans-Italic")));
    EXPECT_TRUE(list.contains(QStringLiteral("DejaVuSerif")));

    QProcess zbar;
    const QString png = test::PdfPagePng(pdf, 1, 200, dir.filePath(QStringLiteral("r")));
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    zbar.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QStringLiteral("4711"));
}

TEST(TemplateDesigner, MarksTheBrokenLineAndSavesInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.lst"));
    const QString good =
        Template(QStringLiteral("<row>\n<text x=\"20\" w=\"80\">Hallo {Name}</text>\n</row>\n"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(good.toUtf8());
    }
    DesignRenderer render = [](const QString& text) -> std::shared_ptr<const LaidOutDocument> {
        ReportJob job;
        job.DefineVariable(QStringLiteral("Name"), QStringLiteral("Welt"));
        if (job.StartWithText(text, QStringLiteral("t.lst"), Target::Memory) != kOk)
            throw *job.Error();
        job.Print();
        job.PrintFieldsEnd();
        job.End();
        return job.Document();
    };
    TemplateDesigner designer(path, render);
    EXPECT_EQ(designer.Text(), good);
    EXPECT_EQ(designer.PreviewPages(), 1);
    EXPECT_TRUE(designer.ErrorText().isEmpty());

    designer.SetText(QString(good).replace(QStringLiteral("{Name}"), QStringLiteral("{Nme}")));
    designer.Refresh();
    EXPECT_EQ(designer.ErrorLine(), 6);
    EXPECT_TRUE(designer.ErrorText().contains(QStringLiteral("Zeile 6")));
    EXPECT_TRUE(designer.ErrorText().contains(QStringLiteral("„Nme“")));

    const QString changed =
        QString(good).replace(QStringLiteral("Hallo"), QStringLiteral("Servus"));
    designer.SetText(changed);
    designer.Refresh();
    EXPECT_EQ(designer.ErrorLine(), 0);
    EXPECT_TRUE(designer.Save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), changed);
    designer.resize(1200, 800);
    const QString pictures = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
    if (!pictures.isEmpty())
        designer.grab().save(pictures + QStringLiteral("/designer-window.png"));
}

}  // namespace
}  // namespace quorvin::report
