/*
 * Times the yearly statistics, the year comparison, the article pie data and the sales journal
 * export over a company file of 100,000 invoices. LargeCompany builds that file into globals on
 * its first call and returns the same open database on later calls. Every invoice gets rows in
 * rechnungen, rechnungen_betraege and steuer, and every non-cancelled one also gets three
 * Statistik_Artikel rows. SaveTo answers the export's save question with a path in the same
 * temporary directory. main releases the database, then the directory, after the benchmarks.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include "common/program_folder.h"
#include "common/ui.h"
#include "receivables/statistics.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;

namespace {

constexpr int kInvoices = 100000;

// Closed before the application object goes (see main).
std::unique_ptr<QTemporaryDir> g_dir;
// Set on the first call of LargeCompany; non-null means the file is already built and open.
std::unique_ptr<store::Database> g_db;

// A company file with 100,000 booked invoices over ten years (2016-2025), each with its VAT
// summary, journal row and three article statistics rows; most paid, some open or cancelled.
store::Database& LargeCompany() {
    if (g_db) return *g_db;
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = store::CreateCompanyFile(g_dir->filePath(QStringLiteral("data.qvd")));
    store::Database& db = *g_db;
    SilentUi ui;
    store::RunDatabaseLadder(db, ui, nullptr, ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
    // All four tables are filled inside this one transaction, which is committed after the loop.
    store::Transaction tx(db);
    QSqlQuery invoice = db.Prepare(QStringLiteral(
        "INSERT INTO rechnungen (id, rn, kunde, r1, r3, r4, r5, teil, mahn, zahlungseingang) "
        "VALUES (:id, :rn, 1, :r1, :r3, :r4, :r5, 0, 0, :ze)"));
    QSqlQuery summary = db.Prepare(QStringLiteral(
        "INSERT INTO rechnungen_betraege (RGID, RGNR, Satz1, Satz1_Betrag, Satz2, Satz2_Betrag) "
        "VALUES (:id, :rn, 7, :v1, 19, :v2)"));
    QSqlQuery journal = db.Prepare(QStringLiteral(
        "INSERT INTO steuer (rg_id, datum, betrag, status, kunde, kdnr, satz1, satz2, "
        "nettobetrag, mahngeb, renr) VALUES (:id, :r1, :r5, :r4, :r3, :kdnr, :v1, :v2, :net, 0, "
        ":rn)"));
    QSqlQuery article = db.Prepare(QStringLiteral(
        "INSERT INTO Statistik_Artikel (RG_NR, art1, art2, art3) VALUES (:rn, :name, :qty, "
        ":total)"));
    const QDate start(2016, 1, 1);
    for (int i = 0; i < kInvoices; ++i) {
        // Dates repeat every 3,650 invoices, so each day of the range gets about 27 invoices and
        // each year about 10,000.
        const QDate date = start.addDays(i % 3650);
        // Every tenth invoice has state 1. Of the rest, those divisible by 7 have state 0 and all
        // others state 2. For example, i = 14 gives state 0, while i = 70 gives state 1 because
        // the tenth-invoice test comes first.
        const int state = i % 10 == 0 ? 1 : (i % 7 == 0 ? 0 : 2);
        // Worked numbers for i = 0: net 10 at 7% and 20 at 19% give tax 0.7 and 3.8, for a gross
        // of 34.5.
        const double net7 = 10 + i % 90, net19 = 20 + i % 300;
        const double v1 = net7 * 0.07, v2 = net19 * 0.19;
        const double gross = net7 + net19 + v1 + v2;
        const QString rn = QString::number(10000 + i);
        // Booking text: a cancelled invoice gets a date three days later plus the "[Storniert]"
        // marker, state 2 gets a date 14 days later, and state 0 stays empty.
        const QString booking =
            state == 1 ? date.addDays(3).toString(QStringLiteral("dd.MM.yyyy")) +
                             QStringLiteral(" [Storniert]")
            : state == 2 ? date.addDays(14).toString(QStringLiteral("dd.MM.yyyy"))
                         : QString();
        // The customer text has three lines joined by CR LF, with the customer number taken modulo
        // 5000.
        const QString customer = QStringLiteral("Kunde %1 GmbH\r\nStraße %2\r\n%3 Stadt")
                                     .arg(i % 5000)
                                     .arg(i % 90)
                                     .arg(10000 + i % 80000);
        store::Database::Run(invoice, {{QStringLiteral(":id"), i + 1},
                                       {QStringLiteral(":rn"), 10000 + i},
                                       {QStringLiteral(":r1"), date},
                                       {QStringLiteral(":r3"), customer},
                                       {QStringLiteral(":r4"), state},
                                       {QStringLiteral(":r5"), gross},
                                       {QStringLiteral(":ze"), booking}});
        store::Database::Run(summary, {{QStringLiteral(":id"), i + 1},
                                       {QStringLiteral(":rn"), rn},
                                       {QStringLiteral(":v1"), v1},
                                       {QStringLiteral(":v2"), v2}});
        store::Database::Run(journal, {{QStringLiteral(":id"), i + 1},
                                       {QStringLiteral(":r1"), date},
                                       {QStringLiteral(":r5"), gross},
                                       {QStringLiteral(":r4"), state},
                                       {QStringLiteral(":r3"), customer},
                                       {QStringLiteral(":kdnr"), QString::number(i % 5000)},
                                       {QStringLiteral(":v1"), v1},
                                       {QStringLiteral(":v2"), v2},
                                       {QStringLiteral(":net"), net7 + net19},
                                       {QStringLiteral(":rn"), rn}});
        // Cancelled invoices (state 1) get no article rows. Every other invoice gets three rows
        // with quantities 1 to 3, article names taken modulo 400, and a total of a third of the
        // 19% net.
        if (state != 1) {
            for (int p = 0; p < 3; ++p) {
                store::Database::Run(article, {{QStringLiteral(":rn"), rn},
                                               {QStringLiteral(":name"),
                                                QStringLiteral("Artikel %1").arg((i + p) % 400)},
                                               {QStringLiteral(":qty"), 1 + p},
                                               {QStringLiteral(":total"), net19 / 3}});
            }
        }
    }
    tx.Commit();
    return db;
}

// Answers the save dialog with a fixed file; every other question as cancelled.
class SaveTo : public SilentUi {
  public:
    explicit SaveTo(QString path) : path_(std::move(path)) {}
    // Returns the fixed path whatever title, folder or filter is passed, so every export in the
    // loop targets the same file.
    std::optional<QString> ChooseSaveFile(const QString&, const QString&, const QString&) override {
        return path_;
    }

  private:
    QString path_;
};

void BM_YearlyStatistics(benchmark::State& state) {
    store::Database& db = LargeCompany();
    // The fixture is built on the first benchmark's first call, before its loop, so only the
    // statistics call is timed.
    for (auto _ : state) benchmark::DoNotOptimize(receivables::YearlyStatistics(db, 2020));
}
BENCHMARK(BM_YearlyStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YearComparison(benchmark::State& state) {
    store::Database& db = LargeCompany();
    for (auto _ : state) benchmark::DoNotOptimize(receivables::YearComparison(db, 2025));
}
BENCHMARK(BM_YearComparison)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArticlePie(benchmark::State& state) {
    store::Database& db = LargeCompany();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            receivables::ArticleSlices(db, receivables::ArticleMeasure::Price));
    }
}
BENCHMARK(BM_ArticlePie)->Unit(benchmark::kMillisecond)->UseRealTime();

// A year of the sales journal (about 9,000 rows) written as the accounting file.
void BM_SalesJournalExport(benchmark::State& state) {
    store::Database& db = LargeCompany();
    // The export target lies inside the fixture's temporary directory.
    SaveTo ui(g_dir->filePath(QStringLiteral("rab.csv")));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            receivables::ExportSalesJournalAccounting(db, ui, g_dir->path(), 2020));
    }
}
BENCHMARK(BM_SalesJournalExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The database is closed before the directory holding its file is removed.
    g_db.reset();
    g_dir.reset();
    return 0;
}
