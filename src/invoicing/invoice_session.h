#pragma once

#include <optional>
#include <vector>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "invoicing/invoice_draft.h"
#include "invoicing/invoice_output.h"
#include "invoicing/positions.h"
#include "invoicing/save_commands.h"

namespace quorvin::invoicing {

// The invoice the editor is writing, with every command the editor runs on it. The editor binds
// its controls to Draft() and calls these; database errors are thrown for the command runner.
class InvoiceSession {
  public:
    InvoiceSession(store::Database& db, const Settings& settings, QString dataFolder, Ui& ui,
                   InvoicePrinter& printer, devices::MailModule& mail);
    InvoiceSession(const AppContext& ctx, InvoicePrinter& printer, devices::MailModule& mail);

    InvoiceDraft& Draft() { return draft_; }
    const InvoiceDraft& Draft() const { return draft_; }

    // Opening the editor and "Neue Rechnung" (which first discards the current invoice).
    void Open();
    void NewInvoice();
    // Closing the editor: keeps the tax mode for the next time and discards the invoice.
    void Close();
    // Gives the number back or books, as the user chooses.
    void Discard();

    // False when the key names no customer.
    bool ChooseRecipient(qint64 customerId);
    void SetInvoiceDate(const QDate& date) { draft_.SetInvoiceDate(date); }

    std::optional<ArticleDefaults> ArticleDefaultsFor(qint64 articleId, bool byBarcode = false);
    qint64 AddPosition(const NewPosition& position);
    // An article as a position with the given date, quantity and discount: the article's rate,
    // the price of the price group (0 without price) and its stock as maximum quantity.
    std::optional<qint64> AddArticlePosition(qint64 articleId, const QDate& date, double quantity,
                                             double discount);
    std::optional<qint64> AddTextAfter(const QString& text);
    Position UpdatePosition(qint64 positionId, PositionField field, double value);
    void UpdatePositionDetails(qint64 positionId, const PositionDetails& details);
    void UpdateTextRow(qint64 rowId, const QString& text);
    void DeletePosition(qint64 positionId);
    // The priced positions; ListRows() adds the text rows in their place.
    std::vector<Position> Positions();
    std::vector<Position> ListRows();
    double Subtotal();

    bool Book();
    bool SaveOnly();
    bool SaveAndPrint();
    bool SaveAndMail();

  private:
    store::Database& db_;
    const Settings& settings_;
    QString dataFolder_;
    Ui& ui_;
    InvoicePrinter& printer_;
    devices::MailModule& mail_;
    InvoiceDraft draft_;
};

}  // namespace quorvin::invoicing
