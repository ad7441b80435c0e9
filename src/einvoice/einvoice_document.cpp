/*
 * Reads a booked invoice or credit note from the company database and turns it into a Document in
 * EN 16931 terms, then lists what a chosen form still lacks. LoadInvoice and LoadCreditNote read
 * the head row, the seller and bank data, the buyer's customer row and the priced position rows.
 * They then hand everything to ComputeMoney, which builds lines, document allowances, the VAT
 * breakdown and totals from invoicing::ComputeBookingTotals so that they meet the booked amounts.
 * The tax case comes from the stored tax mode or, when there is none, from user settings. Country
 * names become codes through text files in the data folder, which are read again on each lookup.
 * MissingItems only inspects a finished Document.
 */
#include "einvoice/einvoice_document.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <cmath>
#include <map>

#include "common/money.h"
#include "common/rich_text.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "invoicing/document_printing.h"
#include "invoicing/totals.h"
#include "store/database.h"
#include "store/sender_data.h"

namespace quorvin::einvoice {

namespace {

using S = QString;
#define T(x) QStringLiteral(x)

// A null value gives an empty string; any other value is trimmed.
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }
// Null or unparseable stored numbers count as zero.
double Number(const QVariant& v) { return ParseStoredNumber(v).value_or(0.0); }

// A stored timestamp is cut to its date part; the ISO form is tried first, then the German form.
QDate DateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    const QString t = Text(v).left(10);
    const QDate d = QDate::fromString(t, Qt::ISODate);
    return d.isValid() ? d : ParseGermanDate(t);
}

// Formatted descriptions are reduced to plain text, and simplified collapses line breaks and runs
// of spaces into single spaces.
QString PlainText(const QString& stored) {
    const QString plain =
        LooksLikeRtf(stored) || LooksLikeHtml(stored) ? RtfToPlainText(stored) : stored;
    return plain.simplified();
}

// True when the raw setting reads "true" in any letter case, or when ReadSettingBool reads it as
// true.
bool SettingTrue(const Settings& s, const QString& key) {
    const QString v = s.ReadSetting(T("User"), key).trimmed();
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           s.ReadSettingBool(T("User"), key);
}

// How the document's taxes work, as booked.
enum class TaxCase { Net, Gross, SmallBusiness, ReverseCharge };

// One priced position as stored: `discount` is a percentage of the unit price, and `total` is the
// booked position amount rounded by AmountValue.
struct SourceLine {
    QString articleNumber, name, description;
    double quantity = 0, unitPrice = 0, discount = 0, rate = 0, total = 0;
    QDate date;
};

// Columns must come in kLineColumns order. Brace order follows the struct fields, so column 6
// (discount) comes before column 5 (rate).
std::vector<SourceLine> ReadLines(QSqlQuery& q) {
    std::vector<SourceLine> lines;
    while (q.next()) {
        const auto rate = ParseStoredNumber(q.value(5));
        if (!rate) continue;  // a text row
        lines.push_back({Text(q.value(0)), Text(q.value(1)), PlainText(Text(q.value(2))),
                         Number(q.value(3)), Number(q.value(4)), Number(q.value(6)), *rate,
                         AmountValue(Number(q.value(7))), DateOf(q.value(8))});
    }
    return lines;
}

// The indexes used in ReadLines depend on this column order.
const char* const kLineColumns =
    "Art_Nr, Art_Name, Art_Beschr, Art_Menge, Art_Einzelpreis, Art_Steuersatz, Art_Rabatt, "
    "Art_Gesamt, Art_Datum";

// Only the categories E, AE, K and G carry a reason; S and Z get an empty one.
QString ExemptionReason(const QString& category) {
    if (category == QLatin1String("E"))
        return T("Kein Ausweis von Umsatzsteuer, da Kleinunternehmer gemäß § 19 UStG");
    if (category == QLatin1String("AE"))
        return T("Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)");
    if (category == QLatin1String("K"))
        return T("Steuerfreie innergemeinschaftliche Lieferung (§ 4 Nr. 1 b UStG)");
    if (category == QLatin1String("G")) return T("Steuerfreie Ausfuhrlieferung (§ 4 Nr. 1 a UStG)");
    return {};
}

