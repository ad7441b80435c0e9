#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvin {
class Settings;
namespace store {
class Database;
}
}  // namespace quorvin

namespace quorvin::einvoice {

// The two forms a customer may receive: the XRechnung XML alone, or the ZUGFeRD / Factur-X
// PDF with the XML of the EN 16931 profile inside.
enum class Form { XRechnung, FacturX };

inline constexpr char kXRechnungGuideline[] =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr char kFacturXGuideline[] = "urn:cen.eu:en16931:2017";

struct Party {
    QString id;  // the buyer's customer number
    QString name;
    QString contactName, phone, email;  // the seller's contact
    QString street, postcode, town, countryCode;
    QString vatId, taxNumber;
    QString electronicAddress;  // e-mail, scheme EM
};

struct Line {
    QString id;
    QString articleNumber;
    QString name;
    QString description;
    double quantity = 0;
    double netPrice = 0;   // per unit, after the position's discount; never negative
    double netAmount = 0;  // in cents
    QString category;      // S, Z, E, AE, K, G
    double rate = 0;
};

// The document-level discount of one VAT category.
struct Allowance {
    QString category;
    double rate = 0;
    double amount = 0;
    double percent = 0;
};

struct TaxSubtotal {
    QString category;
    double rate = 0;
    double basis = 0;
    double vat = 0;
    QString exemptionReason;
};

// Everything an e-invoice says, in the terms of EN 16931, amounts in cents as booked.
struct Document {
    int typeCode = 380;  // 380 invoice, 381 credit note
    QString number;
    QDate issueDate;
    QDate deliveryDate;
    QDate dueDate;
    QString paymentTerms;
    Party seller, buyer;
    QString buyerReference;  // Leitweg-ID, else the customer number
    QString leitwegId;       // empty when the customer has none
    bool deliverTo = false;  // the delivery country is stated (tax-free deliveries)
    QString iban, bic, bankName;
    std::vector<Line> lines;
    std::vector<Allowance> allowances;
    std::vector<TaxSubtotal> taxes;
    double lineTotal = 0, allowanceTotal = 0, taxBasis = 0, taxTotal = 0, grandTotal = 0;
    double prepaid = 0, duePayable = 0;
    QString precedingNumber;  // credit notes: the invoice they credit
    QDate precedingDate;
};

// The result of reading a booked document: nullopt when the number names none.
struct Loaded {
    Document document;
    QString error;  // German text when there is no such booked document
};

// A booked invoice by its number (rechnungen.rn) or a finished credit note by its number
// (gutschriften.gutschr_nr), as the e-invoice states it. `dataFolder` holds the country lists.
Loaded LoadInvoice(store::Database& db, const Settings& settings, const QString& dataFolder,
                   qint64 invoiceNumber);
Loaded LoadCreditNote(store::Database& db, const Settings& settings, const QString& dataFolder,
                      qint64 creditNoteNumber);

// The items the rules require that the document lacks, each as a German sentence; empty when the
// form can be written.
QStringList MissingItems(const Document& doc, Form form);

// ISO 3166 code of a country as the user writes it (German or English name, or the code itself);
// an empty name is Germany; empty when unknown.
QString CountryCode(const QString& country, const QString& dataFolder);

// "12345 Berlin" into postcode and town.
std::pair<QString, QString> SplitPostcodeTown(const QString& text);

}  // namespace quorvin::einvoice
