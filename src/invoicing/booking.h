#pragma once

#include <QDate>
#include <QVariant>
#include <optional>

#include "common/ui.h"
#include "invoicing/invoice_draft.h"
#include "store/database.h"

namespace quorvin::invoicing {

// A row for the reorder list (bestellungen), asked for when a document runs short of stock.
struct Reorder {
    QVariant supplierId;
    QString supplier;
    QString article;
    QString quantity;
};

// What the stock questions need to know about an article.
struct ArticleStock {
    qint64 id = 0;
    QString name;
    QString description;
    QVariant supplierId;
    std::optional<double> stock;    // nullopt: keeps no stock
    std::optional<double> minimum;  // nullopt: unreadable
};

// The first article with that number; nullopt when there is none.
std::optional<ArticleStock> FindArticle(store::Database& db, const QString& articleNumber);
// The reorder of `quantity` (as typed) of the article from its supplier.
Reorder MakeReorder(store::Database& db, const ArticleStock& article, const QString& quantity);
// Writes the reorder; the caller holds the transaction.
void StoreReorder(store::Database& db, const Reorder& reorder, const QDate& today);

// Books the draft: checks it, asks the reorder questions, then writes stock, reorders, VAT
// summary, journal row, customer credit, credit-note copies, the invoice row, both statistics
// and the resubmission in one transaction. False when a check refused it (the user has been
// told; nothing was written). A database error is thrown and leaves nothing of the booking.
bool BookInvoice(store::Database& db, Ui& ui, InvoiceDraft& draft,
                 const QDate& today = QDate::currentDate());

}  // namespace quorvin::invoicing
