/*
 * Reads a credit note with its invoice, positions, tax slots, customer and sender into the
 * variable set a report template prints, and prints, exports, mails or saves it as an e-invoice.
 * ReadCreditNote gathers everything; PrintCreditNote builds a job setup and hands both to the
 * DocumentPrinter, keeping the export's file in exportedPath_. MailCreditNote and SaveEInvoice
 * each run an export first and read exportedPath_ straight after it, so that path is only
 * meaningful right after a successful export. CreditNoteMail builds the message text from the
 * customer row and the stored credit-note text.
 */
#include "receivables/credit_note_printing.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

#include "common/money.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "einvoice/einvoice_files.h"
#include "einvoice/mail_form.h"
#include "reportengine/expression.h"
#include "store/database.h"
#include "store/sender_data.h"

namespace quorvin::receivables {

using invoicing::ReportValue;
using invoicing::ReportValues;
using report::VarType;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Null or unparsable values count as 0, so a missing total or discount never stops the print.
double Number(const QVariant& v) { return ParseStoredNumber(v).value_or(0.0); }

// Accepts a QDate directly; stored text is cut to its first ten characters, tried as ISO date and
// then as a German date, and is invalid when neither fits.
QDate DateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = Text(v).left(10);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : ParseGermanDate(t);
}

// True when the stored text is "true" in any letter case, otherwise whatever ReadSettingBool makes
// of the same key.
bool SettingTrue(const Settings& s, const QString& section, const QString& key) {
    const QString v = s.ReadSetting(section, key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    return s.ReadSettingBool(section, key);
}

// The report takes booleans as the texts "True" and "False" together with VarType::Boolean.
QString BoolText(bool b) { return b ? S("True") : S("False"); }

// Every column of the first row; empty values with the names when there is no row.
ReportValues RowValues(QSqlQuery& q) {
    ReportValues out;
    // Only the first row is read. Columns of a missing row or with null values become empty
    // strings, so every column name still exists as a template variable.
    const bool has = q.next();
    const QStringList names = store::ColumnNames(q);
    for (int i = 0; i < names.size(); ++i) {
        out.push_back({names[i],
                       has && !q.value(i).isNull() ? q.value(i) : QVariant(QString()),
                       VarType::Text});
    }
    return out;
}

// Case-insensitive lookup where the first match wins. An absent name gives an invalid QVariant,
// which Text turns into an empty string and Number into 0.
QVariant Get(const ReportValues& values, const QString& name) {
    for (const ReportValue& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) return v.value;
    return {};
}

}  // namespace

CreditNotePrinter::CreditNotePrinter(AppContext& ctx, QWidget* parentWindow)
    : ctx_(ctx), printer_(ctx, parentWindow) {}

