#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "invoice_fixture.h"

using namespace quorvin;

namespace {

// A booked invoice exported quietly to PDF, as the save commands do before mailing: reading the
// rows, laying out the pages, writing the PDF/A file. Argument: number of positions (5 give one
// page, 180 ten pages; the "pages" counter shows it).
void BM_InvoiceToPdf(benchmark::State& state) {
    test::InvoiceWorld world;
    world.WriteLogo();
    test::InvoiceInput inv;
    for (int i = 1; i <= state.range(0); ++i)
        inv.positions.push_back({.name = QStringLiteral("Position %1").arg(i),
                                 .quantity = double(i % 7 + 1),
                                 .price = 12.5 * (i % 11 + 1),
                                 .rate = i % 5 == 0 ? QStringLiteral("7") : QStringLiteral("19"),
                                 .articleNumber = QStringLiteral("A-%1").arg(i)});
    const qint64 key = world.AddInvoice(inv);
    int pages = 0;
    for (auto _ : state) {
        if (!world.printer().PrintInvoice(key, invoicing::PrintMode::Export)) {
            state.SkipWithError("export failed");
            break;
        }
        state.PauseTiming();
        pages = test::PdfPages(world.printer().ExportedPath());
        QFile::remove(world.printer().ExportedPath());
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_InvoiceToPdf)->Arg(5)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home, config;
    qputenv("QUORVIN_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
