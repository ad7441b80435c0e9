// Start to main window: the real start sequence (splash, company file check, access gate,
// connection and upgrade check, every window built) on a company file with 50,000 customers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "app/start.h"
#include "common/program_folder.h"
#include "common/ui.h"
#include "store/company.h"
#include "store/database.h"

using namespace quorvin;

namespace {

// Customer rows that PrepareProgramFolder adds to the new company file; every start reads the same
// 50,000.
constexpr int kCustomers = 50000;

// Runs once, before any benchmark: shipped files, then a config.ini written over with fixed [User]
// keys, then a new company at the default company path with its address row updated, then the
// customers.
void PrepareProgramFolder(const QString& root) {
    const ProgramFolder folder(root);
    folder.SeedFromShipped();
    QFile ini(folder.ConfigIni());
    ini.open(QIODevice::WriteOnly);
    ini.write("[User]\nactual=1\nBackup=2099.12.31\nUpdate=2099.12.31\n");
    ini.close();
    SilentUi ui;
    auto db = store::CreateNewCompany(folder.CompanyFile(QString()), ui, nullptr,
                                      folder.File(QStringLiteral("data/PLZ.dat")));
    db->Execute(
        QStringLiteral("UPDATE adresse SET a1='Messbetrieb GmbH', a5='10115 Berlin' "
                       "WHERE id=1"));
    // One transaction around one prepared statement, so the 50,000 rows cost a single commit.
    store::Transaction tx(*db);
    QSqlQuery insert = db->Prepare(QStringLiteral(
        "INSERT INTO kunden (k1, k2, k4, k5, PLZ, k6, k7, konto, preisgruppe, zahlung_id) "
        "VALUES (?, 'Herr', ?, 'Hauptstraße 1', '10115', 'Berlin', 'Deutschland', 0, '1', 1)"));
    for (int i = 0; i < kCustomers; ++i) {
        // k1 values run from 10000 to 59999 and k4 from Kunde 0 to Kunde 49999.
        insert.bindValue(0, QString::number(10000 + i));
        insert.bindValue(1, QStringLiteral("Kunde %1").arg(i));
        store::Database::Run(insert);
    }
    tx.Commit();
}

// UseManualTime reports the seconds handed to SetIterationTime, measured by this clock from before
// Startup is built until the first paint.
void BM_StartToMainWindow50000Customers(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        app::Startup startup(*qApp);
        // A true result counts as a start that stopped early, and the benchmark ends with an error
        // instead of a time.
        if (startup.ShowMainWindow()) {
            state.SkipWithError("the start stopped before the main window");
            return;
        }
        QCoreApplication::processEvents();  // the first paint of the main window
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_StartToMainWindow50000Customers)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir screenDir;
    QTemporaryDir home;
    {
        QFile screens(screenDir.filePath(QStringLiteral("screens.json")));
        screens.open(QIODevice::WriteOnly);
        screens.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,)"
                      R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }
    // The offscreen platform reads the screen file written above, one 1920 by 1080 screen at 96
    // dpi. Both variables must be set before QApplication is built.
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") +
                                screenDir.filePath(QStringLiteral("screens.json")))
                                   .toUtf8());
    qputenv("QUORVIN_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    PrepareProgramFolder(home.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
