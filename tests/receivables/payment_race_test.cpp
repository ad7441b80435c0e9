/*
 * Checks that two processes booking the same invoice at once neither lose a part payment nor book
 * a full payment twice. Each Workstation starts the payment worker with the file, the invoice id,
 * the kind, the amount and two flag-file paths. The worker writes the ready file once it has read
 * the invoice and opened its dialog, then waits for the go file. This lets the test hold both
 * processes in the dialog and release them together. The test process closes the company file
 * before the workers start and reopens it afterwards to read the results.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "test_folder.h"

namespace quorvin::receivables {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// One workstation booking a payment in a process of its own; it holds its payment dialog open
// until Go().
class Workstation {
  public:
    // The flag files are named after the workstation, so that the processes of one round do not
    // release each other. The worker starts immediately, at construction.
    Workstation(const QString& file, qint64 invoice, const char* kind, const QString& amount,
                const QString& folder, const QString& name)
        : ready_(folder + S("/") + name + S(".ready")), go_(folder + S("/") + name + S(".go")) {
        process_.start(S(PAYMENT_WORKER),
                       {file, QString::number(invoice), S(kind), amount, ready_, go_});
    }
    // A worker still running, for example after a failed assertion, would wait forever for its go
    // file, so it is killed.
    ~Workstation() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Waits until the process has read the invoice and shows its dialog.
    bool WaitInDialog() {
        // Polls every 5 ms. It gives up after 60 seconds, or as soon as the worker has exited
        // without writing the ready file.
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(ready_)) {
            if (t.elapsed() > 60000 || process_.state() == QProcess::NotRunning) return false;
            QThread::msleep(5);
        }
        return true;
    }
    void Go() {
        // Opening the file write-only creates it empty, and that alone releases the worker.
        QFile go(go_);
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }
    // The process's output; fails the test when it did not end cleanly.
    QString Finish() {
        // Stderr is attached to the failure message when the exit code is not zero. The returned
        // stdout holds every notice, followed by "booked" or "not booked".
        EXPECT_TRUE(process_.waitForFinished(60000));
        EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
        return QString::fromUtf8(process_.readAllStandardOutput());
    }

  private:
    QString ready_, go_;
    QProcess process_;
};

// Creates an invoice of 100 with nothing paid (teil 0, mahn 0, r4 0) and a matching steuer row of
// 100, and returns the invoice's row id.
qint64 AddOpenInvoice(test::CompanyFile& file, qint64 rn) {
    const qint64 customer = file.AddCustomer({{S("k1"), S("Muster GmbH")}});
    const qint64 id = file.Insert(S("rechnungen"), {{S("rn"), rn},
                                                    {S("kunde"), customer},
                                                    {S("r4"), 0},
                                                    {S("r5"), 100.0},
                                                    {S("teil"), 0.0},
                                                    {S("mahn"), 0.0}});
    file.Insert(S("steuer"), {{S("rg_id"), id}, {S("betrag"), 100.0}, {S("status"), 0}});
    return id;
}

TEST(PaymentRace, TwoWorkstationsBookingPartPaymentsAtOnceLoseNothing) {
    test::CompanyFile file;
    QTemporaryDir flags;
    // Four rounds, each on a new invoice numbered 2000 to 2003, to give an overlap more than one
    // chance to occur.
    for (int round = 0; round < 4; ++round) {
        const qint64 id = AddOpenInvoice(file, 2000 + round);
        // The test's own connection is closed so that it does not compete with the workers for the
        // file.
        file.Close();
        const QString r = QString::number(round);
        Workstation a(file.path(), id, "part", S("30,00"), flags.path(), S("a") + r);
        Workstation b(file.path(), id, "part", S("40,00"), flags.path(), S("b") + r);
        // Both have read the invoice with nothing paid before either books.
        ASSERT_TRUE(a.WaitInDialog());
        ASSERT_TRUE(b.WaitInDialog());
        // Both are released back to back, so the two bookings start from the same state with
        // nothing paid.
        a.Go();
        b.Go();
        EXPECT_TRUE(a.Finish().contains(S("Teilbetrag wurde gebucht!")));
        EXPECT_TRUE(b.Finish().contains(S("Teilbetrag wurde gebucht!")));
        file.Reopen();
        // 30 plus 40 must give 70. A lost update would leave only 30 or 40.
        EXPECT_DOUBLE_EQ(
            file.Value(S("SELECT teil FROM rechnungen WHERE id = %1").arg(id)).toDouble(), 70.0)
            << "round " << round;
        EXPECT_EQ(file.Value(S("SELECT sum(betrag) FROM kunden_zahlungen WHERE status = "
                               "'Teilzahlungseingang für Rechnung %1'")
                                 .arg(2000 + round))
                      .toDouble(),
                  70.0);
        // Part payments leave r4 at 0.
        EXPECT_EQ(file.Value(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(id)).toInt(), 0);
    }
}

TEST(PaymentRace, BookingAnInvoiceAnotherWorkstationJustPaidIsRefused) {
    test::CompanyFile file;
    QTemporaryDir flags;
    const qint64 id = AddOpenInvoice(file, 3000);
    file.Close();
    // The second workstation opened its dialog while the invoice was still open.
    Workstation late(file.path(), id, "full", S("100,00"), flags.path(), S("late"));
    ASSERT_TRUE(late.WaitInDialog());
    Workstation first(file.path(), id, "full", S("100,00"), flags.path(), S("first"));
    ASSERT_TRUE(first.WaitInDialog());
    first.Go();
    EXPECT_TRUE(first.Finish().contains(S("Rechnungseingang wurde gebucht!")));
    late.Go();
    const QString out = late.Finish();
    // The refused booking prints a notice that the invoice is no longer open, and then "not
    // booked".
    EXPECT_TRUE(out.contains(S("nicht mehr offen"))) << out.toStdString();
    EXPECT_TRUE(out.contains(S("not booked")));

    file.Reopen();
    // Only the first booking wrote anything: one payment, no account-history row, r4 set to 2 and
    // a customer balance of 0. The ifnull counts a NULL balance as 0.
    EXPECT_EQ(file.Count(S("kunden_zahlungen")), 1);
    EXPECT_EQ(file.Count(S("kunden_konto_history")), 0);
    EXPECT_EQ(file.Value(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(id)).toInt(), 2);
    EXPECT_EQ(file.Value(S("SELECT ifnull(konto, 0) FROM kunden")).toDouble(), 0.0);
}

}  // namespace
}  // namespace quorvin::receivables
