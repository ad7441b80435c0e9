// Several workstations on one company file: worker processes (and, when given, the real program)
// start, book and end with the shutdown compaction side by side for a while; afterwards the file
// is checked and the counts are printed. Exit code 0 when nothing went wrong.
//   workstations_stress [--seconds N] [--workers N] [--program PATH|none] [--folder DIR]
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/program_folder.h"
#include "common/settings.h"
#include "invoicing/numbering.h"
#include "store/company.h"
#include "workstation_home.h"

using namespace quorvin;
using quorvin::test::PrepareWorkstationHome;

namespace {

// Each BOOKED report of a worker becomes one Booking, with the customer taken from the run that
// printed it. Verify later checks every Booking against the invoice row with the same key.
struct Booking {
    qint64 number = 0;
    qint64 key = 0;
    QString tag;
    int positions = 0;
    qint64 customer = 0;
};

// One slot of the harness loop, used again for run after run. process is null between two runs;
// the other fields are set anew by StartWorker or StartProgram.
struct Run {
    std::unique_ptr<QProcess> process;
    bool program = false;  // the real program rather than a worker
    qint64 customer = 0;
    // Started at launch, and restarted when the real program comes up. The 4 s up time and the 90
    // s hang limit are both measured from it.
    QElapsedTimer since;
    // Set once SIGTERM has gone out, so the signal is sent only once per run.
    bool stopping = false;
    bool up = false;       // the real program got past its start (holds the company file open)
    qint64 idleUntil = 0;  // a pause between two runs, so that a program sometimes ends alone
};

// Whether the process has the file open: the real program is up once it does.
bool HasOpen(qint64 pid, const QString& file) {
    // Reads the symlinks under /proc/<pid>/fd, so this works only on Linux. A process that has
    // already gone lists nothing and gives false. The match is a plain string comparison, so file
    // must be spelled exactly as the kernel reports the link target.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd :
         fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == file) return true;
    }
    return false;
}

// Totals over all runs, filled by Collect as each process ends. Verify reads bookings and
// crashedTags; main prints the rest.
struct Counts {
    int workerRuns = 0;
    int programRuns = 0;
    int plannedCrashes = 0;
    int compactions = 0;
    int refusedStarts = 0;
    int workErrors = 0;
    QStringList messages;
    std::vector<Booking> bookings;
    QHash<qint64, QSet<QString>> crashedTags;  // number → tags of invoices left by a crash
};

// Reads all output of a finished process and books it into c. Lines with an unexpected field count
// are skipped. A worker's run then falls into exactly one class: crash, refused, error or fine.
void Collect(Run& run, Counts& c) {
    QProcess& p = *run.process;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    bool refused = false, error = false, crashed = false, ended = false;
    QString crashTag;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char(' '));
        // BOOKED number key tag positions makes five fields.
        if (f[0] == QLatin1String("BOOKED") && f.size() == 5) {
            c.bookings.push_back(
                {f[1].toLongLong(), f[2].toLongLong(), f[3], f[4].toInt(), run.customer});
        } else if (f[0] == QLatin1String("OPEN") && f.size() == 4) {
            // The CRASH line follows its OPEN line but carries no tag, so the tag is kept from
            // OPEN. A hold-only run also prints OPEN, but its tag is never stored because no CRASH
            // follows.
            crashTag = f[3];
        } else if (f[0] == QLatin1String("CRASH") && f.size() >= 3) {
            crashed = true;
            // Keyed by number, because the next start hands the abandoned number out again. Verify
            // then tolerates this tag's positions in the invoice that later gets that number.
            c.crashedTags[f[1].toLongLong()].insert(crashTag);
        } else if (f[0] == QLatin1String("REFUSED")) {
            refused = true;
            c.messages << line;
        } else if (f[0] == QLatin1String("ERROR")) {
            error = true;
            c.messages << line;
        } else if (f[0] == QLatin1String("ENDED")) {
            ended = true;
            // f.value(1) is empty when the field is missing, so a bare ENDED counts as no
            // compaction.
            if (f.value(1) == QLatin1String("1")) ++c.compactions;
        }
    }
    // The real program prints no report lines. It is judged only by whether it came up and how it
    // exited.
    if (run.program) {
        ++c.programRuns;
        // It never had the company file open before it ended or was killed at 90 s.
        if (!run.up) {
            ++c.refusedStarts;
            c.messages << QStringLiteral("Programm kam nicht hoch: Exit-Code %1 %2")
                              .arg(p.exitCode())
                              .arg(err);
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ++c.workErrors;
            c.messages << QStringLiteral("Programm: Exit-Code %1 %2").arg(p.exitCode()).arg(err);
        }
        return;
    }
    ++c.workerRuns;
    // Checked first because a SIGKILLed worker has neither ENDED nor exit code 0. A refused start
    // also exits with 3 and no ENDED, so it is checked before the error case.
    if (crashed) {
        ++c.plannedCrashes;
    } else if (refused) {
        ++c.refusedStarts;
    } else if (error || !ended || p.exitCode() != 0) {
        ++c.workErrors;
        // ERROR lines are already in messages. Otherwise the exit code and stderr are the only
        // clue.
        if (!error)
            c.messages
                << QStringLiteral("Arbeitsplatz endete mit %1: %2").arg(p.exitCode()).arg(err);
    }
}

