/*
 * Tests the report engine end to end: templates that must be refused with their line and file,
 * jobs that page a table and carry its sums, rich text, fonts and barcodes in the written PDF,
 * expression limits, group counters, element placement, the preview window and the template
 * designer. Every template comes from Template(), which wraps a body and optional bands in a fixed
 * report and page skeleton, so line numbers in the cases are counted from that skeleton. A job is
 * driven as StartWithText, Print, PrintFields per record, PrintFieldsEnd, End, then Document(). A
 * kPageFull result is answered with Print and then the same call again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>

#include "invoice_fixture.h"
#include "reportengine/designer_window.h"
#include "reportengine/element_painter.h"
#include "reportengine/preview_window.h"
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

// Summe adds Betrag over the whole table and Seitensumme adds it per page. Carry-top opens every
// later page, carry-bottom closes every page that has a next one, and the row after the table
// prints once the records end. Amount() writes a decimal comma and thousands dots, as in 1.050,00.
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

// Each case pairs a broken template with the line the error must name and a fragment of its
// message.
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
             Case{Template(QStringLiteral(
                      "<row>\n<text x=\"1\" w=\"5\" size=\"1e9\">a</text>\n</row>\n")),
                  6, QStringLiteral("size muss zwischen 1 und 500 liegen")},
             Case{Template(QStringLiteral("<row>\n<text x=\"inf\" w=\"5\">a</text>\n</row>\n")), 6,
                  QStringLiteral("„inf“ ist keine Zahl")},
         }) {
        // ParseTemplate must throw TemplateError; returning normally counts as a failure for that
        // case.
        try {
            ParseTemplate(c.text, QStringLiteral("t.lst"));
            ADD_FAILURE() << "accepted: " << c.reason.toStdString();
        } catch (const TemplateError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.reason)) << e.Message().toStdString();
            // The message must also carry the file name passed to ParseTemplate.
            EXPECT_TRUE(e.Message().contains(QStringLiteral("t.lst")));
        }
    }
}

// Names are checked when the job starts, before anything is printed, so a name that was never
// defined stops the start.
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
    // The fields must be defined before the start, because the template's names are checked
    // against them.
    ASSERT_EQ(job.StartWithText(Template(kTable), QStringLiteral("t.lst"), Target::Memory), kOk);
    ASSERT_EQ(job.Print(), kOk);
    std::vector<int> pageFullAt;
    for (int i = 1; i <= 14; ++i) {
        job.DefineField(QStringLiteral("Nr"), i);
        job.DefineField(QStringLiteral("Betrag"), 10.0 * i);
        int rc = job.PrintFields();
        // kPageFull means the record did not fit. Print closes the page and starts the next, and
        // the same record is tried again. With 80 mm of body, page 1 holds header + 6 records +
        // carry-bottom reserve (10+60+10), so record 7 overflows. Page 2 adds carry-top, leaving
        // 50 mm for records 7 to 11, so record 12 overflows.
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
    // The test relies on PdfText separating pages with form feeds.
    const QStringList pages = test::PdfText(pdf).split(QLatin1Char('\f'));
    // Page 1: records 1-6 = 210; page 2 starts with the carried 210, holds 7-11 (page sum 450).
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Zwischensumme 210,00 Seite 210,00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Kopf")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Übertrag 210,00")));
    // 210 carried plus 450 for records 7 to 11 (10·(7+8+9+10+11)) gives 660.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Zwischensumme 660,00 Seite 450,00")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Übertrag 660,00")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Zeile 14 140,00")));
    // 10·(1+…+14) = 1050, shown with a thousands dot.
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Ende 1.050,00")));
    // The last page has no carry-bottom line, since no page follows it.
    EXPECT_FALSE(pages[2].contains(QStringLiteral("Zwischensumme")));
}

// An HTML value given as VarType::Rtf keeps its bold, italic, underline, colour and font in the
// output. A real RTF value is shown as its plain text, without its control words.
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
    // There are no records, so Print, PrintFieldsEnd and End lay out only the band.
    job.Print();
    ASSERT_EQ(job.PrintFieldsEnd(), kOk);
    ASSERT_EQ(job.End(), kOk);

    const QImage page = job.Document()->RenderPage(0, 100);
    int red = 0;
    // The red span sits in the HTML block that starts at y = 10 mm, well inside the top quarter of
    // a 297 mm page. Near-pure red pixels there show that the colour survived.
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
    // The RTF control words must not leak into the text.
    EXPECT_FALSE(text.contains(QStringLiteral("rtf1")));
    // pdffonts lists the fonts in the PDF, so bold, italic and the serif family must each have
    // pulled in their own font.
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    fonts.waitForFinished();
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(QStringLiteral("LiberationSans-Bold")));
    EXPECT_TRUE(list.contains(QStringLiteral("LiberationSans-Italic")));
    EXPECT_TRUE(list.contains(QStringLiteral("DejaVuSerif")));

    QProcess zbar;
    // The page is rendered to an image and read back with zbarimg, so the Code 128 symbol must
    // decode to the value that went in.
    const QString png = test::PdfPagePng(pdf, 1, 200, dir.filePath(QStringLiteral("r")));
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    zbar.waitForFinished(30000);
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QStringLiteral("4711"));
}

// A limit of the expression language is a broken template: told with its line, whether the
// expression is refused when read, in a row while printing or in a band when the pages are done.
TEST(ReportJob, ExpressionLimitsAreToldWithTheirLine) {
    struct Case {
        QString body;
        QString bands;
        int line;
        QString reason;
    };
    const QString row = QStringLiteral("<row>\n<text x=\"1\" w=\"50\">%1</text>\n</row>\n");
    const QString band =
        QStringLiteral("<band>\n<text x=\"1\" y=\"5\" w=\"50\">%1</text>\n</band>\n");
    for (const Case& c : {
             Case{row.arg(QStringLiteral("{Round(1, 2000000000)}")),
                  {},
                  6,
                  QStringLiteral("Round() erwartet")},
             Case{row.arg(QStringLiteral("{Line('a', Nummer)}")),
                  {},
                  6,
                  QStringLiteral("Line() erwartet")},
             Case{{},
                  band.arg(QStringLiteral("{Amount(1, Nummer)}")),
                  5,
                  QStringLiteral("Amount() erwartet")},
         }) {
        SCOPED_TRACE(c.reason.toStdString());
        ReportJob job;
        // Nummer is known only at run time, so the two cases that use it can fail only once the
        // expression is evaluated, not when the template is read.
        job.DefineVariable(QStringLiteral("Nummer"), 1e10);
        int rc =
            job.StartWithText(Template(c.body, c.bands), QStringLiteral("t.lst"), Target::Memory);
        // Each step runs only while the ones before succeeded, so rc holds the code of the step
        // that refused the expression.
        if (rc == kOk) rc = job.Print();
        if (rc == kOk) rc = job.PrintFieldsEnd();
        if (rc == kOk) rc = job.End();
        EXPECT_EQ(rc, kTemplateBroken);
        ASSERT_TRUE(job.Error());
        EXPECT_EQ(job.Error()->Line(), c.line);
        EXPECT_TRUE(job.ErrorMessage().contains(c.reason)) << job.ErrorMessage().toStdString();
        // The message must also name the line in the form "(Zeile N)".
        EXPECT_TRUE(job.ErrorMessage().contains(QStringLiteral("(Zeile %1)").arg(c.line)));
    }
}

// Counters that start again in every group (2.1, 2.2 …), and lines of a block that move up when
// the line above them is left out.
TEST(ReportJob, GroupCountersRestartAndEmptyLinesCloseUp) {
    // Nr adds 1 per record, giving a running count. InGruppe adds 1 too, but starts again whenever
    // Gruppe changes. For groups 1,1,2,2,2,3, the fifth record is the third of group 2 and prints
    // "Pos 2.3 von 5".
    const QString table = QStringLiteral(
        "<table>\n"
        "<sum name=\"Nr\" value=\"1\"/>\n"
        "<sum name=\"InGruppe\" value=\"1\" restart=\"Gruppe\"/>\n"
        "<record h=\"6\">\n<text x=\"20\" w=\"80\">Pos {Gruppe}.{InGruppe} von "
        "{Nr}</text>\n</record>\n"
        "</table>\n");
    ReportJob job;
    job.DefineField(QStringLiteral("Gruppe"), 0);
    ASSERT_EQ(job.StartWithText(Template(table), QStringLiteral("t.lst"), Target::Memory), kOk);
    // Print comes before the first record, as in every job here.
    job.Print();
    for (int group : {1, 1, 2, 2, 2, 3}) {
        job.DefineField(QStringLiteral("Gruppe"), group);
        ASSERT_EQ(job.PrintFields(), kOk);
    }
    ASSERT_EQ(job.PrintFieldsEnd(), kOk);
    ASSERT_EQ(job.End(), kOk);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("g.pdf"));
    ASSERT_TRUE(job.Document()->WritePdf(pdf, QStringLiteral("T"), QStringLiteral("A"), nullptr));
    const QString text = test::PdfText(pdf);
    for (const char* expected :
         {"Pos 1.1 von 1", "Pos 1.2 von 2", "Pos 2.1 von 3", "Pos 2.3 von 5", "Pos 3.1 von 6"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;

    // In this band, stack places an element y mm below the previous line, and beside gives it the
    // top of the element before it. The if attributes hide the "Zwei" line in one of the two
    // layouts.
    const ReportTemplate t = ParseTemplate(
        Template({}, QStringLiteral(
                         "<band>\n"
                         "<text x=\"10\" y=\"50\" w=\"30\">Eins:</text>\n"
                         "<text x=\"50\" y=\"0\" w=\"30\" beside=\"true\">1</text>\n"
                         "<text x=\"10\" y=\"1\" w=\"30\" stack=\"true\" if=\"Zwei\">Zwei:</text>\n"
                         "<text x=\"50\" y=\"0\" w=\"30\" beside=\"true\" if=\"Zwei\">2</text>\n"
                         "<text x=\"10\" y=\"1\" w=\"30\" stack=\"true\">Drei:</text>\n"
                         "<text x=\"50\" y=\"0\" w=\"30\" beside=\"true\">3</text>\n"
                         "</band>\n")),
        QStringLiteral("t.lst"));
    class Flags : public EvalContext {
      public:
        bool two = false;
        // Every name looks up the same flag. Only Zwei is ever asked for here, so the flag
        // switches the hidden line on and off.
        std::optional<Value> Lookup(const QString&) const override { return Value::Bool(two); }
        int Page() const override { return 1; }
        int TotalPages() const override { return 1; }
        bool LastPage() const override { return true; }
    } ctx;
    // The results keep one entry per element, hidden ones included, so index 4 is "Drei" in both
    // layouts.
    const auto without = PlaceElements(t, t.bands[0].elements, ctx);
    ctx.two = true;
    const auto with = PlaceElements(t, t.bands[0].elements, ctx);
    // One line step is the height of the first text plus the 1 mm stack gap, which assumes each
    // line is as tall as "Eins".
    const double pitch = without[0].height + 1;
    // With "Zwei" hidden, "Drei" closes up into its place, and its beside element "3" follows it.
    EXPECT_NEAR(without[4].top, 50 + pitch, 0.01);  // "Drei" where "Zwei" would stand
    EXPECT_NEAR(without[5].top, without[4].top, 0.01);
    EXPECT_NEAR(with[2].top, 50 + pitch, 0.01);
    EXPECT_NEAR(with[3].top, with[2].top, 0.01);
    // With "Zwei" shown, "Drei" moves down by a second step.
    EXPECT_NEAR(with[4].top, 50 + 2 * pitch, 0.01);
    EXPECT_NEAR(with[1].top, 50, 0.01);
}

// The preview opens with the page as wide as its window, and follows the window's width.
TEST(PreviewWindow, OpensFittedToTheWindowsWidth) {
    ReportJob job;
    ASSERT_EQ(job.StartWithText(
                  Template(QStringLiteral("<row>\n<text x=\"20\" w=\"50\">Hallo</text>\n</row>\n")),
                  QStringLiteral("t.lst"), Target::Memory),
              kOk);
    job.Print();
    job.PrintFieldsEnd();
    ASSERT_EQ(job.End(), kOk);
    PreviewWindow window(job.Document(), QString(), QStringLiteral("PRV;PDF;PRN"), QString(),
                         QStringLiteral("Test"));
    // The window is shown at a wide size and then at a narrow one, to check that the page follows
    // the new width and does not only fit at opening.
    for (int width : {1400, 700}) {
        window.resize(width, 900);
        window.show();
        // processEvents lets the resize and the refit run before the pixmap is measured.
        QApplication::processEvents();
        QLabel* page = nullptr;
        for (QLabel* label : window.findChildren<QLabel*>())
            if (label->accessibleName() == QStringLiteral("Seite")) page = label;
        ASSERT_NE(page, nullptr);
        auto* scroll = window.findChild<QScrollArea*>();
        const int shown = page->pixmap().width();
        EXPECT_LE(shown, scroll->viewport()->width()) << width;
        // The page may be up to 10% narrower than the viewport, but never wider.
        EXPECT_GE(shown, scroll->viewport()->width() * 0.9) << width;
    }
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
    // The renderer throws the job's TemplateError, so the designer gets the line. A template that
    // starts is printed through and its document returned.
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
    // The designer loads the file's text unchanged, and its first preview has one page with no
    // error.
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
    // An error line of 0 means the last Refresh succeeded.
    EXPECT_EQ(designer.ErrorLine(), 0);
    // Save writes back to the path the designer opened, so reading that file must give the edited
    // text.
    EXPECT_TRUE(designer.Save());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), changed);
    designer.resize(1200, 800);
    // The screenshot is taken only when the environment variable names a folder.
    const QString pictures = qEnvironmentVariable("QUORVIN_DESIGN_PICTURES");
    if (!pictures.isEmpty())
        designer.grab().save(pictures + QStringLiteral("/designer-window.png"));
}

}  // namespace
}  // namespace quorvin::report
