// A backup of a program folder of about 100 MB (QUORVIN_BENCH_MB to change it), timed side by side
// with Info-ZIP "zip -9 -P" of the same files; `ratio` = our time / zip's (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "backup/backup_archive.h"
#include "common/program_folder.h"
#include "store/database.h"

using namespace quorvin;

namespace {

// Company data look like this: repeated words and numbers, so they compress as real files do.
QString Row(QRandomGenerator& random) {
    // Built once, on the first call; each pick below is one of these twenty words.
    static const QStringList words = {"Rechnung", "Kunde",    "Artikel", "Schraube", "Lieferung",
                                      "Montage",  "Berlin",   "Hamburg", "GmbH",     "Müller",
                                      "Schmidt",  "Zahlung",  "offen",   "bezahlt",  "Stunde",
                                      "Arbeit",   "Material", "Rabatt",  "Skonto",   "Mahnung"};
    QString text;
    // The loop stops once the text reaches 900 characters, so each row is at least that long and
    // overshoots by at most one word, one number up to 99999 and two spaces.
    while (text.size() < 900) {
        text += words[random.bounded(words.size())];
        text += QLatin1Char(' ');
        text += QString::number(random.bounded(100000));
        text += QLatin1Char(' ');
    }
    return text;
}

// Lays out a folder like a program folder: a company file with one large table, a logo of random
// bytes, the shipped templates and a config.ini. The fixed seed 42 gives the same contents on
// every run.
void FillFolder(const QString& root, int megabytes) {
    QDir().mkpath(root + "/data");
    QDir().mkpath(root + "/Vorlagen");
    QRandomGenerator random(42);
    {
        // The inner scope closes the database before the other files are written and before the
        // backup reads it.
        auto db = store::Database::Open(root + "/data/data.qvd", true);
        db->Execute(
            "CREATE TABLE rechnungspositionen (id INTEGER PRIMARY KEY, text TEXT, "
            "betrag REAL)");
        // For 100 MB this is 100 * 1024 * 9 / 10 = 92,160 rows of at least 900 characters, about
        // 83 million characters before compression.
        const int rows = megabytes * 1024 * 9 / 10;
        store::Transaction tx(*db);
        for (int i = 0; i < rows; ++i) {
            db->Execute("INSERT INTO rechnungspositionen (text, betrag) VALUES (:t, :b)",
                        {{":t", Row(random)}, {":b", random.bounded(100000) / 100.0}});
        }
        tx.Commit();
    }
    // A logo and scanned receipts: already compressed data.
    QByteArray noise(megabytes * 1024 * 100, Qt::Uninitialized);
    for (char& c : noise) c = static_cast<char>(random.bounded(256));
    QFile logo(root + "/data/Firmenlogo.jpg");
    logo.open(QIODevice::WriteOnly);
    logo.write(noise);
    logo.close();
    for (const QString& name : QDir(ShippedFolder() + "/Vorlagen").entryList(QDir::Files))
        QFile::copy(ShippedFolder() + "/Vorlagen/" + name, root + "/Vorlagen/" + name);
    QFile ini(root + "/config.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[User]\nactual=1\n");
}

void BM_BackupBesideInfoZip(benchmark::State& state) {
    // qEnvironmentVariableIntValue returns 0 when the variable is missing or not a number, so
    // those cases, like zero or negative values, fall back to 100.
    const int megabytes = qEnvironmentVariableIntValue("QUORVIN_BENCH_MB") > 0
                              ? qEnvironmentVariableIntValue("QUORVIN_BENCH_MB")
                              : 100;
    QTemporaryDir folder;
    FillFolder(folder.path(), megabytes);
    // Only the listed entries are counted in folder_mb and handed to zip, so both archivers work
    // on the same set of files.
    const QStringList entries = backup::BackupEntries(folder.path());
    qint64 bytes = 0;
    for (const QString& e : entries) bytes += QFileInfo(folder.filePath(e)).size();

    // Times are summed over iterations and divided by the iteration count at the end; the sizes
    // keep the last iteration's values.
    double ours = 0, zip = 0;
    qint64 oursSize = 0, zipSize = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        QElapsedTimer timer;
        timer.start();
        const auto result =
            backup::WriteBackupArchive(folder.path(), out.filePath("q.zip"), "Kennwort", "bench");
        ours += timer.nsecsElapsed() / 1e9;
        if (!result.ok) {
            state.SkipWithError(result.error.toUtf8().constData());
            return;
        }
        oursSize = QFileInfo(out.filePath("q.zip")).size();

        QProcess p;
        // The entries are relative names, so zip runs inside the folder and reads them from
        // standard input (-@), one per line; -9 asks for the strongest compression and -P sets the
        // same password.
        p.setWorkingDirectory(folder.path());
        timer.restart();
        p.start("zip", {"-q", "-9", "-P", "Kennwort", out.filePath("z.zip"), "-@"});
        p.write(entries.join('\n').toUtf8() + '\n');
        p.closeWriteChannel();
        // With -1 the wait has no time limit.
        p.waitForFinished(-1);
        zip += timer.nsecsElapsed() / 1e9;
        if (p.exitCode() != 0) {
            state.SkipWithError("zip failed");
            return;
        }
        zipSize = QFileInfo(out.filePath("z.zip")).size();
    }
    state.counters["folder_mb"] = bytes / 1048576.0;
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["zip_s"] = zip / state.iterations();
    // ratio divides the summed times; with one iteration it is our seconds over zip's seconds for
    // the same folder.
    state.counters["ratio"] = ours / zip;
    state.counters["ours_mb"] = oursSize / 1048576.0;
    state.counters["zip_mb"] = zipSize / 1048576.0;
}
// UseRealTime reports wall time, which also covers the zip child process; a single iteration
// writes one archive of each kind.
BENCHMARK(BM_BackupBesideInfoZip)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
