#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/settings.h"
#include "store/database.h"

namespace quorvin::invoicing {

// The customer an invoice goes to, as read when the recipient was chosen.
struct Recipient {
    qint64 customerKey = 0;
    QString customerNumber;   // k1
    QString salutation;       // k2
    QString company;          // k3
    QString name;             // k4
    QString street;           // k5
    QString postcode;         // PLZ
    QString town;             // k6
    QString country;          // k7
    QString email;            // k9
    QString vatId;            // ust
    double cashDiscount = 0;  // k8
    double credit = 0;        // konto
    int priceGroup = 1;       // preisgruppe, 1 or 2
    // The customer's presets for a new invoice: zahlung_id, text_vor_id, text_nach_id.
    std::optional<qint64> paymentTermId;
    std::optional<qint64> openingTextId;
    std::optional<qint64> closingTextId;

    // r3, the journal and the statistics: "Firma - Name - Straße - PLZ Ort".
    QString OneLineText() const;
    // Resubmissions: company name + " " + name.
    QString DisplayLine() const;
    // The read-only address block of the editor.
    QStringList AddressLines() const;
};

// 1 or 2; anything else, unreadable values included, is 1.
int PriceGroupFrom(const QVariant& preisgruppe);

// Reads the customer row; nullopt when the key names no customer.
std::optional<Recipient> LoadRecipient(store::Database& db, qint64 customerKey);

// 0 default; 1/2 private customer with a country inside/outside the EU; 3/4 business customer
// in another EU country with its VAT id/outside the EU. A business customer at home (German
// country name or VAT-ID) or in another EU country without a VAT id of an EU country other than
// Germany is 0. Without an EU country list every customer is 0.
int ForeignCustomerClass(const Recipient& customer, const QStringList& euCountries,
                         const QStringList& vatPrefixes);

// A business customer in another EU country without an EU VAT id of its own: the delivery is
// not tax-free (§ 6a UStG), the positions keep their rates (class 0).
bool TaxedForWantOfVatId(const Recipient& customer, const QStringList& euCountries,
                         const QStringList& vatPrefixes);

// The EU country list by User/Sprache (empty counts as "de") and the VAT-ID prefixes.
QStringList EuCountriesFor(const Settings& settings, const QString& dataFolder);

// Tax mode of a document: net prices plus VAT, prices including VAT, or no VAT at all (small
// business, subcontractor) where the mode cannot be chosen.
enum class TaxKind { Net, Gross, None };

// The invoice the editor is writing.
struct InvoiceDraft {
    qint64 key = 0;     // rechnungen.id of the reserved row
    qint64 number = 0;  // rechnungen.rn
    QDate invoiceDate;
    QDate dueDate;
    QDate resubmissionDate;
    bool resubmission = false;
    std::optional<Recipient> recipient;
    int taxMode = 0;                         // 0 "zuzüglich Steuer", 1 "integrierte Steuer"
    bool taxLocked = false;                  // User/Kleinunternehmer or User/Sub
    bool smallBusiness = false;              // User/Kleinunternehmer
    bool subcontractor = false;              // User/Sub
    QString discount = QStringLiteral("0");  // "Rabatt (auf RG)" in percent, as typed
    bool alreadyPaid = false;
    std::optional<qint64> paymentTermId;  // zahl_bedingungen.ID
    std::optional<qint64> openingTextId;  // RG_TEXTE_VOR.ID
    std::optional<qint64> closingTextId;  // RG_TEXTE.ID
    int foreignClass = 0;
    std::optional<qint64> offerKey;  // angebot.ANGKEY when made from an offer
    int dueDays = 7;                 // User/RE
    int resubmissionDays = 30;       // User/WV
    bool booked = false;  // set by a successful booking until the next number is reserved

    TaxKind Tax() const;
    // rechnungen.steuermodus: 0 net prices, 1 gross prices, 2 small business, 3 reverse charge.
    int StoredTaxMode() const;
    double DiscountPercent() const;  // 0 when the typed text is no number
    // The invoice date moves the due date along.
    void SetInvoiceDate(const QDate& date);
    // Every new position is tax-free for business customers abroad.
    bool TaxFreeDelivery() const { return foreignClass == 3 || foreignClass == 4; }

    // Empty invoice for a freshly reserved number: dates from today and User/RE, User/WV, tax
    // mode from User/Bruttopreise, no recipient, no offer.
    void Reset(qint64 newKey, qint64 newNumber, const Settings& settings,
               const QDate& today = QDate::currentDate());
    // Takes the customer as recipient: price group, credit, invoice discount from k8, class,
    // and the customer's payment term and texts where it has them.
    void SetRecipient(const Recipient& customer, const QStringList& euCountries,
                      const QStringList& vatPrefixes);
};

}  // namespace quorvin::invoicing
