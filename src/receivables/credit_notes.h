#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvin {
class Settings;
class Ui;
namespace store {
class Database;
}
}  // namespace quorvin

namespace quorvin::receivables {

// One finished credit note as the list page shows it.
struct CreditNoteListRow {
    qint64 id = 0;  // gutschriften.ID
    qint64 number = 0;
    QDate date;
    qint64 invoiceId = 0;
    QString invoiceNumber;  // rechnungen.rn
    QDate invoiceDate;      // rechnungen.r1
    QString customer;       // kd_name
    double net = 0, vat = 0, gross = 0;
};
// Credit notes joined with their invoices, highest number first; unfinished headers never show.
std::vector<CreditNoteListRow> ListCreditNotes(store::Database& db);

// An invoice the wizard offers: paid, without cash discount, not credited yet.
struct CreditableInvoice {
    qint64 id = 0;
    QString number;  // rn
    QDate date;      // r1
    QString customer;
    double amount = 0;  // r5
    bool hasCustomer = false;
};
std::vector<CreditableInvoice> CreditableInvoices(store::Database& db);

struct RepaymentTerm {
    qint64 id = 0;
    QString name;  // beschr
    QString text;  // inhalt
};
std::vector<RepaymentTerm> RepaymentTerms(store::Database& db);
// The built-in repayment term that credits the customer account.
constexpr qint64 kAccountTerm = 1;

// One priced position of the credited invoice, from its copy made at booking.
struct CreditPosition {
    qint64 id = 0;  // gutschriften_artikel.id
    QString articleNumber;
    QString name;
    double quantity = 0;
    double unitPrice = 0;
    double rate = 0;
    double discount = 0;
    double billed = 0;  // Art_Gesamt as booked
    double total = 0;   // what is credited; lowered by the user for a part credit
    bool ticked = false;
};

// The tax mode combo "Steuer".
enum class CreditTaxMode { Net = 0, Gross = 1 };

// A credit note being written: started with a header that holds only its number, then an invoice
// is taken and positions ticked in memory; saving writes everything in one transaction.
class CreditNoteSession {
  public:
    CreditNoteSession(store::Database& db, const Settings& settings, Ui& ui);

    // "Neue Gutschrift": the next number, and a header row holding only it.
    void Start(const QDate& today);
    // Takes the invoice chosen in the wizard. Without one the start is given up: the header goes
    // and the user is told.
    bool TakeInvoice(std::optional<qint64> invoiceId);
    // DiscardUnfinishedCreditNote: true when the caller may go on.
    bool Discard();
    // Removes an unfinished header without asking (the wizard was cancelled).
    void Abandon();
    // The editor's fields cleared after saving or discarding.
    void Reset();

    // The tick and the credited total of a grid row. A total outside 0 … billed is refused with
    // a message and changes nothing.
    void SetTicked(int row, bool ticked);
    bool SetTotal(int row, double total);

    // SaveCreditNote: true when saved.
    bool Save();

    bool Started() const { return headerId_ != 0; }
    bool HasInvoice() const { return invoiceId_ != 0; }
    qint64 HeaderId() const { return headerId_; }
    qint64 Number() const { return number_; }
    qint64 InvoiceId() const { return invoiceId_; }
    qint64 CustomerId() const { return customerId_; }
    QString InvoiceNumber() const { return invoiceNumber_; }
    QString CustomerEmail() const { return email_; }
    const QStringList& RecipientLines() const { return recipient_; }
    const std::vector<CreditPosition>& Positions() const { return positions_; }

    QDate date;
    std::optional<qint64> termId;
    CreditTaxMode taxMode = CreditTaxMode::Net;
    bool taxEnabled = true;

  private:
    store::Database& db_;
    const Settings& settings_;
    Ui& ui_;
    qint64 headerId_ = 0;
    qint64 number_ = 0;
    qint64 invoiceId_ = 0;
    double discount_ = 0;
    qint64 customerId_ = 0;
    QString invoiceNumber_;
    QString email_;
    QStringList recipient_;
    std::vector<CreditPosition> positions_;
};

}  // namespace quorvin::receivables
