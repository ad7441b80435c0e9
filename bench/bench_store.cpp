/*
 * Times creating a new company file in a temporary folder and running the upgrade ladder on it,
 * with a SilentUi and the shipped postcode file. Each iteration starts from an empty folder. That
 * folder is deleted at the end of the loop body, so its removal is timed as well. The stand is
 * read afterwards and passed to DoNotOptimize, so the result stays in use.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/ui.h"
#include "common/program_folder.h"
#include "common/ui.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;

namespace {

// A new company file brought to stand 10: schema, ten steps and three postcode imports.
void BM_NewCompanyFileToCurrentStand(benchmark::State& state) {
    const QString plz = ShippedFolder() + QStringLiteral("/data/PLZ.dat");
    SilentUi ui;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto db = store::CreateCompanyFile(dir.filePath(QStringLiteral("data.qvd")));
        store::RunDatabaseLadder(*db, ui, nullptr, plz);
        benchmark::DoNotOptimize(store::CurrentStand(*db));
    }
}
BENCHMARK(BM_NewCompanyFileToCurrentStand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
