/*
 * Gathers the data of an invoice, delivery note or offer from the database and the settings into a
 * DocumentData, then drives the report engine with it. ReadInvoice and ReadOffer build the named
 * variables, the head row's fields and one value list per position. ReadInvoice takes its totals
 * from what the booking stored (ReadBookedTotals, NetPerRate), and uses the booked tax mode
 * instead of today's settings when one was kept. Run defines everything on a ReportJob, can open
 * the template designer with a live preview first, starts the job for preview or quiet PDF export,
 * and prints the positions page by page. The public print methods differ mainly in the JobSetup
 * they hand to Run.
 */
#include "invoicing/document_printing.h"

#include <QDir>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

#include "common/money.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "invoicing/totals.h"
#include "reportengine/designer_window.h"
#include "reportengine/expression.h"
#include "store/database.h"

namespace quorvin::invoicing {

using report::VarType;

namespace {

// Written into the author field of every PDF.
const QString kAuthor = QStringLiteral("Quorvin Rechnungsprogramm");

// A literal "true" in any letter case counts as set; every other value is left to ReadSettingBool.
bool SettingTrue(const Settings& s, const QString& section, const QString& key) {
    const QString v = s.ReadSetting(section, key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    return s.ReadSettingBool(section, key);
}

// NULL becomes an empty string, never the text form of a null variant.
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Accepts a QDate, an ISO text of which only the first ten characters are used (so a time part is
// dropped), or failing that whatever ParseGermanDate makes of those ten characters.
QDate DateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = Text(v).left(10);
    QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : ParseGermanDate(t);
}

// The columns of the first row of a query as values; empty values with the column names when the
// query finds nothing, so that every name exists for the template.
ReportValues RowValues(QSqlQuery& q, bool* found = nullptr) {
    ReportValues out;
    // Only the first row is read; any further rows are ignored.
    const bool has = q.next();
    if (found) *found = has;
    const QStringList names = store::ColumnNames(q);
    for (int i = 0; i < names.size(); ++i)
        out.push_back({names[i], has ? q.value(i) : QVariant(QString()), VarType::Text});
    return out;
}

// The name lookup ignores case, the first match wins, and an absent name gives a null QVariant,
// which the Stored* helpers and Text turn into no value or an empty string.
QVariant Get(const ReportValues& values, const QString& name) {
    for (const ReportValue& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) return v.value;
    return {};
}

// What the booking wrote about an invoice's money.
struct BookedTotals {
    std::optional<int> taxMode;  // rechnungen.steuermodus; empty for invoices booked before
    double positions = 0;        // sum of the position totals
    double afterDiscount = 0;    // less the invoice discount, in cents
    double vat = 0;              // sum of the VAT summary amounts
    // Per rate of the VAT summary: the rate, its booked VAT and the positions' amount less the
    // discount as the booking rounded it.
    std::vector<std::optional<double>> rates, rateVat, rateAmount;
    bool journal = false;  // the journal row, corrected by later bookings (cash discount)
    double journalGross = 0, journalNet = 0;
};

std::optional<double> StoredNumber(const QVariant& v) { return ParseStoredNumber(v); }

BookedTotals ReadBookedTotals(store::Database& db, qint64 key, const ReportValues& row,
                              const ReportValues& vatValues,
                              const std::vector<ReportValues>& records) {
    BookedTotals b;
    const QVariant mode =
        db.Scalar(QStringLiteral("SELECT steuermodus FROM rechnungen WHERE id = :id"),
                  {{QStringLiteral(":id"), key}});
    // Only modes 0 to 3 are accepted; anything else, or no value at all, leaves taxMode empty.
    if (const auto m = StoredNumber(mode); m && *m >= 0 && *m <= 3) b.taxMode = int(*m);

    std::vector<PricedLine> lines;
    // positions sums every position, but only positions with a rate become priced lines for the
    // recomputed totals.
    for (const ReportValues& r : records) {
        const double total = StoredNumber(Get(r, QStringLiteral("Art_Gesamt"))).value_or(0.0);
        b.positions += total;
        if (const auto rate = StoredNumber(Get(r, QStringLiteral("Art_Steuersatz"))))
            lines.push_back({*rate, total});
    }
    const double discount = StoredNumber(Get(row, QStringLiteral("rabatt"))).value_or(0.0);
    // The totals are recomputed from the stored positions and the stored discount with
    // TaxKind::Net, giving the amount after discount and the per-rate amounts that the summary
    // slots below are matched to.
    const BookingTotals t = ComputeBookingTotals(lines, discount, TaxKind::Net);
    b.afterDiscount = AmountValue(t.total);
    // Each of the three summary slots is matched to a recomputed rate by equal value. A booked
    // rate with no match gets amount 0, and a slot without a rate stays nullopt in all three
    // vectors.
    for (int i = 1; i <= 3; ++i) {
        const auto rate = StoredNumber(Get(vatValues, QStringLiteral("Satz%1").arg(i)));
        const auto vat = StoredNumber(Get(vatValues, QStringLiteral("Satz%1_Betrag").arg(i)));
        std::optional<double> amount;
        if (rate) {
            for (size_t k = 0; k < t.rates.size(); ++k)
                if (t.rates[k] == *rate) amount = t.rateNet[k];
            if (!amount) amount = 0.0;
        }
        b.rates.push_back(rate);
        b.rateVat.push_back(rate ? vat : std::nullopt);
        b.rateAmount.push_back(amount);
        // Only the VAT of slots that have a rate counts towards b.vat, and the sum is then rounded
        // to cents.
        if (rate && vat) b.vat += *vat;
    }
    b.vat = AmountValue(b.vat);
    // ORDER BY id takes the first journal row of the invoice, and that row is used only when both
    // of its amounts parse.
    QSqlQuery j = db.Query(
        QStringLiteral("SELECT betrag, nettobetrag FROM steuer WHERE rg_id = :id ORDER BY id"),
        {{QStringLiteral(":id"), key}});
    if (j.next()) {
        const auto gross = StoredNumber(j.value(0));
        const auto net = StoredNumber(j.value(1));
        if (gross && net) {
            b.journal = true;
            b.journalGross = AmountValue(*gross);
            b.journalNet = AmountValue(*net);
        }
    }
    return b;
}

// The net amount per rate as printed; together exactly the printed net total. A later booking
// (cash discount) corrects the VAT of one rate and the net total: the rate with the largest VAT
// takes the difference, as that booking does.
std::vector<std::optional<double>> NetPerRate(const BookedTotals& b, bool grossPrices, bool locked,
                                              double netTotal) {
    // Each slot with an amount gets a net: with gross prices in an unlocked mode the booked VAT is
    // taken off, otherwise the amount already is net. The slot with the largest VAT then takes the
    // difference to netTotal, the later slot on a tie. Example: nets 100.00 and 50.00 with VAT
    // 19.00 and 3.50 against netTotal 149.90 make the first slot 99.90.
    std::vector<std::optional<double>> nets(3);
    double sum = 0;
    std::optional<size_t> largest;
    for (size_t i = 0; i < 3; ++i) {
        if (!b.rateAmount[i]) continue;
        const double vat = b.rateVat[i].value_or(0.0);
        nets[i] = grossPrices && !locked ? AmountValue(*b.rateAmount[i] - vat) : *b.rateAmount[i];
        sum += *nets[i];
        if (!largest || vat >= b.rateVat[*largest].value_or(0.0)) largest = i;
    }
    // When no slot has an amount, nothing is corrected and all three nets stay empty.
    if (largest) nets[*largest] = AmountValue(*nets[*largest] + (netTotal - sum));
    return nets;
}

// Gives the amount rounded with two decimals and a point as separator, so 12.5 becomes 12.50.
QString AmountForEpc(double amount) { return QString::number(AmountValue(amount), 'f', 2); }

// The largest amount a GiroCode (EPC069-12) can carry.
constexpr double kEpcMaximum = 999999999.99;

// The closing of every letter, signed by the owner, else by the company; nothing without either,
// so that no document goes out with a made-up name.
QString ClosingFormula(const store::SenderData& s) {
    // First and last name are trimmed and joined, so a missing part leaves no stray space; the
    // company name is used only when both are blank.
    QString signer = (s.firstName.trimmed() + QLatin1Char(' ') + s.lastName.trimmed()).trimmed();
    if (signer.isEmpty()) signer = s.companyName.trimmed();
    return signer.isEmpty() ? QString() : QStringLiteral("Mit freundlichen Grüßen\n") + signer;
}

}  // namespace

// Builds the sender variables shared by every document. The window line uses the company name when
// there is one, else the first name, and joins it with last name, street and town by " * ".
// Bankverbindung joins two bank blocks, each with ÷ between bank name and BIC and a blank line
// between the accounts; the logo is a file in the program folder's data directory.
ReportValues CompanyVariables(const store::SenderData& s, const ProgramFolder& folder) {
    const QString nl = QStringLiteral("\n");
    const QString first = s.companyName.isEmpty() ? s.firstName : s.companyName;
    return {
        {QStringLiteral("Absender_Brieffenster"),
         QStringList{first, s.lastName, s.street, s.postcodeTown}.join(QStringLiteral(" * ")),
         VarType::Text},
        {QStringLiteral("Adresse"),
         s.companyName + nl + s.firstName + QLatin1Char(' ') + s.lastName + nl + s.street + nl +
             s.postcodeTown + nl + s.country,
         VarType::Text},
        {QStringLiteral("Kommunikationsdaten"), s.email + nl + s.website, VarType::Text},
        {QStringLiteral("Steuernummer"), QStringLiteral("Steuernummer\n") + s.taxNumber,
         VarType::Text},
        {QStringLiteral("Umsatzsteuernummer"), s.vatId, VarType::Text},
        {QStringLiteral("Telefon"), s.phone, VarType::Text},
        {QStringLiteral("Telefax"), s.fax, VarType::Text},
        {QStringLiteral("Ansprechpartner"), s.lastName, VarType::Text},
        {QStringLiteral("Freitext"), s.footerText, VarType::Rtf},
        {QStringLiteral("Bankverbindung"),
         s.bankName1 + QStringLiteral("÷") + s.swift1 + nl + s.iban1 + nl + nl + s.bankName2 +
             QStringLiteral("÷") + s.swift2 + nl + s.iban2,
         VarType::Rtf},
        {QStringLiteral("Bankverbindung_Rechnungsbereich"),
         s.bankName1 + nl + s.iban1 + nl + s.swift1, VarType::Text},
        {QStringLiteral("Abschlussformel"), ClosingFormula(s), VarType::Text},
        {QStringLiteral("Logo-Datei"), folder.File(QStringLiteral("data/Firmenlogo.jpg")),
         VarType::Picture},
    };
}

QString SalutationLine(const QString& k2, const QString& k4) {
    // The general salutation already stands alone and only gets a comma; any other salutation gets
    // the k4 value after a space, then a comma.
    if (k2 == QLatin1String("Sehr geehrte Damen und Herren")) return k2 + QLatin1Char(',');
    return k2 + QLatin1Char(' ') + k4 + QLatin1Char(',');
}

// The setting value "Year" means the year of the invoice date (today's year when that date is
// invalid) followed by a dash; any other value, an empty one included, is the prefix itself.
QString NumberPrefix(const QString& zusatz, const QDate& invoiceDate) {
    if (zusatz == QLatin1String("Year"))
        return QString::number(invoiceDate.isValid() ? invoiceDate.year()
                                                     : QDate::currentDate().year()) +
               QLatin1Char('-');
    return zusatz;
}

// Twelve digits, day, month, year, hour and minute, with no separators, for file and job names.
QString TimeStamp(const QDateTime& now) { return now.toString(QStringLiteral("ddMMyyyyhhmm")); }

// Gives no code (an empty string) without an IBAN, or when the rounded amount is not above zero or
// exceeds kEpcMaximum. Otherwise the lines are the four fixed header lines, the BIC without
// spaces, the payee name cut to 70 characters, the IBAN, EUR with the amount, two empty lines, and
// the remittance text cut to 140 characters, joined by newlines. The payee is the company, else
// the owner's name.
QString GiroCodePayload(const store::SenderData& s, double amount, const QString& number) {
    const QString iban = QString(s.iban1).remove(QLatin1Char(' ')).toUpper();
    if (iban.isEmpty() || AmountValue(amount) <= 0 || AmountValue(amount) > kEpcMaximum) return {};
    QString name = s.companyName.trimmed();
    if (name.isEmpty()) name = (s.firstName + QLatin1Char(' ') + s.lastName).trimmed();
    return QStringList{QStringLiteral("BCD"),
                       QStringLiteral("002"),
                       QStringLiteral("1"),
                       QStringLiteral("SCT"),
                       QString(s.swift1).remove(QLatin1Char(' ')).toUpper(),
                       name.left(70),
                       iban,
                       QStringLiteral("EUR") + AmountForEpc(amount),
                       QString(),
                       QString(),
                       (QStringLiteral("Rechnung ") + number).left(140)}
        .join(QLatin1Char('\n'));
}

DocumentPrinter::DocumentPrinter(AppContext& ctx, QWidget* parentWindow)
    : ctx_(ctx), parent_(parentWindow) {}

// Both values are read by ReadInvoice and PrintInvoice: the editor's date is used for the file
// name and the offer key for AngebotsID. PrintInvoice and ReprintInvoice clear them again.
void DocumentPrinter::SetEditorState(const QDate& invoiceDate, const QString& offerKey) {
    editorDate_ = invoiceDate;
    editorOfferKey_ = offerKey;
}

// Returns what the last Run defined, as text; nullopt for a name that was not defined then.
std::optional<QString> DocumentPrinter::LastVariable(const QString& name) const {
    auto it = lastVariables_.constFind(name);
    if (it == lastVariables_.constEnd()) return std::nullopt;
    return it->first;
}

std::optional<VarType> DocumentPrinter::LastVariableType(const QString& name) const {
    auto it = lastVariables_.constFind(name);
    if (it == lastVariables_.constEnd()) return std::nullopt;
    return it->second;
}

// Builds the path of a template file in the program folder's Vorlagen directory, with the
// database's suffix between the name and .lst.
QString DocumentPrinter::TemplatePath(const QString& name) const {
    return ctx_.folder.File(QStringLiteral("Vorlagen/") + name + store::TemplateSuffix(ctx_.db) +
                            QStringLiteral(".lst"));
}

DocumentData DocumentPrinter::ReadInvoice(qint64 key, bool deliveryNote) {
    store::Database& db = ctx_.db;
    const Settings& settings = ctx_.settings;
    DocumentData d;
    auto var = [&](const QString& name, const QVariant& value, VarType type = VarType::Text) {
        d.variables.push_back({name, value, type});
    };
    // The engine's Boolean variables receive the texts True and False.
    auto boolText = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };

