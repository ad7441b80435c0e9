/*
 * Checks label printing end to end against a scratch CUPS server. It covers queue listing and
 * choice, DymoLabelProgram's text commands and status requests, SlpLabelLibrary's SLP* calls, the
 * BarcodeProblem check and RunArticleLabelJob's PDF output. Each print is read back from the
 * server's job file. It is judged by page count, page size in millimetres, decoded barcodes and
 * extracted words. Tests that need the scratch server skip when it is not running, so a machine
 * without CUPS reports skips rather than failures.
 */
#include "devices/label_printing.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "devices/dymo_program.h"
#include "devices/seiko_library.h"
#include "scratch_cups.h"
#include "test_folder.h"

namespace quorvin::devices {
namespace {

using test::DecodeBarcodes;
using test::PdfPageInfo;
using test::ScratchCups;

// Asks "status" as the windows do until READY (at most 15 s).
QString WaitReady(DymoLabelProgram& dymo) {
    QElapsedTimer clock;
    clock.start();
    QString status;
    // Polls every 100 ms and hands back the last answer even when time runs out, so a caller
    // comparing with "READY" sees the exact status that was last reported.
    do {
        status = dymo.Request("status");
        if (status.contains("READY", Qt::CaseInsensitive)) return status;
        QThread::msleep(100);
    } while (clock.elapsed() < 15000);
    return status;
}

class LabelPrinting : public ::testing::Test {
  protected:
    void SetUp() override {
        // A server that failed to start skips each test with its reason instead of failing it.
        if (!cups_.Running()) GTEST_SKIP() << cups_.Error().toStdString();
        ASSERT_TRUE(cups_.AddQueue("DYMO_LabelWriter_450"));
        ASSERT_TRUE(cups_.AddQueue("Buero"));
        // The program and library objects in each test take this queue by reference, so it must
        // outlive them; the fixture member does.
        queue_ = MakeCupsLabelQueue();
    }

