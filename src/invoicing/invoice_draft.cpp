/*
 * Builds the invoice editor's recipient and draft state. LoadRecipient turns a kunden row into a
 * Recipient, ForeignCustomerClass and TaxedForWantOfVatId classify customers abroad for tax, and
 * InvoiceDraft keeps dates, tax mode and defaults drawn from settings and the chosen recipient.
 * Reset must come before SetRecipient: Reset replaces the whole draft, and SetRecipient then
 * overrides only the payment-term and text ids the customer has. An empty EU country list turns
 * the foreign classification off.
 */
#include "invoicing/invoice_draft.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "common/money.h"
#include "common/text_utils.h"
#include "platform/eu_countries.h"

namespace quorvin::invoicing {

// The company leads the line only when it is set; the remaining parts are joined with " - ".
QString Recipient::OneLineText() const {
    const QString tail = name + QStringLiteral(" - ") + street + QStringLiteral(" - ") + postcode +
                         QLatin1Char(' ') + town;
    return company.isEmpty() ? tail : company + QStringLiteral(" - ") + tail;
}

QString Recipient::DisplayLine() const { return company + QLatin1Char(' ') + name; }

// The company line is left out when empty, but the name, street, town and country lines are always
// present, even when empty.
QStringList Recipient::AddressLines() const {
    QStringList lines;
    if (!company.isEmpty()) lines << company;
    lines << name << street << postcode + QLatin1Char(' ') + town << country;
    return lines;
}

// Only a stored 2 selects price group 2; empty, unreadable or any other value gives group 1.
int PriceGroupFrom(const QVariant& preisgruppe) {
    bool ok = false;
    const int group = preisgruppe.toString().trimmed().toInt(&ok);
    return ok && group == 2 ? 2 : 1;
}

std::optional<Recipient> LoadRecipient(store::Database& db, qint64 customerKey) {
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM kunden WHERE id = :id"),
                           {{QStringLiteral(":id"), customerKey}});
    // An unknown customer key gives nullopt.
    if (!q.next()) return std::nullopt;
    const auto text = [&](const char* column) {
        return q.value(QString::fromLatin1(column)).toString().trimmed();
    };
    Recipient r;
    r.customerKey = customerKey;
    r.customerNumber = text("k1");
    r.salutation = text("k2");
    r.company = text("k3");
    r.name = text("k4");
    r.street = text("k5");
    r.postcode = text("PLZ");
    r.town = text("k6");
    r.country = text("k7");
    r.email = text("k9");
    r.vatId = text("ust");
    // Stored numbers that cannot be read count as 0.
    r.cashDiscount = ParseStoredNumber(q.value(QStringLiteral("k8"))).value_or(0.0);
    r.credit = ParseStoredNumber(q.value(QStringLiteral("konto"))).value_or(0.0);
    r.priceGroup = PriceGroupFrom(q.value(QStringLiteral("preisgruppe")));
    // A null, non-numeric, zero or negative id means the customer sets no default for that list.
    const auto key = [&](const char* column) -> std::optional<qint64> {
        const QVariant v = q.value(QString::fromLatin1(column));
        bool ok = false;
        const qint64 id = v.toLongLong(&ok);
        if (v.isNull() || !ok || id <= 0) return std::nullopt;
        return id;
    };
    r.paymentTermId = key("zahlung_id");
    r.openingTextId = key("text_vor_id");
    r.closingTextId = key("text_nach_id");
    return r;
}

namespace {

// The shipped EU list names the home country too; a customer at home is never a delivery abroad.
const QStringList kHomeCountries{QStringLiteral("Deutschland"), QStringLiteral("Germany")};
const QString kHomeVatPrefix = QStringLiteral("DE");

}  // namespace

namespace {

bool InEu(const QString& country, const QStringList& euCountries) {
    return euCountries.contains(country, Qt::CaseInsensitive);
}

bool AtHome(const QString& country) {
    return kHomeCountries.contains(country, Qt::CaseInsensitive);
}

// A VAT id issued by another EU country, the condition of a tax-free delivery (§ 6a UStG).
bool ForeignEuVatId(const QString& vatId, const QStringList& vatPrefixes) {
    // The first two characters, uppercased, are the prefix. An empty id or a DE prefix never
    // counts as foreign.
    const QString prefix = vatId.left(2).toUpper();
    return !vatId.isEmpty() && prefix != kHomeVatPrefix && vatPrefixes.contains(prefix);
}

}  // namespace

