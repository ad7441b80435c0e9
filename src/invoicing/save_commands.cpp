/*
 * Implements the three save commands of the invoice editor and builds the invoice e-mail. Each
 * command checks for a recipient, books the draft through BookInvoice, runs its printing or
 * mailing inside RunCommand, and then resets the draft with StartNewInvoice. When the check or the
 * booking fails, nothing after it runs and the command answers false. The mail text is built from
 * texte row 1 and the sender data, joined with CR LF.
 */
#include "invoicing/save_commands.h"

#include "common/text_utils.h"
#include "invoicing/booking.h"
#include "invoicing/numbering.h"
#include "store/run_command.h"
#include "store/sender_data.h"

namespace quorvin::invoicing {

namespace {

// Reads the literal as UTF-8, which the umlauts in the messages need.
QString S(const char* text) { return QString::fromUtf8(text); }

bool CheckRecipient(Ui& ui, const InvoiceDraft& draft) {
    // Every save command calls this before booking, so a draft without a recipient is never
    // booked.
    if (draft.recipient) return true;
    ui.ShowNotice(
        S("Sie haben keinen Empfänger ausgewählt! \r\n\r\nBitte wählen Sie zuerst einen "
          "Empfänger aus!"));
    return false;
}

}  // namespace

QString InvoiceNumberPrefix(const Settings& settings, const QDate& today) {
    const QString zusatz = settings.ReadSetting(S("Design"), S("Zusatz"));
    // Any other value, including an empty one, is used unchanged; "Year" gives the four-digit year
    // of today.
    return zusatz == S("Year") ? today.toString(S("yyyy")) : zusatz;
}

QString InvoiceMailBody(store::Database& db, const QString& salutation, const QString& name) {
    const store::SenderData sender = store::LoadSenderData(db);
    const QString text = db.Scalar(S("SELECT t8 FROM texte WHERE id = 1")).toString();
    QStringList lines;
    // The general salutation stands alone; any other salutation is followed by a space and the
    // recipient's name.
    lines << (salutation == S("Sehr geehrte Damen und Herren")
                  ? salutation
                  : salutation + QLatin1Char(' ') + name);
    lines << QString() << text << QString() << S("Mit freundlichen Grüßen,") << QString();
    lines << sender.companyName << sender.lastName + QLatin1Char(' ') + sender.firstName
          << sender.street << sender.postcodeTown;
    // Only the country line is left out when it is empty; other empty sender fields still produce
    // empty lines.
    if (!sender.country.isEmpty()) lines << sender.country;
    lines << QString() << S("Telefon: ") + sender.phone << S("Telefax: ") + sender.fax
          << sender.email << sender.website << sender.taxNumber;
    return lines.join(S("\r\n"));
}

devices::MailMessage InvoiceMail(store::Database& db, const InvoiceDraft& draft,
                                 const QString& prefix) {
    // Dereferenced without a check, so callers must have passed CheckRecipient first, as
    // SaveAndMail does.
    const Recipient& r = *draft.recipient;
    devices::MailMessage m;
    m.to = r.email;
    // For example, prefix "R" and number 17 give "Rechnung R-17 vom " followed by GermanDate of
    // the invoice date.
    m.subject = S("Rechnung ") + prefix + QLatin1Char('-') + QString::number(draft.number) +
                S(" vom ") + GermanDate(draft.invoiceDate);
    m.body = InvoiceMailBody(db, r.salutation, r.name);
    return m;
}

bool SaveOnly(SaveContext& ctx, InvoiceDraft& draft) {
    if (!CheckRecipient(ctx.ui, draft)) return false;
    if (!BookInvoice(ctx.db, ctx.ui, draft)) return false;
    StartNewInvoice(ctx.db, ctx.settings, draft);
    return true;
}

bool SaveAndPrint(SaveContext& ctx, InvoiceDraft& draft) {
    if (!CheckRecipient(ctx.ui, draft)) return false;
    const bool deliveryNote = ctx.settings.ReadSettingBool(S("Setting"), S("LS"));
    if (!BookInvoice(ctx.db, ctx.ui, draft)) return false;
    // Copied into a local after BookInvoice, so the print step uses the key of the invoice just
    // booked.
    const qint64 key = draft.key;
    store::RunCommand(ctx.ui, S("Rechnung drucken"), [&] {
        // The delivery note prints only when the invoice itself printed and Setting/LS is on.
        if (ctx.printer.PrintInvoice(key, PrintMode::Print) && deliveryNote) {
            ctx.printer.PrintDeliveryNote(key);
        }
    });
    // Reached whatever PrintInvoice answered, so the draft is reset even when printing failed.
    StartNewInvoice(ctx.db, ctx.settings, draft);
    return true;
}

bool SaveAndMail(SaveContext& ctx, InvoiceDraft& draft) {
    if (!CheckRecipient(ctx.ui, draft)) return false;
    // Checked before BookInvoice, so an invoice that cannot be mailed is not booked.
    if (draft.recipient->email.isEmpty()) {
        ctx.ui.ShowNotice(
            S("Das Mailmodul konnte keine E-Mailadresse des Empfängers "
              "finden!\r\n\r\nBitte drucken Sie die Rechnung aus! Der Vorgang wird "
              "angehalten!"));
        return false;
    }
    const bool deliveryNote = ctx.settings.ReadSettingBool(S("Setting"), S("LS"));
    const bool invoiceCopy = ctx.settings.ReadSettingBool(S("Setting"), S("RG_Kopie"));
    // The prefix is taken from the settings and today's date before booking.
    const QString prefix = InvoiceNumberPrefix(ctx.settings);
    if (!BookInvoice(ctx.db, ctx.ui, draft)) return false;
    const qint64 key = draft.key;
    store::RunCommand(ctx.ui, S("Rechnung mailen"), [&] {
        if (deliveryNote) ctx.printer.PrintDeliveryNote(key);
        if (invoiceCopy) ctx.printer.PrintInvoice(key, PrintMode::Print);
        // A failed export skips the mail, but the invoice stays booked and the draft is still
        // reset below.
        if (!ctx.printer.PrintInvoice(key, PrintMode::Export)) return;
        devices::MailMessage message = InvoiceMail(ctx.db, draft, prefix);
        message.attachments = ctx.printer.ExportedFiles();
        ctx.mail.Send(message);
    });
    StartNewInvoice(ctx.db, ctx.settings, draft);
    return true;
}

}  // namespace quorvin::invoicing