    ScratchCups cups_;
    test::TestProgramFolder home_;
    std::unique_ptr<LabelQueue> queue_;
};

TEST_F(LabelPrinting, OffersTheSystemQueuesAndPrefersALabelPrinter) {
    EXPECT_TRUE(queue_->Reachable());
    const QStringList queues = queue_->Queues();
    EXPECT_TRUE(queues.contains("DYMO_LabelWriter_450"));
    EXPECT_TRUE(queues.contains("Buero"));
    // The lower-case hint "dymo" still picks the label-printer queue over "Buero".
    EXPECT_EQ(PreferredQueue(*queue_, {"dymo"}), "DYMO_LabelWriter_450");
    // A hint that matches no queue still yields one of the listed queues, so PreferredQueue falls
    // back rather than returning empty while queues exist.
    EXPECT_TRUE(queues.contains(PreferredQueue(*queue_, {"seiko"})));
}

TEST_F(LabelPrinting, DymoPrintsEachLabelTypeAtItsSizeThroughCups) {
    struct Case {
        int type;
        double width, height;
    };
    QStringList pdfs;
    // Each case pairs an index into DymoLabelTypes with the page size its template must produce; a
    // new program per case keeps settings from one label type out of the next.
    for (const Case& c : {Case{0, 89, 36}, Case{1, 89, 28}, Case{2, 51, 19}}) {
        DymoLabelProgram dymo(*queue_);
        dymo.SetPrinterQueue("DYMO_LabelWriter_450");
        const QString file = home_.Path(DymoLabelTypes().at(c.type).file);
        ASSERT_TRUE(dymo.Execute("Open(" + file + ")")) << dymo.Request("LASTERROR").toStdString();
        ASSERT_TRUE(dymo.Execute("SetObjectText(Barcode,4006381333931)"));
        ASSERT_TRUE(dymo.Execute("SetObjectText(TEXT,Kugelschreiber, blau)"));
        // Three copies must arrive as three pages of one job, as checked below.
        ASSERT_TRUE(dymo.Execute("Copies(3)"));
        ASSERT_TRUE(dymo.Execute("Print")) << dymo.Request("LASTERROR").toStdString();
        ASSERT_GT(dymo.LastJob(), 0);

        // The status must read exactly "READY" and LASTERROR be empty once the job has left; only
        // then is the spool file waited for.
        EXPECT_EQ(WaitReady(dymo), "READY");
        EXPECT_EQ(dymo.Request("LASTERROR"), QString());
        ASSERT_TRUE(cups_.WaitForJobFile(dymo.LastJob())) << cups_.Log().toStdString();
        const QString pdf = cups_.JobFile(dymo.LastJob());
        const auto pages = PdfPageInfo(pdf);
        EXPECT_EQ(pages.count, 3) << "one page per copy";
        // 0.3 mm absorbs rounding between PDF points and millimetres; 89 mm is about 252.28 pt,
        // for example.
        EXPECT_NEAR(pages.widthMm, c.width, 0.3);
        EXPECT_NEAR(pages.heightMm, c.height, 0.3);
        EXPECT_EQ(DecodeBarcodes(pdf), QStringList{"4006381333931"});
        EXPECT_TRUE(test::PdfWords(pdf).contains("Kugelschreiber, blau"));
        pdfs << pdf;
    }
    // All three PDFs are checked for PDF/A problems together; an empty string means none were
    // found.
    EXPECT_EQ(test::PdfaProblems(pdfs), QString());
}

TEST_F(LabelPrinting, DymoRefusesWhatItCannotDo) {
    DymoLabelProgram dymo(*queue_);
    dymo.SetPrinterQueue("DYMO_LabelWriter_450");
    // Print before any Open fails and still leaves a LASTERROR text.
    EXPECT_FALSE(dymo.Execute("Print"));
    EXPECT_FALSE(dymo.Request("LASTERROR").isEmpty());
    EXPECT_FALSE(dymo.Execute("Open(" + home_.Path("data/fehlt.lwl") + ")"));
    // A missing template is named in the error, so the user can see which file was meant.
    EXPECT_TRUE(dymo.Request("LASTERROR").contains("fehlt.lwl"));
    ASSERT_TRUE(dymo.Execute("Open(" + home_.Path("data/Quorvin-99010.lwl") + ")"));
    // "Logo" is not an object of this template, so setting its text is refused.
    EXPECT_FALSE(dymo.Execute("SetObjectText(Logo,x)"));
    // 0 and 51 lie outside what Copies accepts and "zwei" is no number; 3 in the previous test
    // lies inside.
    for (const char* copies : {"Copies(0)", "Copies(51)", "Copies(zwei)"})
        EXPECT_FALSE(dymo.Execute(copies));
    // An unknown command is refused, not ignored.
    EXPECT_FALSE(dymo.Execute("Drucken"));
    // A queue that is gone: the user is told there is no label printer.
    dymo.SetPrinterQueue("Entfernt");
    EXPECT_FALSE(dymo.Execute("Print"));
    // A vanished queue is only found at Print; since no job started, the status stays "READY"
    // instead of reporting a busy printer.
    EXPECT_EQ(dymo.Request("LASTERROR"), kNoLabelPrinter);
    EXPECT_EQ(dymo.Request("status"), "READY");
}

TEST_F(LabelPrinting, DymoStatusStaysBusyWhileThePrinterHoldsTheJob) {
    // A stopped queue keeps the job on the server, so the status must report BUSY instead of
    // READY.
    ASSERT_TRUE(cups_.StopQueue("DYMO_LabelWriter_450"));
    DymoLabelProgram dymo(*queue_);
    dymo.SetPrinterQueue("DYMO_LabelWriter_450");
    ASSERT_TRUE(dymo.Execute("Open(" + home_.Path("data/Quorvin-99012.lwl") + ")"));
    ASSERT_TRUE(dymo.Execute("SetObjectText(Barcode,A-1)"));
    ASSERT_TRUE(dymo.Execute("Print"));
    // 300 ms gives the job time to reach the server before the status is asked.
    QThread::msleep(300);
    EXPECT_TRUE(dymo.Request("status").startsWith("BUSY")) << dymo.Request("status").toStdString();
}

TEST_F(LabelPrinting, SeikoDrawsTheLabelTypeAndPrintsThroughTheChosenQueue) {
    struct Case {
        int labelType;
        double width, height;
    };
    // Label types are passed as numbers; each case names the page size its number must yield.
    for (const Case& c : {Case{4, 89, 36}, Case{1, 89, 28}, Case{5, 51, 28}}) {
        SlpLabelLibrary slp(*queue_);
        ASSERT_TRUE(slp.SLPSETPRINTER(1024, "Buero"));
        ASSERT_TRUE(slp.SLPSETLABELTYPE(c.labelType, 0));
        ASSERT_TRUE(slp.SLPSETBARCODESTYLE(12, 100));
        ASSERT_TRUE(slp.SLPDRAWBARCODEXY(-1, 10, "ART-0815"));
        const int font = slp.SLPCREATEFONT("Liberation Sans", 20, 1);
        // A font handle of 0 means creation failed.
        ASSERT_NE(font, 0);
        // Braces and markup in a name are text, not template expressions.
        ASSERT_TRUE(slp.SLPDRAWTEXTXY(-1, 150, font, "Schraube {M4} <lang>"));
        // The font is deleted before printing, yet its text must still appear, so drawing keeps
        // what it needs at the time of the call.
        ASSERT_TRUE(slp.SLPDELETEFONT(font));
        // The argument is the copy count (2 here gives two pages); the result is the server's job
        // id, 0 on failure.
        const int job = slp.SLPPRINTLABEL(2);
        ASSERT_GT(job, 0) << slp.LastError().toStdString();

        ASSERT_TRUE(cups_.WaitForJobFile(job)) << cups_.Log().toStdString();
        const QString pdf = cups_.JobFile(job);
        const auto pages = PdfPageInfo(pdf);
        EXPECT_EQ(pages.count, 2);
        EXPECT_NEAR(pages.widthMm, c.width, 0.3);
        EXPECT_NEAR(pages.heightMm, c.height, 0.3);
        EXPECT_EQ(DecodeBarcodes(pdf), QStringList{"ART-0815"});
        EXPECT_TRUE(test::PdfWords(pdf).contains("Schraube {M4} <lang>"))
            << test::PdfWords(pdf).toStdString();
    }
}

TEST_F(LabelPrinting, SeikoRefusesUnknownCodesAndAMissingPrinter) {
    SlpLabelLibrary slp(*queue_);
    // Unknown printer and label-type codes are refused; with no label type set, drawing fails and
    // printing returns 0 instead of a job id.
    EXPECT_FALSE(slp.SLPSETPRINTER(3, "Buero"));
    EXPECT_FALSE(slp.SLPSETLABELTYPE(2, 0));
    EXPECT_FALSE(slp.SLPDRAWBARCODEXY(-1, 10, "x")) << "no label type yet";
    EXPECT_EQ(slp.SLPPRINTLABEL(1), 0);

    // An accepted code with a queue that does not exist passes every setup step; only printing
    // finds the queue missing and reports kNoLabelPrinter.
    ASSERT_TRUE(slp.SLPSETPRINTER(32, "Nicht_da"));
    ASSERT_TRUE(slp.SLPSETLABELTYPE(5, 0));
    ASSERT_TRUE(slp.SLPDRAWBARCODEXY(-1, 10, "x"));
    EXPECT_EQ(slp.SLPPRINTLABEL(1), 0);
    EXPECT_EQ(slp.LastError(), kNoLabelPrinter);
}

TEST(LabelPrintingWithoutPrinter, NoQueueOrNoServerIsReportedNotSilentlyDropped) {
    ScratchCups cups;
    if (!cups.Running()) GTEST_SKIP() << cups.Error().toStdString();
    test::TestProgramFolder home;
    // A server that answers but has no queue: PreferredQueue returns empty, and PrintLabels
    // returns 0 and puts kNoLabelPrinter into why.
    auto queue = MakeCupsLabelQueue();
    EXPECT_TRUE(queue->Reachable());
    EXPECT_TRUE(queue->Queues().isEmpty());
    EXPECT_EQ(PreferredQueue(*queue, {"dymo"}), QString());
    QString why;
    EXPECT_EQ(PrintLabels(*queue, {}, home.Path("data/Quorvin-99012.lwl"), {}, {}, 1, "x", &why),
              0);
    EXPECT_EQ(why, kNoLabelPrinter);
}

TEST(LabelPrintingWithoutPrinter, AServerThatDoesNotAnswerIsNotReachable) {
    QTemporaryDir dir;
    // Points CUPS at a socket path inside an empty temporary folder, where nothing listens, so
    // every request fails.
    cupsSetServer((dir.path() + "/kein.sock").toUtf8().constData());
    auto queue = MakeCupsLabelQueue();
    EXPECT_FALSE(queue->Reachable());
    EXPECT_TRUE(queue->Queues().isEmpty());
    // cupsSetServer(nullptr) restores the default server; the setting is process-wide and would
    // otherwise reach later tests.
    cupsSetServer(nullptr);
}

// An article number a scanner could not read back is refused before anything is printed, on
// every way.
TEST_F(LabelPrinting, ArticleNumbersThatCannotBeABarcodeAreRefused) {
    // ASCII letters, digits, blanks and the punctuation shown pass, and so does a lone "0".
    for (const char* number : {"ABC-123", "a b/c.d_e+f", "0"})
        EXPECT_EQ(BarcodeProblem(QString::fromUtf8(number)), std::nullopt) << number;
    // Non-ASCII letters, a tab and an emoji are refused, and the reason quotes the number so the
    // user can find the article.
    for (const char* number : {"Größe-1", "Nr.\t7", "A😀"}) {
        const auto problem = BarcodeProblem(QString::fromUtf8(number));
        ASSERT_TRUE(problem) << number;
        EXPECT_TRUE(problem->contains(QString::fromUtf8(number))) << problem->toStdString();
    }

    DymoLabelProgram dymo(*queue_);
    dymo.SetPrinterQueue("DYMO_LabelWriter_450");
    ASSERT_TRUE(dymo.Execute("Open(" + home_.Path("data/Quorvin-99012.lwl") + ")"));
    // Setting the text succeeds; the number is only refused at Print, and LastJob stays 0.
    ASSERT_TRUE(dymo.Execute("SetObjectText(Barcode,Größe-1)"));
    EXPECT_FALSE(dymo.Execute("Print"));
    EXPECT_TRUE(dymo.Request("LASTERROR").contains("Größe-1"));
    EXPECT_EQ(dymo.LastJob(), 0);

    SlpLabelLibrary slp(*queue_);
    ASSERT_TRUE(slp.SLPSETPRINTER(1024, "Buero"));
    ASSERT_TRUE(slp.SLPSETLABELTYPE(4, 0));
    // The library refuses already when the barcode is drawn.
    EXPECT_FALSE(slp.SLPDRAWBARCODEXY(-1, 10, "Größe-1"));

    test::CompanyFile file;
    const qint64 id = file.AddArticle({{"artikelnummer", "Größe-1"}, {"artikelname", "Hemd"}});
    QTemporaryDir out;
    report::ReportJob job;
    job.SetParameter("Export.File", out.filePath("etikett.pdf"));
    QString why;
    // The report path ends in kOutputFailed with the number in why and writes no PDF.
    EXPECT_EQ(RunArticleLabelJob(job, file.db(), file.home().Path("Vorlagen/Etiketten.lbl"), id,
                                 QStringLiteral("€"), report::Target::Pdf, &why),
              report::kOutputFailed);
    EXPECT_TRUE(why.contains("Größe-1")) << why.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("etikett.pdf")));
}