// The head row comes first because its customer id and term id drive the later queries. The
// positions follow, because the per-rate sums they yield are needed for the net lines at the end.
invoicing::DocumentData CreditNotePrinter::ReadCreditNote(qint64 invoiceId, qint64 creditNoteId) {
    store::Database& db = ctx_.db;
    const Settings& settings = ctx_.settings;
    invoicing::DocumentData d;
    auto var = [&](const QString& name, const QVariant& value, VarType type = VarType::Text) {
        d.variables.push_back({name, value, type});
    };

    QSqlQuery head =
        db.Query(S("SELECT * FROM gutschriften WHERE ID = :id"), {{S(":id"), creditNoteId}});
    d.rowFields = RowValues(head);
    const QDate date = DateOf(Get(d.rowFields, S("datum")));
    const QString rgrn = Text(Get(d.rowFields, S("rgrn")));

    // With no invoice row the invoice date stays invalid, the discount stays 0 and there is no
    // stored mode, so the settings decide the tax flags.
    QSqlQuery inv = db.Query(S("SELECT r1, rabatt, steuermodus FROM rechnungen WHERE id = :id"),
                             {{S(":id"), invoiceId}});
    QDate invoiceDate;
    double discount = 0;
    std::optional<double> storedMode;
    if (inv.next()) {
        invoiceDate = DateOf(inv.value(0));
        discount = Number(inv.value(1));
        storedMode = ParseStoredNumber(inv.value(2));
    }

    // One row of slot columns (Satz1, Satz1_Betrag and so on), found by the invoice id. It is
    // passed unchanged into the variables and read again below for the per-rate net.
    QSqlQuery vat = db.Query(S("SELECT * FROM gutschriften_betraege WHERE RGID = :id"),
                             {{S(":id"), invoiceId}});
    const ReportValues vatValues = RowValues(vat);
    for (const ReportValue& v : vatValues) d.variables.push_back(v);

    // Only positions whose zurueck is nonzero, ordered by id. Their column names become the record
    // columns of the report.
    QSqlQuery pos = db.Query(
        S("SELECT * FROM gutschriften_artikel WHERE RGID = :id AND zurueck <> 0 ORDER BY id"),
        {{S(":id"), invoiceId}});
    const QSqlRecord posRecord = pos.record();
    const QStringList posNames = store::ColumnNames(pos);
    d.recordColumns << posNames;
    double positions = 0;
    std::vector<std::pair<double, double>> perRate;  // rate, positions at that rate
    while (pos.next()) {
        ReportValues record;
        for (int i = 0; i < posRecord.count(); ++i) {
            record.push_back({posNames[i],
                              pos.value(i).isNull() ? QVariant(QString()) : pos.value(i),
                              VarType::Text});
        }
        const double total = Number(Get(record, S("Art_Gesamt")));
        positions += total;
        // Position totals are summed per exact rate. For example, 10.00 and 5.00 at 19 and 3.00 at
        // 7 give (19, 15.00) and (7, 3.00). A position without a parsable rate still counts in
        // positions but in no rate group.
        if (const auto rate = ParseStoredNumber(Get(record, S("Art_Steuersatz")))) {
            bool found = false;
            for (auto& [r, sum] : perRate)
                if (r == *rate) sum += total, found = true;
            if (!found) perRate.emplace_back(*rate, total);
        }
        d.records.push_back(std::move(record));
    }

    // Settings, as on the invoice; the invoice's own tax mode where the booking kept it.
    bool smallBusiness = SettingTrue(settings, S("User"), S("Kleinunternehmer"));
    bool subcontractor = SettingTrue(settings, S("User"), S("Sub"));
    // A stored mode from 0 to 3 overrides both settings: 2 means small business, 3 means
    // subcontractor, and 0 or 1 means neither. A missing or out-of-range value keeps the settings.
    if (storedMode && *storedMode >= 0 && *storedMode <= 3) {
        smallBusiness = *storedMode == 2;
        subcontractor = *storedMode == 3;
    }
    var(S("Kleinunternehmer"), BoolText(smallBusiness), VarType::Boolean);
    var(S("Sub"), BoolText(subcontractor), VarType::Boolean);
    var(S("Aussehen"), settings.ReadSetting(S("Design"), S("Ansicht")));
    var(S("Logodruck"), settings.ReadSetting(S("Design"), S("Logo")), VarType::Boolean);

    const store::SenderData sender = store::LoadSenderData(db);
    for (ReportValue v : invoicing::CompanyVariables(sender, ctx_.folder)) {
        // The sender line for the letter window has its " * " separators replaced by single
        // spaces.
        if (v.name == S("Absender_Brieffenster"))
            v.value = v.value.toString().replace(S(" * "), S(" "));
        d.variables.push_back(v);
    }

    QSqlQuery cust = db.Query(S("SELECT * FROM kunden WHERE id = :id"),
                              {{S(":id"), Get(d.rowFields, S("kdid")).toLongLong()}});
    const ReportValues c = RowValues(cust);
    auto k = [&](const char* col) { return Text(Get(c, QLatin1String(col))); };
    // The address lines are k3 and k4, then frei only when it is filled, then k5, postcode with
    // k6, and k7. Empty columns other than frei still give empty lines.
    QStringList recipient{k("k3"), k("k4")};
    if (!k("frei").isEmpty()) recipient << k("frei");
    recipient << k("k5") << k("PLZ") + QLatin1Char(' ') + k("k6") << k("k7");
    var(S("Kundennummer"), k("k1"));
    var(S("Rechnungsempfänger"), recipient.join(QLatin1Char('\n')));
    var(S("Lieferadresse"), k("liefer"), VarType::Rtf);
    var(S("USTID_Kunde"), k("ust"));

    const QString zusatz = settings.ReadSetting(S("Design"), S("Zusatz"));
    var(S("Barcode"), QString::number(invoiceId), VarType::Barcode);
    var(S("Rechnungsnummer"), rgrn);
    var(S("Rechnungsdatum"), date.isValid() ? GermanDate(date) : QString());
    var(S("RG_Zusatz"), invoicing::NumberPrefix(zusatz, date));
    // The repayment term text is found by the head's id_gut_bed and is empty when no row matches.
    const QString term =
        Text(db.Scalar(S("SELECT inhalt FROM gut_bedingungen WHERE ID = :id"),
                       {{S(":id"), Get(d.rowFields, S("id_gut_bed")).toLongLong()}}));
    var(S("Rückzahlungsbedingung"), term);

    // The corrected invoice as its own print named it, for the reference a correction carries.
    var(S("Rechnung_Zusatz"), invoicing::NumberPrefix(zusatz, invoiceDate));
    var(S("Rechnung_Datum"), invoiceDate.isValid() ? GermanDate(invoiceDate) : QString());
    var(S("Gutschriftsnummer"), Text(Get(d.rowFields, S("gutschr_nr"))));
    var(S("Rabatt"), discount);

    // Totals as saved; net per rate so that the printed lines add up to the net total.
    const double net = Number(Get(d.rowFields, S("netto")));
    const double gross = Number(Get(d.rowFields, S("brutto")));
    const double vatSum = Number(Get(d.rowFields, S("steuer")));
    // The position sum less the discount percent, for example 200.00 with 5 gives 190.00.
    const double afterDiscount = AmountValue(positions - positions / 100.0 * discount);
    // Prices count as gross when there is tax and the saved gross equals the discounted position
    // sum within half a cent. For example, a saved gross of 190.00 against 190.00 gives true.
    const bool grossPrices = vatSum != 0 && std::fabs(gross - afterDiscount) < 0.005;
    var(S("Bruttopreise"), BoolText(grossPrices), VarType::Boolean);
    var(S("Summe_Positionen"), report::FormatAmountText(positions));
    var(S("Rabatt_Betrag"), report::FormatAmountText(positions - afterDiscount));
    var(S("Summe_Netto"), report::FormatAmountText(net));
    var(S("Summe_MwSt"), report::FormatAmountText(vatSum));
    var(S("Summe_Brutto"), report::FormatAmountText(gross));
    // printed sums the nets written for the three slots, and largest marks the slot that later
    // absorbs the rounding difference.
    double printed = 0;
    int largest = -1;
    std::vector<std::optional<double>> nets(3);
    for (int i = 0; i < 3; ++i) {
        const auto rate = ParseStoredNumber(Get(vatValues, S("Satz%1").arg(i + 1)));
        // A slot without a rate stays empty and is printed as an empty text.
        if (!rate) continue;
        double sum = 0;
        for (const auto& [r, s] : perRate)
            if (r == *rate) sum = s;
        // The discounted sum of the positions at this slot's rate. With gross prices the slot's
        // tax amount is taken off, for example 119.00 at 19 with 19.00 tax gives 100.00.
        const double amount = AmountValue(sum - sum / 100.0 * discount);
        const double v = Number(Get(vatValues, S("Satz%1_Betrag").arg(i + 1)));
        nets[size_t(i)] = grossPrices ? AmountValue(amount - v) : amount;
        printed += *nets[size_t(i)];
        if (largest < 0 || std::fabs(amount) > std::fabs(*nets[size_t(largest)])) largest = i;
    }
    // The gap between the saved net and the printed nets goes onto one slot so the lines add up.
    // For example, 33.33 + 66.66 against a saved 100.00 adds 0.01 to the larger slot. Nothing is
    // adjusted when there is no tax.
    if (largest >= 0 && vatSum != 0)
        nets[size_t(largest)] = AmountValue(*nets[size_t(largest)] + (net - printed));
    for (int i = 0; i < 3; ++i) {
        var(S("Satz%1_Netto").arg(i + 1),
            nets[size_t(i)] ? report::FormatAmountText(*nets[size_t(i)]) : QString());
    }
    return d;
}

