/*
 * Holds one InvoiceDraft and forwards every editor command to the numbering, booking and position
 * functions, passing the database, settings, UI, printer and mail module it was built with. Open
 * reserves a number for the draft. NewInvoice first discards the current invoice and then reserves
 * a new number. Close stores the tax mode and then discards. Position reads are keyed by the
 * draft's number, while the subtotal is keyed by its row key. The save commands bundle the same
 * references into a SaveContext on each call.
 */
#include "invoicing/invoice_session.h"

#include "common/program_folder.h"
#include "invoicing/booking.h"
#include "invoicing/numbering.h"
#include "platform/eu_countries.h"

namespace quorvin::invoicing {

InvoiceSession::InvoiceSession(store::Database& db, const Settings& settings, QString dataFolder,
                               Ui& ui, InvoicePrinter& printer, devices::MailModule& mail)
    : db_(db),
      settings_(settings),
      dataFolder_(std::move(dataFolder)),
      ui_(ui),
      printer_(printer),
      mail_(mail) {}

InvoiceSession::InvoiceSession(const AppContext& ctx, InvoicePrinter& printer,
                               devices::MailModule& mail)
    : InvoiceSession(ctx.db, ctx.settings, ctx.folder.DataFolder(), ctx.ui, printer, mail) {}

// Reserves without discarding first, so it belongs to a fresh showing; a draft that still holds a
// number must go through NewInvoice or Close instead.
void InvoiceSession::Open() { StartNewInvoice(db_, settings_, draft_); }

void InvoiceSession::NewInvoice() {
    // Discarding comes first so the old number is pooled or booked before draft_ is reset to the
    // newly reserved one.
    Discard();
    StartNewInvoice(db_, settings_, draft_);
}

void InvoiceSession::Close() {
    // Tax mode 1 is stored as 1 in "Bruttopreise", and every other mode is stored as 0; this is
    // written before Discard resets nothing of the draft.
    settings_.WriteSettingInt(QStringLiteral("User"), QStringLiteral("Bruttopreise"),
                              draft_.taxMode == 1 ? 1 : 0);
    Discard();
}

void InvoiceSession::Discard() { DiscardCurrentInvoice(db_, ui_, draft_); }

bool InvoiceSession::ChooseRecipient(qint64 customerId) {
    const auto customer = LoadRecipient(db_, customerId);
    if (!customer) return false;
    // The country list and VAT prefixes are loaded on each call, and the same two lists go to
    // SetRecipient and to the check below, so the draft and the notice agree.
    const QStringList euCountries = EuCountriesFor(settings_, dataFolder_);
    const QStringList vatPrefixes = platform::EuVatPrefixes(dataFolder_);
    draft_.SetRecipient(*customer, euCountries, vatPrefixes);
    // The notice only informs; the recipient is set and true is returned either way.
    if (TaxedForWantOfVatId(*customer, euCountries, vatPrefixes)) {
        ui_.ShowNotice(QStringLiteral(
            "Die Rechnung wird mit deutscher Umsatzsteuer geschrieben: ohne USt-IdNr. des Kunden "
            "keine steuerfreie innergemeinschaftliche Lieferung (§ 6a UStG).\n\nTragen Sie die "
            "USt-IdNr. beim Kunden ein, wenn er eine hat, und wählen Sie ihn danach erneut aus."));
    }
    return true;
}

std::optional<ArticleDefaults> InvoiceSession::ArticleDefaultsFor(qint64 articleId,
                                                                  bool byBarcode) {
    return LoadArticleDefaults(db_, draft_, articleId, byBarcode);
}

qint64 InvoiceSession::AddPosition(const NewPosition& position) {
    return invoicing::AddPosition(db_, draft_, position);
}

std::optional<qint64> InvoiceSession::AddArticlePosition(qint64 articleId, const QDate& date,
                                                         double quantity, double discount) {
    const auto a = LoadArticleDefaults(db_, draft_, articleId);
    if (!a) return std::nullopt;
    NewPosition p;
    p.articleNumber = a->articleNumber;
    p.name = a->name;
    p.description = a->description;
    p.date = date;
    p.quantity = quantity;
    // An article without a price becomes a position at 0.0.
    p.unitPrice = a->unitPrice.value_or(0.0);
    p.vatRate = a->vatRate;
    p.discount = discount;
    // For example, a stock of 5 caps the quantity at 5, while a stock of 0 or less gives 0, which
    // the position code takes as no limit.
    p.maxQuantity = a->stockLimit > 0 ? a->stockLimit : 0;  // sold out: no limit
    return invoicing::AddPosition(db_, draft_, p);
}

std::optional<qint64> InvoiceSession::AddTextAfter(const QString& text) {
    return AddTextRow(db_, draft_, text);
}

Position InvoiceSession::UpdatePosition(qint64 positionId, PositionField field, double value) {
    return invoicing::UpdatePosition(db_, ui_, positionId, field, value);
}

void InvoiceSession::UpdatePositionDetails(qint64 positionId, const PositionDetails& details) {
    invoicing::UpdatePositionDetails(db_, positionId, details);
}

void InvoiceSession::DeletePosition(qint64 positionId) {
    invoicing::DeletePosition(db_, positionId);
}

// Positions and ListRows are read by the draft's invoice number; Subtotal below is read by its row
// key.
std::vector<Position> InvoiceSession::Positions() { return LoadPositions(db_, draft_.number); }

std::vector<Position> InvoiceSession::ListRows() { return LoadListRows(db_, draft_.number); }

void InvoiceSession::UpdateTextRow(qint64 rowId, const QString& text) {
    invoicing::UpdateTextRow(db_, rowId, text);
}

double InvoiceSession::Subtotal() { return invoicing::Subtotal(db_, draft_.key); }

bool InvoiceSession::Book() { return BookInvoice(db_, ui_, draft_); }

bool InvoiceSession::SaveOnly() {
    // A SaveContext is built fresh for each save from the session's references.
    SaveContext ctx{db_, settings_, ui_, printer_, mail_};
    return invoicing::SaveOnly(ctx, draft_);
}

bool InvoiceSession::SaveAndPrint() {
    SaveContext ctx{db_, settings_, ui_, printer_, mail_};
    return invoicing::SaveAndPrint(ctx, draft_);
}

bool InvoiceSession::SaveAndMail() {
    SaveContext ctx{db_, settings_, ui_, printer_, mail_};
    return invoicing::SaveAndMail(ctx, draft_);
}

}  // namespace quorvin::invoicing
