/*
 * Measures how fast one InvoiceSession books 1,000 invoices into a fresh company file. Each
 * iteration builds that file with timing paused: ladder, indexes, a payment term, opening and
 * closing texts, 50 customers and 10 articles. It then opens the session and, per invoice, chooses
 * a customer, sets the draft's term and texts, adds the positions and calls SaveOnly. The two
 * registrations share BookThousandInvoices and differ only in whether adding positions is timed.
 * The count of booked rows is checked afterwards, untimed.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/ui.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "invoicing/invoice_session.h"
#include "store/schema.h"
#include "store/upgrade.h"
#include "quiet_output.h"

using namespace quorvin;

namespace {

// Returns Insert's result; the callers keep it as the key of the new row and pass it on to the
// session and draft.
qint64 InsertRow(store::Database& db, const QString& sql, const store::Params& params = {}) {
    return db.Insert(sql, params);
}

// 1,000 invoices of 10 positions each, booked with "Nur Speichern" into one company file.
// With `positionsTimed` the adding of the positions (one statement each, as the editor does it)
// counts as well; without it only booking and reserving the next number are timed.
void BookThousandInvoices(benchmark::State& state, bool positionsTimed) {
    constexpr int kInvoices = 1000;
    constexpr int kPositions = 10;
    SilentUi ui;
    test::NoPrinter printer;
    test::NoMail mail;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("config.ini")));
        auto db = store::CreateCompanyFile(dir.filePath(QStringLiteral("data.qvd")));
        store::RunDatabaseLadder(*db, ui, nullptr,
                                 ShippedFolder() + QStringLiteral("/data/PLZ.dat"));
        store::EnsureIndexes(*db);
        const qint64 term = InsertRow(
            *db, QStringLiteral("INSERT INTO zahl_bedingungen (bedingung) VALUES ('14 Tage')"));
        const qint64 before =
            InsertRow(*db, QStringLiteral("INSERT INTO RG_TEXTE_VOR (Beschr) VALUES ('a')"));
        const qint64 after =
            InsertRow(*db, QStringLiteral("INSERT INTO RG_TEXTE (Beschr) VALUES ('b')"));
        std::vector<qint64> customers, articles;
        // k1 runs from 10000 to 10049, and every fifth customer (0, 5, 10 and so on) gets konto
        // 100.0, the rest 0.0.
        for (int i = 0; i < 50; ++i) {
            customers.push_back(InsertRow(
                *db,
                QStringLiteral(
                    "INSERT INTO kunden (k1, k4, k5, PLZ, k6, k7, k9, konto, preisgruppe) "
                    "VALUES (:k1, 'Kunde', 'Weg 1', '10115', 'Berlin', 'Deutschland', "
                    "'k@example.org', :konto, '1')"),
                {{QStringLiteral(":k1"), QString::number(10000 + i)},
                 {QStringLiteral(":konto"), i % 5 == 0 ? 100.0 : 0.0}}));
        }
        // One article per position slot. Indexes 0, 3, 6 and 9 take rate 7 and the others 19. Even
        // indexes get da 1000000 and odd ones an empty string. Prices are 1.25 times index plus
        // one, so they run from 1.25 to 12.5.
        for (int i = 0; i < kPositions; ++i) {
            articles.push_back(InsertRow(
                *db,
                QStringLiteral("INSERT INTO artikel (artikelnummer, artikelname, ve, preis, da, "
                               "mindest) VALUES (:nr, :name, :ve, :preis, :da, '0')"),
                {{QStringLiteral(":nr"), QStringLiteral("A-%1").arg(i)},
                 {QStringLiteral(":name"), QStringLiteral("Artikel %1").arg(i)},
                 {QStringLiteral(":ve"), i % 3 == 0 ? QStringLiteral("7") : QStringLiteral("19")},
                 {QStringLiteral(":preis"), 1.25 * (i + 1)},
                 {QStringLiteral(":da"), i % 2 == 0 ? QStringLiteral("1000000") : QString()}}));
        }
        invoicing::InvoiceSession session(*db, settings, dir.filePath(QStringLiteral("data")), ui,
                                          printer, mail);
        session.Open();
        state.ResumeTiming();

        for (int n = 0; n < kInvoices; ++n) {
            // Customers are taken in turn, so each of the 50 receives 20 invoices.
            session.ChooseRecipient(customers[n % customers.size()]);
            auto& d = session.Draft();
            d.paymentTermId = term;
            d.openingTextId = before;
            d.closingTextId = after;
            if (!positionsTimed) state.PauseTiming();
            for (int p = 0; p < kPositions; ++p) {
                // Quantities cycle from 1 to 4: invoice 0 gets 1, 2, 3, 4, 1 and so on, while
                // invoice 1 starts at 2.
                session.AddArticlePosition(articles[p], QDate(2026, 3, 1), 1 + (n + p) % 4, 0);
            }
            if (!positionsTimed) state.ResumeTiming();
            if (!session.SaveOnly()) state.SkipWithError("booking refused");
        }

        state.PauseTiming();
        // Only rechnungen rows with a kunde are counted; any number other than 1,000 marks the run
        // as failed.
        const int booked =
            db->Scalar(QStringLiteral("SELECT count(*) FROM rechnungen WHERE kunde IS NOT NULL"))
                .toInt();
        if (booked != kInvoices) state.SkipWithError("not every invoice was booked");
        db.reset();
        state.ResumeTiming();
    }
    // kIsRate makes the library divide the 1,000 invoices per iteration, times the iteration
    // count, by the measured time.
    state.counters["invoices_per_second"] = benchmark::Counter(
        static_cast<double>(kInvoices) * state.iterations(), benchmark::Counter::kIsRate);
}
void BM_WriteAndBookThousandInvoices(benchmark::State& state) { BookThousandInvoices(state, true); }
void BM_BookThousandInvoices(benchmark::State& state) { BookThousandInvoices(state, false); }
// Three iterations, each on a company file of its own.
BENCHMARK(BM_WriteAndBookThousandInvoices)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_BookThousandInvoices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
