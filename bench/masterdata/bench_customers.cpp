/*
 * Measures how the customer list copes with 50,000 customers in three ways. The first filters rows
 * already loaded into a list model behind a filter proxy and paints a table view over them. The
 * second reads the whole list in one call on an open connection. The third loads the list through
 * CustomerLoader, which sends rows in Chunk signals until Finished. Every benchmark uses the same
 * company file, which CompanyWithCustomers builds and fills on its first call and returns on later
 * calls. main chooses the offscreen platform unless one is already set, so views can be shown and
 * painted without a display.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include "common/program_folder.h"
#include "common/ui.h"
#include "documents/customer_selection.h"
#include "masterdata/customer_list.h"
#include "common/ui.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;
using masterdata::CustomerField;

namespace {

// Row count of the fixture; LoadAll in all-rows mode requires exactly this many rows to reach the
// proxy.
constexpr int kCustomers = 50000;

// Surnames are picked by customer number modulo 12, so every twelfth customer shares a name; the
// filter strokes starting with "mü" and the stroke "schä" match rows built from two of these
// entries.
const QStringList kNames{
    QStringLiteral("Müller"),   QStringLiteral("Schmidt"), QStringLiteral("Schneider"),
    QStringLiteral("Fischer"),  QStringLiteral("Weber"),   QStringLiteral("Meyer"),
    QStringLiteral("Wagner"),   QStringLiteral("Becker"),  QStringLiteral("Schulz"),
    QStringLiteral("Hoffmann"), QStringLiteral("Schäfer"), QStringLiteral("Koch")};

// A company file with 50,000 customers, built once per run.
const QString& CompanyWithCustomers() {
    // Function-local statics keep the directory and the path alive for the whole process, so every
    // benchmark opens the same file.
    static QTemporaryDir dir;
    static QString path;
    // A non-empty path marks the file as already built, so the 50,000 inserts run on the first
    // call only.
    if (!path.isEmpty()) return path;
    path = dir.filePath(QStringLiteral("data.qvd"));
    SilentUi ui;
    auto db = store::CreateCompanyFile(path);
    // Brings the new file up to the current schema before inserting, so the kunden table and its
    // columns exist.
    store::RunDatabaseLadder(*db, ui, nullptr, ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
    // All 50,000 inserts go into this one transaction, which is committed after the loop.
    store::Transaction tx(*db);
    QSqlQuery insert = db->Prepare(QStringLiteral(
        "INSERT INTO kunden (k1, k2, k3, k4, k5, PLZ, k6, k7, k9, fon, preisgruppe) VALUES "
        "(:k1, 'Sehr geehrte Damen und Herren', :k3, :k4, :k5, :plz, :k6, '', :k9, :fon, '1')"));
    // Example for i = 1: customer number 10001, name kNames[1] = "Schmidt", company "Schmidt &
    // Partner GmbH 1", street "Hauptstraße 1" and postal code "10001", which is padded to five
    // digits with zeros.
    for (int i = 1; i <= kCustomers; ++i) {
        const QString& name = kNames[i % kNames.size()];
        store::Database::Run(
            insert,
            {{QStringLiteral(":k1"), QString::number(10000 + i)},
             {QStringLiteral(":k3"), QStringLiteral("%1 & Partner GmbH %2").arg(name).arg(i)},
             {QStringLiteral(":k4"), QStringLiteral("Erika %1").arg(name)},
             {QStringLiteral(":k5"), QStringLiteral("Hauptstraße %1").arg(i % 200)},
             {QStringLiteral(":plz"),
              QStringLiteral("%1").arg(10000 + i % 89999, 5, 10, QLatin1Char('0'))},
             {QStringLiteral(":k6"), QStringLiteral("Musterstadt")},
             {QStringLiteral(":k9"), QStringLiteral("kunde%1@example.org").arg(i)},
             {QStringLiteral(":fon"), QStringLiteral("030 %1").arg(i)}});
    }
    tx.Commit();
    return path;
}

// One key stroke in a search field of the customer window: the filter runs over all 50,000 loaded
// rows and the window's list view takes the result and paints it, which is what the user waits
// for before the next key shows.
void BM_FilterLoadedCustomers(benchmark::State& state) {
    // Opens its own connection to the shared file; the load and the model reset below happen once,
    // outside the timed loop.
    auto db = store::Database::Open(CompanyWithCustomers());
    masterdata::CustomerListModel model({{CustomerField::K1, QStringLiteral("Kundennummer")},
                                         {CustomerField::K3, QStringLiteral("Firmenname")},
                                         {CustomerField::K4, QStringLiteral("Name")}});
    // The whole list is loaded before timing starts, so each iteration measures only filtering,
    // selection and painting.
    model.Reset(masterdata::LoadCustomerList(*db, {std::nullopt, CustomerField::Id, true}));
    masterdata::CustomerFilterProxy proxy;
    proxy.setSourceModel(&model);
    QTableView view;  // set up as the customer window's list
    view.setModel(&proxy);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(22);
    view.resize(900, 600);
    // Showing the view and draining its events before the loop lets the first layout and paint
    // happen untimed.
    view.show();
    QCoreApplication::processEvents();
    const QStringList strokes{QStringLiteral("m"),    QStringLiteral("mü"),
                              QStringLiteral("mül"),  QStringLiteral("müll"),
                              QStringLiteral("schä"), QStringLiteral("partner gmbh 4")};
    int i = 0;
    // Each iteration switches the filtered column (K4 when i is even, K3 when odd) and steps
    // through the strokes; for example, i = 4 filters K4 by "schä" and i = 5 filters K3 by
    // "partner gmbh 4".
    for (auto _ : state) {
        proxy.SetContainsFilter(i % 2 ? CustomerField::K3 : CustomerField::K4,
                                strokes[i % strokes.size()]);
        // Selects the first row only when the filter leaves any, because proxy.index(0, 0) is not
        // valid on an empty proxy.
        if (proxy.rowCount() > 0) view.setCurrentIndex(proxy.index(0, 0));
        QCoreApplication::processEvents();  // delayed layout
        // repaint paints at once, so the paint cost falls inside the measured iteration and not in
        // a later event.
        view.viewport()->repaint();
        ++i;
    }
    // Reports the source model's row count, which stays 50,000 whatever the filter; it is not the
    // filtered count.
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK(BM_FilterLoadedCustomers)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading all customers on the window's own connection, as the customer window's search does.
void BM_LoadAllCustomersDirect(benchmark::State& state) {
    // The connection opens once and only the read is timed; DoNotOptimize keeps the result's size
    // from being discarded.
    auto db = store::Database::Open(CompanyWithCustomers());
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            masterdata::LoadCustomerList(*db, {std::nullopt, CustomerField::Id, true}).size());
    }
}
BENCHMARK(BM_LoadAllCustomersDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Alle Datensätze anzeigen" in the customer selection: time until the first rows are in the
// window's list model (behind its search filter), and until all are.
void LoadAll(benchmark::State& state, bool untilAll) {
    // Built before the loop so that creating the file is never timed in the first iteration.
    const QString path = CompanyWithCustomers();
    double firstMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // Loader, model and proxy are rebuilt each iteration, so every run starts a fresh load
        // from the file location into an empty model.
        masterdata::CustomerLoader loader(store::Location::File(path));
        masterdata::CustomerListModel model({{CustomerField::K1, QStringLiteral("KdNr")},
                                             {CustomerField::K3, QStringLiteral("Firma")},
                                             {CustomerField::K4, QStringLiteral("Name")}});
        masterdata::CustomerFilterProxy proxy;
        proxy.setSourceModel(&model);
        QEventLoop loop;
        QElapsedTimer timer;
        qint64 rows = 0;
        // Each chunk is appended to the model. The first chunk adds the time since Start to
        // firstMs, and in first-rows mode it also ends the loop at once.
        QObject::connect(&loader, &masterdata::CustomerLoader::Chunk, &loop,
                         [&](const masterdata::CustomerRows& chunk, qint64, qint64) {
                             model.Append(chunk);
                             if (rows == 0) firstMs += timer.nsecsElapsed() / 1e6;
                             rows += static_cast<qint64>(chunk.size());
                             if (!untilAll) loop.quit();
                         });
        // Finished also ends the loop, so all-rows mode returns once the loader reports that it is
        // done.
        QObject::connect(&loader, &masterdata::CustomerLoader::Finished, &loop, &QEventLoop::quit);
        timer.start();
        loader.Start({std::nullopt, CustomerField::Id, true});
        loop.exec();
        benchmark::DoNotOptimize(proxy.rowCount());
        // In all-rows mode the proxy, which has no filter set, must show every fixture row; a
        // shortfall marks the benchmark as failed.
        if (untilAll && proxy.rowCount() != kCustomers)
            state.SkipWithError("not every row arrived");
        // Cancelling the loader, which may still be running in first-rows mode, is kept out of the
        // timing.
        state.PauseTiming();
        loader.Cancel();
        state.ResumeTiming();
        ++runs;
    }
    // Average time to the first chunk over all iterations, or zero if no iteration ran.
    state.counters["first_rows_ms"] = runs ? firstMs / runs : 0;
}

// Two entry points share LoadAll: one stops at the first chunk and the other waits for Finished.
void BM_SelectionAllRows_FirstRows(benchmark::State& state) { LoadAll(state, false); }
void BM_SelectionAllRows_AllRows(benchmark::State& state) { LoadAll(state, true); }
BENCHMARK(BM_SelectionAllRows_FirstRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectionAllRows_AllRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
