/*
 * Compares exporting one booked invoice as a plain PDF with building an e-invoice from it in the
 * FacturX form, each for 5 and 180 positions. World builds the sender, customer and invoice once
 * per benchmark on the shared invoice fixture. Each iteration exports again, then deletes the
 * exported file with timing paused. main points the home and config folders at temporary ones and
 * uses the offscreen platform unless another is set.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "einvoice/einvoice_files.h"
#include "invoice_fixture.h"

using namespace quorvin;

namespace {

// A booked invoice of `positions` positions (5 give one page, 180 ten pages) in a company with
// everything an e-invoice needs.
struct World {
    // Quantities cycle from 1 to 7, prices from 12.5 to 137.5 in steps of 12.5, and every fifth
    // position takes rate 7 instead of 19. For example, position 10 gives quantity 4, price 137.5
    // and rate 7.
    explicit World(int positions) {
        world.SetSender({{QStringLiteral("a1"), QStringLiteral("Holzwerk Beispiel GmbH")},
                         {QStringLiteral("a2"), QStringLiteral("Erika")},
                         {QStringLiteral("a3"), QStringLiteral("Beispiel")},
                         {QStringLiteral("a4"), QStringLiteral("Hauptstraße 1")},
                         {QStringLiteral("a5"), QStringLiteral("10115 Berlin")},
                         {QStringLiteral("a6"), QStringLiteral("030 1234567")},
                         {QStringLiteral("a8"), QStringLiteral("rechnung@holzwerk.example")},
                         {QStringLiteral("ust"), QStringLiteral("DE123456789")}},
                        {{QStringLiteral("b4"), QStringLiteral("DE02120300000000202051")},
                         {QStringLiteral("b5"), QStringLiteral("BYLADEM1001")}});
        world.WriteLogo();
        test::InvoiceInput inv;
        inv.customer = world.AddCustomer({{QStringLiteral("k3"), QStringLiteral("Kunde AG")},
                                          {QStringLiteral("PLZ"), QStringLiteral("80331")},
                                          {QStringLiteral("k6"), QStringLiteral("München")}});
        for (int i = 1; i <= positions; ++i)
            inv.positions.push_back(
                {.name = QStringLiteral("Position %1").arg(i),
                 .quantity = double(i % 7 + 1),
                 .price = 12.5 * (i % 11 + 1),
                 .rate = i % 5 == 0 ? QStringLiteral("7") : QStringLiteral("19"),
                 .articleNumber = QStringLiteral("A-%1").arg(i)});
        // key holds what AddInvoice returns and is given to PrintInvoice; number copies inv.rn
        // after the call and is given to MakeEInvoice.
        key = world.AddInvoice(inv);
        number = inv.rn;
        // Adds a steuer row that refers to the invoice through rg_id.
        world.file().Insert(QStringLiteral("steuer"), {{QStringLiteral("rg_id"), key}});
    }
    test::InvoiceWorld world;
    qint64 key = 0;
    qint64 number = 0;
};

// The plain PDF export, the baseline.
void BM_PlainPdf(benchmark::State& state) {
    World w(int(state.range(0)));
    for (auto _ : state) {
        if (!w.world.printer().PrintInvoice(w.key, invoicing::PrintMode::Export)) {
            state.SkipWithError("export failed");
            break;
        }
        // Deleting with timing paused keeps removal out of the result, and each export starts with
        // no file left at that path.
        state.PauseTiming();
        QFile::remove(w.world.printer().ExportedPath());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainPdf)->Arg(5)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ZUGFeRD PDF: the same export, the XML written and the PDF made PDF/A-3 around it.
void BM_ZugferdPdf(benchmark::State& state) {
    World w(int(state.range(0)));
    for (auto _ : state) {
        const einvoice::EInvoiceFile made = einvoice::MakeEInvoice(
            w.world.file().db(), w.world.file().settings(),
            w.world.file().home().folder().DataFolder(), einvoice::DocumentKind::Invoice, w.number,
            einvoice::Form::FacturX, [&]() -> std::optional<QString> {
                if (!w.world.printer().PrintInvoice(w.key, invoicing::PrintMode::Export))
                    return std::nullopt;
                return w.world.printer().ExportedPath();
            });
        if (!made.ok) {
            state.SkipWithError(made.message.toStdString().c_str());
            break;
        }
        state.PauseTiming();
        QFile::remove(w.world.printer().ExportedPath());
        // Reassigned every iteration, so the report shows the size of the last file made.
        state.counters["bytes"] = double(made.bytes.size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZugferdPdf)->Arg(5)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, since the platform is chosen when it starts.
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