// Lines, document discount, VAT breakdown and totals. Net line amounts per category add up, less
// the discount, to exactly the booked amount per rate; with gross prices the booked VAT is taken
// off first, so that basis plus VAT is the gross amount the customer was asked for.
void ComputeMoney(Document& d, const std::vector<SourceLine>& source, double discount, TaxCase tax,
                  bool taxFreeDelivery, bool buyerInEu) {
    // Small business and reverse charge both put every line at rate 0 and state no VAT.
    const bool exempt = tax == TaxCase::SmallBusiness || tax == TaxCase::ReverseCharge;
    // E and AE apply to the whole document. Otherwise any nonzero rate is S, and a zero rate is K
    // or G for tax-free deliveries inside or outside the EU, or Z when the delivery is not
    // tax-free.
    auto categoryOf = [&](double rate) -> QString {
        if (tax == TaxCase::SmallBusiness) return T("E");
        if (tax == TaxCase::ReverseCharge) return T("AE");
        if (rate != 0) return T("S");
        if (taxFreeDelivery) return buyerInEu ? T("K") : T("G");
        return T("Z");
    };

    std::vector<invoicing::PricedLine> priced;
    for (const SourceLine& l : source) priced.push_back({exempt ? 0.0 : l.rate, l.total});
    const invoicing::TaxKind kind = exempt                  ? invoicing::TaxKind::None
                                    : tax == TaxCase::Gross ? invoicing::TaxKind::Gross
                                                            : invoicing::TaxKind::Net;
    // The vectors rates, rateNet and summary are read with the same index k below, one entry per
    // booked rate.
    const invoicing::BookingTotals t = invoicing::ComputeBookingTotals(priced, discount, kind);

    int lineNo = 0;
    for (const SourceLine& s : source) {
        Line l;
        l.id = QString::number(++lineNo);
        l.articleNumber = s.articleNumber;
        // A position without a name takes the first 80 characters of its description, or "Posten"
        // when both are empty.
        l.name = s.name.isEmpty() ? (s.description.isEmpty() ? T("Posten") : s.description.left(80))
                                  : s.name;
        l.description = s.description;
        l.rate = exempt ? 0.0 : s.rate;
        l.category = categoryOf(l.rate);
        l.quantity = s.quantity;
        // Example: 50.00 at 10 % gives 45.00. With gross prices at 19 %, it becomes 45 * 100 / 119
        // ≈ 37.815, kept unrounded as a unit price.
        double price = s.unitPrice - s.unitPrice / 100.0 * s.discount;
        if (tax == TaxCase::Gross) price = price * 100.0 / (100.0 + l.rate);
        l.netPrice = price;
        // Gross totals are turned net and rounded per line; any rounding gap is closed on the
        // largest line further down.
        l.netAmount =
            tax == TaxCase::Gross ? AmountValue(s.total * 100.0 / (100.0 + l.rate)) : s.total;
        // The net price may not be negative, so the sign moves to the quantity while netAmount
        // keeps its own. Example: price -5, quantity 2 becomes price 5, quantity -2.
        if (l.netPrice < 0) {
            l.netPrice = -l.netPrice;
            l.quantity = -l.quantity;
        }
        d.lines.push_back(l);
    }

    // Each booked rate yields one tax subtotal and, when the discount makes a difference, one
    // allowance.
    for (size_t k = 0; k < t.rates.size(); ++k) {
        const double rate = t.rates[k];
        const QString category = categoryOf(rate);
        double lineSum = 0;  // G: the positions' totals of the rate as booked
        for (size_t i = 0; i < source.size(); ++i)
            if (d.lines[i].rate == rate) lineSum += source[i].total;
        lineSum = AmountValue(lineSum);
        const double afterDiscount = t.rateNet[k];
        // Exempt documents state zero VAT whatever summary holds.
        const double vat = exempt ? 0.0 : t.summary[k];
        double basis = afterDiscount, lines = lineSum;
        if (tax == TaxCase::Gross) {
            basis = AmountValue(afterDiscount - vat);
            const double allowance =
                discount == 0 ? 0.0
                              : AmountValue((lineSum - afterDiscount) * 100.0 / (100.0 + rate));
            lines = AmountValue(basis + allowance);
            // The lines' net amounts, each rounded, are made to meet that sum on the largest.
            double sum = 0;
            std::optional<size_t> largest;
            for (size_t i = 0; i < d.lines.size(); ++i) {
                if (d.lines[i].rate != rate) continue;
                sum += d.lines[i].netAmount;
                if (!largest ||
                    std::fabs(d.lines[i].netAmount) > std::fabs(d.lines[*largest].netAmount))
                    largest = i;
            }
            // Puts the rounding gap on the line with the largest absolute amount, so the line
            // amounts of the rate add up to `lines`. Example: three lines of 33.33 with `lines`
            // 100.00 give the first one 33.34.
            if (largest)
                d.lines[*largest].netAmount =
                    AmountValue(d.lines[*largest].netAmount + (lines - sum));
        }
        // With net prices this is the booked positions' sum less rateNet. A difference under half
        // a cent makes no allowance.
        const double allowance = AmountValue(lines - basis);
        if (std::fabs(allowance) >= 0.005)
            d.allowances.push_back({category, rate, allowance, discount});
        d.taxes.push_back({category, rate, basis, vat, ExemptionReason(category)});
        d.lineTotal += lines;
        // A negative difference is still listed as an allowance but is not added to
        // allowanceTotal.
        if (allowance > 0) d.allowanceTotal += allowance;
        d.taxBasis += basis;
        d.taxTotal += vat;
    }
    // The sums are rounded again to remove floating drift. The grand total is basis plus VAT, and
    // the amount due is that less the prepaid amount.
    d.lineTotal = AmountValue(d.lineTotal);
    d.allowanceTotal = AmountValue(d.allowanceTotal);
    d.taxBasis = AmountValue(d.taxBasis);
    d.taxTotal = AmountValue(d.taxTotal);
    d.grandTotal = AmountValue(d.taxBasis + d.taxTotal);
    d.duePayable = AmountValue(d.grandTotal - d.prepaid);
}