bool TaxedForWantOfVatId(const Recipient& c, const QStringList& euCountries,
                         const QStringList& vatPrefixes) {
    // True only for a company outside the home country whose country is in the EU list but which
    // lacks a foreign EU VAT id. An empty list gives false.
    return !euCountries.isEmpty() && !c.company.isEmpty() && !c.country.isEmpty() &&
           !AtHome(c.country) && InEu(c.country, euCountries) &&
           !ForeignEuVatId(c.vatId, vatPrefixes);
}

int ForeignCustomerClass(const Recipient& c, const QStringList& euCountries,
                         const QStringList& vatPrefixes) {
    // Later checks override earlier ones. The VAT prefix gives 0 at home, 3 for a listed prefix,
    // and 4 otherwise. For companies, the country then decides: 0 at home, 3 for an EU country
    // with a foreign EU VAT id and 0 without one, and 4 outside the EU. Private customers with a
    // country get 1 for an EU country, which includes home, and 2 for any other.
    if (euCountries.isEmpty()) return 0;
    int cls = 0;
    if (!c.company.isEmpty() && !c.vatId.isEmpty()) {
        const QString prefix = c.vatId.left(2).toUpper();
        cls = prefix == kHomeVatPrefix ? 0 : vatPrefixes.contains(prefix) ? 3 : 4;
    }
    if (!c.company.isEmpty() && !c.country.isEmpty()) {
        if (AtHome(c.country)) {
            cls = 0;
        } else if (InEu(c.country, euCountries)) {
            cls = ForeignEuVatId(c.vatId, vatPrefixes) ? 3 : 0;
        } else {
            cls = 4;
        }
    }
    if (c.vatId.isEmpty() && c.company.isEmpty() && !c.country.isEmpty()) {
        cls = InEu(c.country, euCountries) ? 1 : 2;
    }
    return cls;
}

QStringList EuCountriesFor(const Settings& settings, const QString& dataFolder) {
    QString language = settings.ReadSetting(QStringLiteral("User"), QStringLiteral("Sprache"));
    // Without a configured language, the country names are read for "de".
    if (language.trimmed().isEmpty()) language = QStringLiteral("de");
    return platform::EuCountryNames(language, dataFolder);
}

TaxKind InvoiceDraft::Tax() const {
    // Small-business and subcontractor drafts carry no tax, whatever taxMode says.
    if (taxLocked) return TaxKind::None;
    return taxMode == 1 ? TaxKind::Gross : TaxKind::Net;
}

int InvoiceDraft::StoredTaxMode() const {
    // Unlocked drafts store 1 for gross and 0 for net. Locked drafts store 3 only for a
    // subcontractor who is not a small business, and 2 otherwise.
    if (!taxLocked) return taxMode == 1 ? 1 : 0;
    return smallBusiness || !subcontractor ? 2 : 3;
}

double InvoiceDraft::DiscountPercent() const { return ParseGermanNumber(discount).value_or(0.0); }

void InvoiceDraft::SetInvoiceDate(const QDate& date) {
    invoiceDate = date;
    // The due date follows from dueDays, so dueDays must be set before the date.
    dueDate = date.addDays(dueDays);
}

void InvoiceDraft::Reset(qint64 newKey, qint64 newNumber, const Settings& settings,
                         const QDate& today) {
    const QString user = QStringLiteral("User");
    *this = InvoiceDraft{};
    key = newKey;
    number = newNumber;
    dueDays = settings.ReadSettingInt(user, QStringLiteral("RE"));
    resubmissionDays = settings.ReadSettingInt(user, QStringLiteral("WV"));
    // This call comes after dueDays is read so that the due date uses the configured days.
    SetInvoiceDate(today);
    resubmissionDate = today.addDays(resubmissionDays);
    taxMode = settings.ReadSettingInt(user, QStringLiteral("Bruttopreise")) == 1 ? 1 : 0;
    smallBusiness = settings.ReadSettingBool(user, QStringLiteral("Kleinunternehmer"));
    subcontractor = settings.ReadSettingBool(user, QStringLiteral("Sub"));
    taxLocked = smallBusiness || subcontractor;
}

void InvoiceDraft::SetRecipient(const Recipient& customer, const QStringList& euCountries,
                                const QStringList& vatPrefixes) {
    recipient = customer;
    // The discount is kept as German-formatted text. A customer without a cash discount gets
    // "0,00".
    discount =
        customer.cashDiscount > 0 ? FormatGeneral(customer.cashDiscount) : QStringLiteral("0,00");
    foreignClass = ForeignCustomerClass(customer, euCountries, vatPrefixes);
    // Only the defaults the customer has override the draft; the other current selections are
    // kept.
    if (customer.paymentTermId) paymentTermId = customer.paymentTermId;
    if (customer.openingTextId) openingTextId = customer.openingTextId;
    if (customer.closingTextId) closingTextId = customer.closingTextId;
}

}  // namespace quorvin::invoicing
