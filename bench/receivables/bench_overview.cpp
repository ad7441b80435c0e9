/*
 * Times the invoice overview window over 100,000 invoices in three ways: showing and painting it,
 * searching from it, and running the search query alone. ProgramWithInvoices builds a temporary
 * program folder with a filled company file on its first call. Program then opens that file
 * together with the folder's settings and an AppContext, which the window takes. Timed steps end
 * with processEvents and a synchronous repaint, so layout and painting count. main picks the
 * offscreen platform unless one is set.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include "common/app_context.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "receivables/invoice_overview.h"
#include "receivables/invoice_overview_window.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;

namespace {

constexpr int kInvoices = 100000;

// Eight names are picked by invoice number modulo 8, so every eighth invoice's address text
// carries "Müller".
const QStringList kNames{QStringLiteral("Müller"),    QStringLiteral("Schmidt"),
                         QStringLiteral("Schneider"), QStringLiteral("Fischer"),
                         QStringLiteral("Weber"),     QStringLiteral("Meyer"),
                         QStringLiteral("Wagner"),    QStringLiteral("Becker")};

// A program folder whose company file holds 100,000 invoices in every state, built once per run.
const QString& ProgramWithInvoices() {
    // Static directory and root path live for the whole process; a non-empty root means the folder
    // is already built.
    static QTemporaryDir dir;
    static QString root;
    if (!root.isEmpty()) return root;
    root = dir.path();
    // The company file goes to data/data.qvd under the root, the same relative path Program opens.
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    SilentUi ui;
    auto db = store::CreateCompanyFile(data + QStringLiteral("/data.qvd"));
    store::RunDatabaseLadder(*db, ui, nullptr, ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
    store::Transaction tx(*db);
    QSqlQuery insert = db->Prepare(QStringLiteral(
        "INSERT INTO rechnungen (rn, kunde, r1, r3, r4, r5, r6, r7, teil, mahn, rabatt, skonto, "
        "zahlungseingang) VALUES (:rn, :kunde, :r1, :r3, :r4, :r5, :r6, :r7, :teil, 0, 0, 0, "
        ":ze)"));
    const QDate start(2015, 1, 1);
    for (int i = 1; i <= kInvoices; ++i) {
        const QString& name = kNames[i % kNames.size()];
        // State depends on the last digit: 0–5 give 2, 6–8 give 0 and 9 gives 1, so 60% of
        // invoices are state 2, 30% state 0 and 10% state 1.
        const int state = i % 10 < 6 ? 2 : i % 10 == 9 ? 1 : 0;
        // Thirty invoices share each day counted from the start date.
        const QDate date = start.addDays(i / 30);
        // Example for i = 17: customer 18, r3 "Schmidt GmbH - Erika Schmidt - Hauptstraße 17 -
        // 10017 Berlin", state 0 because 17 % 10 == 7, r7 = 1, teil 0 because 17 is not divisible
        // by 3, and no payment date.
        store::Database::Run(
            insert,
            {{QStringLiteral(":rn"), i},
             {QStringLiteral(":kunde"), i % 5000 + 1},
             {QStringLiteral(":r1"), date},
             {QStringLiteral(":r3"), QStringLiteral("%1 GmbH - %2 - Hauptstraße %3 - %4 Berlin")
                                         .arg(name)
                                         .arg(QStringLiteral("Erika %1").arg(name))
                                         .arg(i % 200)
                                         .arg(10000 + i % 89999, 5, 10, QLatin1Char('0'))},
             {QStringLiteral(":r4"), state},
             {QStringLiteral(":r5"), 10.0 + (i % 9973) / 7.0},
             {QStringLiteral(":r6"), date.addDays(14)},
             {QStringLiteral(":r7"), state == 0 ? i % 4 : 0},
             {QStringLiteral(":teil"), state == 0 && i % 3 == 0 ? 5.0 : 0.0},
             {QStringLiteral(":ze"),
              state == 2 ? date.addDays(10).toString(QStringLiteral("dd.MM.yyyy")) : QString()}});
    }
    tx.Commit();
    return root;
}

struct Program {
    // Members are built in declaration order: folder, settings, ui, db, ctx. Because ctx comes
    // last, it binds to an already opened database and to the other members; reordering the fields
    // would break that.
    Program()
        : folder(ProgramWithInvoices()),
          settings(folder.ConfigIni()),
          db(store::Database::Open(folder.File(QStringLiteral("data/data.qvd")))),
          ctx{*db, settings, folder, ui} {}
    ProgramFolder folder;
    Settings settings;
    SilentUi ui;
    std::unique_ptr<store::Database> db;
    AppContext ctx;
};

// "Rechnungsverwaltung": the window shows and lists the 500 newest invoices, painted.
void BM_OverviewOpen(benchmark::State& state) {
    Program p;
    receivables::Tform_uebersicht_rechnungen window(p.ctx);
    window.resize(1280, 900);
    // Show, processEvents and repaint are timed. Hiding the window and draining its events are
    // not, so each iteration opens it again from hidden.
    for (auto _ : state) {
        window.show();
        QCoreApplication::processEvents();
        window.InvoiceView()->viewport()->repaint();
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Row count of the view's model after the last show.
    state.counters["rows"] = window.InvoiceView()->model()->rowCount();
}
BENCHMARK(BM_OverviewOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Rechnung suchen" in the open window: a term that hits many rows and one that hits few, until
// the list is painted.
void BM_OverviewSearch(benchmark::State& state) {
    Program p;
    receivables::Tform_uebersicht_rechnungen window(p.ctx);
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    // The trailing " -" in "Hauptstraße 17 -" keeps addresses with numbers 170–179 from matching,
    // leaving only invoices where i % 200 == 17.
    const QStringList terms{QStringLiteral("12"), QStringLiteral("müller"), QStringLiteral("99999"),
                            QStringLiteral("Hauptstraße 17 -")};
    int i = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        window.SearchInvoices(terms[i++ % terms.size()]);
        QCoreApplication::processEvents();
        window.InvoiceView()->viewport()->repaint();
        // Sums the rows of every search so the counter can give the average per search.
        rows += window.InvoiceView()->model()->rowCount();
    }
    state.counters["rows_per_search"] = i ? double(rows) / i : 0;
}
BENCHMARK(BM_OverviewSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search statement alone, on the window's connection.
void BM_SearchQuery(benchmark::State& state) {
    Program p;
    // Only the query is timed: no window is involved, and the term is the same as the first window
    // search.
    for (auto _ : state)
        benchmark::DoNotOptimize(receivables::SearchInvoices(*p.db, QStringLiteral("12")).size());
}
BENCHMARK(BM_SearchQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
