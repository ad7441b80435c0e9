/*
 * Reads and writes the rows of rechnungen_artikel for one invoice and computes position totals.
 * Every select uses one column list and maps rows with ReadPosition, so the list, a single load
 * and the booked positions share one layout. Text rows are inserted without a VAT rate, and that
 * NULL rate is what tells them apart: LoadPositions leaves them out, UpdateTextRow touches only
 * them, and Position::IsTextRow tests it. A total computed on insert rounds the discounted price
 * first, while one computed after an edit rounds only once. Article defaults come from the artikel
 * table, with the price chosen by the recipient's price group.
 */
#include "invoicing/positions.h"

#include <QSqlQuery>
#include <cmath>

#include "common/money.h"
#include "common/text_utils.h"

namespace quorvin::invoicing {

namespace {

// The order must match the indices read in ReadPosition.
const QString kPositionColumns = QStringLiteral(
    "id, RGID, RGNR, Art_Nr, Art_Name, Art_Datum, Art_Menge, Art_Einzelpreis, Art_Steuersatz, "
    "Art_Beschr, Art_Rabatt, Art_Gesamt, Art_Max, Art_Gruppe");

Position ReadPosition(const QSqlQuery& q) {
    Position p;
    p.id = q.value(0).toLongLong();
    p.invoiceKey = q.value(1).toLongLong();
    p.invoiceNumber = q.value(2).toLongLong();
    p.articleNumber = q.value(3).toString();
    p.name = q.value(4).toString();
    // Only the first ten characters are parsed as an ISO date, so a time after the date part is
    // ignored; anything else gives an invalid QDate.
    p.date = QDate::fromString(q.value(5).toString().left(10), Qt::ISODate);
    p.quantity = q.value(6).toDouble();
    p.unitPrice = q.value(7).toDouble();
    // A NULL rate leaves vatRate empty, which marks the row as text.
    if (!q.value(8).isNull()) p.vatRate = q.value(8).toDouble();
    p.description = q.value(9).toString();
    p.discount = q.value(10).toDouble();
    p.total = q.value(11).toDouble();
    // An unreadable Art_Max becomes 0, which means unlimited.
    p.maxQuantity = ParseStoredNumber(q.value(12)).value_or(0.0);
    // A NULL group counts as group 1.
    p.group = q.value(13).isNull() ? 1 : q.value(13).toInt();
    return p;
}

}  // namespace

double NewPositionVatRate(const QString& ve, const InvoiceDraft& draft) {
    // A locked tax state or a tax-free delivery gives 0 whatever ve says.
    if (draft.taxLocked || draft.TaxFreeDelivery()) return 0.0;
    return ParseStoredNumber(ve).value_or(0.0);
}

std::optional<ArticleDefaults> LoadArticleDefaults(store::Database& db, const InvoiceDraft& draft,
                                                   qint64 articleId, bool byBarcode) {
    QSqlQuery q = db.Query(QStringLiteral("SELECT artikelnummer, artikelname, beschreibung, ve, "
                                          "preis, preis2, da FROM artikel WHERE ID = :id"),
                           {{QStringLiteral(":id"), articleId}});
    if (!q.next()) return std::nullopt;
    ArticleDefaults a;
    a.articleNumber = q.value(0).toString();
    a.name = q.value(1).toString();
    a.description = q.value(2).toString();
    a.vatRate = NewPositionVatRate(q.value(3).toString(), draft);
    // A barcode scan or a missing recipient uses group 1; group 2 reads preis2 (column 5), and
    // every other group reads preis.
    const int group = byBarcode || !draft.recipient ? 1 : draft.recipient->priceGroup;
    const QVariant price = q.value(group == 2 ? 5 : 4);
    // A NULL or blank price leaves unitPrice empty, so the caller has to ask for one.
    if (!price.isNull() && !price.toString().trimmed().isEmpty()) {
        a.unitPrice = ParseStoredNumber(price);
    }
    a.stockLimit = ParseStoredNumber(q.value(6)).value_or(0.0);
    return a;
}

double TotalWhenAdded(double quantity, double unitPrice, double discountPercent) {
    // Without a discount there is no discounted price to round: a price with more decimals
    // (0,125 per screw) multiplies exactly, 100 screws cost 12,50.
    const double discounted = discountPercent == 0.0
                                  ? unitPrice
                                  : AmountValue(unitPrice - unitPrice / 100.0 * discountPercent);
    // With a discount the price is rounded first: 0,125 less 10% is 0,1125, which rounds to 0,11,
    // so 100 pieces give 11,00.
    return AmountValue(quantity * discounted);
}

double TotalWhenEdited(double quantity, double unitPrice, double discountPercent) {
    // The discounted price is not rounded on its own: the same 100 × 0,1125 gives 11,25, not the
    // 11,00 that TotalWhenAdded gives.
    return DecimalRound(2, 1, quantity * (unitPrice - unitPrice / 100.0 * discountPercent));
}

qint64 AddPosition(store::Database& db, const InvoiceDraft& draft, const NewPosition& p) {
    // Priced positions get Art_Position 1 here, text rows get 0; a total that is present, even 0,
    // is stored as given instead of being computed.
    return db.Insert(
        QStringLiteral("INSERT INTO rechnungen_artikel (RGID, RGNR, Art_Nr, Art_Name, Art_Datum, "
                       "Art_Menge, Art_Einzelpreis, Art_Steuersatz, Art_Beschr, Art_Rabatt, "
                       "Art_Gesamt, Art_Max, Art_Gruppe, Art_Position) VALUES (:key, :nr, "
                       ":artnr, :name, :datum, :menge, :preis, :satz, :beschr, :rabatt, "
                       ":gesamt, :max, :gruppe, 1)"),
        {{QStringLiteral(":key"), draft.key},
         {QStringLiteral(":nr"), draft.number},
         {QStringLiteral(":artnr"), p.articleNumber},
         {QStringLiteral(":name"), p.name},
         {QStringLiteral(":datum"), p.date},
         {QStringLiteral(":menge"), p.quantity},
         {QStringLiteral(":preis"), p.unitPrice},
         {QStringLiteral(":satz"), p.vatRate},
         {QStringLiteral(":beschr"), p.description},
         {QStringLiteral(":rabatt"), p.discount},
         {QStringLiteral(":gesamt"),
          p.total ? *p.total : TotalWhenAdded(p.quantity, p.unitPrice, p.discount)},
         {QStringLiteral(":max"), p.maxQuantity},
         {QStringLiteral(":gruppe"), p.group}});
}

std::optional<qint64> AddTextRow(store::Database& db, const InvoiceDraft& draft,
                                 const QString& text) {
    // An empty text creates no row; the VAT rate is not written, and the NULL rate is what the
    // other functions read as a text row.
    if (text.isEmpty()) return std::nullopt;
    return db.Insert(QStringLiteral("INSERT INTO rechnungen_artikel (RGID, RGNR, Art_Beschr, "
                                    "Art_Gruppe, Art_Position) VALUES (:key, :nr, :text, 1, 0)"),
                     {{QStringLiteral(":key"), draft.key},
                      {QStringLiteral(":nr"), draft.number},
                      {QStringLiteral(":text"), text}});
}

std::optional<Position> LoadPosition(store::Database& db, qint64 positionId) {
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT %1 FROM rechnungen_artikel WHERE id = :id").arg(kPositionColumns),
        {{QStringLiteral(":id"), positionId}});
    if (!q.next()) return std::nullopt;
    return ReadPosition(q);
}

