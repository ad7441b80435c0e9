// Reserves invoice numbers on a company file from a separate process, so that tests can let two
// program instances reserve at the same moment. Arguments: file, count, start-signal file.
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

#include "invoicing/numbering.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    try {
        auto db = quorvin::store::Database::Open(args[1]);
        const int count = args[2].toInt();
        while (!QFile::exists(args[3])) QThread::usleep(200);
        for (int i = 0; i < count; ++i) {
            const auto r = quorvin::invoicing::ReserveInvoiceNumber(*db);
            std::printf("%lld %lld\n", static_cast<long long>(r.number),
                        static_cast<long long>(r.key));
            // A short pause, as between two invoices, lets the other process get the lock
            // instead of one process taking every number in a row.
            QThread::usleep(QRandomGenerator::global()->bounded(200, 1500));
        }
    } catch (const quorvin::store::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
