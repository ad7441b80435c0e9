// Books invoices into a company from a separate process, as one more workstation would.
// Arguments: company (file or postgresql:// address), count, start-signal file, customer,
// payment term, opening text, closing text, article. Prints "booked <number> <quantity>" for
// every booked invoice.
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "devices/mail_module.h"
#include "invoicing/invoice_output.h"
#include "invoicing/invoice_session.h"
#include "quiet_output.h"

namespace {

using namespace quorvin;


}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 9) return 2;
    QTemporaryDir home;
    const Settings settings(home.filePath(QStringLiteral("config.ini")));
    SilentUi ui;
    test::NoPrinter printer;
    test::NoMail mail;
    try {
        auto db = store::Database::Open(args[1]);
        invoicing::InvoiceSession session(*db, settings, home.path(), ui, printer, mail);
        const int count = args[2].toInt();
        while (!QFile::exists(args[3])) QThread::usleep(200);
        for (int i = 0; i < count; ++i) {
            session.Open();
            if (!session.ChooseRecipient(args[4].toLongLong())) return 3;
            auto& d = session.Draft();
            d.paymentTermId = args[5].toLongLong();
            d.openingTextId = args[6].toLongLong();
            d.closingTextId = args[7].toLongLong();
            const int quantity = 1 + i % 3;
            if (!session.AddArticlePosition(args[8].toLongLong(), QDate(2026, 3, 1), quantity, 0))
                return 3;
            if (!session.Book()) return 4;
            std::printf("booked %lld %d\n", static_cast<long long>(d.number), quantity);
            std::fflush(stdout);
            QThread::usleep(QRandomGenerator::global()->bounded(100, 800));
        }
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
