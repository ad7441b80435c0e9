// Several workstations booking into one company at the same time, each a process of its own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include "invoice_fixture.h"
#include "invoicing/numbering.h"
#include "test_folder.h"

namespace quorvin {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class WorkstationsTest : public test::InvoiceTest {
  protected:
    // Starts `count` workers that book `invoices` invoices each once the signal file appears.
    void StartWorkers(int count, int invoices) {
        customer = file.AddCustomer();
        article = file.AddArticle({{S("da"), S("1000")}, {S("preis"), 10.5}});
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(S(BOOKING_WORKER),
                     {file.path(), QString::number(invoices), signal.filePath(S("go")),
                      QString::number(customer), QString::number(paymentTerm),
                      QString::number(openingText), QString::number(closingText),
                      QString::number(article)});
            ASSERT_TRUE(p->waitForStarted(10000));
            workers.push_back(std::move(p));
        }
        QFile go(signal.filePath(S("go")));
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    }

    // The numbers each worker reported booked, after all have ended.
    QList<qint64> WaitForBooked(int* failedWorkers) {
        QList<qint64> booked;
        *failedWorkers = 0;
        for (auto& p : workers) {
            EXPECT_TRUE(p->waitForFinished(180000));
            if (p->exitCode() != 0) ++*failedWorkers;
            for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 3 && parts[0] == "booked") {
                    booked << parts[1].toLongLong();
                    taken += parts[2].toInt();
                }
            }
        }
        return booked;
    }

    // Every booked invoice complete: its positions, VAT summary, journal row and statistics.
    void ExpectEveryBookingWhole(const QList<qint64>& booked) {
        EXPECT_EQ(file.Count(S("rechnungen"), S("kunde IS NOT NULL")), booked.size());
        EXPECT_EQ(file.Value(S("SELECT count(*) FROM (SELECT rn FROM rechnungen GROUP BY rn "
                               "HAVING count(*) > 1) d"))
                      .toInt(),
                  0)
            << "duplicate invoice numbers";
        EXPECT_EQ(QSet<qint64>(booked.begin(), booked.end()).size(), booked.size());
        for (const qint64 rn : booked) {
            const QString key =
                file.Value(S("SELECT id FROM rechnungen WHERE kunde IS NOT NULL AND rn = %1").arg(rn))
                    .toString();
            ASSERT_FALSE(key.isEmpty()) << "invoice " << rn << " reported booked but not stored";
            EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1").arg(key)), 1) << rn;
            EXPECT_EQ(file.Count(S("rechnungen_betraege"), S("RGID = %1").arg(key)), 1) << rn;
            EXPECT_EQ(file.Count(S("steuer"), S("rg_id = %1").arg(key)), 1) << rn;
            EXPECT_EQ(file.Count(S("Statistik_Kunden"), S("RG_NR = '%1'").arg(rn)), 1) << rn;
        }
        // No booking overwrote another's stock.
    EXPECT_DOUBLE_EQ(
        file.Value(S("SELECT da FROM artikel WHERE ID = %1").arg(article)).toString().toDouble(),
        1000.0 - taken);
    // Half bookings: journal, summaries or statistics of an invoice that is not booked.
        EXPECT_EQ(file.Count(S("steuer"), S("rg_id NOT IN (SELECT id FROM rechnungen WHERE kunde "
                                           "IS NOT NULL)")),
                  0);
        EXPECT_EQ(file.Count(S("rechnungen_betraege"), S("RGID NOT IN (SELECT id FROM rechnungen "
                                                         "WHERE kunde IS NOT NULL)")),
                  0);
    }

    QTemporaryDir signal;
    qint64 customer = 0;
    qint64 article = 0;
    int taken = 0;  // pieces of the article the booked invoices took
    std::vector<std::unique_ptr<QProcess>> workers;
};

TEST_F(WorkstationsTest, FourWorkstationsBookWithoutDuplicateLostOrHalfInvoices) {
    StartWorkers(4, 15);
    int failed = 0;
    const QList<qint64> booked = WaitForBooked(&failed);
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(booked.size(), 60);
    ExpectEveryBookingWhole(booked);
    // Gap-free: the 60 invoices hold the numbers 1 … 60.
    std::vector<qint64> numbers(booked.begin(), booked.end());
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), 60);
}

TEST_F(WorkstationsTest, AConnectionKilledMidBookingLeavesNothingHalfWritten) {
    if (!test::TestsOnServer()) GTEST_SKIP() << "a server connection to end from outside";
    StartWorkers(4, 15);
    // End one workstation's connection from the server while it is inside a booking.
    auto admin = store::Database::Open(test::TestServerAddress());
    const QString database = store::Location::FromAddress(file.path()).server.database;
    int killed = 0;
    QElapsedTimer t;
    t.start();
    while (killed == 0 && t.elapsed() < 60000) {
        killed = admin
                     ->Scalar(S("SELECT count(pg_terminate_backend(pid)) FROM (SELECT pid FROM "
                                "pg_stat_activity WHERE datname = :db AND application_name = "
                                "'Quorvin' AND xact_start IS NOT NULL AND pid <> "
                                "pg_backend_pid() LIMIT 1) b"),
                             {{S(":db"), database}})
                     .toInt();
        if (killed == 0) QThread::usleep(500);
    }
    ASSERT_EQ(killed, 1) << "no workstation was caught inside a booking";
    int failed = 0;
    const QList<qint64> booked = WaitForBooked(&failed);
    EXPECT_EQ(failed, 1) << "the workstation whose connection ended reports the failure";
    EXPECT_LT(booked.size(), 60);
    ExpectEveryBookingWhole(booked);
    // The number the ended workstation held returns to the pool at the next start, and the
    // next invoice takes it: no number is lost.
    invoicing::RepairFreeNumbers(file.db());
    const qint64 highest = file.Value(S("SELECT MAX(rn) FROM rechnungen")).toLongLong();
    EXPECT_EQ(file.Count(S("rechnungen"), S("kunde IS NOT NULL")) +
                  file.Count(S("FREIE_RN")),
              highest);
}

}  // namespace
}  // namespace quorvin
