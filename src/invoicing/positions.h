#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "common/ui.h"
#include "invoicing/invoice_draft.h"
#include "store/database.h"

namespace quorvin::invoicing {

// A row of rechnungen_artikel. Text rows have no VAT rate.
struct Position {
    qint64 id = 0;
    qint64 invoiceKey = 0;          // RGID
    qint64 invoiceNumber = 0;       // RGNR
    QString articleNumber;          // Art_Nr
    QString name;                   // Art_Name
    QDate date;                     // Art_Datum
    double quantity = 0;            // Art_Menge
    double unitPrice = 0;           // Art_Einzelpreis, undiscounted
    std::optional<double> vatRate;  // Art_Steuersatz
    QString description;            // Art_Beschr
    double discount = 0;            // Art_Rabatt, percent
    double total = 0;               // Art_Gesamt
    double maxQuantity = 0;         // Art_Max, 0 = unlimited
    int group = 1;                  // Art_Gruppe

    bool IsTextRow() const { return !vatRate.has_value(); }
};

// A position about to be added; the total is computed on insertion.
struct NewPosition {
    QString articleNumber;
    QString name;
    QString description;
    QDate date;
    double quantity = 1;
    double unitPrice = 0;
    double vatRate = 0;
    double discount = 0;
    double maxQuantity = 0;
    int group = 1;
    // A total taken over as it is (positions copied from an offer or a model invoice); computed
    // from quantity, price and discount when empty.
    std::optional<double> total;
};

// What an article brings to a new position before the user's answers (date, quantity, discount,
// and a price or description where the article has none).
struct ArticleDefaults {
    QString articleNumber;
    QString name;
    QString description;
    double vatRate = 0;
    std::optional<double> unitPrice;  // nullopt when the article has no price
    double stockLimit = 0;            // da as a number, 0 when the article keeps no stock
};

// VAT rate of a new position from the article's ve: 0 without VAT or for business customers
// abroad; an unreadable rate counts as 0.
double NewPositionVatRate(const QString& ve, const InvoiceDraft& draft);

// nullopt when the article key names no article. Price group 2 takes preis2; a barcode scan
// always takes preis (byBarcode).
std::optional<ArticleDefaults> LoadArticleDefaults(store::Database& db, const InvoiceDraft& draft,
                                                   qint64 articleId, bool byBarcode = false);

// Total of a position added from the article list, an offer or a barcode: the discounted price
// and then the total rounded to cents, halves away from zero.
double TotalWhenAdded(double quantity, double unitPrice, double discountPercent);
// Total after an edit in the list: rounded once, halves to the even cent.
double TotalWhenEdited(double quantity, double unitPrice, double discountPercent);

qint64 AddPosition(store::Database& db, const InvoiceDraft& draft, const NewPosition& position);

// A text row printed after the positions entered before it; nothing when the text is empty.
std::optional<qint64> AddTextRow(store::Database& db, const InvoiceDraft& draft,
                                 const QString& text);

enum class PositionField { Quantity, UnitPrice, Discount };

// Changes quantity, unit price or discount of a position and recomputes its total. A quantity
// above the position's maximum is cut to it with a notice. Returns the stored row.
Position UpdatePosition(store::Database& db, Ui& ui, qint64 positionId, PositionField field,
                        double value);

// The fields that do not change the total.
struct PositionDetails {
    QString articleNumber;
    QString name;
    QString description;
    QDate date;
    int group = 1;
};
void UpdatePositionDetails(store::Database& db, qint64 positionId, const PositionDetails& details);

void DeletePosition(store::Database& db, qint64 positionId);

std::optional<Position> LoadPosition(store::Database& db, qint64 positionId);
// The priced positions of an invoice number (what is booked).
std::vector<Position> LoadPositions(store::Database& db, qint64 invoiceNumber);
// The positions and text rows of an invoice number as the editor lists them.
std::vector<Position> LoadListRows(store::Database& db, qint64 invoiceNumber);
// Changes the text of a text row.
void UpdateTextRow(store::Database& db, qint64 rowId, const QString& text);
// SUM(Art_Gesamt) of every row of the invoice key.
double Subtotal(store::Database& db, qint64 invoiceKey);

}  // namespace quorvin::invoicing