// "Standard Drucker": the article row through the label template into a PDF, the path the
// preview and the printer take as well.
TEST(StandardLabel, PrintsTheArticleRowOnTheLabelTemplate) {
    test::CompanyFile file;
    const qint64 id = file.AddArticle(
        {{"artikelnummer", "4711-BX"}, {"artikelname", "Kölnisch Wasser"}, {"preis", 12.5}});
    QTemporaryDir out;
    report::ReportJob job;
    job.SetParameter("Export.File", out.filePath("etikett.pdf"));
    // The article row is rendered through the template into the file named by Export.File.
    ASSERT_EQ(RunArticleLabelJob(job, file.db(), file.home().Path("Vorlagen/Etiketten.lbl"), id,
                                 QStringLiteral("€"), report::Target::Pdf, nullptr),
              report::kOk)
        << job.ErrorMessage().toStdString();
    const QString pdf = out.filePath("etikett.pdf");
    const auto pages = test::PdfPageInfo(pdf);
    EXPECT_EQ(pages.count, 1);
    EXPECT_NEAR(pages.widthMm, 70, 0.3);
    EXPECT_NEAR(pages.heightMm, 25.4, 0.3);
    EXPECT_EQ(test::DecodeBarcodes(pdf), QStringList{"4711-BX"});
    const QString words = test::PdfWords(pdf);
    EXPECT_TRUE(words.contains("Kölnisch Wasser")) << words.toStdString();
    // The price 12.5 appears in German format with the currency passed as argument: "12,50 €".
    EXPECT_TRUE(words.contains("12,50 €")) << words.toStdString();
    EXPECT_EQ(job.VariableText("artikelname"), "Kölnisch Wasser");
    EXPECT_EQ(job.VariableText("Währung"), "€");
    EXPECT_EQ(test::PdfaProblems({pdf}), QString());

    // A fresh job for an id without an article row is cancelled rather than printing an empty
    // label.
    report::ReportJob gone;
    EXPECT_EQ(RunArticleLabelJob(gone, file.db(), file.home().Path("Vorlagen/Etiketten.lbl"),
                                 id + 99, QStringLiteral("€"), report::Target::Pdf, nullptr),
              report::kCancelled);
}

}  // namespace
}  // namespace quorvin::devices
