/*
 * Runs the e-invoice command line: it reads the arguments, takes a shared lock on the data folder,
 * opens the active company file and checks its stand, then has MakeEInvoice build the bytes.
 * MakeEInvoice is given a callable that makes the quiet PDF of the invoice or credit note. The
 * bytes are written to the output path through QSaveFile. Every outcome becomes one text line and
 * an exit status, and CommandLineEInvoiceMain prints that line. Notices raised while printing are
 * gathered by a collecting UI instead of opening dialogs, and are added to the reason when making
 * fails.
 */
#include "einvoice/einvoice_command.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTextStream>
#include <chrono>

#include "common/app_context.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "einvoice/einvoice_files.h"
#include "receivables/credit_note_printing.h"
#include "store/database.h"
#include "store/instance_lock.h"
#include "store/location.h"
#include "store/upgrade.h"

namespace quorvin::einvoice {

namespace {

// Returned in `line` with status 2 for any call the parser does not accept.
const QString kUsage = QStringLiteral(
    "Aufruf: quorvin einvoice RECHNUNGSNUMMER --form xrechnung|zugferd --output DATEI "
    "[--credit-note]");

// The quiet PDF export of a credit note by its number.
PlainPdf CreditNotePdf(AppContext& ctx, qint64 number) {
    // The callable holds `ctx` by reference, so it may only run while that context lives;
    // RunEInvoiceCommand keeps `ctx` alive for the whole MakeEInvoice call.
    return [&ctx, number]() -> std::optional<QString> {
        QSqlQuery q = ctx.db.Query(
            QStringLiteral("SELECT ID, rgid FROM gutschriften WHERE gutschr_nr = :nr AND rgid IS "
                           "NOT NULL"),
            {{QStringLiteral(":nr"), number}});
        // A number with no credit note, or one not tied to an invoice, gives nullopt, as does a
        // failed print.
        if (!q.next()) return std::nullopt;
        receivables::CreditNotePrinter printer(ctx);
        // The credited invoice's key (rgid) is passed first and the credit note's own ID second.
        if (!printer.PrintCreditNote(q.value(1).toLongLong(), q.value(0).toLongLong(),
                                     invoicing::PrintMode::Export))
            return std::nullopt;
        return printer.ExportedPath();
    };
}

// Notices of the printing go to the command's output instead of a dialog.
class CollectingUi : public SilentUi {
  public:
    // `shown` keeps every notice, error and message in the order they arrive; the title and kind
    // of a message are dropped.
    void ShowNotice(const QString& text) override { shown << text; }
    void ShowErrorNotice(const QString& context, const QString& error) override {
        shown << ErrorNoticeText(context, error);
    }
    void Message(const QString& text, const QString&, MessageKind) override { shown << text; }
    QStringList shown;
};

}  // namespace

int RunEInvoiceCommand(const QStringList& args, const ProgramFolder& folder,
                       const Settings& settings, QString& line) {
    QString numberText, formText, output;
    bool creditNote = false;
    // `--form` and `--output` take the next argument, and the first argument without "--" is the
    // number. A second number, an unknown option, or `--form`/`--output` as the last argument
    // gives status 2. Example: `1042 --form ZUGFeRD --output a.pdf` sets numberText "1042",
    // formText "ZUGFeRD" and output "a.pdf".
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--credit-note")) {
            creditNote = true;
        } else if ((a == QLatin1String("--form") || a == QLatin1String("--output")) &&
                   i + 1 < args.size()) {
            (a == QLatin1String("--form") ? formText : output) = args[++i];
        } else if (!a.startsWith(QLatin1String("--")) && numberText.isEmpty()) {
            numberText = a;
        } else {
            line = kUsage;
            return 2;
        }
    }
    bool numeric = false;
    const qint64 number = numberText.toLongLong(&numeric);
    // The form is compared in lower case, so "ZUGFeRD" and "XRechnung" are accepted.
    const QString form = formText.toLower();
    if (!numeric || output.isEmpty() ||
        (form != QLatin1String("xrechnung") && form != QLatin1String("zugferd"))) {
        line = kUsage;
        return 2;
    }

    // Waits up to 60 seconds for the shared lock. An exclusive holder such as compaction or
    // restore makes Take fail with status 3. `hold` stays in scope until the function returns.
    const auto hold =
        store::FileLock::Take(store::InstanceLockFile(folder.DataFolder()),
                              store::FileLock::Mode::Shared, std::chrono::seconds(60));
    if (!hold) {
        line = QStringLiteral(
            "E-Rechnung nicht erstellt: Ein anderes Quorvin-Programm ist gerade allein mit den "
            "Firmendateien (Verdichtung oder Rücksicherung).");
        return 3;
    }
    const store::Location company = store::ActiveCompanyLocation(folder, settings);
    // Only an SQLite company file is checked for existence; other engines go straight to Open.
    if (company.engine == store::Engine::Sqlite && !QFileInfo::exists(company.path)) {
        line = QStringLiteral(
                   "E-Rechnung nicht erstellt: Im Programmordner %1 liegt keine "
                   "Firmendatei.")
                   .arg(QDir::toNativeSeparators(folder.Root()));
        return 4;
    }
    std::unique_ptr<store::Database> db;
    try {
        db = store::Database::Open(company);
        // A file below kCurrentStand is refused here rather than upgraded.
        if (store::CurrentStand(*db) < store::kCurrentStand) {
            line = QStringLiteral(
                "E-Rechnung nicht erstellt: Die Firmendatei ist von einer "
                "älteren Programmversion. Bitte starten Sie Quorvin einmal, "
                "damit sie aktualisiert wird.");
            return 4;
        }
        CollectingUi ui;
        AppContext ctx{*db, settings, folder, ui};
        const Form chosen = form == QLatin1String("xrechnung") ? Form::XRechnung : Form::FacturX;
        const DocumentKind kind = creditNote ? DocumentKind::CreditNote : DocumentKind::Invoice;
        const EInvoiceFile made =
            MakeEInvoice(*db, settings, folder.DataFolder(), kind, number, chosen,
                         creditNote ? CreditNotePdf(ctx, number) : InvoicePdf(ctx, number));
        if (!made.ok) {
            // MakeEInvoice's reason comes first, followed by the collected notices. trimmed drops
            // the trailing newline when nothing was shown.
            line = QStringList{made.message, ui.shown.join(QLatin1Char('\n'))}.join('\n').trimmed();
            // A missing document gives status 4; missing items and other failures give 1.
            return made.notFound ? 4 : 1;
        }
        // A relative output path is resolved against the current working directory.
        const QString path = QFileInfo(output).absoluteFilePath();
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any existing file at `path` unchanged.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(made.bytes) != made.bytes.size() ||
            !out.commit()) {
            line = QStringLiteral(
                       "E-Rechnung nicht erstellt: Die Datei „%1“ kann nicht "
                       "geschrieben werden: %2")
                       .arg(QDir::toNativeSeparators(path), out.errorString());
            return 1;
        }
        line = QStringLiteral("E-Rechnung erstellt: %1").arg(QDir::toNativeSeparators(path));
        return 0;
    } catch (const store::DbError& e) {
        line = QStringLiteral("E-Rechnung nicht erstellt: %1").arg(e.Message());
        return 1;
    }
}

int CommandLineEInvoiceMain(const QStringList& args) {
    const ProgramFolder folder = ProgramFolder::Resolve();
    const Settings settings(folder.ConfigIni());
    QString line;
    const int code = RunEInvoiceCommand(args, folder, settings, line);
    // Success goes to stdout and every failure to stderr.
    QTextStream(code == 0 ? stdout : stderr) << line << Qt::endl;
    return code;
}

}  // namespace quorvin::einvoice