// One line of a country file: the code before the first ';' and the names after it.
struct CountryRow {
    QString code;
    QStringList names;
};

// Both files are read and their rows appended in file order. A file that cannot be opened is
// skipped, as is a line with no ';'.
std::vector<CountryRow> ReadCountries(const QString& dataFolder) {
    std::vector<CountryRow> rows;
    for (const QString& name : {T("countries_de_en.txt"), T("eu_countries.txt")}) {
        QFile f(dataFolder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        QTextStream in(&f);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) {
            const QStringList parts = in.readLine().split(QLatin1Char(';'));
            if (parts.size() < 2) continue;
            rows.push_back({parts.first().trimmed(), parts.mid(1)});
        }
    }
    return rows;
}

// The company name is used when present, else the person's name. The contact falls back to the
// company name, and the e-mail also serves as the electronic address.
Party SellerParty(const store::SenderData& s, const QString& dataFolder) {
    Party p;
    const QString person =
        (s.firstName.trimmed() + QLatin1Char(' ') + s.lastName.trimmed()).trimmed();
    p.name = s.companyName.trimmed().isEmpty() ? person : s.companyName.trimmed();
    p.contactName = person.isEmpty() ? p.name : person;
    p.phone = s.phone.trimmed();
    p.email = s.email.trimmed();
    p.electronicAddress = p.email;
    p.street = s.street.trimmed();
    std::tie(p.postcode, p.town) = SplitPostcodeTown(s.postcodeTown);
    p.countryCode = CountryCode(s.country, dataFolder);
    p.vatId = QString(s.vatId).remove(QLatin1Char(' ')).toUpper();
    p.taxNumber = s.taxNumber.trimmed();
    return p;
}

