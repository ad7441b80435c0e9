/*
 * Builds and outputs a dunning letter through a document printer. LetterData reads the invoice's
 * report data and overrides or adds the dunning variables. It also replaces the record set with
 * the single invoice row holding the values after this step. Setup supplies the shared template
 * and job name. Print runs the job interactively, while Export runs it in export mode into
 * exportFolder_ and returns the written PDF path. The two paths differ only in the job settings
 * and in how the invoice number is laid out.
 */
#include "receivables/dunning_letter.h"

#include <QDir>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "reportengine/expression.h"
#include "store/database.h"
#include "store/sender_data.h"

namespace quorvin::receivables {

using invoicing::ReportValue;
using invoicing::ReportValues;
using report::VarType;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Replaces the value and type of the first variable whose name matches case-insensitively; with no
// match, the variable is appended.
void Set(ReportValues& values, const QString& name, const QVariant& value,
         VarType type = VarType::Text) {
    for (ReportValue& v : values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            v.value = value;
            v.type = type;
            return;
        }
    }
    values.push_back({name, value, type});
}

QString Amount(double value) { return report::FormatAmountText(value); }

}  // namespace

DunningLetterPrinter::DunningLetterPrinter(AppContext& ctx, QWidget* parentWindow)
    : ctx_(ctx), printer_(ctx, parentWindow), exportFolder_(QDir::tempPath()) {}

invoicing::DocumentData DunningLetterPrinter::LetterData(const DunningLetter& letter,
                                                         bool mailMode) {
    const DunningCase& inv = letter.invoice;
    invoicing::DocumentData d = printer_.ReadInvoice(inv.id, false);
    ReportValues& v = d.variables;

    const QString prefix = DunningPrefix(ctx_.settings, inv.invoiceDate);
    const bool year =
        ctx_.settings.ReadSetting(S("Design"), S("Zusatz"), S("Year")) == QLatin1String("Year");
    // In year mode the number reads "<year>-<rn>". Otherwise the Zusatz text is directly followed
    // by the number, e.g. "RE" and 17 give "RE17".
    const QString fullNumber =
        (year ? prefix + QLatin1Char('-') : prefix) + QString::number(inv.rn);
    const int level = inv.level;
    // Level 0 uses t5 and level 1 uses t6; every other level uses t7.
    const char* textColumn = level == 0 ? "t5" : level == 1 ? "t6" : "t7";

    // The address line above the window joined with single blanks.
    for (ReportValue& r : v) {
        // This match is exact and case-sensitive, unlike Set. It turns the " * " separators into
        // single blanks.
        if (r.name == QLatin1String("Absender_Brieffenster"))
            r.value = r.value.toString().replace(S(" * "), S(" "));
    }
    Set(v, S("Abschlusstext"),
        ctx_.db.Scalar(S("SELECT %1 FROM texte WHERE id = 1").arg(QLatin1String(textColumn)))
            .toString());
    Set(v, S("Mahnstatus"), LetterStatus(level));
    Set(v, S("Mahnbezeichnung"), LetterName(level));
    // Print mode shows Design/Ansicht; the mail letter keeps the letterhead and bank lines.
    Set(v, S("Aussehen"), ctx_.settings.ReadSetting(S("Design"), S("Ansicht"), S("1")));
    // The mail letter carries the full number in one variable. The print letter splits it into
    // number and RG_Zusatz, with the dash kept on the prefix in year mode.
    if (mailMode) {
        Set(v, S("Rechnungsnummer"), fullNumber);
        Set(v, S("RG_Zusatz"), QString());
    } else {
        Set(v, S("Rechnungsnummer"), QString::number(inv.rn));
        Set(v, S("RG_Zusatz"), year ? prefix + QLatin1Char('-') : prefix);
    }
    Set(v, S("Rechnungsdatum"), GermanDate(inv.invoiceDate));
    Set(v, S("Mahndatum"), GermanDate(letter.today));
    Set(v, S("Faellig_war"), GermanDate(inv.due));
    Set(v, S("Rechnungsbetrag"), Amount(inv.amount));
    Set(v, S("Teilzahlungen"), Amount(inv.partPayments));
    Set(v, S("Mahngebuehren_bisher"), Amount(inv.fees));
    Set(v, S("Mahngebuehr_neu"), Amount(letter.newFee));
    Set(v, S("Offener_Betrag"), Amount(letter.OpenAfter()));
    Set(v, S("Neues_Zahlungsziel"), GermanDate(letter.newDue));
    // The payment code asks for the open amount after this step, referencing the full invoice
    // number.
    Set(v, S("GiroCode"),
        invoicing::GiroCodePayload(store::LoadSenderData(ctx_.db), letter.OpenAfter(), fullNumber),
        VarType::Barcode);

    // The invoice row as the letter's one record, with the values after this step.
    Set(d.rowFields, S("r6"), letter.newDue);
    // The row shows the state after the step: new due date, level plus one and fees including the
    // new fee.
    Set(d.rowFields, S("r7"), level + 1);
    Set(d.rowFields, S("mahn"), letter.FeesAfter());
    d.records = {d.rowFields};
    d.recordColumns.clear();
    // The column list is rebuilt from the row fields so that names added by Set above are
    // included.
    for (const ReportValue& f : d.rowFields) d.recordColumns << f.name;
    return d;
}

