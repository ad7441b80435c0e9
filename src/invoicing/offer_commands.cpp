/*
 * Runs the offer editor's commands on one OfferDraft. It asks the user through Ui and
 * EditorDialogs, and it writes through the offer storage functions. Open resets the draft and
 * removes unfinished offers. NewOffer and Close first discard the unfinished offer, and they stop
 * when that returns false. Position commands do nothing while draft_.key is 0. The save commands
 * finish the offer, clear its key, print or mail inside RunCommand, and then start a new offer.
 */
#include "invoicing/offer_commands.h"

#include "common/money.h"
#include "common/text_utils.h"
#include "store/run_command.h"

namespace quorvin::invoicing {

namespace {

// Converts the UTF-8 literals so that umlauts in the messages survive.
QString S(const char* text) { return QString::fromUtf8(text); }

const char* const kCancelled =
    "Sie haben auf abbrechen gedrückt - die Angebotserstellung wird angehalten!\n\n"
    "Bitte mit erneuter Artikelauswahl fortfahren!";

const char* const kNoAddress =
    "Das Mailmodul konnte keine E-Mailadresse des Empfängers finden!\r\n\r\nBitte drucken Sie "
    "die Rechnung aus! Der Vorgang wird angehalten!";

}  // namespace

OfferCommands::OfferCommands(store::Database& db, const Settings& settings, Ui& ui,
                             EditorDialogs& dialogs, OfferPrinter& printer,
                             devices::MailModule& mail)
    : db_(db), settings_(settings), ui_(ui), dialogs_(dialogs), printer_(printer), mail_(mail) {}

void OfferCommands::Open() {
    // Assigning a fresh value before Reset leaves no field of a previous offer behind.
    draft_ = OfferDraft{};
    draft_.Reset(settings_);
    RemoveUnfinishedOffers(db_);
}

bool OfferCommands::NewOffer() {
    // When discarding is refused, the current offer stays open and no new one is started.
    if (!DiscardUnfinishedOffer(db_, ui_, draft_)) return false;
    StartNewOffer(db_, settings_, ui_, draft_);
    return true;
}

bool OfferCommands::Close() { return DiscardUnfinishedOffer(db_, ui_, draft_); }

bool OfferCommands::ChooseRecipient() {
    // A cancelled dialog or an unknown customer returns false and leaves the draft's recipient
    // unchanged.
    const auto id = dialogs_.ChooseCustomer();
    if (!id) return false;
    const auto customer = LoadRecipient(db_, *id);
    if (!customer) return false;
    draft_.SetRecipient(*customer);
    return true;
}

bool OfferCommands::NewCustomer() {
    dialogs_.NewCustomer();
    // After the new-customer window, the recipient is still picked in the chooser, and the result
    // comes from that choice.
    return ChooseRecipient();
}

std::optional<QDate> OfferCommands::AskDate(const QString& name) {
    // The prompt proposes today. After an invalid entry it proposes the mistyped text, so the user
    // can correct it. Cancelling gives nullopt.
    QString proposal = GermanDate(QDate::currentDate());
    for (;;) {
        const auto typed = ui_.AskText(
            S("Leistungsdatum"),
            S("Bitte das Liefer- oder Leistungsdatum des Postens (") + name + S(") angeben!"),
            proposal);
        if (!typed) return std::nullopt;
        const QDate parsed = ParseGermanDate(typed->trimmed());
        if (parsed.isValid()) return parsed;
        ui_.ShowNotice(S("\"%1\" ist kein gültiges Datum.\n\nBitte das Datum in der Form "
                         "TT.MM.JJJJ eingeben, zum Beispiel %2!")
                           .arg(typed->trimmed(), GermanDate(QDate::currentDate())));
        proposal = *typed;
    }
}

std::optional<double> OfferCommands::AskNumber(const QString& caption, const QString& prompt,
                                               const QString& proposal, const QString& whenEmpty,
                                               std::optional<double> atMost) {
    QString shown = proposal;
    for (;;) {
        const auto typed = ui_.AskText(caption, prompt, shown);
        if (!typed) return std::nullopt;
        // Blank input takes whenEmpty; for example, a blank quantity is read as "1".
        const QString text = typed->trimmed().isEmpty() ? whenEmpty : typed->trimmed();
        const auto value = ParseGermanNumber(text);
        if (!value) {
            ui_.ShowNotice(S("\"%1\" ist keine gültige Zahl.\n\nBitte die Zahl ohne "
                             "Währungszeichen und mit Dezimalkomma eingeben, zum Beispiel 12,50!")
                               .arg(text));
        } else if (atMost && *value > *atMost) {
            ui_.ShowNotice(S("Der Rabatt darf höchstens 100 % betragen!"));
        } else {
            return value;
        }
        // Shows the mistyped text again rather than the original proposal.
        shown = *typed;
    }
}

int OfferCommands::AddPositions() {
    // Without an open offer, no article dialog is shown and 0 is returned.
    if (draft_.key == 0) return 0;
    int added = 0;
    for (const qint64 id : dialogs_.ChooseArticles()) {
        const auto a = LoadOfferArticle(db_, draft_, id);
        if (!a) continue;
        NewOfferPosition p;
        p.articleNumber = a->articleNumber;
        p.name = a->name;
        p.description = a->description;
        p.vatRate = a->vatRate;
        const auto date = AskDate(a->name);
        // Each question is asked only when the one before it was answered. The price starts as the
        // article's own price, when it has one.
        std::optional<double> quantity, price = a->price, discount;
        if (date) {
            quantity = AskNumber(S("Menge eingeben"),
                                 S("Bitte die Menge des Postens (") + a->name + S(") angeben!"),
                                 S("1"), S("1"), std::nullopt);
        }
        if (date && quantity && p.description.trimmed().isEmpty() &&
            ui_.AskYesNo(S("Sie haben für den Posten (") + a->name +
                         S(") keine Beschreibung angegeben. Wollen Sie diese jetzt eingeben?"))) {
            p.description = CleanOfferText(dialogs_.AskDescription());
        }
        if (date && quantity && !price) {
            ui_.Message(S("Sie haben für diesen Posten keinen Preis angegeben. Geben Sie jetzt "
                          "bitte den Preis an!"),
                        QString(), MessageKind::Information);
            price = AskNumber(S("Postenpreis eingeben"),
                              S("Bitte den Preis für den Posten eingeben - Ohne Währungszeichen!"),
                              S("0,00"), S("0,00"), std::nullopt);
            // Cancelling the price clears the quantity, so the check below cancels the whole run.
            if (!price) quantity.reset();
        }
        if (date && quantity && price) {
            discount = AskNumber(S("Rabatt eingeben"),
                                 S("Bitte den Rabatt für den Posten angeben! (ohne %)"), S("0"),
                                 S("0"), 100.0);
        }
        // Any cancellation stops the loop: positions already added stay, and the remaining chosen
        // articles are skipped. The count covers only the added positions.
        if (!date || !quantity || !price || !discount) {
            ui_.ShowNotice(S(kCancelled));
            break;
        }
        p.date = *date;
        p.quantity = *quantity;
        p.unitPrice = *price;
        p.discount = *discount;
        AddOfferPosition(db_, draft_.key, p);
        ++added;
    }
    return added;
}

int OfferCommands::ScanBarcodes() {
    if (draft_.key == 0) return 0;
    int added = 0;
    // Repeats until the scan prompt is cancelled or an unknown code is scanned.
    for (;;) {
        const auto code =
            ui_.AskText(S("Barcode-Scan Modul"), S("Bitte mit dem Scannen beginnen!"), QString());
        if (!code) break;
        const auto a = FindOfferArticle(db_, draft_, code->trimmed());
        if (!a) {
            ui_.ShowNotice(
                S("Sie haben einen unbekannten Artikel gescannt!\n\nBitte mit manueller "
                  "Artikelauswahl fortfahren!"));
            break;
        }
        NewOfferPosition p;
        p.articleNumber = a->articleNumber;
        p.name = a->name;
        p.vatRate = a->vatRate;
        if (!a->price) {
            ui_.ShowNotice(
                S("Sie haben einen Artikel ohne Preisangabe gescannt!\n\nBitte den Einzelpreis "
                  "händisch anpassen!"));
        }
        // A priceless article is added at 0.0 after the notice.
        p.unitPrice = a->price.value_or(0.0);
        p.description = a->description;
        if (p.description.trimmed().isEmpty()) {
            const auto typed =
                ui_.AskText(S("Keine Beschreibung vorhanden"),
                            S("Bitte Seriennummer scannen oder Text eingeben!"), QString());
            // A cancelled description prompt leaves an empty, cleaned description.
            p.description = CleanOfferText(typed.value_or(QString()));
        }
        // Scanned positions take the offer date, quantity 1 and no discount, without asking.
        p.date = draft_.offerDate;
        p.quantity = 1;
        p.discount = 0;
        AddOfferPosition(db_, draft_.key, p);
        ++added;
    }
    return added;
}

std::optional<qint64> OfferCommands::AddFreeText() {
    if (draft_.key == 0) return std::nullopt;
    return AddOfferText(db_, draft_.key, CleanOfferText(dialogs_.AskDescription()));
}

bool OfferCommands::DeletePosition(std::optional<qint64> selected) {
    // The confirmation comes first; with nothing selected, a Yes deletes nothing and still returns
    // false.
    if (!ui_.AskYesNo(S("Möchten Sie jetzt den ausgewählten Posten löschen?"))) return false;
    if (!selected) return false;
    DeleteOfferPosition(db_, *selected);
    return true;
}

bool OfferCommands::CheckRecipient() {
    if (draft_.recipient) return true;
    ui_.ShowNotice(
        S("Sie haben keinen Empfänger ausgewählt! \r\n\r\nBitte wählen Sie zuerst einen "
          "Empfänger aus!"));
    return false;
}

bool OfferCommands::SendOffer(qint64 key, bool withSalutation) {
    auto message = OfferMail(db_, key, withSalutation);
    // No mail data for the key gives false. An empty address shows the notice and also gives
    // false.
    if (!message) return false;
    if (message->to.trimmed().isEmpty()) {
        ui_.ShowNotice(S(kNoAddress));
        return false;
    }
    // Only the exported PDF is attached; a failed or empty export ends without sending.
    if (!printer_.PrintOffer(key, PrintMode::Export)) return false;
    const QString pdf = printer_.ExportedPath();
    if (pdf.isEmpty()) return false;
    message->attachments = {pdf};
    const devices::MailResult result = mail_.Send(*message);
    // A mail shown to the user for sending counts as success, as does one sent directly.
    return result == devices::MailResult::Sent || result == devices::MailResult::Displayed;
}

bool OfferCommands::SaveAndPrint() {
    if (!CheckRecipient()) return false;
    if (!FinishOffer(db_, ui_, draft_)) return false;
    // The key is kept in a local for the print lambda. The command returns true and starts a new
    // offer whatever the print does.
    const qint64 key = draft_.key;
    draft_.key = 0;  // saved: no longer the offer being written
    store::RunCommand(ui_, S("Angebot drucken"),
                      [&] { printer_.PrintOffer(key, PrintMode::Print); });
    StartNewOffer(db_, settings_, ui_, draft_);
    return true;
}

bool OfferCommands::SaveAndMail() {
    if (!CheckRecipient()) return false;
    // The address is checked before FinishOffer, so an offer without an e-mail address stays
    // unfinished and editable.
    if (draft_.recipient->email.trimmed().isEmpty()) {
        ui_.ShowNotice(S(kNoAddress));
        return false;
    }
    if (!FinishOffer(db_, ui_, draft_)) return false;
    const qint64 key = draft_.key;
    draft_.key = 0;
    // Mails from the editor carry the salutation; MailOffer sends without it.
    store::RunCommand(ui_, S("Angebot mailen"), [&] { SendOffer(key, true); });
    StartNewOffer(db_, settings_, ui_, draft_);
    return true;
}

bool OfferCommands::CopyOffer(qint64 key) {
    return invoicing::CopyOffer(db_, settings_, ui_, draft_, key);
}

// Works on an already saved offer's key, not on the draft.
bool OfferCommands::PrintOffer(qint64 key) { return printer_.PrintOffer(key, PrintMode::Print); }

bool OfferCommands::MailOffer(qint64 key) { return SendOffer(key, false); }

bool OfferCommands::DeleteOffer(qint64 key) {
    if (!ui_.AskYesNo(S("Möchten Sie jetzt den ausgewählten Datensatz löschen?"))) return false;
    invoicing::DeleteOffer(db_, key);
    return true;
}

}  // namespace quorvin::invoicing
