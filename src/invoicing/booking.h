#pragma once

#include <QDate>

#include "common/ui.h"
#include "invoicing/invoice_draft.h"
#include "store/database.h"

namespace quorvin::invoicing {

// Books the draft: checks it, asks the reorder questions, then writes stock, reorders, VAT
// summary, journal row, customer credit, credit-note copies, the invoice row, both statistics
// and the resubmission in one transaction. False when a check refused it (the user has been
// told; nothing was written). A database error is thrown and leaves nothing of the booking.
bool BookInvoice(store::Database& db, Ui& ui, InvoiceDraft& draft,
                 const QDate& today = QDate::currentDate());

}  // namespace quorvin::invoicing
