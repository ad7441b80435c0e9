#pragma once

#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::invoicing {

struct InvoiceDraft;

struct ReservedNumber {
    qint64 number = 0;  // rechnungen.rn
    qint64 key = 0;     // rechnungen.id of the placeholder row
};

// The next invoice number: the oldest pool entry, else the number after that of the newest
// invoice row, with its placeholder row. Taking the pool entry and computing the next number
// happen under one write lock, so two program instances never get the same number. The number
// is marked as held by this connection until it is booked or given back.
ReservedNumber ReserveInvoiceNumber(store::Database& db);

// Gives the draft's number back to the pool, or books the invoice when it has priced positions
// and the user wants to keep it. Answering No deletes everything written for the number.
void DiscardCurrentInvoice(store::Database& db, Ui& ui, InvoiceDraft& draft);

// Reserves the next number and resets the draft to an empty invoice for it.
void StartNewInvoice(store::Database& db, const Settings& settings, InvoiceDraft& draft);

// Puts the number of every placeholder invoice row (no customer, no date) into the pool of free
// numbers exactly once, whatever the last run left behind, except the numbers that another
// running program holds: those it is writing stay out of the pool. Run at start.
void RepairFreeNumbers(store::Database& db);

}  // namespace quorvin::invoicing
