#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "common/settings.h"
#include "common/ui.h"
#include "devices/mail_module.h"
#include "invoicing/invoice_draft.h"
#include "store/database.h"

namespace quorvin::invoicing {

// The offer the offer window is writing. An offer is never edited after it was saved: the
// window always works on a freshly started one.
struct OfferDraft {
    qint64 key = 0;  // angebot.ANGKEY = ANGEBNR; 0 while no offer was started
    std::optional<Recipient> recipient;
    int priceGroup = 1;
    bool taxLocked = false;  // User/Kleinunternehmer or User/Sub: no VAT at all
    int taxMode = 0;         // 0 "zuzüglich Steuer", 1 "integrierte Steuer"
    int validityDays = 30;   // User/Angebot
    QDate offerDate;
    QDate validUntil;
    QString discount = QStringLiteral("0,00");  // "Rabatt (auf GP)" in percent, as typed

    TaxKind Tax() const;
    double DiscountPercent() const;  // 0 when the typed text is no number
    // The validity date follows the offer date.
    void SetOfferDate(const QDate& date);
    // Dates from today, no recipient, discount "0,00", tax mode and validity days from the
    // settings; the key stays.
    void Reset(const Settings& settings, const QDate& today = QDate::currentDate());
    void SetRecipient(const Recipient& customer);
};

// A row of angebot_artikel. Free-text lines have no VAT rate and no quantity.
struct OfferPosition {
    qint64 id = 0;
    QDate date;                     // DATUM
    QString articleNumber;          // ARTNR
    QString name;                   // ARTNAME
    QString description;            // ARTBESCHR
    std::optional<double> vatRate;  // ARTSTEUER
    double unitPrice = 0;           // ARTBETR, undiscounted
    double discount = 0;            // ARTRABATT, percent
    double quantity = 0;            // ARTMENGE
    double total = 0;               // ARTGESAMT
    int group = 1;                  // ARTGRUPPE

    bool IsTextRow() const { return !vatRate.has_value(); }
};

// Straight and low double quotes become "´", the left double quote a grave accent.
QString CleanOfferText(const QString& text);

// Removes the unfinished offers (no customer yet) with their positions, except those another
// running program is writing.
void RemoveUnfinishedOffers(store::Database& db);

// Reserves the next offer number (one more than the highest among headers and positions; the
// first offer asks for its start number) and inserts its header row in one write transaction,
// marked as this program's, then resets the draft for it.
void StartNewOffer(store::Database& db, const Settings& settings, Ui& ui, OfferDraft& draft);

// Before leaving the offer being written: false when the user wants to finish it; otherwise the
// unfinished offer is deleted with its positions.
bool DiscardUnfinishedOffer(store::Database& db, Ui& ui, OfferDraft& draft);

// Stock check, totals and the header row, written in one transaction. False when nothing was
// saved (the user has been told).
bool FinishOffer(store::Database& db, Ui& ui, const OfferDraft& draft,
                 const QDate& today = QDate::currentDate());

// The computed figures of an offer, as the invoice arithmetic makes them.
struct OfferTotals {
    double net = 0;
    double gross = 0;
    int distinctRates = 0;
};
OfferTotals ComputeOfferTotals(store::Database& db, qint64 key, double discountPercent,
                               TaxKind tax);

// Positions.
std::vector<OfferPosition> LoadOfferPositions(store::Database& db, qint64 key);
std::optional<OfferPosition> LoadOfferPosition(store::Database& db, qint64 id);
struct NewOfferPosition {
    QDate date;
    QString articleNumber;
    QString name;
    QString description;
    double vatRate = 0;
    double unitPrice = 0;
    double discount = 0;
    double quantity = 1;
    std::optional<double> total;  // taken as it is when set (a copy), else computed
};
qint64 AddOfferPosition(store::Database& db, qint64 key, const NewOfferPosition& p);
// Nothing for an empty text.
std::optional<qint64> AddOfferText(store::Database& db, qint64 key, const QString& text);
enum class OfferField { Quantity, UnitPrice, Discount };
// Changes quantity, price or discount and recomputes the total as an edit in the invoice does.
OfferPosition UpdateOfferPosition(store::Database& db, qint64 id, OfferField field, double value);
struct OfferPositionDetails {
    QDate date;
    QString name;
    QString description;
    int group = 1;
};
void UpdateOfferPositionDetails(store::Database& db, qint64 id, const OfferPositionDetails& d);
void DeleteOfferPosition(store::Database& db, qint64 id);
double OfferSubtotal(store::Database& db, qint64 key);

// What an article brings to a new position: the price of the price group (nullopt without one)
// and its rate (0 when the offer shows no VAT).
struct OfferArticle {
    QString articleNumber;
    QString name;
    QString description;
    double vatRate = 0;
    std::optional<double> price;
};
std::optional<OfferArticle> LoadOfferArticle(store::Database& db, const OfferDraft& draft,
                                             qint64 articleId);
// By scanned article number, always price group 1; nullopt for an unknown or nameless article.
std::optional<OfferArticle> FindOfferArticle(store::Database& db, const OfferDraft& draft,
                                             const QString& articleNumber);

// The list: saved offers, newest date first.
struct OfferListRow {
    qint64 id = 0;
    qint64 key = 0;
    qint64 customerId = 0;
    qint64 number = 0;
    QDate date;
    QDate validUntil;
    QString customerNumber;
    QString customer;
    double net = 0;
    double gross = 0;
};
std::vector<OfferListRow> LoadOfferList(store::Database& db);

// Deletes the offer with its positions in one transaction.
void DeleteOffer(store::Database& db, qint64 key);

// A new offer with the positions of `sourceKey` (no recipient); false when the user wants to
// finish the current one first.
bool CopyOffer(store::Database& db, const Settings& settings, Ui& ui, OfferDraft& draft,
               qint64 sourceKey, const QDate& today = QDate::currentDate());

// Subject and body of the offer mail; the salutation line only when mailing from the editor.
// nullopt when the offer has no customer.
std::optional<devices::MailMessage> OfferMail(store::Database& db, qint64 key, bool withSalutation);

}  // namespace quorvin::invoicing
