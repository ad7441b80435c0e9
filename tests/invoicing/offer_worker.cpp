// Writes offers on a company file from a separate process, as a second workstation does.
// "FILE start COUNT GOFILE": starts COUNT offers once GOFILE exists and prints their numbers.
// "FILE hold": starts one offer with two positions, prints its number and waits to be killed.
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "common/settings.h"
#include "common/ui.h"
#include "invoicing/offers.h"

using namespace quorvin;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    try {
        auto db = store::Database::Open(args[1]);
        QTemporaryDir home;
        const Settings settings(home.filePath(QStringLiteral("config.ini")));
        SilentUi ui;
        if (args[2] == QLatin1String("start") && args.size() == 5) {
            const int count = args[3].toInt();
            while (!QFile::exists(args[4])) QThread::usleep(200);
            for (int i = 0; i < count; ++i) {
                invoicing::OfferDraft draft;
                invoicing::StartNewOffer(*db, settings, ui, draft);
                std::printf("%lld\n", static_cast<long long>(draft.key));
                QThread::usleep(QRandomGenerator::global()->bounded(100, 1000));
            }
            return 0;
        }
        if (args[2] == QLatin1String("hold")) {
            invoicing::OfferDraft draft;
            invoicing::StartNewOffer(*db, settings, ui, draft);
            for (int i = 0; i < 2; ++i) {
                invoicing::NewOfferPosition p;
                p.name = QStringLiteral("Posten %1").arg(i);
                p.quantity = 1;
                p.unitPrice = 10;
                p.vatRate = 19;
                invoicing::AddOfferPosition(*db, draft.key, p);
            }
            std::printf("%lld\n", static_cast<long long>(draft.key));
            std::fflush(stdout);
            for (;;) QThread::sleep(1);
        }
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