invoicing::DocumentPrinter::JobSetup DunningLetterPrinter::Setup(
    const DunningLetter& letter) const {
    invoicing::DocumentPrinter::JobSetup setup;
    setup.templatePath =
        ctx_.folder.File(S("Vorlagen/Mahnung") + store::TemplateSuffix(ctx_.db) + S(".lst"));
    setup.jobName = S("Mahnung_Rechnung_") + QString::number(letter.invoice.rn) + QLatin1Char('_') +
                    GermanDate(letter.invoice.invoiceDate);
    setup.startFailure = S("Fehler beim Start des Designers. Bitte beim Support melden!");
    return setup;
}

bool DunningLetterPrinter::Print(const DunningLetter& letter) {
    invoicing::DocumentPrinter::JobSetup setup = Setup(letter);
    const QString rn = QString::number(letter.invoice.rn);
    setup.jobTitle = S("Mahnung") + rn;
    setup.pdfTitle = LetterName(letter.invoice.level) + QLatin1Char(' ') + rn;
    setup.progressText = S("Einen Moment bitte...");
    // Passes ctx_.designerMode on as the job's designer step.
    setup.designerStep = ctx_.designerMode;
    return printer_.Run(LetterData(letter, false), setup);
}

std::optional<QString> DunningLetterPrinter::Export(const DunningLetter& letter) {
    invoicing::DocumentPrinter::JobSetup setup = Setup(letter);
    // The file name is prefix, invoice number, '_' and a timestamp, with no dash after the prefix,
    // so repeated exports do not overwrite each other.
    const QString file = DunningPrefix(ctx_.settings, letter.invoice.invoiceDate) +
                         QString::number(letter.invoice.rn) + QLatin1Char('_') +
                         invoicing::TimeStamp(Now()) + S(".pdf");
    setup.exportMode = true;
    setup.pdfTitle = S("Mahnung-Zahlungserinnerung");
    setup.progressText = S("PDF wird erstellt und E-Mail erzeugt.");
    setup.exportFile = file;
    setup.exportFolder =
        exportFolder_.endsWith(QLatin1Char('/')) ? exportFolder_ : exportFolder_ + QLatin1Char('/');
    if (!printer_.Run(LetterData(letter, true), setup)) return std::nullopt;
    const QString written = printer_.ExportedPath();
    // A successful run that reports no written path still counts as a failed export.
    if (written.isEmpty()) return std::nullopt;
    return written;
}

}  // namespace quorvin::receivables
