/*
 * Drives the received-invoice window through its open button, with a fake UI answering each file
 * dialog. Three files are opened in turn in one window: the standard CII sample, a copy whose due
 * payable amount is raised from 336.9 to 346.9 so its sums no longer agree, and a file holding
 * only a notiz element. The order matters, because the last check expects the window still to show
 * the text from the second file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "einvoice/received_invoice_window.h"
#include "fake_ui.h"
#include "screenshot.h"
#include "test_folder.h"

namespace quorvin::test {
namespace {

// "E-Rechnung öffnen …" shows the chosen file readably and says whether its sums add up; a file
// that is no e-invoice is named in a notice and the window keeps what it showed.
TEST(ReceivedInvoiceWindow, ShowsTheOpenedFileAndItsSumCheck) {
    CompanyFile file;
    FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    einvoice::Terechnung_anzeigen window(ctx);
    window.show();
    const QString sample = QDir(QStringLiteral(QUORVIN_SOURCE_DIR "/../shared/einvoice/samples"))
                               .absoluteFilePath(QStringLiteral("xrechnung-cii-standard.xml"));
    QTemporaryDir dir;
    QByteArray wrong = FileBytes(sample);
    // Only the due payable amount changes, so the other totals stay as in the sample and the sum
    // check must report a difference of 10.
    wrong.replace("<ram:DuePayableAmount>336.9<", "<ram:DuePayableAmount>346.9<");
    const QString wrongPath = dir.filePath(QStringLiteral("falsch.xml"));
    WriteFile(wrongPath, wrong);
    const QString noInvoice = dir.filePath(QStringLiteral("kein.xml"));
    WriteFile(noInvoice, "<notiz/>");

    QPushButton* open = nullptr;
    // Finds the button by its visible caption; if two buttons carried it, the last one found would
    // be used.
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("E-Rechnung öffnen …")) open = b;
    ASSERT_NE(open, nullptr);
    // Each click takes the next queued file answer, so the three answers are queued one before
    // each click.
    ui.AnswerFile(sample);
    open->click();
    EXPECT_TRUE(window.ShownText().contains(QLatin1String("Rechnung 123456XX")));
    EXPECT_TRUE(window.ShownText().contains(QLatin1String("Zahlbetrag: 336,90 EUR")));
    EXPECT_EQ(window.SumState(), QStringLiteral("Die Summen der Rechnung gehen auf."));
    SaveScreenshot(&window, QStringLiteral("erechnung-anzeigen"));

    ui.AnswerFile(wrongPath);
    open->click();
    EXPECT_EQ(window.SumState(),
              QStringLiteral("Achtung: Die Summen der Rechnung gehen nicht auf!"));
    EXPECT_TRUE(window.ShownText().contains(QLatin1String("Der Zahlbetrag (346,90)")));

    ui.AnswerFile(noInvoice);
    open->click();
    EXPECT_TRUE(ui.Showed(QStringLiteral("Die Datei ist keine E-Rechnung (weder CII noch UBL).")));
    // The 346,90 from the previous file is still shown, which shows that a rejected file leaves
    // the window's content unchanged.
    EXPECT_TRUE(window.ShownText().contains(QLatin1String("Der Zahlbetrag (346,90)")));
    ui.ExpectAllAnswersUsed();
}

}  // namespace
}  // namespace quorvin::test