Position UpdatePosition(store::Database& db, Ui& ui, qint64 positionId, PositionField field,
                        double value) {
    // Reads the row from the database again rather than trusting the caller's copy, and throws
    // when the row has been deleted.
    auto loaded = LoadPosition(db, positionId);
    if (!loaded) throw store::DbError(QStringLiteral("Der Posten ist nicht mehr vorhanden."));
    Position p = *loaded;
    switch (field) {
        case PositionField::Quantity:
            p.quantity = value;
            // The exact quantity counts: 3,4 of a stock of 3 is as impossible as 4.
            if (p.maxQuantity != 0 && value > p.maxQuantity) {
                ui.ShowNotice(QStringLiteral("Die maximale verfügbare Menge beträgt %1. Die Menge "
                                             "wird deshalb auf diese Größe angepasst!")
                                  .arg(FormatGeneral(p.maxQuantity)));
                p.quantity = p.maxQuantity;
            }
            break;
        case PositionField::UnitPrice:
            p.unitPrice = value;
            break;
        case PositionField::Discount:
            p.discount = value;
            break;
    }
    // The total is recomputed whichever of the three fields changed.
    p.total = TotalWhenEdited(p.quantity, p.unitPrice, p.discount);
    // Only quantity, price, discount and total are written; the VAT rate and the details stay as
    // they are.
    db.Execute(QStringLiteral("UPDATE rechnungen_artikel SET Art_Menge = :menge, "
                              "Art_Einzelpreis = :preis, Art_Rabatt = :rabatt, "
                              "Art_Gesamt = :gesamt WHERE id = :id"),
               {{QStringLiteral(":menge"), p.quantity},
                {QStringLiteral(":preis"), p.unitPrice},
                {QStringLiteral(":rabatt"), p.discount},
                {QStringLiteral(":gesamt"), p.total},
                {QStringLiteral(":id"), positionId}});
    return p;
}