    // 1. Settings.
    const bool smallBusiness =
        SettingTrue(settings, QStringLiteral("User"), QStringLiteral("Kleinunternehmer"));
    const bool subcontractor = SettingTrue(settings, QStringLiteral("User"), QStringLiteral("Sub"));
    const QString zusatz = settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Zusatz"));
    // A delivery note gets only the small-business flag, none of the other tax notes or the design
    // setting.
    if (!deliveryNote) {
        var(QStringLiteral("Text_Steuerbefreiung"),
            settings.ReadSetting(QStringLiteral("User"), QStringLiteral("RGText")));
        var(QStringLiteral("Kleinunternehmer"), boolText(smallBusiness), VarType::Boolean);
        var(QStringLiteral("Sub"), boolText(subcontractor), VarType::Boolean);
        var(QStringLiteral("Aussehen"),
            settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Ansicht")));
    } else {
        var(QStringLiteral("Kleinunternehmer"), boolText(smallBusiness), VarType::Boolean);
    }
    var(QStringLiteral("Logodruck"),
        settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Logo")), VarType::Boolean);

    // 2. The invoice row as fields, the VAT summary as variables.
    QSqlQuery inv = db.Query(
        QStringLiteral("SELECT id, kunde, r1, r2, r3, r4, r5, r6, r7, rn, teil, mahn, zahlung_ID, "
                       "EU_Lieferung, text_vor_id, text_nach_id, rabatt, ANGKEY, skonto, rg_text, "
                       "gutschrift, konto FROM rechnungen WHERE id = :id"),
        {{QStringLiteral(":id"), key}});
    // An invoice key without a row still yields every column name with an empty value, so the
    // template finds all its fields.
    d.rowFields = RowValues(inv);
    const QDate r1 = DateOf(Get(d.rowFields, QStringLiteral("r1")));
    const QString rn = Text(Get(d.rowFields, QStringLiteral("rn")));

    // SELECT * passes the VAT summary columns through as they are (Satz1 to Satz3 and their
    // _Betrag), as variables rather than fields.
    QSqlQuery vat = db.Query(QStringLiteral("SELECT * FROM rechnungen_betraege WHERE RGID = :id"),
                             {{QStringLiteral(":id"), key}});
    const ReportValues vatValues = RowValues(vat);
    for (const ReportValue& v : vatValues) d.variables.push_back(v);

    QSqlQuery pos =
        db.Query(QStringLiteral("SELECT * FROM rechnungen_artikel WHERE RGID = :id ORDER BY id"),
                 {{QStringLiteral(":id"), key}});
    const QSqlRecord posRecord = pos.record();
    const QStringList posNames = store::ColumnNames(pos);
    d.recordColumns << posNames;
    while (pos.next()) {
        ReportValues record;
        // NULL column values become empty strings, so the template never sees a null value.
        for (int i = 0; i < posRecord.count(); ++i)
            record.push_back({posNames[i],
                              pos.value(i).isNull() ? QVariant(QString()) : pos.value(i),
                              VarType::Text});
        d.records.push_back(std::move(record));
    }

    // MAX over no positions is NULL and toInt gives 0, so Gruppierung is true only from group 2
    // on.
    const int highestGroup =
        db.Scalar(QStringLiteral("SELECT MAX(Art_Gruppe) FROM rechnungen_artikel "
                                 "WHERE RGID = :id"),
                  {{QStringLiteral(":id"), key}})
            .toInt();
    // A missing id is looked up as 0, and a text that is not found comes back empty through Text.
    auto single = [&](const QString& sql, const QVariant& id) {
        return Text(db.Scalar(sql, {{QStringLiteral(":id"), id.isNull() ? QVariant(0) : id}}));
    };
    const QString opening = single(QStringLiteral("SELECT Inhalt FROM RG_TEXTE_VOR WHERE ID = :id"),
                                   Get(d.rowFields, QStringLiteral("text_vor_id")));
    const QString closing = single(QStringLiteral("SELECT Inhalt FROM RG_TEXTE WHERE ID = :id"),
                                   Get(d.rowFields, QStringLiteral("text_nach_id")));
    const QString term =
        single(QStringLiteral("SELECT bedingung FROM zahl_bedingungen WHERE ID = :id"),
               Get(d.rowFields, QStringLiteral("zahlung_ID")));

    // Company, then customer variables.
    const store::SenderData sender = store::LoadSenderData(db);
    for (const ReportValue& v : CompanyVariables(sender, ctx_.folder)) d.variables.push_back(v);

    // An invoice without a customer looks up id 0; RowValues still supplies every kunden column,
    // empty.
    QSqlQuery cust =
        db.Query(QStringLiteral("SELECT * FROM kunden WHERE id = :id"),
                 {{QStringLiteral(":id"), Get(d.rowFields, QStringLiteral("kunde")).isNull()
                                              ? QVariant(0)
                                              : Get(d.rowFields, QStringLiteral("kunde"))}});
    const ReportValues c = RowValues(cust);
    auto k = [&](const char* col) { return Text(Get(c, QLatin1String(col))); };
    // The address lines are k3, k4, the frei line only when it is set, k5, the postcode with k6,
    // and k7. Empty k-fields other than frei still leave their lines, empty.
    QStringList recipient{k("k3"), k("k4")};
    if (!k("frei").isEmpty()) recipient << k("frei");
    recipient << k("k5") << k("PLZ") + QLatin1Char(' ') + k("k6") << k("k7");
    var(QStringLiteral("Kundennummer"), k("k1"));
    var(QStringLiteral("Rechnungsempfänger"), recipient.join(QLatin1Char('\n')));
    var(QStringLiteral("Lieferadresse"), k("liefer"), VarType::Rtf);
    var(QStringLiteral("USTID_Kunde"), k("ust"));

    // The document's own variables.
    const QString prefix = NumberPrefix(zusatz, r1);
    var(QStringLiteral("Gruppierung"), boolText(highestGroup >= 2), VarType::Boolean);
    // The barcode carries the database key, not the invoice number.
    var(QStringLiteral("Barcode"), QString::number(key), VarType::Barcode);
    var(QStringLiteral("rn"), rn);
    var(QStringLiteral("r1"), Text(Get(d.rowFields, QStringLiteral("r1"))));
    // A delivery note gets no RG_Zusatz, so its Rechnungsnummer carries the prefix, or the year
    // and a dash, in front. An invoice gets the bare number and the prefix as a separate variable.
    if (deliveryNote) {
        var(QStringLiteral("Rechnungsnummer"), zusatz == QLatin1String("Year")
                                                   ? QStringLiteral("%1-%2").arg(r1.year()).arg(rn)
                                                   : zusatz + rn);
    } else {
        var(QStringLiteral("Rechnungsnummer"), rn);
        var(QStringLiteral("RG_Zusatz"), prefix);
    }
    var(QStringLiteral("Rechnungsdatum"), r1.isValid() ? GermanDate(r1) : QString());
    // The salutation setting applies only to invoices; a delivery note always starts with the
    // plain opening text.
    const bool salutation =
        !deliveryNote && SettingTrue(settings, QStringLiteral("Design"), QStringLiteral("Anrede"));
    var(QStringLiteral("Einleitungsstext"),
        salutation ? SalutationLine(k("k2"), k("k4")) + QStringLiteral("\n\n") + opening : opening);
    var(QStringLiteral("Abschlusstext"), closing);
    var(QStringLiteral("Zahlungsbedingung"), term);
    // The offer key from the editor is used only for an invoice; otherwise ANGKEY of the row is
    // used, with "0" shown as empty.
    if (deliveryNote || !editorOfferKey_) {
        const QString angkey = Text(Get(d.rowFields, QStringLiteral("ANGKEY")));
        var(QStringLiteral("AngebotsID"), angkey == QLatin1String("0") ? QString() : angkey);
    } else {
        var(QStringLiteral("AngebotsID"), *editorOfferKey_);
    }

    // Totals as booked, for the totals block, the VAT lines per rate and the payment code.
    const BookedTotals booked = ReadBookedTotals(db, key, d.rowFields, vatValues, d.records);
    if (booked.taxMode) {
        // The notes of the booking, not those of today's settings.
        for (ReportValue& v : d.variables) {
            // Mode 2 switches Kleinunternehmer on and mode 3 switches Sub on; every other booked
            // mode switches both off.
            if (v.name == QLatin1String("Kleinunternehmer"))
                v.value = boolText(*booked.taxMode == 2);
            if (v.name == QLatin1String("Sub")) v.value = boolText(*booked.taxMode == 3);
        }
    }
    // Modes 2 and 3 print no VAT. Without a stored mode, today's small-business or subcontractor
    // setting decides.
    const bool locked = booked.taxMode ? *booked.taxMode >= 2 : smallBusiness || subcontractor;
    const double r5 = Get(d.rowFields, QStringLiteral("r5")).toDouble();
    const double credit = Get(d.rowFields, QStringLiteral("konto")).toDouble();
    bool grossPrices = false;
    if (booked.taxMode) {
        grossPrices = *booked.taxMode == 1;
    } else {
        // Booked before the tax mode was kept: with net prices the amount due is the net total
        // plus VAT.
        const double due = r5 < 0 ? r5 : r5 + credit;
        // due adds back the part paid from credit unless r5 is negative. The invoice counts as
        // gross-priced when net plus VAT misses due by more than 1.5 cents. Example: 100.00 net
        // and 19.00 VAT against a due of 119.00 gives net prices, against 100.00 gross prices.
        grossPrices = !locked && booked.vat != 0 &&
                      std::fabs(booked.afterDiscount + booked.vat - due) > 0.015;
    }
    var(QStringLiteral("Bruttopreise"), boolText(grossPrices), VarType::Boolean);
    var(QStringLiteral("Summe_Positionen"), report::FormatAmountText(booked.positions));
    var(QStringLiteral("Rabatt_Betrag"),
        report::FormatAmountText(booked.positions - booked.afterDiscount));
    // A locked mode shows no VAT at all, even when the summary row holds some.
    const double vatTotal = locked ? 0.0 : booked.vat;
    // The journal row, when present, gives the gross total. Without it, gross-priced or locked
    // invoices total their amount after discount, and net-priced ones add the VAT.
    const double gross = booked.journal          ? booked.journalGross
                         : grossPrices || locked ? booked.afterDiscount
                                                 : booked.afterDiscount + vatTotal;
    // For a locked invoice the net equals the journal's gross, since no VAT is shown. Otherwise
    // the net is the journal's net or, without a journal row, gross less VAT.
    const double net =
        booked.journal ? (locked ? booked.journalGross : booked.journalNet) : gross - vatTotal;
    var(QStringLiteral("Summe_Netto"), report::FormatAmountText(net));
    var(QStringLiteral("Summe_MwSt"), report::FormatAmountText(vatTotal));
    var(QStringLiteral("Summe_Brutto"), report::FormatAmountText(gross));
    // The per-rate nets add up exactly to the printed net; a slot without an amount prints as an
    // empty text.
    const std::vector<std::optional<double>> rateNets =
        NetPerRate(booked, grossPrices, locked, net);
    for (int i = 1; i <= 3; ++i) {
        const auto& rateNet = rateNets[size_t(i - 1)];
        var(QStringLiteral("Satz%1_Netto").arg(i),
            rateNet ? report::FormatAmountText(*rateNet) : QString());
    }
    // The delivery date for the head of the document: that of the positions, a span when they
    // differ, the invoice date when they have none.
    QDate first, last;
    for (const ReportValues& r : d.records) {
        // Only positions with a rate count towards the delivery date, and positions whose
        // Art_Datum is no valid date are skipped.
        if (Text(Get(r, QStringLiteral("Art_Steuersatz"))).isEmpty()) continue;
        const QDate day = DateOf(Get(r, QStringLiteral("Art_Datum")));
        if (!day.isValid()) continue;
        if (!first.isValid() || day < first) first = day;
        if (!last.isValid() || day > last) last = day;
    }
    // No dated position gives the invoice date (empty when that is invalid), a single day gives
    // that day, and different days give "first – last".
    var(QStringLiteral("Leistungsdatum"),
        !first.isValid() ? (r1.isValid() ? GermanDate(r1) : QString())
        : first == last  ? GermanDate(first)
                         : GermanDate(first) + QStringLiteral(" – ") + GermanDate(last));
    const int state = Get(d.rowFields, QStringLiteral("r4")).toInt();
    // With r4 equal to 2 the payable amount is 0; otherwise it is r5 less teil plus mahn, for
    // example 119.00 - 50.00 + 5.00 = 74.00.
    const double open = state == 2 ? 0.0
                                   : r5 - Get(d.rowFields, QStringLiteral("teil")).toDouble() +
                                         Get(d.rowFields, QStringLiteral("mahn")).toDouble();
    var(QStringLiteral("Zahlbetrag"), report::FormatAmountText(open));
    const QDate dueDate = DateOf(Get(d.rowFields, QStringLiteral("r6")));
    var(QStringLiteral("Zahlungsziel"), dueDate.isValid() ? GermanDate(dueDate) : QString());
    // The GiroCode carries this same payable amount and the prefixed number. A payable 0 gives no
    // code, and a delivery note never has one.
    var(QStringLiteral("GiroCode"),
        deliveryNote ? QString() : GiroCodePayload(sender, open, prefix + rn), VarType::Barcode);
    return d;
}

// Defines every name on the job before it starts: the variables, then the head row as fields, then
// the record columns.
void DocumentPrinter::Define(report::ReportJob& job, const DocumentData& data) {
    for (const ReportValue& v : data.variables) job.DefineVariable(v.name, v.value, v.type);
    for (const ReportValue& v : data.rowFields) job.DefineField(v.name, v.value, v.type);
    // The first position's columns (empty ones when there is none), so the names are known.
    if (!data.records.empty()) {
        DefineRecord(job, data.records.front());
    } else {
        for (const QString& col : data.recordColumns) job.DefineField(col, QString());
    }
}

// Sets the fields of one position; Run and the preview call it before each PrintFields.
void DocumentPrinter::DefineRecord(report::ReportJob& job, const ReportValues& record) {
    for (const ReportValue& v : record) job.DefineField(v.name, v.value, v.type);
}

bool DocumentPrinter::Run(const DocumentData& data, const JobSetup& setup) {
    // Clears what the previous job left: any extra exported files and the variable snapshot read
    // by LastVariable and LastVariableType.
    exportedMore_.clear();
    lastVariables_.clear();
    for (const ReportValue& v : data.variables)
        lastVariables_.insert(v.name, {report::Value::FromVariant(v.value).ToText(), v.type});
    lastJobTitle_ = setup.jobTitle;
    lastJobName_ = setup.jobName;
    lastPdfTitle_ = setup.pdfTitle;
    lastSavePath_ = setup.savePath;
    lastTemplate_ = setup.templatePath;

    report::ReportJob job(parent_);
    Define(job, data);

    // In designer mode the designer opens first, as a modal dialog. Its preview callback renders
    // the template text in memory with the same data and the same page loop as the real job below,
    // and throws the engine's error on any failure.
    if (setup.designerStep) {
        report::TemplateDesigner designer(
            setup.templatePath,
            [&data, &setup](const QString& text) -> std::shared_ptr<const report::LaidOutDocument> {
                report::ReportJob preview;
                Define(preview, data);
                if (preview.StartWithText(text, setup.templatePath, report::Target::Memory) !=
                    report::kOk)
                    throw *preview.Error();
                int rc = preview.Print();
                for (size_t i = 0; rc == report::kOk && i < data.records.size(); ++i) {
                    DefineRecord(preview, data.records[i]);
                    // On a full page the next page is printed and the same record tried again,
                    // until it fits or Print fails.
                    while ((rc = preview.PrintFields()) == report::kPageFull &&
                           (rc = preview.Print()) == report::kOk) {
                    }
                }
                // The closing fields may overflow as well; each full page is printed and the end
                // tried again.
                while (rc == report::kOk && (rc = preview.PrintFieldsEnd()) == report::kPageFull)
                    rc = preview.Print();
                if (rc != report::kOk || preview.End() != report::kOk) throw *preview.Error();
                return preview.Document();
            },
            parent_);
        // The real job starts only after the designer has been closed.
        designer.exec();
    }

    job.SetJobName(setup.jobName);
    job.SetParameter(QStringLiteral("PDF.Title"), setup.pdfTitle);
    job.SetParameter(QStringLiteral("PDF.Author"), kAuthor);
    job.SetParameter(QStringLiteral("PDF.FontMode:"), QStringLiteral("3"));
    // The export parameters send the PDF to the given folder and file name without asking.
    if (setup.exportMode) {
        job.SetParameter(QStringLiteral("Export.File"), setup.exportFile);
        job.SetParameter(QStringLiteral("Export.Path"), setup.exportFolder);
        job.SetParameter(QStringLiteral("Export.Quiet"), QStringLiteral("1"));
    }
    // Export prints straight to PDF behind a progress box that cannot be cancelled; otherwise the
    // job starts a preview that can be cancelled.
    const int started = setup.exportMode
                            ? job.Start(setup.templatePath, report::Target::Pdf,
                                        report::ProgressBox::WithoutCancel, QStringLiteral("PDF"))
                            : job.Start(setup.templatePath, report::Target::Preview,
                                        report::ProgressBox::WithCancel, setup.jobTitle);
    if (started != report::kOk) {
        // A broken template is told with its file, line and reason, also in the quiet export:
        // a mail must not go out without its attachment.
        const QString head = setup.startFailure.contains(QLatin1String("%1"))
                                 ? setup.startFailure.arg(started)
                                 : setup.startFailure;
        // startFailure may hold %1 for the start code, as the delivery note's text does; the job's
        // own message follows after a blank line.
        ctx_.ui.ShowNotice(head + QStringLiteral("\n\n") + job.ErrorMessage());
        return false;
    }
    if (!setup.exportMode) {
        // Only an interactive job offers preview, PDF and printer as targets, starting from
        // savePath when one is set.
        job.SetAllowedTargets(QStringLiteral("PRV;PDF;PRN"));
        if (!setup.savePath.isEmpty()) job.SetDefaultSavePath(setup.savePath);
    }
    // The hook sees the started job before any page is printed, and the chosen target is read only
    // after it has run.
    if (onStarted_) onStarted_(job);
    const QString target = job.ChosenTarget();

    // Ends the job without output. A cancel is ended quietly; every other error code is shown with
    // the job's message.
    auto failed = [&](int rc) {
        job.End(false);
        if (rc != report::kCancelled) ctx_.ui.ShowNotice(job.ErrorMessage());
        return false;
    };
    // The first Print lays out the first page before any record is printed.
    int rc = job.Print();
    if (rc != report::kOk) return failed(rc);
    const int count = int(data.records.size());
    for (int i = 0; i < count; ++i) {
        DefineRecord(job, data.records[size_t(i)]);
        rc = job.PrintFields();
        // A full page prints the next page and tries the same record again; a Print failure leaves
        // the loop with its code.
        while (rc == report::kPageFull) {
            if ((rc = job.Print()) != report::kOk) break;
            rc = job.PrintFields();
        }
        if (rc != report::kOk) return failed(rc);
        // Progress is given in whole percent of the records done; 3 of 8 gives 38.
        job.SetBoxText(setup.progressText, int(std::lround(double(i + 1) / count * 100)));
    }
    // The closing fields are retried over further pages in the same way as the records.
    while ((rc = job.PrintFieldsEnd()) == report::kPageFull) {
        if ((rc = job.Print()) != report::kOk) break;
    }
    if (rc != report::kOk) return failed(rc);
    if (job.End() != report::kOk) {
        ctx_.ui.ShowNotice(job.ErrorMessage());
        return false;
    }
    // The written file is kept for ExportedFiles and for the export hook in PrintInvoice.
    if (setup.exportMode) exportedPath_ = job.WrittenFile();
    // Only the preview target is displayed here, and its files are deleted once the preview is
    // done.
    if (target == QLatin1String("PRV")) {
        job.PreviewDisplay(parent_);
        job.PreviewDeleteFiles();
    }
    return true;
}

bool DocumentPrinter::PrintInvoice(qint64 invoiceKey, PrintMode mode) {
    const DocumentData data = ReadInvoice(invoiceKey, false);
    const QString zusatz =
        ctx_.settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Zusatz"));
    const QString rn = Text(Get(data.rowFields, QStringLiteral("rn")));
    // The editor's date is used before the stored r1 for the year in the file names.
    const QDate date = editorDate_.value_or(DateOf(Get(data.rowFields, QStringLiteral("r1"))));
    const bool year = zusatz == QLatin1String("Year");
    // filePrefix is the year or the Zusatz value, directly followed by the number; unlike the
    // printed RG_Zusatz, it has no dash after the year.
    const QString filePrefix = (year ? QString::number(date.year()) : zusatz) + rn;
    const QString stamp = TimeStamp(Now());

    JobSetup setup = InvoiceJob(rn, year);
    setup.pdfTitle = QStringLiteral("Rechnung ") + filePrefix;
    setup.jobTitle = QStringLiteral("RECHNUNG_") + filePrefix + QLatin1Char('_') + stamp;
    setup.savePath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                     QStringLiteral("/RECHNUNG_") + filePrefix + QLatin1Char('_') + stamp;
    setup.exportMode = mode == PrintMode::Export;
    // The export file name is lower-cased and goes into the common temp folder, not
    // PrivateTempFolder.
    setup.exportFile = (QStringLiteral("RECHNUNG_") + filePrefix + QLatin1Char('_') + stamp +
                        QStringLiteral(".pdf"))
                           .toLower();
    setup.exportFolder = QDir::tempPath() + QLatin1Char('/');
    setup.progressText = QStringLiteral("Einen Moment bitte!\n\nGeneriere Dokument...");
    setup.startFailure =
        QStringLiteral("Fehler beim Start des Designers. Bitte beim Support melden!");
    bool ok = Run(data, setup);
    // The export hook runs only after a successful export and receives the written path and
    // exportedMore_. If the hook refuses, exportedMore_ is cleared and the print counts as failed.
    if (ok && setup.exportMode && exportHook_) {
        ok = exportHook_(invoiceKey, exportedPath_, exportedMore_);
        if (!ok) exportedMore_.clear();
    }
    // The editor state is dropped whatever the outcome, so it cannot carry over into the next
    // print.
    editorDate_.reset();
    editorOfferKey_.reset();
    return ok;
}

// The template of the chosen design and the job name, alike for a print and a reprint.
DocumentPrinter::JobSetup DocumentPrinter::InvoiceJob(const QString& rn, bool year) const {
    JobSetup setup;
    // The design number from Design/Setting (0 when unset) names the template file.
    setup.templatePath = TemplatePath(QString::number(
        ctx_.settings.ReadSettingInt(QStringLiteral("Design"), QStringLiteral("Setting"), 0)));
    // With Year, the job name takes the current year rather than the year of the invoice date.
    setup.jobName = year ? QStringLiteral("Rechnung%1%2").arg(Now().date().year()).arg(rn)
                         : QStringLiteral("Rechnung") + rn;
    return setup;
}

bool DocumentPrinter::ReprintInvoice(qint64 invoiceKey) {
    // The editor state is cleared first, so a reprint always shows the invoice as stored.
    editorDate_.reset();
    editorOfferKey_.reset();
    DocumentData data = ReadInvoice(invoiceKey, false);
    // On a reprint the sender line for the window envelope loses its " * " separators and keeps
    // single spaces.
    for (ReportValue& v : data.variables) {
        if (v.name == QLatin1String("Absender_Brieffenster"))
            v.value = v.value.toString().replace(QStringLiteral(" * "), QStringLiteral(" "));
    }
    const QString zusatz =
        ctx_.settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Zusatz"));
    const QString rn = Text(Get(data.rowFields, QStringLiteral("rn")));
    const bool year = zusatz == QLatin1String("Year");

    JobSetup setup = InvoiceJob(rn, year);
    // With Year the job title is the job name; otherwise it is the Zusatz value in front of
    // "Rechnung" and the number.
    setup.jobTitle = year ? setup.jobName : zusatz + QStringLiteral("Rechnung") + rn;
    setup.pdfTitle = QStringLiteral("Rechnung");
    setup.progressText = QStringLiteral("Erzeuge Dokument...");
    setup.startFailure =
        QStringLiteral("Fehler beim Start des Designers. Bitte beim Support melden!");
    setup.designerStep = ctx_.designerMode;
    return Run(data, setup);
}

// The job name carries the number and the invoice date, while the title and the Desktop save path
// carry a time stamp; a delivery note has no export mode.
bool DocumentPrinter::PrintDeliveryNote(qint64 invoiceKey) {
    const DocumentData data = ReadInvoice(invoiceKey, true);
    const QString rn = Text(Get(data.rowFields, QStringLiteral("rn")));
    const QDate r1 = DateOf(Get(data.rowFields, QStringLiteral("r1")));
    const QString stamp = TimeStamp(Now());

    JobSetup setup;
    setup.templatePath = TemplatePath(QStringLiteral("lieferschein"));
    setup.jobName = QStringLiteral("Lieferschein_Rechnung_") + rn + QLatin1Char('_') +
                    (r1.isValid() ? GermanDate(r1) : QString());
    setup.pdfTitle = QStringLiteral("Lieferschein ") + rn;
    setup.jobTitle = QStringLiteral("Lieferschein_") + rn + QLatin1Char('_') + stamp;
    setup.savePath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
                     QStringLiteral("/Lieferschein") + rn + QLatin1Char('_') + stamp;
    setup.progressText = QStringLiteral("Erzeuge Dokument...");
    setup.startFailure =
        QStringLiteral("Fehler [NUMMER %1] beim Start des Designers. Bitte beim Support melden!");
    setup.designerStep = ctx_.designerMode;
    return Run(data, setup);
}

QString DocumentPrinter::PrivateTempFolder() {
    // The folder is created once and reused while it exists, and created anew if it was removed in
    // the meantime. setAutoRemove(false) keeps it after dir goes out of scope; a failure throws
    // store::DbError with the reason.
    if (privateTemp_.isEmpty() || !QDir(privateTemp_).exists()) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvin-XXXXXX"));
        if (!dir.isValid())
            throw store::DbError(QStringLiteral("Der temporäre Ordner für die PDF-Datei kann nicht "
                                                "angelegt werden: ") +
                                 dir.errorString());
        dir.setAutoRemove(false);
        privateTemp_ = dir.path();
    }
    return privateTemp_;
}

DocumentData DocumentPrinter::ReadOffer(qint64 key) {
    store::Database& db = ctx_.db;
    const Settings& settings = ctx_.settings;
    DocumentData d;
    auto var = [&](const QString& name, const QVariant& value, VarType type = VarType::Text) {
        d.variables.push_back({name, value, type});
    };
    auto boolText = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    const QVariant keyValue = key;

    const bool smallBusiness =
        SettingTrue(settings, QStringLiteral("User"), QStringLiteral("Kleinunternehmer"));
    const bool subcontractor = SettingTrue(settings, QStringLiteral("User"), QStringLiteral("Sub"));
    var(QStringLiteral("Text_Steuerbefreiung"),
        settings.ReadSetting(QStringLiteral("User"), QStringLiteral("RGText")));
    var(QStringLiteral("Kleinunternehmer"), boolText(smallBusiness), VarType::Boolean);
    var(QStringLiteral("Sub"), boolText(subcontractor), VarType::Boolean);
    var(QStringLiteral("Aussehen"),
        settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Ansicht")));
    var(QStringLiteral("Logodruck"),
        settings.ReadSetting(QStringLiteral("Design"), QStringLiteral("Logo")), VarType::Boolean);

    // The head row and the positions are read by ANGKEY; a missing offer still yields all column
    // names, empty.
    QSqlQuery head = db.Query(QStringLiteral("SELECT * FROM angebot WHERE ANGKEY = :key"),
                              {{QStringLiteral(":key"), keyValue}});
    d.rowFields = RowValues(head);
    QSqlQuery pos =
        db.Query(QStringLiteral("SELECT * FROM angebot_artikel WHERE ANGKEY = :key ORDER BY id"),
                 {{QStringLiteral(":key"), keyValue}});
    const QSqlRecord posRecord = pos.record();
    const QStringList posNames = store::ColumnNames(pos);
    d.recordColumns << posNames;
    while (pos.next()) {
        ReportValues record;
        for (int i = 0; i < posRecord.count(); ++i)
            record.push_back({posNames[i],
                              pos.value(i).isNull() ? QVariant(QString()) : pos.value(i),
                              VarType::Text});
        d.records.push_back(std::move(record));
    }
    const int highestGroup =
        db.Scalar(QStringLiteral("SELECT MAX(ARTGRUPPE) FROM angebot_artikel WHERE ANGKEY = :key"),
                  {{QStringLiteral(":key"), keyValue}})
            .toInt();

    const store::SenderData sender = store::LoadSenderData(db);
    for (const ReportValue& v : CompanyVariables(sender, ctx_.folder)) d.variables.push_back(v);
    // A customer id that is NULL or empty text is looked up as 0, which gives empty customer
    // fields.
    const QVariant customerId = Get(d.rowFields, QStringLiteral("KDID"));
    QSqlQuery cust =
        db.Query(QStringLiteral("SELECT * FROM kunden WHERE id = :id"),
                 {{QStringLiteral(":id"),
                   customerId.isNull() || Text(customerId).isEmpty() ? QVariant(0) : customerId}});
    const ReportValues c = RowValues(cust);
    auto k = [&](const char* col) { return Text(Get(c, QLatin1String(col))); };
    QStringList recipient{k("k3"), k("k4")};
    if (!k("frei").isEmpty()) recipient << k("frei");
    recipient << k("k5") << k("PLZ") + QLatin1Char(' ') + k("k6") << k("k7");
    var(QStringLiteral("Kundennummer"), k("k1"));
    var(QStringLiteral("Rechnungsempfänger"), recipient.join(QLatin1Char('\n')));
    var(QStringLiteral("Lieferadresse"), k("liefer"), VarType::Rtf);
    var(QStringLiteral("USTID_Kunde"), k("ust"));

    const QString number = Text(Get(d.rowFields, QStringLiteral("ANGEBNR")));
    const QDate date = DateOf(Get(d.rowFields, QStringLiteral("ANGEBDATE")));
    const QDate validUntil = DateOf(Get(d.rowFields, QStringLiteral("ANGEBDATE2")));
    var(QStringLiteral("Gruppierung"), boolText(highestGroup >= 2), VarType::Boolean);
    var(QStringLiteral("Angebotsnummer"), number);
    var(QStringLiteral("Angebotsdatum"), date.isValid() ? GermanDate(date) : QString());
    var(QStringLiteral("Gültigkeitsdatum"),
        validUntil.isValid() ? GermanDate(validUntil) : QString());
    // The offer's barcode carries its number, not its key.
    var(QStringLiteral("Barcode"), number, VarType::Barcode);
    // The opening and closing texts come from the texte row with id 1, so every offer shares them.
    const QString opening = Text(db.Scalar(QStringLiteral("SELECT t1 FROM texte WHERE id = 1")));
    const QString closing = Text(db.Scalar(QStringLiteral("SELECT t2 FROM texte WHERE id = 1")));
    const bool salutation =
        SettingTrue(settings, QStringLiteral("Design"), QStringLiteral("Anrede"));
    var(QStringLiteral("Einleitungsstext"),
        salutation ? SalutationLine(k("k2"), k("k4")) + QStringLiteral("\n\n") + opening : opening);
    var(QStringLiteral("Abschlusstext"), closing);

    // The header keeps net and gross only; the figures per rate are those of the same
    // arithmetic, with the tax mode that gives the stored amounts.
    std::vector<PricedLine> lines;
    double positions = 0;
    for (const ReportValues& r : d.records) {
        const double total = StoredNumber(Get(r, QStringLiteral("ARTGESAMT"))).value_or(0.0);
        positions += total;
        if (const auto rate = StoredNumber(Get(r, QStringLiteral("ARTSTEUER"))))
            lines.push_back({*rate, total});
    }
    const double discount = StoredNumber(Get(d.rowFields, QStringLiteral("ANGRABATT"))).value_or(0);
    const double storedNet =
        StoredNumber(Get(d.rowFields, QStringLiteral("ANGBETRAG"))).value_or(0);
    const double storedGross =
        StoredNumber(Get(d.rowFields, QStringLiteral("ANGBETRAG_BRUTTO"))).value_or(0);
    // The offer's tax kind is inferred. Net and gross within half a cent of each other means no
    // tax. Net totals that reproduce both stored amounts mean net prices, and anything else means
    // gross prices. Example: stored 100.00 and 119.00 with a computed journal net of 100.00 and
    // gross of 119.00 gives Net.
    const BookingTotals net = ComputeBookingTotals(lines, discount, TaxKind::Net);
    TaxKind tax = TaxKind::Gross;
    if (std::fabs(storedNet - storedGross) < 0.005) {
        tax = TaxKind::None;
    } else if (std::fabs(net.journalNet - storedNet) < 0.005 &&
               std::fabs(net.journalGross - storedGross) < 0.005) {
        tax = TaxKind::Net;
    }
    const BookingTotals t = ComputeBookingTotals(lines, discount, tax);
    var(QStringLiteral("Bruttopreise"), boolText(tax == TaxKind::Gross), VarType::Boolean);
    var(QStringLiteral("Summe_Positionen"), report::FormatAmountText(positions));
    var(QStringLiteral("Rabatt_Betrag"),
        report::FormatAmountText(positions - AmountValue(t.total)));
    // The printed totals are the stored ones; only the discount amount and the per-rate lines come
    // from the recomputation.
    var(QStringLiteral("Summe_Netto"), report::FormatAmountText(storedNet));
    var(QStringLiteral("Summe_MwSt"), report::FormatAmountText(storedGross - storedNet));
    var(QStringLiteral("Summe_Brutto"), report::FormatAmountText(storedGross));
    for (size_t i = 0; i < 3; ++i) {
        // Without tax all three slots are empty; otherwise there are as many slots as computed
        // rates, up to three.
        const bool has = tax != TaxKind::None && i < t.rates.size();
        const QString n = QString::number(i + 1);
        var(QStringLiteral("Satz") + n, has ? QVariant(t.rates[i]) : QVariant(QString()));
        var(QStringLiteral("Satz") + n + QStringLiteral("_Betrag"),
            has ? QVariant(t.summary[i]) : QVariant(QString()));
        const double rateNet =
            has ? (tax == TaxKind::Gross ? t.rateNet[i] - t.summary[i] : t.rateNet[i]) : 0.0;
        var(QStringLiteral("Satz") + n + QStringLiteral("_Netto"),
            has ? report::FormatAmountText(rateNet) : QString());
    }
    return d;
}

// Empty when the last export wrote nothing; otherwise the main PDF comes first, followed by any
// files the export hook added.
QStringList DocumentPrinter::ExportedFiles() const {
    if (exportedPath_.isEmpty()) return {};
    return QStringList{exportedPath_} + exportedMore_;
}

bool DocumentPrinter::PrintOffer(qint64 offerKey, PrintMode mode) {
    // Cleared first, so a failed or non-export offer print leaves no path from an earlier export.
    exportedPath_.clear();
    const DocumentData data = ReadOffer(offerKey);
    const QString number = Text(Get(data.rowFields, QStringLiteral("ANGEBNR")));
    const QDate date = DateOf(Get(data.rowFields, QStringLiteral("ANGEBDATE")));
    JobSetup setup;
    setup.templatePath = TemplatePath(QStringLiteral("Angebot"));
    setup.jobName = QStringLiteral("Angebot") + number + QLatin1Char('_') +
                    (date.isValid() ? GermanDate(date) : QString());
    setup.pdfTitle = QStringLiteral("Angebot");
    setup.jobTitle = QStringLiteral("Angebot") + number;
    setup.exportMode = mode == PrintMode::Export;
    if (setup.exportMode) {
        setup.exportFile = QStringLiteral("Angebot") + number + QStringLiteral(".pdf");
        // Offers are exported into the private temp folder that this printer keeps across calls.
        setup.exportFolder = PrivateTempFolder() + QLatin1Char('/');
    }
    setup.progressText = QStringLiteral("Einen Moment bitte!\n\nGeneriere Dokument...");
    setup.startFailure =
        QStringLiteral("Fehler beim Start des Designers. Bitte beim Support melden!");
    setup.designerStep = ctx_.designerMode;
    return Run(data, setup);
}

}  // namespace quorvin::invoicing