// The buyer from the customer row; also the Leitweg-ID.
void ReadBuyer(store::Database& db, const QVariant& customerKey, const QString& dataFolder,
               Document& d) {
    // A null customer key is queried as 0. When no row is found the buyer stays empty, and
    // MissingItems then reports its name, town and country.
    QSqlQuery q = db.Query(T("SELECT * FROM kunden WHERE id = :id"),
                           {{T(":id"), customerKey.isNull() ? QVariant(0) : customerKey}});
    if (!q.next()) return;
    const QSqlRecord r = q.record();
    // A column the table lacks reads as empty, so a missing PLZ or leitweg_id column is no error.
    auto col = [&](const char* name) {
        const int i = r.indexOf(QLatin1String(name));
        return i < 0 ? QString() : Text(q.value(i));
    };
    Party& b = d.buyer;
    b.id = col("k1");
    // A filled k3 is the name and k4 the contact; otherwise k4 is the name.
    b.name = col("k3").isEmpty() ? col("k4") : col("k3");
    if (!col("k3").isEmpty()) b.contactName = col("k4");
    b.street = col("k5");
    b.postcode = col("PLZ");
    b.town = col("k6");
    // Without a separate postcode, the town field is split, as in "12345 Berlin".
    if (b.postcode.isEmpty()) std::tie(b.postcode, b.town) = SplitPostcodeTown(b.town);
    b.countryCode = CountryCode(col("k7"), dataFolder);
    b.vatId = col("ust").remove(QLatin1Char(' ')).toUpper();
    b.email = col("k9");
    b.electronicAddress = b.email;
    d.leitwegId = col("leitweg_id");
    d.buyerReference = d.leitwegId.isEmpty() ? b.id : d.leitwegId;
}

void ReadSellerAndBank(store::Database& db, const QString& dataFolder, Document& d) {
    const store::SenderData s = store::LoadSenderData(db);
    d.seller = SellerParty(s, dataFolder);
    d.iban = QString(s.iban1).remove(QLatin1Char(' ')).toUpper();
    d.bic = QString(s.swift1).remove(QLatin1Char(' ')).toUpper();
    d.bankName = s.bankName1.trimmed();
}