// Everything is derived from launch. The customer is taken round robin, there are 1 + launch % 3
// invoices, and the tag is L<launch>. Launch 3 crashes (3 % 7 = 3), launch 6 holds (6 % 5 = 1),
// and launch 31 does both: it holds, then crashes.
void StartWorker(Run& run, const QString& worker, const QString& home, int launch,
                 const std::vector<qint64>& customers) {
    run.program = false;
    run.customer = customers[launch % customers.size()];
    QStringList args{QString::number(run.customer), QString::number(1 + launch % 3),
                     QStringLiteral("L%1").arg(launch)};
    if (launch % 7 == 3) args << QStringLiteral("crash");
    if (launch % 5 == 1) {
        // bounded(100, 600) gives 100 to 599 ms.
        args << QStringLiteral("hold-ms=%1").arg(QRandomGenerator::global()->bounded(100, 600));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVIN_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(env);
    run.process->start(worker, args);
    run.since.start();
    run.stopping = false;
}

void StartProgram(Run& run, const QString& program, const QString& home) {
    run.program = true;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVIN_HOME"), home);
    // Points the offscreen platform at the screens.json written by PrepareWorkstationHome, giving
    // one fixed 1920x1080 screen at 96 dpi.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + home + QStringLiteral("/screens.json"));
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(env);
    run.process->start(program, {});
    run.since.start();
    run.stopping = false;
    // The slot is reused, so up must not carry over from the previous run.
    run.up = false;
}

struct Findings {
    int doubleBooked = 0;
    int lost = 0;
    int gaps = 0;
    int poolFaults = 0;
    QStringList details;
};

// Runs only after every process has ended. It compares the reports with the rows, then runs the
// start repair alone and checks the number pool.
Findings Verify(const QString& companyFile, const Counts& c) {
    Findings f;
    auto db = store::Database::Open(companyFile);
    // Reported twice, or held by more than one invoice row.
    QHash<qint64, int> reported;
    // A number reported by two workers shows here with a count above 1.
    for (const Booking& b : c.bookings) ++reported[b.number];
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        if (it.value() > 1) {
            ++f.doubleBooked;
            f.details << QStringLiteral("Nummer %1 %2-mal gebucht").arg(it.key()).arg(it.value());
        }
    }
    f.doubleBooked +=
        db->Scalar(QStringLiteral("SELECT count(*) FROM (SELECT rn FROM rechnungen GROUP BY rn "
                                  "HAVING count(*) > 1)"))
            .toInt();
    // More than one tax journal row for the same invoice key.
    f.doubleBooked +=
        db->Scalar(QStringLiteral("SELECT count(*) FROM (SELECT rg_id FROM steuer GROUP BY rg_id "
                                  "HAVING count(*) > 1)"))
            .toInt();
    for (const Booking& b : c.bookings) {
        QSqlQuery row =
            db->Query(QStringLiteral("SELECT rn, kunde, r1 FROM rechnungen WHERE id = :id"),
                      {{QStringLiteral(":id"), b.key}});
        // The row must carry the reported number, the run's customer and a non-null r1. The pool
        // checks below treat rows with kunde and r1 both NULL as placeholders.
        const bool present = row.next() && row.value(0).toLongLong() == b.number &&
                             row.value(1).toLongLong() == b.customer && !row.value(2).isNull();
        const int journal =
            db->Scalar(QStringLiteral("SELECT count(*) FROM steuer WHERE rg_id = :id"),
                       {{QStringLiteral(":id"), b.key}})
                .toInt();
        int own = 0, foreign = 0;
        QSqlQuery positions =
            db->Query(QStringLiteral("SELECT Art_Name FROM rechnungen_artikel WHERE RGID = :id"),
                      {{QStringLiteral(":id"), b.key}});
        const QSet<QString> crashed = c.crashedTags.value(b.number);
        while (positions.next()) {
            const QString name = positions.value(0).toString();
            // Position names are tag-invoice-position, so the first two sections give the invoice
            // tag. For example, "L12-2-3" gives "L12-2", the worker's invoiceTag.
            const QString tag = name.section(QLatin1Char('-'), 0, 1);
            if (tag == b.tag)
                ++own;
            else if (!crashed.contains(tag))  // an abandoned invoice's positions come back
                ++foreign;
        }
        // An unequal own count, a missing or mismatched row, or a journal count other than one all
        // count as a lost booking.
        if (!present || journal != 1 || own != b.positions) {
            ++f.lost;
            f.details << QStringLiteral("Buchung %1 (Nummer %2) fehlt oder ist unvollständig")
                             .arg(b.tag)
                             .arg(b.number);
        }
        if (foreign > 0) {
            ++f.doubleBooked;
            f.details << QStringLiteral("Rechnung %1 enthält Posten einer anderen Rechnung")
                             .arg(b.number);
        }
    }
    // Consecutive numbers: every number up to the highest has its row.
    const qint64 highest =
        db->Scalar(QStringLiteral("SELECT MAX(rn) FROM rechnungen")).toLongLong();
    const qint64 rows =
        db->Scalar(QStringLiteral("SELECT count(DISTINCT rn) FROM rechnungen")).toLongLong();
    // With distinct numbers from 1 upward, each number below the highest without a row adds one.
    // For example, highest 12 with 11 distinct numbers gives 1 gap.
    f.gaps = static_cast<int>(highest - rows);
    // After a start with nobody else running, every placeholder is in the pool exactly once.
    invoicing::RepairFreeNumbers(*db);
    const int placeholders =
        db->Scalar(QStringLiteral("SELECT count(*) FROM rechnungen WHERE kunde IS NULL AND r1 IS "
                                  "NULL"))
            .toInt();
    const int pooled = db->Scalar(QStringLiteral("SELECT count(DISTINCT RN) FROM FREIE_RN "
                                                 "WHERE RN IN (SELECT rn FROM rechnungen WHERE "
                                                 "kunde IS NULL AND r1 IS NULL)"))
                           .toInt();
    const int pool = db->Scalar(QStringLiteral("SELECT count(*) FROM FREIE_RN")).toInt();
    // Placeholders missing from the pool, plus pool entries that are duplicates or not
    // placeholders. For example, 3 placeholders, 2 of them pooled, and a pool of 3 gives (3 - 2) +
    // (3 - 2) = 2.
    f.poolFaults = (placeholders - pooled) + (pool - pooled);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int seconds = 60;
    int workers = 3;
    QString program = QStringLiteral(QUORVIN_BINARY);
    QString folderArg;
    // Options come in pairs; unknown names are skipped, and a trailing name without a value is
    // ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--workers"))
            workers = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--program"))
            program = args[i + 1];
        else if (args[i] == QLatin1String("--folder"))
            folderArg = args[i + 1];
    }
    // With "none", no program slot is created and only workers run.
    if (program == QLatin1String("none")) program.clear();
    const QString worker =
        QCoreApplication::applicationDirPath() + QStringLiteral("/workstation_worker");

    // The temporary directory is removed when main returns; a folder given by --folder stays.
    QTemporaryDir temp;
    const QString home = folderArg.isEmpty() ? temp.path() : QDir(folderArg).absolutePath();
    QDir().mkpath(home);
    std::vector<qint64> customers;
    try {
        customers = PrepareWorkstationHome(home);
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "Vorbereitung fehlgeschlagen: %s\n", qPrintable(e.Message()));
        return 2;
    }
    // Empty when PrepareWorkstationHome could not write config.ini or screens.json.
    if (customers.empty()) return 2;

    // When a program is given, the last slot is the program slot.
    std::vector<Run> runs(workers + (program.isEmpty() ? 0 : 1));
    Counts counts;
    int launch = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = seconds * 1000LL;
    // The real program stays up for a moment once it has the company file open (main window and
    // start timer), then is closed like at logout; its shutdown compacts the file when it is the
    // last one.
    const int programUpMs = 4000;
    const QString companyFile = ProgramFolder(home).CompanyFile(QString());
    for (;;) {
        bool anyRunning = false;
        for (size_t i = 0; i < runs.size(); ++i) {
            Run& run = runs[i];
            const bool programSlot = !program.isEmpty() && i == runs.size() - 1;
            if (run.process) {
                // Lets QProcess notice an exit and buffer output without blocking the loop.
                QCoreApplication::processEvents();
                run.process->waitForFinished(0);
                if (run.process->state() != QProcess::NotRunning) {
                    anyRunning = true;
                    // The program counts as up from the moment it holds the company file. since is
                    // restarted so that programUpMs counts from there.
                    if (run.program && !run.up && HasOpen(run.process->processId(), companyFile)) {
                        run.up = true;
                        run.since.restart();
                    }
                    if (run.program && run.up && !run.stopping &&
                        run.since.elapsed() > programUpMs) {
                        ::kill(static_cast<pid_t>(run.process->processId()), SIGTERM);
                        run.stopping = true;
                    }
                    // since counts from launch, or from coming up for the program. A killed
                    // program that never came up is then counted as a refused start by Collect.
                    if (run.since.elapsed() > 90000) {  // hung: a start that never came up
                        run.process->kill();
                        run.process->waitForFinished(5000);
                    }
                    continue;
                }
                // Gives the finished process a moment so that Collect reads its last output.
                run.process->waitForFinished(1000);
                Collect(run, counts);
                run.process.reset();
                // The program slot pauses 0.5 to 3 s, so workers sometimes end without it. Workers
                // pause 0 to 0.4 s.
                run.idleUntil =
                    clock.elapsed() + (programSlot ? QRandomGenerator::global()->bounded(500, 3000)
                                                   : QRandomGenerator::global()->bounded(0, 400));
            }
            // No start after the deadline, but the loop keeps going until running processes
            // finish.
            if (clock.elapsed() >= deadline || clock.elapsed() < run.idleUntil) continue;
            if (programSlot)
                StartProgram(run, program, home);
            else
                StartWorker(run, worker, home, launch++, customers);
            anyRunning = true;
        }
        // Ends only when the deadline has passed and no process is left running.
        if (!anyRunning && clock.elapsed() >= deadline) break;
        QThread::msleep(20);
    }

    const ProgramFolder folder(home);
    Findings f;
    try {
        f = Verify(folder.CompanyFile(QString()), counts);
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "Prüfung fehlgeschlagen: %s\n", qPrintable(e.Message()));
        return 2;
    }
    std::printf(
        "Laufzeit: %d s, Arbeitsplatz-Läufe: %d, Programm-Läufe: %d, gewollte Abstürze: %d, "
        "Verdichtungen beim Beenden: %d\n",
        seconds, counts.workerRuns, counts.programRuns, counts.plannedCrashes, counts.compactions);
    std::printf("Gebuchte Rechnungen: %zu\n", counts.bookings.size());
    std::printf("Doppelt gebuchte Nummern: %d\n", f.doubleBooked);
    std::printf("Verlorene Buchungen: %d\n", f.lost);
    std::printf("Abgewiesene Starts: %d\n", counts.refusedStarts);
    std::printf("Fehler beim Arbeiten: %d\n", counts.workErrors);
    std::printf("Lücken in den Nummern: %d\n", f.gaps);
    std::printf("Fehler im Nummernpool: %d\n", f.poolFaults);
    for (const QString& m : counts.messages + f.details) std::printf("  %s\n", qPrintable(m));
    // Planned crashes and compactions do not affect the result. A run with no booking at all
    // fails.
    const bool clean = f.doubleBooked == 0 && f.lost == 0 && counts.refusedStarts == 0 &&
                       counts.workErrors == 0 && f.gaps == 0 && f.poolFaults == 0 &&
                       !counts.bookings.empty();
    return clean ? 0 : 1;
}
