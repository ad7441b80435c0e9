/*
 * Times the article selection and the article window against one company file of 100,000 articles.
 * LargeCompany builds that file on first use, and every benchmark shares it. Direct calls such as
 * Show, SearchNameOrDescription, SearchNumber and FilterGroup are timed as they stand. Loads that
 * go through ArticleLoader run in BackgroundRead, which times only up to the first rows and
 * reports the full load as a counter. The file and its connection sit in globals and are released
 * at the end of main, connection first.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <functional>

#include "common/program_folder.h"
#include "common/ui.h"
#include "documents/article_selection.h"
#include "masterdata/article_list.h"
#include "masterdata/article_loader.h"
#include "common/ui.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;

namespace {

constexpr int kArticles = 100000;

// The company file lives until main() closes it: a connection still open when the application
// object is gone outlives Qt's SQL driver registry and crashes on exit.
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<store::Database> g_db;

// One company file with 100,000 articles of plausible names and descriptions, built once.
store::Database& LargeCompany() {
    // Later calls return the same file, so the build happens once, in whichever benchmark calls
    // first, and always before its timed loop.
    if (g_db) return *g_db;
    g_dir = std::make_unique<QTemporaryDir>();
    g_db = store::CreateCompanyFile(g_dir->filePath(QStringLiteral("data.qvd")));
    store::Database* db = g_db.get();
    SilentUi ui;
    store::RunDatabaseLadder(*db, ui, nullptr, ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
    const QStringList words{"Schraube", "Mutter",   "Dübel",  "Bohrer",    "Säge",
                            "Hammer",   "Zange",    "Winkel", "Scharnier", "Kabel",
                            "Leuchte",  "Schalter", "Rohr",   "Fliese",    "Kleber",
                            "Farbe",    "Pinsel",   "Leiter", "Öl",        "Gummi"};
    const QStringList groups{"Allgemein", "Werkzeug", "Befestigung", "Elektro", "Sanitär"};
    // One transaction and one prepared statement for all rows. Row 12345, for example, gets number
    // A-012345, name Hammer 26 mm, 46 pieces per pack, Lagerplatz 345, price 34.5, da 15 and group
    // Allgemein.
    store::Transaction tx(*db);
    QSqlQuery insert = db->Prepare(QStringLiteral(
        "INSERT INTO artikel (artikelnummer, artikelname, beschreibung, ve, preis, preis2, "
        "ekpreis, "
        "da, mindest, warengruppe, lieferant) VALUES (:nr, :name, :beschr, '19', :preis, 0, 0, "
        ":da, '5', :gruppe, 0)"));
    for (int i = 0; i < kArticles; ++i) {
        // Words repeat every 20 rows and groups every 5, so each group holds 20,000 articles.
        const QString word = words[i % words.size()];
        store::Database::Run(
            insert,
            {{QStringLiteral(":nr"), QStringLiteral("A-%1").arg(i, 6, 10, QLatin1Char('0'))},
             {QStringLiteral(":name"), QStringLiteral("%1 %2 mm").arg(word).arg(i % 97)},
             {QStringLiteral(":beschr"),
              QStringLiteral("%1 aus Edelstahl, Packung zu %2 Stück\r\nLagerplatz %3")
                  .arg(word)
                  .arg(i % 50 + 1)
                  .arg(i % 400)},
             {QStringLiteral(":preis"), (i % 1000) / 10.0},
             {QStringLiteral(":da"), QString::number(i % 30)},
             {QStringLiteral(":gruppe"), groups[i % groups.size()]}});
    }
    // The five group names also go into warengruppen, inside the same transaction.
    for (const QString& g : groups) {
        db->Execute(QStringLiteral("INSERT INTO warengruppen (gruppe_beschreibung) VALUES (:g)"),
                    {{QStringLiteral(":g"), g}});
    }
    tx.Commit();
    return *db;
}

// A command that reads every article in the background, as the windows do: the time until its
// first rows show is what the user waits for (the window answers meanwhile); the counter
// all_rows_ms tells when the last of the 100,000 has arrived. `prepare` runs untimed.
void BackgroundRead(benchmark::State& state, const std::function<void()>& prepare,
                    const std::function<bool()>& start,
                    const std::function<masterdata::ArticleQuery()>& query,
                    const std::function<void(std::vector<masterdata::Article>)>& add,
                    const std::function<int()>& count) {
    // One loader serves all iterations; each iteration makes its own event loop, timer and
    // connections.
    masterdata::ArticleLoader loader(LargeCompany().Where());
    double allMs = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        QEventLoop loop;
        QElapsedTimer timer;
        // shown lets the Chunk handler quit the loop only once, at the first chunk that leaves
        // count above zero; later chunks only add rows.
        bool shown = false;
        QObject::connect(&loader, &masterdata::ArticleLoader::Chunk, &loop,
                         [&](const std::vector<masterdata::Article>& rows) {
                             add(rows);
                             if (!shown && count() > 0) {
                                 shown = true;
                                 loop.quit();
                             }
                         });
        QObject::connect(&loader, &masterdata::ArticleLoader::Finished, &loop, [&] {
            // Measured from timer.start, so all_rows_ms also covers the rows that arrive after
            // timing has paused.
            allMs += timer.nsecsElapsed() / 1e6;
            loop.quit();
        });
        state.ResumeTiming();
        timer.start();
        if (start()) {
            loader.Start(query());
            // Returns at the first shown chunk, or at Finished if that comes first; the timed part
            // ends there.
            loop.exec();
        }
        state.PauseTiming();
        if (loader.Running()) loop.exec();  // the rest arrives while the window is free
        if (count() == 0) state.SkipWithError("no row arrived");
        // Removes this iteration's handlers before its loop goes out of scope, so the next
        // iteration's chunks reach only the new ones.
        QObject::disconnect(&loader, nullptr, &loop, nullptr);
        ++runs;
        state.ResumeTiming();
    }
    // Mean full-load time over the runs, or 0 when there was no run.
    state.counters["all_rows_ms"] = runs ? allMs / runs : 0;
}

// Showing the article selection: empty the pick list, the 100 newest, the product groups.
void BM_SelectionShow(benchmark::State& state) {
    store::Database& db = LargeCompany();
    documents::ArticleSelection s(db);
    for (auto _ : state) {
        // Show runs directly, without the background loader; ProductGroups and Count are read so
        // their results stay in use.
        s.Show();
        benchmark::DoNotOptimize(s.ProductGroups());
        benchmark::DoNotOptimize(s.Count());
    }
}
BENCHMARK(BM_SelectionShow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first key stroke of a search: all 100,000 articles are read in the background and filtered.
void BM_SelectionFirstSearchKey(benchmark::State& state) {
    store::Database& db = LargeCompany();
    documents::ArticleSelection s(db);
    // prepare calls ShowAllArticles untimed before each run; the timed part is the search for s up
    // to its first rows.
    BackgroundRead(
        state, [&] { s.ShowAllArticles(); },
        [&] { return s.StartSearchNameOrDescription(QStringLiteral("s")); },
        [&] { return s.Query(); }, [&](std::vector<masterdata::Article> rows) { s.AddRows(rows); },
        [&] { return s.Count(); });
}
BENCHMARK(BM_SelectionFirstSearchKey)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every further key stroke filters the 100,000 loaded rows (name or description, any case).
void BM_SelectionNextSearchKey(benchmark::State& state) {
    store::Database& db = LargeCompany();
    documents::ArticleSelection s(db);
    s.Show();
    s.SearchNameOrDescription(QStringLiteral("s"));
    const QStringList keys{"sc", "sch", "schr", "schra", "schrau", "schraub", "schraube"};
    int k = 0;
    for (auto _ : state) {
        // Keys cycle through seven ever longer prefixes of schraube, one per iteration; the search
        // for s before the loop is untimed.
        s.SearchNameOrDescription(keys[k++ % keys.size()]);
        benchmark::DoNotOptimize(s.Count());
    }
}
BENCHMARK(BM_SelectionNextSearchKey)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectionNumberSearchKey(benchmark::State& state) {
    store::Database& db = LargeCompany();
    documents::ArticleSelection s(db);
    s.Show();
    s.SearchNumber(QStringLiteral("a"));
    const QStringList keys{"a-0", "a-01", "a-012", "a-0123"};
    int k = 0;
    for (auto _ : state) {
        // Four keys in turn: key k is keys[k % 4], so the fifth iteration searches a-0 again.
        s.SearchNumber(keys[k++ % keys.size()]);
        benchmark::DoNotOptimize(s.Count());
    }
}
BENCHMARK(BM_SelectionNumberSearchKey)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectionGroupFilter(benchmark::State& state) {
    store::Database& db = LargeCompany();
    documents::ArticleSelection s(db);
    s.Show();
    // An empty search first; then every iteration filters the same group, Werkzeug, which the
    // build gives to the 20,000 rows where i % 5 == 1.
    s.SearchNameOrDescription(QStringLiteral(""));
    for (auto _ : state) {
        s.FilterGroup(QStringLiteral("Werkzeug"));
        benchmark::DoNotOptimize(s.Count());
    }
}
BENCHMARK(BM_SelectionGroupFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

// A title click: all articles read again in the column's order, in the background.
void BM_SelectionSortByName(benchmark::State& state) {
    store::Database& db = LargeCompany();
    documents::ArticleSelection s(db);
    s.Show();
    // No prepare step, so each run starts from the state the previous sort left.
    BackgroundRead(
        state, [] {}, [&] { return s.StartSortByColumn(1); }, [&] { return s.Query(); },
        [&](std::vector<masterdata::Article> rows) { s.AddRows(rows); }, [&] { return s.Count(); });
}
BENCHMARK(BM_SelectionSortByName)->Unit(benchmark::kMillisecond)->UseRealTime();

// The article window: showing (500 newest) and the first and further search keys.
void BM_ArticleWindowShow(benchmark::State& state) {
    store::Database& db = LargeCompany();
    masterdata::ArticleList list;
    for (auto _ : state) {
        list.ShowNewest(db);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ArticleWindowShow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArticleWindowFirstSearchKey(benchmark::State& state) {
    store::Database& db = LargeCompany();
    masterdata::ArticleList list;
    // Each run first calls ShowNewest untimed, then times the search for s up to its first rows.
    BackgroundRead(
        state, [&] { list.ShowNewest(db); }, [&] { return list.StartSearch(QStringLiteral("s")); },
        [&] { return list.Query(); },
        [&](std::vector<masterdata::Article> rows) { list.AddRows(rows); },
        [&] { return list.Count(); });
}
BENCHMARK(BM_ArticleWindowFirstSearchKey)->Unit(benchmark::kMillisecond)->UseRealTime();

// A title click in the article window, alternating the direction.
void BM_ArticleWindowSortByName(benchmark::State& state) {
    store::Database& db = LargeCompany();
    masterdata::ArticleList list;
    list.ShowNewest(db);
    bool ascending = true;
    // The assignment flips ascending before each call, so the first run sorts descending, the next
    // ascending, and so on.
    BackgroundRead(
        state, [] {}, [&] { return list.StartSortBy(1, ascending = !ascending); },
        [&] { return list.Query(); },
        [&](std::vector<masterdata::Article> rows) { list.AddRows(rows); },
        [&] { return list.Count(); });
}
BENCHMARK(BM_ArticleWindowSortByName)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArticleWindowNextSearchKey(benchmark::State& state) {
    store::Database& db = LargeCompany();
    masterdata::ArticleList list;
    list.Search(db, QStringLiteral("s"));
    // Four keys, the last in upper case and with a number; the search for s before the loop is
    // untimed.
    const QStringList keys{"sä", "säg", "säge", "SÄGE 1"};
    int k = 0;
    for (auto _ : state) {
        list.Search(db, keys[k++ % keys.size()]);
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_ArticleWindowNextSearchKey)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connection closes before its folder is removed, and both go before the QApplication ends
    // with main.
    g_db.reset();
    g_dir.reset();
    return 0;
}
