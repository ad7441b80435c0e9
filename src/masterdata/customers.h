#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::masterdata {

// One row of `kunden` as the customer windows edit it.
struct Customer {
    qint64 id = 0;
    QString k1, k2, k3, k4, frei, k5, plz, k6, k7;
    double k8 = 0;
    QString k9, web, fon, fax, ust, liefer, bemerkung;
    std::optional<int> zahlungId, textVorId, textNachId;
    QString preisgruppe;
    double konto = 0;
    // The e-invoice form (0 none, 1 ZUGFeRD PDF, 2 XRechnung XML; empty: the default, ZUGFeRD for
    // business customers) and the Leitweg-ID of public-sector customers.
    std::optional<int> erechnung;
    QString leitwegId;
};

// The columns the customer lists show; the order column of a list is always one of these.
enum class CustomerField { Id, K1, K3, K4, K5, Plz, K6, K7, K9, Fon };
QString CustomerFieldColumn(CustomerField field);

struct CustomerListRow {
    qint64 id = 0;
    QString k1, k3, k4, k5, plz, k6, k7, k9, fon;
    const QString& Text(CustomerField field) const;
};
using CustomerRows = std::vector<CustomerListRow>;

struct CustomerListQuery {
    std::optional<int> limit;  // nullopt: all customers
    CustomerField order = CustomerField::Id;
    bool descending = true;
};

int CountCustomers(store::Database& db);
// Streams the list rows in the query's order; stops early when `take` returns false.
void ReadCustomerList(store::Database& db, const CustomerListQuery& query,
                      const std::function<bool(CustomerListRow&&)>& take);
CustomerRows LoadCustomerList(store::Database& db, const CustomerListQuery& query);

std::optional<Customer> LoadCustomer(store::Database& db, qint64 id);
// Writes every editable field back; the number and the account stay as they are.
void UpdateCustomer(store::Database& db, const Customer& c);

// The next number for the new-customer dialog, given what the number field holds now.
// `emptyTableGivesFirst`: only the customer window proposes "00001" for an empty table.
QString ProposeCustomerNumber(store::Database& db, const QString& currentField,
                              bool emptyTableGivesFirst);
QString LookupTownByPostcode(store::Database& db, const QString& postcode);
// The town to put into the town field after the postcode changed, if any.
std::optional<QString> TownAfterPostcodeChange(store::Database& db, const QString& postcode,
                                               const QString& country);

// Checks and inserts a customer from the new-customer dialog; false when a check failed or the
// customer exists already (the dialog stays open).
bool SaveNewCustomer(store::Database& db, Ui& ui, const Customer& c,
                     const QString& cashDiscountText);

struct LookupEntry {
    int id = 0;
    QString text;
};
std::vector<LookupEntry> LoadPaymentTerms(store::Database& db);
std::vector<LookupEntry> LoadTextsBefore(store::Database& db);
std::vector<LookupEntry> LoadClosingTexts(store::Database& db);

// Details of one customer.
struct AccountMovement {
    QDate datum;
    double betrag = 0;
    QString status;
};
struct CustomerPayment {
    QDate datum;
    double betrag = 0;
    QString zahlungsart, status;
};
struct CustomerInvoice {
    qint64 id = 0;
    int r4 = 0;
    qint64 rn = 0;
    QDate r1, r6;
    double r5 = 0, teil = 0, mahn = 0;
};
struct StatisticsRow {
    QDate datum;
    QString rgnr, artikel;
    double betrag = 0;
};
QString AccountMovementWord(const QString& status);
QString InvoiceStateWord(int r4);
std::vector<AccountMovement> LoadAccountMovements(store::Database& db, qint64 customerId);
std::vector<CustomerPayment> LoadPayments(store::Database& db, qint64 customerId);
std::vector<CustomerInvoice> LoadInvoices(store::Database& db, qint64 customerId);
std::vector<StatisticsRow> LoadArticleStatistics(store::Database& db, qint64 customerId);

double TurnoverInYear(store::Database& db, qint64 customerId, int year);
QString TurnoverLabel(int year, double sum, const QString& currency);

struct YearBar {
    int year = 0;
    double sum = 0;
    QString label;
};
struct YearComparison {
    std::vector<YearBar> bars;  // current year first
    double total = 0;
    QString totalLabel;
};
YearComparison BuildYearComparison(store::Database& db, qint64 customerId, int currentYear,
                                   const QString& currency);

// Asks for a note and appends it with date and time; false when nothing was added.
bool AddCustomerNote(store::Database& db, Ui& ui, qint64 customerId, const QDateTime& now);
QString NoteEntry(const QDateTime& now, const QString& note);

struct DocumentCount {
    int invoices = 0, offers = 0, creditNotes = 0;
    int Total() const { return invoices + offers + creditNotes; }
};
DocumentCount CountDocuments(store::Database& db, qint64 customerId);
// `ask`: the context-menu command asks first, the Delete key does not. False when nothing was
// deleted (refused, declined).
bool DeleteCustomer(store::Database& db, Ui& ui, qint64 customerId, bool ask);
bool DeleteAllCustomers(store::Database& db, Ui& ui);
bool DeleteArticleStatistics(store::Database& db, Ui& ui);

// Ctrl+Shift+F2: an address copied as lines.
struct ClipboardAddress {
    QString company, name, street, postcode, email, phone;
};
ClipboardAddress SplitClipboardAddress(const QString& text);

enum class TakeOverField {
    Company,
    Name,
    FreeText,
    Street,
    Postcode,
    Town,
    Country,
    Email,
    Web,
    Phone,
    Fax,
    VatId,
    DeliveryAddress
};
struct TakeOverCommand {
    const char16_t* caption;
    TakeOverField field;
};
const std::array<TakeOverCommand, 13>& TakeOverCommands();

QString MailToUrl(const QString& email);

inline constexpr char16_t kVatIdNotice[] =
    u"Geben Sie bitte die UST-ID-Nummer des Kunden nur an wenn:\r- der Kunde NICHT im Inland ist!!";

}  // namespace quorvin::masterdata