bool InEu(const QString& code, const QString& dataFolder) {
    QFile f(dataFolder + T("/eu.dat"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // "GR" is also looked for as "EL". Lines are compared trimmed, and an unreadable file counts
    // as outside the EU.
    const QString wanted = code == QLatin1String("GR") ? T("EL") : code;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (QString::fromUtf8(line).trimmed() == wanted ||
            QString::fromUtf8(line).trimmed() == code)
            return true;
    return false;
}

// Stored mode 1 is gross, 2 small business, 3 reverse charge, and any other number net. Only a
// missing or unparseable mode falls back to the settings, where Kleinunternehmer is checked before
// Sub.
TaxCase CaseOf(const QVariant& storedMode, const Settings& settings) {
    if (const auto m = ParseStoredNumber(storedMode)) {
        switch (int(*m)) {
            case 1:
                return TaxCase::Gross;
            case 2:
                return TaxCase::SmallBusiness;
            case 3:
                return TaxCase::ReverseCharge;
            default:
                return TaxCase::Net;
        }
    }
    if (SettingTrue(settings, T("Kleinunternehmer"))) return TaxCase::SmallBusiness;
    if (SettingTrue(settings, T("Sub"))) return TaxCase::ReverseCharge;
    return TaxCase::Net;
}

// The latest valid position date, or `fallback` when no position has one.
QDate LatestDate(const std::vector<SourceLine>& lines, const QDate& fallback) {
    QDate latest;
    for (const SourceLine& l : lines)
        if (l.date.isValid() && (!latest.isValid() || l.date > latest)) latest = l.date;
    return latest.isValid() ? latest : fallback;
}

}  // namespace

// An optional prefix of up to three letters and a dash, then a digit and more digits, letters or
// dashes, whitespace, and the town. Example: "D-12345 Berlin" gives ("D-12345", "Berlin"). Text
// with no match gives an empty postcode and the whole trimmed text as the town.
std::pair<QString, QString> SplitPostcodeTown(const QString& text) {
    static const QRegularExpression re(T("^\\s*([A-Za-z]{0,3}-?\\d[\\dA-Za-z-]*)\\s+(.+)$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return {QString(), text.trimmed()};
    return {m.captured(1), m.captured(2).trimmed()};
}

// The first row whose code or any name matches in any letter case wins. Both files are read again
// on every call.
QString CountryCode(const QString& country, const QString& dataFolder) {
    const QString c = country.trimmed();
    if (c.isEmpty()) return T("DE");
    const auto rows = ReadCountries(dataFolder);
    for (const CountryRow& r : rows) {
        if (r.code.compare(c, Qt::CaseInsensitive) == 0) return r.code.toUpper();
        for (const QString& n : r.names)
            if (n.trimmed().compare(c, Qt::CaseInsensitive) == 0) return r.code.toUpper();
    }
    return {};
}

// Only invoices with a customer and at least one row in steuer are found. On `error`, the document
// is returned incomplete.
Loaded LoadInvoice(store::Database& db, const Settings& settings, const QString& dataFolder,
                   qint64 invoiceNumber) {
    Loaded out;
    Document& d = out.document;
    QSqlQuery inv = db.Query(
        T("SELECT r.id, r.kunde, r.r1, r.r4, r.r5, r.r6, r.rabatt, r.EU_Lieferung, r.konto, "
          "r.zahlung_ID, r.steuermodus FROM rechnungen r WHERE r.rn = :rn AND r.kunde IS NOT NULL "
          "AND EXISTS (SELECT 1 FROM steuer s WHERE s.rg_id = r.id)"),
        {{T(":rn"), invoiceNumber}});
    if (!inv.next()) {
        out.error = T("Eine gebuchte Rechnung mit der Nummer %1 gibt es nicht.").arg(invoiceNumber);
        return out;
    }
    if (inv.value(3).toInt() == 1) {
        out.error = T("Die Rechnung %1 ist storniert.").arg(invoiceNumber);
        return out;
    }
    const qint64 key = inv.value(0).toLongLong();
    d.typeCode = 380;
    d.issueDate = DateOf(inv.value(2));
    // The prefix from the Design/Zusatz setting depends on the issue date.
    d.number =
        invoicing::NumberPrefix(settings.ReadSetting(T("Design"), T("Zusatz")), d.issueDate) +
        QString::number(invoiceNumber);
    d.dueDate = DateOf(inv.value(5));
    d.paymentTerms =
        Text(db.Scalar(T("SELECT bedingung FROM zahl_bedingungen WHERE ID = :id"),
                       {{T(":id"), inv.value(9).isNull() ? QVariant(0) : inv.value(9)}}));
    ReadSellerAndBank(db, dataFolder, d);
    ReadBuyer(db, inv.value(1), dataFolder, d);

    QSqlQuery pos = db.Query(T("SELECT %1 FROM rechnungen_artikel WHERE RGID = :id ORDER BY id")
                                 .arg(QLatin1String(kLineColumns)),
                             {{T(":id"), key}});
    const std::vector<SourceLine> lines = ReadLines(pos);
    d.deliveryDate = LatestDate(lines, d.issueDate);
    const double r5 = Number(inv.value(4));
    const double credit = Number(inv.value(8));
    // r.konto counts as prepaid only when it is positive and r5 is not negative.
    if (credit > 0 && r5 >= 0) d.prepaid = AmountValue(credit);
    // EU_Lieferung 1 marks a tax-free delivery and has the delivery country stated.
    const bool taxFree = inv.value(7).toInt() == 1;
    d.deliverTo = taxFree;
    ComputeMoney(d, lines, Number(inv.value(6)), CaseOf(inv.value(10), settings), taxFree,
                 InEu(d.buyer.countryCode, dataFolder));
    return out;
}

// The head comes from gutschriften. The discount, the tax-free flag and the stored tax mode come
// from the credited invoice. The positions are the rows of gutschriften_artikel under the
// invoice's key with zurueck not zero.
Loaded LoadCreditNote(store::Database& db, const Settings& settings, const QString& dataFolder,
                      qint64 creditNoteNumber) {
    Loaded out;
    Document& d = out.document;
    QSqlQuery head = db.Query(T("SELECT ID, datum, rgid, rgrn, kdid, brutto, steuer, id_gut_bed "
                                "FROM gutschriften WHERE gutschr_nr = :nr AND rgid IS NOT NULL"),
                              {{T(":nr"), creditNoteNumber}});
    if (!head.next()) {
        out.error = T("Eine gespeicherte Gutschrift mit der Nummer %1 gibt es nicht.")
                        .arg(creditNoteNumber);
        return out;
    }
    const QVariant invoiceKey = head.value(2);
    d.typeCode = 381;
    d.issueDate = DateOf(head.value(1));
    d.number =
        invoicing::NumberPrefix(settings.ReadSetting(T("Design"), T("Zusatz")), d.issueDate) +
        QString::number(creditNoteNumber);
    d.paymentTerms =
        Text(db.Scalar(T("SELECT inhalt FROM gut_bedingungen WHERE ID = :id"),
                       {{T(":id"), head.value(7).isNull() ? QVariant(0) : head.value(7)}}));
    ReadSellerAndBank(db, dataFolder, d);
    ReadBuyer(db, head.value(4), dataFolder, d);

    QSqlQuery inv =
        db.Query(T("SELECT r1, rabatt, EU_Lieferung, steuermodus FROM rechnungen WHERE id = :id"),
                 {{T(":id"), invoiceKey}});
    // Without the invoice row, the preceding date is invalid, the discount is 0, the delivery is
    // not tax-free, and the tax case comes from the settings.
    const bool hasInvoice = inv.next();
    d.precedingDate = hasInvoice ? DateOf(inv.value(0)) : QDate();
    d.precedingNumber =
        invoicing::NumberPrefix(settings.ReadSetting(T("Design"), T("Zusatz")), d.precedingDate) +
        Text(head.value(3));
    const double discount = hasInvoice ? Number(inv.value(1)) : 0.0;
    const bool taxFree = hasInvoice && inv.value(2).toInt() == 1;

    QSqlQuery pos = db.Query(T("SELECT %1 FROM gutschriften_artikel WHERE RGID = :id AND "
                               "zurueck <> 0 ORDER BY id")
                                 .arg(QLatin1String(kLineColumns)),
                             {{T(":id"), invoiceKey}});
    const std::vector<SourceLine> lines = ReadLines(pos);
    d.deliveryDate = LatestDate(lines, d.precedingDate.isValid() ? d.precedingDate : d.issueDate);

    // The credit note keeps no tax mode of its own: with gross prices its gross is the credited
    // positions less the discount, with net prices that plus its VAT.
    TaxCase tax = CaseOf(hasInvoice ? inv.value(3) : QVariant(), settings);
    // Small business and reverse charge stay as read. Example: positions of 200.00 with a 5 %
    // discount give 190.00; a stored brutto of 190.00 with nonzero VAT means gross, anything else
    // net.
    if (tax == TaxCase::Net || tax == TaxCase::Gross) {
        double positions = 0;
        for (const SourceLine& l : lines) positions += l.total;
        positions = AmountValue(positions - positions / 100.0 * discount);
        const double vat = Number(head.value(6));
        tax = vat != 0 && std::fabs(positions - Number(head.value(5))) < 0.005 ? TaxCase::Gross
                                                                               : TaxCase::Net;
    }
    d.deliverTo = taxFree;
    ComputeMoney(d, lines, discount, tax, taxFree, InEu(d.buyer.countryCode, dataFolder));
    return out;
}

// Gives one sentence per lack, in a fixed order. XRechnung also needs both postcodes, the seller's
// phone and e-mail, the buyer's e-mail and a Leitweg-ID; Factur-X needs the buyer reference
// instead. The IBAN is required for invoices (380) only.
QStringList MissingItems(const Document& d, Form form) {
    QStringList m;
    const bool xr = form == Form::XRechnung;
    const Party& s = d.seller;
    const Party& b = d.buyer;
    if (d.lines.empty()) m << T("Das Dokument hat keine Posten mit Steuersatz.");
    if (s.name.isEmpty()) m << T("Der Name der eigenen Firma fehlt (eigene Adresse).");
    if (s.town.isEmpty()) m << T("Der Ort der eigenen Adresse fehlt.");
    if (xr && s.postcode.isEmpty()) m << T("Die Postleitzahl der eigenen Adresse fehlt.");
    if (s.countryCode.isEmpty()) m << T("Das Land der eigenen Adresse ist unbekannt.");
    if (s.vatId.isEmpty() && s.taxNumber.isEmpty())
        m << T("Die eigene Steuernummer oder Umsatzsteuer-Identifikationsnummer fehlt.");
    if (xr) {
        if (s.phone.isEmpty()) m << T("Die Telefonnummer der eigenen Firma fehlt.");
        if (s.email.isEmpty()) m << T("Die E-Mail-Adresse der eigenen Firma fehlt.");
    }
    if (d.typeCode == 380 && d.iban.isEmpty())
        m << T("Die IBAN der eigenen Bankverbindung fehlt (Zahlung per SEPA-Überweisung).");
    if (b.name.isEmpty()) m << T("Der Name des Kunden fehlt.");
    if (b.town.isEmpty()) m << T("Der Ort des Kunden fehlt.");
    if (xr && b.postcode.isEmpty()) m << T("Die Postleitzahl des Kunden fehlt.");
    if (b.countryCode.isEmpty()) m << T("Das Land des Kunden ist unbekannt.");
    if (xr && b.email.isEmpty()) m << T("Die E-Mail-Adresse des Kunden fehlt.");
    if (xr && d.leitwegId.isEmpty()) m << T("Für eine XRechnung fehlt die Leitweg-ID des Kunden.");
    if (!xr && d.buyerReference.isEmpty()) m << T("Die Kundennummer fehlt.");
    bool needBuyerVat = false, needSellerVat = false;
    QString buyerVatCase;
    // K needs both VAT IDs, AE the buyer's and G the seller's. When K and AE both occur, the buyer
    // message names the one that comes last in `taxes`.
    for (const TaxSubtotal& t : d.taxes) {
        if (t.category == QLatin1String("K")) {
            needBuyerVat = needSellerVat = true;
            buyerVatCase = T("eine steuerfreie innergemeinschaftliche Lieferung");
        } else if (t.category == QLatin1String("AE")) {
            needBuyerVat = true;
            buyerVatCase = T("die Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)");
        } else if (t.category == QLatin1String("G")) {
            needSellerVat = true;
        }
    }
    if (needBuyerVat && b.vatId.isEmpty())
        m << T("Für %1 fehlt die Umsatzsteuer-Identifikationsnummer des Kunden.").arg(buyerVatCase);
    if (needSellerVat && s.vatId.isEmpty())
        m << T(
            "Für eine steuerfreie Lieferung fehlt die eigene "
            "Umsatzsteuer-Identifikationsnummer.");
    return m;
}

}  // namespace quorvin::einvoice