// ReadCreditNote runs once, and the head's number and date also name the job. The template file
// depends on store::TemplateSuffix.
bool CreditNotePrinter::PrintCreditNote(qint64 invoiceId, qint64 creditNoteId,
                                        invoicing::PrintMode mode) {
    const invoicing::DocumentData data = ReadCreditNote(invoiceId, creditNoteId);
    const QString rgrn = Text(Get(data.rowFields, S("rgrn")));
    const QDate date = DateOf(Get(data.rowFields, S("datum")));
    const QString zusatz = ctx_.settings.ReadSetting(S("Design"), S("Zusatz"));

    invoicing::DocumentPrinter::JobSetup setup;
    setup.templatePath =
        ctx_.folder.File(S("Vorlagen/Gutschrift") + store::TemplateSuffix(ctx_.db) + S(".lst"));
    // The job name joins the number prefix taken from the credit note's date with the invoice
    // number rgrn.
    setup.jobName = S("Gutschrift") + invoicing::NumberPrefix(zusatz, date) + rgrn;
    setup.jobTitle = S("Gutschrift") + rgrn;
    setup.progressText = S("Erzeuge Dokument...");
    setup.startFailure = S("Fehler beim Start des Designers. Bitte beim Support melden!");
    setup.designerStep = ctx_.designerMode;
    setup.exportMode = mode == invoicing::PrintMode::Export;
    // An export writes a PDF named after rgrn into the system temp folder instead of printing.
    if (setup.exportMode) {
        setup.pdfTitle = S("Gutschrift");
        setup.exportFile = S("Gutschrift") + rgrn + S(".pdf");
        setup.exportFolder = QDir::tempPath() + QLatin1Char('/');
    }
    // Cleared before each run, so a failed run or a plain print leaves it empty for callers that
    // read it afterwards.
    exportedPath_.clear();
    const bool ok = printer_.Run(data, setup);
    if (ok && setup.exportMode) exportedPath_ = printer_.ExportedPath();
    return ok;
}

