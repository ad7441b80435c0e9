/*
 * Times importing 100,000 articles from a semicolon-separated file through the program's
 * ImportFile and, beside it, the sqlite3 command-line tool loading the same file with .import into
 * a plain table. ArticleFile writes the input once per benchmark. Each iteration creates a fresh
 * company file, brings it to the current schema and times only the import, which it reports as
 * manual time. It then times the external tool on its own fresh database. Counters give both
 * averages and their ratio.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/program_folder.h"
#include "common/ui.h"
#include "masterdata/data_import.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;

namespace {

// Both the number of rows written and the count ImportFile must report; any other count fails the
// run.
constexpr int kArticles = 100000;

// An article file as a spreadsheet program saves it: Windows-1252, CR LF, German numbers with
// the euro sign, some empty price-2 and stock fields.
QString ArticleFile(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("artikel.csv"));
    QByteArray bytes;
    // About 90 bytes per row are reserved up front, so the buffer does not keep regrowing while
    // 100,000 rows are appended.
    bytes.reserve(kArticles * 90);
    const char* const words[] = {"Schraube",
                                 "Mutter",
                                 "D\xFC"
                                 "bel",
                                 "Bohrer",
                                 "S\xE4ge",
                                 "Hammer",
                                 "Zange",
                                 "Winkel",
                                 "Kabel",
                                 "Gr\xF6\xDF"
                                 "e"};
    const char* const groups[] = {"Allgemein", "Werkzeug", "Befestigung", "Elektro"};
    // Each row has ten semicolon-separated fields. For i = 3 they are: number A-3, name "Bohrer 3
    // mm", price "0,3" followed by the currency byte, price 2 "3,5" (because 3 % 3 == 0), stock 3
    // and group Elektro. Price 2 is empty unless i % 3 == 0, and stock is empty when i % 4 == 0.
    for (int i = 0; i < kArticles; ++i) {
        const char* w = words[i % 10];
        bytes += "A-" + QByteArray::number(i) + ';' + w + ' ' + QByteArray::number(i % 97) +
                 " mm;" + w + " aus Edelstahl\xBBPackung zu " + QByteArray::number(i % 50 + 1) +
                 ";19;" + QByteArray::number(i % 1000 / 100) + ',' + QByteArray::number(i % 100) +
                 " \x80;" + (i % 3 ? QByteArray() : QByteArray::number(i % 500) + ",5") + ';' +
                 (i % 4 ? QByteArray::number(i % 30) : QByteArray()) + ';' + groups[i % 4] +
                 ";5;0\r\n";
    }
    QFile f(path);
    // An empty path tells the caller that the file could not be written, whether opening failed or
    // the write was short.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

// Imports the 100,000 articles into a fresh company file and, in the same iteration, lets the
// sqlite3 command-line tool's .import load the same file into a fresh table of the same columns.
// Manual time is the program's import; sqlite3_ms and ratio stand beside it.
void BM_ImportArticlesVsSqlite3(benchmark::State& state) {
    // One directory holds the input and every iteration's databases; files are named by run
    // number, so no iteration reuses another's file.
    QTemporaryDir dir;
    const QString file = ArticleFile(dir);
    if (file.isEmpty()) {
        state.SkipWithError("the article file cannot be written");
        return;
    }
    double oursMs = 0, theirsMs = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        double ms = 0;
        {
            // The inner block ends the company database's lifetime before the external tool runs.
            auto db = store::CreateCompanyFile(dir.filePath(QStringLiteral("q%1.qvd").arg(run)));
            SilentUi ui;
            store::RunDatabaseLadder(*db, ui, nullptr,
                                     ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
            // The timer starts after schema setup, so only ImportFile is measured.
            QElapsedTimer t;
            t.start();
            const masterdata::ImportResult r =
                masterdata::ImportFile(*db, masterdata::ImportKind::Articles, file);
            ms = t.nsecsElapsed() / 1e6;
            // Anything but a successful import of every row stops the benchmark with the import's
            // message.
            if (!r.ok || r.imported != kArticles) {
                state.SkipWithError(r.message.toStdString().c_str());
                return;
            }
        }
        // Manual time: the iteration time reported is the import alone, converted to seconds; the
        // sqlite3 run below is not counted in it.
        state.SetIterationTime(ms / 1000.0);
        oursMs += ms;

        QProcess sqlite;
        sqlite.setProgram(QStringLiteral("sqlite3"));
        // The database file is the only argument; the statements arrive on standard input.
        sqlite.setArguments({dir.filePath(QStringLiteral("s%1.db").arg(run))});
        sqlite.start();
        if (!sqlite.waitForStarted()) {
            state.SkipWithError("sqlite3 does not start");
            return;
        }
        QElapsedTimer t;
        t.start();
        // Creates a ten-column table, switches to CSV mode with a semicolon separator and imports
        // the file, whose name is encoded for the file system.
        sqlite.write(QByteArrayLiteral(
                         "CREATE TABLE artikel (artikelnummer VARCHAR(255), artikelname "
                         "VARCHAR(50), beschreibung TEXT, ve VARCHAR(50), preis FLOAT, preis2 "
                         "CURRENCY, da VARCHAR(50), warengruppe VARCHAR(50), mindest VARCHAR(50), "
                         "lieferant INTEGER);\n.mode csv\n.separator ;\n.import '") +
                     QFile::encodeName(file) + "' artikel\n");
        // Closing standard input lets sqlite3 reach end of input and exit; waitForFinished(-1)
        // waits without a time limit.
        sqlite.closeWriteChannel();
        sqlite.waitForFinished(-1);
        theirsMs += t.nsecsElapsed() / 1e6;
        // A non-zero exit stops the benchmark with sqlite3's error output.
        if (sqlite.exitCode() != 0) {
            state.SkipWithError(sqlite.readAllStandardError().constData());
            return;
        }
    }
    state.counters["ours_ms"] = oursMs / run;
    state.counters["sqlite3_ms"] = theirsMs / run;
    // ratio is the program's time over sqlite3's, so a value above 1 means the import is slower;
    // it is zero when sqlite3 took no measurable time.
    state.counters["ratio"] = theirsMs > 0 ? oursMs / theirsMs : 0;
}
// Limited to three iterations, since each one builds a fresh company file and imports 100,000 rows
// twice.
BENCHMARK(BM_ImportArticlesVsSqlite3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
