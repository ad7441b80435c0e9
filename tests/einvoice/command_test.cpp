/*
 * Runs the built program's einvoice command as a child process on the fixture's company and
 * compares its output byte for byte with what the in-process writer produces, for an XML invoice,
 * a PDF invoice and a PDF credit note. The embedded XML is taken out of each PDF with pdfdetach. A
 * list of refused calls then checks the exit status, the German reason on standard error, and that
 * no output file is left behind.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "einvoice/cii_writer.h"
#include "einvoice_fixture.h"

namespace quorvin::test {
namespace {

using einvoice::Form;

struct CommandRun {
    // Stays -1 when the process times out or does not exit normally.
    int exitCode = -1;
    QString out, err;
};

// The real program, on the company of the fixture (QUORVIN_HOME points at its folder).
CommandRun Quorvin(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QUORVIN_BINARY), QStringList{QStringLiteral("einvoice")} + args);
    CommandRun r;
    // Gives up after 60 seconds, returning -1 with empty output.
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray Detached(const QString& pdf, const QString& folder) {
    const QString xml = folder + QStringLiteral("/detached.xml");
    // Removing the old file first keeps a previous extraction from being compared when pdfdetach
    // writes nothing.
    QFile::remove(xml);
    QProcess::execute(QStringLiteral("pdfdetach"), {QStringLiteral("-save"), QStringLiteral("1"),
                                                    QStringLiteral("-o"), xml, pdf});
    return FileBytes(xml);
}

// Batch jobs get the same e-invoice as the program writes, for invoices and credit notes, and a
// German reason with a non-zero status when one cannot be made; no file is left then.
TEST_F(EInvoiceTest, CommandLineWritesTheEInvoiceOfABookedDocument) {
    const qint64 invoice = Book(customer, {{{2, 50, 19, QStringLiteral("Eichenbrett")}}});
    const qint64 paid = BookPaid({{QStringLiteral("Tisch"), 100, 19}});
    auto credit = Prepare(paid, {QStringLiteral("Tisch")});
    ASSERT_TRUE(credit->Save());
    const qint64 creditNumber = credit->Number();
    // A buyer whose leitweg_id is empty, for the XRechnung refusal below.
    const qint64 otherCustomer = AddBuyer({{QStringLiteral("leitweg_id"), QString()}});
    const qint64 withoutLeitweg = Book(otherCustomer, {{{1, 10, 19}}});
    QTemporaryDir dir;

    const QString xml = dir.filePath(QStringLiteral("rechnung.xml"));
    CommandRun r = Quorvin({QString::number(invoice), QStringLiteral("--form"),
                            QStringLiteral("xrechnung"), QStringLiteral("--output"), xml});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("E-Rechnung erstellt: ") + xml);
    EXPECT_EQ(FileBytes(xml), einvoice::WriteCii(Invoice(invoice).document, Form::XRechnung));

    const QString pdf = dir.filePath(QStringLiteral("rechnung.pdf"));
    // The zugferd form writes a PDF whose embedded XML must equal the Factur-X output.
    r = Quorvin({QString::number(invoice), QStringLiteral("--form"), QStringLiteral("zugferd"),
                 QStringLiteral("--output"), pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Detached(pdf, dir.path()),
              einvoice::WriteCii(Invoice(invoice).document, Form::FacturX));
    // The article name must appear in the PDF's words as well.
    EXPECT_TRUE(PdfWords(pdf).contains(QLatin1String("Eichenbrett")));

    const QString creditPdf = dir.filePath(QStringLiteral("gutschrift.pdf"));
    r = Quorvin({QStringLiteral("--credit-note"), QString::number(creditNumber),
                 QStringLiteral("--form"), QStringLiteral("zugferd"), QStringLiteral("--output"),
                 creditPdf});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Detached(creditPdf, dir.path()),
              einvoice::WriteCii(CreditNote(creditNumber).document, Form::FacturX));
    EXPECT_TRUE(PdfWords(creditPdf).contains(QLatin1String("Gutschrift")));

    struct Refusal {
        QStringList args;
        int exitCode;
        QString reason;
    };
    const QString refused = dir.filePath(QStringLiteral("nicht.xml"));
    // Status 1 with the reason for a missing Leitweg-ID, 4 for an unknown invoice number, and 2
    // with the usage text for an unknown form or a missing --output.
    const Refusal refusals[] = {
        {{QString::number(withoutLeitweg), QStringLiteral("--form"), QStringLiteral("xrechnung"),
          QStringLiteral("--output"), refused},
         1,
         QStringLiteral("Für eine XRechnung fehlt die Leitweg-ID des Kunden.")},
        {{QStringLiteral("4711"), QStringLiteral("--form"), QStringLiteral("xrechnung"),
          QStringLiteral("--output"), refused},
         4,
         QStringLiteral("Eine gebuchte Rechnung mit der Nummer 4711 gibt es nicht.")},
        {{QString::number(invoice), QStringLiteral("--form"), QStringLiteral("pdf"),
          QStringLiteral("--output"), refused},
         2,
         QStringLiteral("Aufruf: quorvin einvoice")},
        {{QString::number(invoice), QStringLiteral("--form"), QStringLiteral("xrechnung")},
         2,
         QStringLiteral("Aufruf: quorvin einvoice")},
    };
    for (const Refusal& f : refusals) {
        // Tags any failure with the arguments of the call.
        SCOPED_TRACE(f.args.join(' ').toStdString());
        r = Quorvin(f.args);
        EXPECT_EQ(r.exitCode, f.exitCode);
        EXPECT_TRUE(r.err.contains(f.reason)) << r.err.toStdString();
        // All refusals share one output path, which must not exist after any of them.
        EXPECT_FALSE(QFile::exists(refused));
    }
}

}  // namespace
}  // namespace quorvin::test