bool CreditNotePrinter::MailCreditNote(devices::MailModule& mail, qint64 invoiceId,
                                       qint64 creditNoteId, qint64 number, const QDate& date) {
    // The exported PDF becomes the first attachment, so the mail is never composed without it.
    if (!PrintCreditNote(invoiceId, creditNoteId, invoicing::PrintMode::Export)) return false;
    const qint64 customer =
        ctx_.db
            .Scalar(S("SELECT kdid FROM gutschriften WHERE ID = :id"), {{S(":id"), creditNoteId}})
            .toLongLong();
    // The customer's e-invoice form, made and checked before the mail is composed.
    QStringList more;
    // MakeMailForm may add more files for the customer's e-invoice form into more. When it returns
    // false, nothing is sent.
    if (!einvoice::MakeMailForm(ctx_, einvoice::DocumentKind::CreditNote, number, customer,
                                exportedPath_, more))
        return false;
    devices::MailMessage message = CreditNoteMail(ctx_.db, customer, number, date);
    message.attachments = QStringList{exportedPath_} + more;
    // True once the message is handed to the mail module; the result of Send is not looked at.
    mail.Send(message);
    return true;
}

bool CreditNotePrinter::SaveEInvoice(qint64 invoiceId, qint64 creditNoteId, qint64 number) {
    QString exported;
    const bool saved = einvoice::SaveEInvoice(
        ctx_, einvoice::DocumentKind::CreditNote, number, [&]() -> std::optional<QString> {
            if (!PrintCreditNote(invoiceId, creditNoteId, invoicing::PrintMode::Export))
                return std::nullopt;
            exported = exportedPath_;
            return exported;
        });
    if (!exported.isEmpty()) QFile::remove(exported);
    return saved;
}

devices::MailMessage CreditNoteMail(store::Database& db, qint64 customerId, qint64 number,
                                    const QDate& date) {
    QSqlQuery k =
        db.Query(S("SELECT k2, k4, k9 FROM kunden WHERE id = :id"), {{S(":id"), customerId}});
    QString k2, k4, email;
    if (k.next()) {
        k2 = Text(k.value(0));
        k4 = Text(k.value(1));
        email = Text(k.value(2)).trimmed();
    }
    const store::SenderData sender = store::LoadSenderData(db);
    const QString text = Text(db.Scalar(S("SELECT t3 FROM texte WHERE id = 1")));
    QStringList lines;
    // The generic salutation stands alone; any other k2 is followed by k4.
    lines << (k2 == S("Sehr geehrte Damen und Herren") ? k2 : k2 + QLatin1Char(' ') + k4);
    lines << QString() << text << QString() << S("Mit freundlichen Grüßen,") << QString()
          << sender.companyName << sender.lastName;
    devices::MailMessage m;
    m.to = email;
    m.subject = S("Gutschrift ") + QString::number(number) + S(" vom ") + GermanDate(date);
    // The lines are joined with CRLF; the blank entries above give the empty lines between the
    // parts of the mail.
    m.body = lines.join(S("\r\n"));
    return m;
}

}  // namespace quorvin::receivables
