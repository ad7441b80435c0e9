// Bookings per second when several workstations book into one company at once: each
// workstation is a process of its own (the booking worker of the invoicing tests) with its own
// connection. PostgreSQL with 1 and 4 workstations beside SQLite with 1. The server is a cluster
// of its own, started by scripts/pg-test-server with fsync on, as an office server runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/program_folder.h"
#include "common/ui.h"
#include "store/location.h"
#include "store/schema.h"
#include "store/upgrade.h"

using namespace quorvin;

namespace {

// Bookings each worker makes per round; the counter multiplies it by the number of workers.
constexpr int kInvoicesPerWorkstation = 40;

QString S(const char* text) { return QString::fromUtf8(text); }

// The bench's own server, stopped when the program ends.
QString ServerAddress() {
    // Starts the server at most once per process and returns the cached address afterwards; both
    // statics live until the program exits.
    static QTemporaryDir dir;
    static QString address;
    if (!address.isEmpty()) return address;
    const QString file = dir.filePath(S("address"));
    // The script is given the file to write the address into; a non-zero exit code ends the whole
    // program with code 1.
    if (QProcess::execute(S(PG_SERVER_SCRIPT), {S("start"), file, S("--durable")}) != 0) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        std::exit(1);
    }
    // std::atexit takes only a plain function, so the lambda cannot capture and reads this static
    // copy of the path. Because dir was built before this registration, the stop runs before dir
    // is destroyed, while the file still exists.
    static const QString stopFile = file;
    std::atexit([] { QProcess::execute(S(PG_SERVER_SCRIPT), {S("stop"), stopFile}); });
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) address = QString::fromUtf8(f.readAll()).trimmed();
    return address;
}

// Where the company lives, plus the keys of the rows Fill inserted, all passed to every worker as
// arguments.
struct Company {
    QString address;
    qint64 customer = 0, term = 0, opening = 0, closing = 0, article = 0;
};

void Fill(store::Database& db, Company& c) {
    SilentUi ui;
    store::RunDatabaseLadder(db, ui, nullptr, ShippedFolder() + S("/data/PLZ.dat"));
    store::EnsureIndexes(db);
    c.term = db.Insert(S("INSERT INTO zahl_bedingungen (bedingung) VALUES ('14 Tage')"));
    c.opening = db.Insert(S("INSERT INTO RG_TEXTE_VOR (Beschr, Inhalt) VALUES ('a', 'b')"));
    c.closing = db.Insert(S("INSERT INTO RG_TEXTE (Beschr, Inhalt) VALUES ('c', 'd')"));
    c.customer = db.Insert(S("INSERT INTO kunden (k1, k4, konto, preisgruppe) VALUES ('10001', "
                             "'Max Mustermann', 0, '1')"));
    c.article = db.Insert(S("INSERT INTO artikel (artikelnummer, artikelname, ve, preis, da) "
                            "VALUES ('A-1', 'Schraube', '19', 10.5, '1000000')"));
}

// n picks the file or database name, so each round gets a company of its own: a file in dir for
// SQLite, or a new database on the server that is first given the company tables.
Company NewCompany(bool server, const QTemporaryDir& dir, int n) {
    Company c;
    if (!server) {
        c.address = dir.filePath(S("data%1.qvd").arg(n));
        auto db = store::CreateCompanyFile(c.address);
        Fill(*db, c);
        return c;
    }
    // Process id and round, for example bench12345_2 for process 12345 in round 2; the name goes
    // into the statement as it stands.
    const QString name = S("bench%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
    // The connection opened here lasts only for this statement.
    store::Database::Open(ServerAddress())->Execute(S("CREATE DATABASE %1").arg(name));
    store::Location where = store::Location::FromAddress(ServerAddress());
    where.server.database = name;
    c.address = where.Address();
    auto db = store::Database::Open(where);
    store::CreateCompanyTables(*db);
    Fill(*db, c);
    return c;
}

void Bookings(benchmark::State& state, bool server) {
    const int workstations = static_cast<int>(state.range(0));
    // Both statics are shared by the SQLite and PostgreSQL benchmarks, so round keeps rising and
    // no two rounds reuse a name.
    static QTemporaryDir dir;
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Company c = NewCompany(server, dir, ++round);
        const QString go = dir.filePath(S("go%1").arg(round));
        std::vector<std::unique_ptr<QProcess>> workers;
        for (int i = 0; i < workstations; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(S(BOOKING_WORKER),
                     {c.address, QString::number(kInvoicesPerWorkstation), go,
                      QString::number(c.customer), QString::number(c.term),
                      QString::number(c.opening), QString::number(c.closing),
                      QString::number(c.article)});
            p->waitForStarted();
            workers.push_back(std::move(p));
        }
        QThread::msleep(300);  // every worker connected and waiting
        // Timing resumes just before the go file is created, so process start and connecting stay
        // outside the result.
        state.ResumeTiming();
        QFile(go).open(QIODevice::WriteOnly);
        for (auto& p : workers) {
            // Waits up to 600,000 ms, ten minutes, for each worker.
            p->waitForFinished(600000);
            if (p->exitCode() != 0) state.SkipWithError("a workstation failed");
        }
    }
    // With 4 workstations and 3 iterations, 4 * 40 * 3 = 480 bookings are divided by the measured
    // time.
    state.counters["Buchungen/s"] = benchmark::Counter(
        double(workstations) * kInvoicesPerWorkstation * double(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_BookingsSqlite(benchmark::State& state) { Bookings(state, false); }
void BM_BookingsPostgres(benchmark::State& state) { Bookings(state, true); }

}  // namespace

BENCHMARK(BM_BookingsSqlite)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BookingsPostgres)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