void UpdatePositionDetails(store::Database& db, qint64 positionId, const PositionDetails& d) {
    // Overwrites all five detail fields, so the caller must pass the unchanged values too.
    db.Execute(QStringLiteral("UPDATE rechnungen_artikel SET Art_Nr = :artnr, Art_Name = :name, "
                              "Art_Beschr = :beschr, Art_Datum = :datum, Art_Gruppe = :gruppe "
                              "WHERE id = :id"),
               {{QStringLiteral(":artnr"), d.articleNumber},
                {QStringLiteral(":name"), d.name},
                {QStringLiteral(":beschr"), d.description},
                {QStringLiteral(":datum"), d.date},
                {QStringLiteral(":gruppe"), d.group},
                {QStringLiteral(":id"), positionId}});
}

void DeletePosition(store::Database& db, qint64 positionId) {
    db.Execute(QStringLiteral("DELETE FROM rechnungen_artikel WHERE id = :id"),
               {{QStringLiteral(":id"), positionId}});
}

std::vector<Position> LoadPositions(store::Database& db, qint64 invoiceNumber) {
    std::vector<Position> rows;
    // Rows with a NULL rate, the text rows, are left out; the sort by group and then id keeps the
    // order of entry within a group.
    QSqlQuery q = db.Query(QStringLiteral("SELECT %1 FROM rechnungen_artikel WHERE RGNR = :nr "
                                          "AND NOT Art_Steuersatz IS NULL "
                                          "ORDER BY Art_Gruppe ASC, id ASC")
                               .arg(kPositionColumns),
                           {{QStringLiteral(":nr"), invoiceNumber}});
    while (q.next()) rows.push_back(ReadPosition(q));
    return rows;
}

std::vector<Position> LoadListRows(store::Database& db, qint64 invoiceNumber) {
    std::vector<Position> rows;
    // Same order as LoadPositions but with the text rows included, so a text row sits after the
    // rows of its group that were entered before it.
    QSqlQuery q = db.Query(QStringLiteral("SELECT %1 FROM rechnungen_artikel WHERE RGNR = :nr "
                                          "ORDER BY Art_Gruppe ASC, id ASC")
                               .arg(kPositionColumns),
                           {{QStringLiteral(":nr"), invoiceNumber}});
    while (q.next()) rows.push_back(ReadPosition(q));
    return rows;
}

void UpdateTextRow(store::Database& db, qint64 rowId, const QString& text) {
    db.Execute(QStringLiteral("UPDATE rechnungen_artikel SET Art_Beschr = :text "
                              "WHERE id = :id AND Art_Steuersatz IS NULL"),
               {{QStringLiteral(":text"), text}, {QStringLiteral(":id"), rowId}});
}

double Subtotal(store::Database& db, qint64 invoiceKey) {
    return db
        .Scalar(QStringLiteral("SELECT TOTAL(Art_Gesamt) FROM rechnungen_artikel "
                               "WHERE RGID = :key"),
                {{QStringLiteral(":key"), invoiceKey}})
        .toDouble();
}

}  // namespace quorvin::invoicing
