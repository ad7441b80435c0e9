// One workstation's run on the program folder of QUORVIN_HOME, through the program's own start,
// editor session and shutdown: holds the instance lock, opens the company file (with the start
// repair of the number pool), writes and books invoices, and ends with the shadow copies and the
// compaction. Every step is reported on one line of standard output for the harness:
//   STARTED | OPEN <number> <key> <tag> (an invoice held open) | CRASH <number> <key> |
//   BOOKED <number> <key> <tag> <positions> | NOTBOOKED <number> <key> |
//   ENDED <1 when its shutdown compacted the file, else 0>
//   REFUSED <reason> (the start failed) | ERROR <message> (a database error while working)
// Arguments: customer key, number of invoices, tag, "crash" to end by SIGKILL while an invoice
// with positions is open, and optionally "hold-ms=N" to keep the last invoice open that long.
#include <signal.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "app/instance.h"
#include "app/lifecycle.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "invoicing/invoice_session.h"
#include "quiet_output.h"

using namespace quorvin;

namespace {

// Says what it would have shown, for the harness to count; answers like SilentUi.
class LoggingUi : public SilentUi {
  public:
    void ShowNotice(const QString& text) override { Log("NOTICE", text); }
    void ShowErrorNotice(const QString& context, const QString& error) override {
        Log("NOTICE", context + QStringLiteral(": ") + error);
    }
    void Message(const QString& text, const QString&, MessageKind) override { Log("NOTICE", text); }

  private:
    static void Log(const char* kind, QString text) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QChar());
        std::fprintf(stderr, "%s %s\n", kind, qPrintable(text));
    }
};


void Report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

qint64 FirstKey(store::Database& db, const QString& table) {
    return db.Scalar(QStringLiteral("SELECT MIN(id) FROM %1").arg(table)).toLongLong();
}

void AddPositions(invoicing::InvoiceSession& session, const QString& tag, int count) {
    for (int j = 1; j <= count; ++j) {
        invoicing::NewPosition p;
        p.name = QStringLiteral("%1-%2").arg(tag).arg(j);
        p.date = QDate::currentDate();
        p.quantity = 1;
        p.unitPrice = j * 10.0;
        p.vatRate = 19;
        session.AddPosition(p);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: workstation_worker CUSTOMER INVOICES TAG [crash] [hold-ms=N]\n");
        return 64;
    }
    const qint64 customer = args[1].toLongLong();
    const int invoices = args[2].toInt();
    const QString tag = args[3];
    const bool crash = args.contains(QStringLiteral("crash"));
    int holdMs = 0;
    for (const QString& a : args) {
        if (a.startsWith(QStringLiteral("hold-ms="))) holdMs = a.mid(8).toInt();
    }

    const ProgramFolder folder = ProgramFolder::Resolve();
    const Settings settings(folder.ConfigIni());
    LoggingUi ui;
    std::unique_ptr<store::FileLock> hold = app::HoldProgramFiles(folder);
    if (!hold) {
        Report(QStringLiteral("REFUSED instance lock"));
        return 3;
    }
    if (app::RunAccessGate(folder, settings, ui)) {
        Report(QStringLiteral("REFUSED access"));
        return 3;
    }
    std::unique_ptr<store::Database> db;
    try {
        db = app::OpenCompanyForRun(folder, settings, ui, nullptr);
        app::RunStartMaintenance(*db, folder);
    } catch (const store::DbError& e) {
        Report(QStringLiteral("REFUSED ") + e.Message());
        return 3;
    }
    Report(QStringLiteral("STARTED"));

    test::NoPrinter printer;
    test::NoMail mail;
    try {
        const qint64 term = FirstKey(*db, QStringLiteral("zahl_bedingungen"));
        const qint64 opening = FirstKey(*db, QStringLiteral("RG_TEXTE_VOR"));
        const qint64 closing = FirstKey(*db, QStringLiteral("RG_TEXTE"));
        invoicing::InvoiceSession session(*db, settings, folder.DataFolder(), ui, printer, mail);
        session.Open();
        for (int i = 1; i <= invoices; ++i) {
            const QString invoiceTag = QStringLiteral("%1-%2").arg(tag).arg(i);
            auto& d = session.Draft();
            if (!session.ChooseRecipient(customer)) {
                Report(QStringLiteral("ERROR no customer %1").arg(customer));
                return 4;
            }
            d.paymentTermId = term;
            d.openingTextId = opening;
            d.closingTextId = closing;
            const int positions = 1 + i % 3;
            AddPositions(session, invoiceTag, positions);
            if (i == invoices && (crash || holdMs > 0)) {
                Report(QStringLiteral("OPEN %1 %2 %3").arg(d.number).arg(d.key).arg(invoiceTag));
                if (holdMs > 0) QThread::msleep(holdMs);
                if (crash) {
                    Report(QStringLiteral("CRASH %1 %2").arg(d.number).arg(d.key));
                    ::raise(SIGKILL);
                }
            }
            const qint64 number = d.number;
            const qint64 key = d.key;
            if (session.SaveOnly()) {
                Report(QStringLiteral("BOOKED %1 %2 %3 %4")
                           .arg(number)
                           .arg(key)
                           .arg(invoiceTag)
                           .arg(positions));
            } else {
                Report(QStringLiteral("NOTBOOKED %1 %2").arg(number).arg(key));
            }
            // Now and then an invoice is begun and thrown away ("Neue Rechnung", answer No).
            if (i % 4 == 0) {
                AddPositions(session, invoiceTag + QStringLiteral("x"), 1);
                session.NewInvoice();
            }
        }
        session.Close();
    } catch (const store::DbError& e) {
        Report(QStringLiteral("ERROR ") + e.Message());
        return 4;
    }
    db.reset();
    // A compaction replaces the file: a new inode afterwards tells that it ran.
    const QString file =
        folder.CompanyFile(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")));
    struct stat before {};
    struct stat after {};
    ::stat(QFile::encodeName(file).constData(), &before);
    app::RunShutdownSteps(folder, settings, QDate::currentDate(), std::move(hold));
    ::stat(QFile::encodeName(file).constData(), &after);
    Report(QStringLiteral("ENDED %1").arg(before.st_ino != after.st_ino ? 1 : 0));
    return 0;
}
