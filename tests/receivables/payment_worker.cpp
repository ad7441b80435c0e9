// Books one payment on a company file from a separate process, so that tests can let two
// workstations book the same invoice at once. Arguments: file, invoice id, "part" or "full",
// amount, ready file, go file. The payment dialog is "open" from the moment the ready file is
// written until the go file exists; every notice is printed on stdout.
#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "common/program_folder.h"
#include "common/settings.h"
#include "receivables/payment_booking.h"
#include "store/run_command.h"

namespace {

using namespace quorvin;

class PrintingUi : public SilentUi {
  public:
    void ShowNotice(const QString& text) override {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
    void ShowErrorNotice(const QString& context, const QString& error) override {
        ShowNotice(context + QStringLiteral(": ") + error);
    }
};

class WaitingPrompts : public receivables::PaymentPrompts {
  public:
    WaitingPrompts(QString amount, QString ready, QString go)
        : amount_(std::move(amount)), ready_(std::move(ready)), go_(std::move(go)) {}
    std::optional<receivables::PaymentEntry> AskPayment(double) override {
        QFile ready(ready_);
        if (!ready.open(QIODevice::WriteOnly)) return std::nullopt;
        ready.close();
        while (!QFile::exists(go_)) QThread::usleep(200);
        return receivables::PaymentEntry{QDate(2026, 3, 14), amount_, QStringLiteral("Barzahlung")};
    }
    std::optional<QString> AskCashDiscountMethod() override { return std::nullopt; }

  private:
    QString amount_, ready_, go_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) return 2;
    try {
        auto db = store::Database::Open(args[1]);
        const ProgramFolder folder(QCoreApplication::applicationDirPath());
        const Settings settings(folder.File(QStringLiteral("config.ini")));
        PrintingUi ui;
        AppContext ctx{*db, settings, folder, ui};
        WaitingPrompts prompts(args[4], args[5], args[6]);
        receivables::PaymentBooking booking(ctx, prompts);
        const qint64 id = args[2].toLongLong();
        bool booked = false;
        const bool ran = store::RunCommand(ui, QStringLiteral("Zahlung buchen"), [&] {
            booked =
                args[3] == QStringLiteral("full") ? booking.BookFull(id) : booking.BookPart(id);
        });
        std::printf("%s\n", booked ? "booked" : "not booked");
        return ran ? 0 : 1;
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
