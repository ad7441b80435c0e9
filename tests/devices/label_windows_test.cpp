/*
 * Drives the label windows Tdymoform and Tseiko_modul and the barcode window TForm10 against a
 * scratch CUPS server, finding controls by button text or accessible name. LabelWindows stands in
 * for the program's window registry. It installs itself as ctx.windows and creates each label
 * window on first request. Each modal window closes itself once the registry has recorded what it
 * showed. Tests that install it set ctx.windows back to null before it goes out of scope. Print
 * progress is followed through each window's ReadyWatch and its Finished signal.
 */
#include "devices/label_windows.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "scratch_cups.h"
#include "test_context.h"

namespace quorvin::devices {
namespace {

// Returns the first button whose text matches exactly, & mnemonic included, or nullptr.
QAbstractButton* Button(QWidget& w, const QString& text) {
    for (auto* b : w.findChildren<QAbstractButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// Matches by accessible name, not by the shown entry; returns nullptr when none matches.
QComboBox* Combo(QWidget& w, const QString& name) {
    for (auto* c : w.findChildren<QComboBox*>()) {
        if (c->accessibleName() == name) return c;
    }
    return nullptr;
}

// The windows of this test, so that the barcode window reaches the DYMO and Seiko windows the
// way the program does; each opened window records what it showed and closes itself.
class LabelWindows : public WindowRegistry {
  public:
    explicit LabelWindows(AppContext& ctx) : ctx_(ctx) { ctx_.windows = this; }
    // Each of the two class names maps to one window that is created on first use and then reused;
    // any other name yields nullptr.
    QWidget* Find(const QString& className) override {
        if (className == "Tdymoform")
            return dymo_ ? dymo_.get() : (dymo_ = std::make_unique<Tdymoform>(ctx_)).get();
        if (className == "Tseiko_modul")
            return seiko_ ? seiko_.get() : (seiko_ = std::make_unique<Tseiko_modul>(ctx_)).get();
        return nullptr;
    }
    // Work windows open the same modal way, so both kinds are recorded in opened.
    int OpenWork(const QString& className) override { return OpenModal(className); }
    int OpenModal(const QString& className) override {
        auto* dialog = qobject_cast<QDialog*>(Find(className));
        opened << className;
        // The zero-delay timer fires inside exec's event loop, after the dialog is shown. It
        // records the first QLabel's text and the barcode window's visibility at that moment. It
        // then accepts, so exec returns without user input.
        QTimer::singleShot(0, dialog, [this, dialog] {
            shownText = dialog->findChildren<QLabel*>().first()->text();
            barcodeWindowVisibleMeanwhile = barcodeWindow && barcodeWindow->isVisible();
            dialog->accept();
        });
        return dialog->exec();
    }

    QStringList opened;
    QString shownText;
    QWidget* barcodeWindow = nullptr;
    // Starts true, so a false value proves the callback ran while the barcode window was hidden.
    bool barcodeWindowVisibleMeanwhile = true;

  private:
    AppContext& ctx_;
    std::unique_ptr<Tdymoform> dymo_;
    std::unique_ptr<Tseiko_modul> seiko_;
};

class LabelWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cups_.Running()) GTEST_SKIP() << cups_.Error().toStdString();
        // Every test gets this one article row; article_ + 1 serves as an id without a row.
        article_ =
            f_.file.AddArticle({{"artikelnummer", "SKU-2024-77"}, {"artikelname", "Gartenschere"}});
    }

    // Waits for the window's status asking to end; true when it ended in time.
    static bool WaitForWatch(ReadyWatch& watch) {
        // The spy is connected before Running is checked, so a Finished during the wait is caught;
        // a watch that is not running counts as ended.
        QSignalSpy finished(&watch, &ReadyWatch::Finished);
        return watch.Running() ? finished.wait(15000) : true;
    }

    test::ScratchCups cups_;
    test::TestContext f_;
    qint64 article_ = 0;
};

TEST_F(LabelWindowsTest, DymoWindowPrintsTheArticleOnTheChosenLabelPrinter) {
    ASSERT_TRUE(cups_.AddQueue("Buero_Laser"));
    ASSERT_TRUE(cups_.AddQueue("DYMO_LabelWriter_450"));
    Tdymoform w(f_.ctx);
    w.Watch().SetTiming(100, 15000);
    w.SetArticle(article_);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Dymo-Modul @ Quorvin");
    // The label-printer queue is preselected although the office queue was added first.
    EXPECT_EQ(Combo(w, "Etikettendrucker")->currentText(), "DYMO_LabelWriter_450");
    EXPECT_EQ(w.StatusText(), "Bereit");
    // The date field shows today's date in dd.MM.yyyy form.
    EXPECT_EQ(w.DateText(), QDate::currentDate().toString("dd.MM.yyyy"));

    // This size must give a 51 mm wide page; the spin box asks for two copies, so the job must
    // have two pages.
    Button(w, "Vielzwecketikett (11355) 19mm x 51mm")->click();
    w.findChild<QSpinBox*>()->setValue(2);
    Button(w, "&Labels drucken")->click();
    EXPECT_FALSE(Button(w, "&Labels drucken")->isEnabled()) << "no second job while one prints";
    ASSERT_TRUE(WaitForWatch(w.Watch()));
    // Once the watch ends, the status returns to "Bereit" and printing is possible again.
    EXPECT_EQ(w.StatusText(), "Bereit");
    EXPECT_TRUE(Button(w, "&Labels drucken")->isEnabled());

    const int job = w.Program().LastJob();
    ASSERT_TRUE(cups_.WaitForJobFile(job));
    const auto pages = test::PdfPageInfo(cups_.JobFile(job));
    EXPECT_EQ(pages.count, 2);
    EXPECT_NEAR(pages.widthMm, 51, 0.3);
    EXPECT_EQ(test::DecodeBarcodes(cups_.JobFile(job)), QStringList{"SKU-2024-77"});
    EXPECT_TRUE(test::PdfWords(cups_.JobFile(job)).contains("Gartenschere"));
    EXPECT_TRUE(f_.ui.shown.isEmpty());
}

TEST_F(LabelWindowsTest, DymoWindowGivesUpWaitingForAStoppedPrinter) {
    ASSERT_TRUE(cups_.AddQueue("DYMO"));
    ASSERT_TRUE(cups_.StopQueue("DYMO"));
    Tdymoform w(f_.ctx);
    // The short timing lets the watch give up before the spy's 5000 ms wait ends; argument 1 of
    // Finished is true on a timeout, and the status keeps its fixed wording.
    w.Watch().SetTiming(50, 400);
    w.SetArticle(article_);
    w.show();
    QSignalSpy finished(&w.Watch(), &ReadyWatch::Finished);
    Button(w, "&Labels drucken")->click();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.first().at(1).toBool()) << "timed out";
    EXPECT_TRUE(w.StatusText().contains("nach 30 Sekunden nicht")) << w.StatusText().toStdString();
    EXPECT_TRUE(Button(w, "&Labels drucken")->isEnabled());
}

TEST_F(LabelWindowsTest, WithoutALabelPrinterTheUserIsTold) {
    {
        // Each window lives in its own block and is destroyed before the next is made; with no
        // queue at all, each window gives exactly one notice.
        Tdymoform w(f_.ctx);
        w.SetArticle(article_);
        w.show();
        Button(w, "&Labels drucken")->click();
    }
    {
        Tseiko_modul w(f_.ctx);
        w.SetArticle(article_);
        w.show();
        Button(w, "Labels drucken")->click();
        EXPECT_EQ(w.StatusText(), kNoLabelPrinter);
    }
    EXPECT_EQ(f_.ui.notices, (QStringList{kNoLabelPrinter, kNoLabelPrinter}));
}

TEST_F(LabelWindowsTest, SeikoWindowPrintsWithModelLabelTypeAndQueue) {
    ASSERT_TRUE(cups_.AddQueue("SLP_240"));
    Tseiko_modul w(f_.ctx);
    w.Watch().SetTiming(100, 15000);
    w.SetArticle(article_);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Seiko-Modul @ Quorvin");
    // The defaults are the first model and label type and the only queue on the server.
    EXPECT_EQ(Combo(w, "Label-Printer-Modell")->currentText(), "Smart Label Printer 240");
    EXPECT_EQ(Combo(w, "Label-Typ")->currentText(), "SLP-M2RLE Adressetikett groß (36mm x 89mm)");
    EXPECT_EQ(Combo(w, "Drucker-Anschluß")->currentText(), "SLP_240");
    // Index 3 of the label types must give a 51 x 28 mm page.
    Combo(w, "Label-Typ")->setCurrentIndex(3);
    Button(w, "Labels drucken")->click();
    ASSERT_TRUE(WaitForWatch(w.Watch()));
    EXPECT_EQ(w.StatusText(), "Etikett gedruckt");
    EXPECT_TRUE(f_.ui.shown.isEmpty());
    // The job the window handed over is the only one of the server.
    ASSERT_TRUE(cups_.WaitForJobFile(1));
    const auto pages = test::PdfPageInfo(cups_.JobFile(1));
    EXPECT_NEAR(pages.widthMm, 51, 0.3);
    EXPECT_NEAR(pages.heightMm, 28, 0.3);
    EXPECT_EQ(test::DecodeBarcodes(cups_.JobFile(1)), QStringList{"SKU-2024-77"});
}

TEST_F(LabelWindowsTest, BarcodeWindowHandsTheArticleToTheLabelWindowsAndHidesMeanwhile) {
    LabelWindows windows(f_.ctx);
    TForm10 w(f_.ctx);
    windows.barcodeWindow = &w;
    w.SetArticle(article_);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Barcode-Druck");
    // Each button opens its window through the registry. That window must show the article number
    // and name and find the barcode window hidden. The barcode window is visible again afterwards.
    Button(w, "Dymo-Labelwriter")->click();
    EXPECT_EQ(windows.shownText, "Artikel SKU-2024-77 – Gartenschere");
    EXPECT_FALSE(windows.barcodeWindowVisibleMeanwhile);
    EXPECT_TRUE(w.isVisible());
    // Reset so the Seiko click's result cannot inherit the Dymo click's value.
    windows.barcodeWindowVisibleMeanwhile = true;
    Button(w, "Seiko Smart Label")->click();
    EXPECT_EQ(windows.shownText, "Artikel SKU-2024-77 – Gartenschere");
    EXPECT_FALSE(windows.barcodeWindowVisibleMeanwhile);
    EXPECT_EQ(windows.opened, (QStringList{"Tdymoform", "Tseiko_modul"}));
    // The registry dies with this test, so the context must not keep pointing at it.
    f_.ctx.windows = nullptr;
}

// Stepping aside for the DYMO window must not end the barcode window's own modal run: after the
// DYMO window closes, the barcode window is back and still waits for "Schliessen".
TEST_F(LabelWindowsTest, BarcodeWindowStaysModalWhileItStepsAside) {
    LabelWindows windows(f_.ctx);
    TForm10 w(f_.ctx);
    w.SetArticle(article_);
    bool backAfterDymo = false;
    // The clicks run from timers because w.exec() blocks. The label window's nested modal run
    // returns first. 50 ms later the barcode window must be visible and still inside its own exec,
    // which "Schliessen" then accepts.
    QTimer::singleShot(0, &w, [&] {
        Button(w, "Dymo-Labelwriter")->click();
        QTimer::singleShot(50, &w, [&] {
            backAfterDymo = w.isVisible();
            Button(w, "Schliessen")->click();
        });
    });
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(backAfterDymo);
    EXPECT_EQ(windows.opened, QStringList{"Tdymoform"});
    f_.ctx.windows = nullptr;
}

TEST_F(LabelWindowsTest, BarcodeWindowWithoutAnArticleSaysSo) {
    LabelWindows windows(f_.ctx);
    TForm10 w(f_.ctx);
    // article_ + 1 has no row, so neither button opens a window and each click gives one notice.
    w.SetArticle(article_ + 1);
    w.show();
    Button(w, "Dymo-Labelwriter")->click();
    Button(w, "Seiko Smart Label")->click();
    EXPECT_TRUE(windows.opened.isEmpty());
    ASSERT_EQ(f_.ui.notices.size(), 2);
    EXPECT_TRUE(f_.ui.notices.first().startsWith("Es ist kein Artikel gewählt."));
    f_.ctx.windows = nullptr;
}

TEST(LabelWindowsNoServer, DymoWindowClosesWhenThePrintServiceDoesNotAnswer) {
    QTemporaryDir dir;
    // Points CUPS at a socket nobody listens on; the window must close itself within 5 s with a
    // single notice, and the server setting is restored at the end.
    cupsSetServer((dir.path() + "/kein.sock").toUtf8().constData());
    test::TestContext f;
    Tdymoform w(f.ctx);
    w.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
    EXPECT_EQ(f.ui.notices, QStringList{"Kein Verbindungsaufbau zu DYMO möglich!"});
    cupsSetServer(nullptr);
}

}  // namespace
}  // namespace quorvin::devices
