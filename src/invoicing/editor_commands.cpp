/*
 * Runs the invoice editor's button commands as question sequences: each command asks through the
 * Ui or EditorDialogs, builds a NewPosition from the article defaults the session supplies, and
 * hands it to the session, which does the writing. AskDate and AskNumber loop until the user
 * enters a readable value or cancels, and they offer the last typed text again so it can be
 * corrected. AddPositions and ScanBarcodes write each position as soon as it is complete, so when
 * they stop early they still return the count already written. LoadFromModel copies an offer's or
 * a model invoice's rows into a fresh invoice, while ParseCellNumber and LoadEditorChoices serve
 * the position list and the editor's choice lists.
 */
#include "invoicing/editor_commands.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/rich_text.h"
#include "common/text_utils.h"

namespace quorvin::invoicing {

namespace {

// The messages contain umlauts and the literals are UTF-8, so they are converted with fromUtf8.
QString S(const char* text) { return QString::fromUtf8(text); }

const char* const kCancelled =
    "Sie haben auf abbrechen gedrückt - die Rechnungsstellung wird angehalten!\n\n"
    "Bitte mit erneuter Artikelauswahl fortfahren!";

// This is the shared refusal for the position-list cells and the number questions; it quotes the
// text the user typed.
QString NotANumber(const QString& typed) {
    return S("\"%1\" ist keine gültige Zahl.\n\nBitte die Zahl ohne Währungszeichen und mit "
             "Dezimalkomma eingeben, zum Beispiel 12,50!")
        .arg(typed);
}

const char* const kDiscountTooHigh = "Der Rabatt darf höchstens 100 % betragen!";

// A stock of 0 or below means no limit: a sold-out article would otherwise turn every quantity
// into a negative one.
double StockLimit(double da) { return da > 0 ? da : 0; }

}  // namespace

// Only the discount has an upper bound, and exactly 100 still passes because the test is strictly
// greater. Quantity and price accept any value ParseGermanNumber reads. For example, "150" typed
// as a discount is refused with kDiscountTooHigh.
CellNumber ParseCellNumber(PositionField field, const QString& typed) {
    const auto value = ParseGermanNumber(typed);
    if (!value) return {std::nullopt, NotANumber(typed.trimmed())};
    if (field == PositionField::Discount && *value > 100.0)
        return {std::nullopt, S(kDiscountTooHigh)};
    return {value, {}};
}

// In each list, column 0 becomes the id and column 1 the caption, and the query sorts by caption.
// An empty table gives an empty list.
EditorChoices LoadEditorChoices(store::Database& db) {
    const auto load = [&](const char* sql) {
        std::vector<Choice> out;
        QSqlQuery q = db.Query(S(sql));
        while (q.next()) out.push_back({q.value(0).toLongLong(), q.value(1).toString()});
        return out;
    };
    EditorChoices c;
    c.paymentTerms = load("SELECT ID, bedingung FROM zahl_bedingungen ORDER BY bedingung");
    c.openingTexts = load("SELECT ID, Beschr FROM RG_TEXTE_VOR ORDER BY Beschr");
    c.closingTexts = load("SELECT ID, Beschr FROM RG_TEXTE ORDER BY Beschr");
    return c;
}

EditorCommands::EditorCommands(store::Database& db, const Settings& settings, Ui& ui,
                               InvoiceSession& session, EditorDialogs& dialogs)
    : db_(db), settings_(settings), ui_(ui), session_(session), dialogs_(dialogs) {}

// Returns false both when the dialog closes without a choice and when the session refuses the
// customer.
bool EditorCommands::ChooseRecipient() {
    const auto customer = dialogs_.ChooseCustomer();
    if (!customer) return false;
    return session_.ChooseRecipient(*customer);
}

// The recipient selection follows whatever the new-customer dialog did, so a customer just created
// can be picked from the list.
bool EditorCommands::NewCustomer() {
    dialogs_.NewCustomer();
    return ChooseRecipient();
}

// The article selection follows the new-article dialog in every case; the return value is
// AddPositions' count.
int EditorCommands::NewArticle() {
    dialogs_.NewArticle();
    return AddPositions();
}

// Today is proposed first. After an unreadable entry, a notice gives today as an example and the
// typed text is offered again. Only Cancel leaves the loop, and in that case *date is left
// unchanged.
EditorCommands::Answer EditorCommands::AskDate(QDate* date) {
    QString proposal = GermanDate(QDate::currentDate());
    for (;;) {
        const auto typed =
            ui_.AskText(S("Leistungsdatum"),
                        S("Bitte das Liefer- oder Leistungsdatum des Postens angeben!"), proposal);
        if (!typed) return Answer::Cancelled;
        const QDate parsed = ParseGermanDate(*typed);
        if (parsed.isValid()) {
            *date = parsed;
            return Answer::Ok;
        }
        ui_.ShowNotice(S("\"%1\" ist kein gültiges Datum.\n\nBitte das Datum in der Form "
                         "TT.MM.JJJJ eingeben, zum Beispiel %2!")
                           .arg(typed->trimmed(), GermanDate(QDate::currentDate())));
        proposal = *typed;
    }
}

EditorCommands::Answer EditorCommands::AskNumber(const QString& caption, const QString& prompt,
                                                 const QString& proposal, const QString& whenEmpty,
                                                 std::optional<double> atMost, double* value) {
    QString shown = proposal;
    for (;;) {
        const auto typed = ui_.AskText(caption, prompt, shown);
        if (!typed) return Answer::Cancelled;
        // An empty or blank answer stands for whenEmpty; for example, an empty quantity counts as
        // "1".
        const QString text = typed->trimmed().isEmpty() ? whenEmpty : *typed;
        const auto parsed = ParseGermanNumber(text);
        if (!parsed) {
            ui_.ShowNotice(NotANumber(text.trimmed()));
        } else if (atMost && *parsed > *atMost) {
            ui_.ShowNotice(S(kDiscountTooHigh));
        } else {
            *value = *parsed;
            return Answer::Ok;
        }
        // The raw typed text is offered again, not the whenEmpty substitute.
        shown = *typed;
    }
}

// The Postenauswahl setting chooses direct mode. In direct mode every position takes the article
// defaults without questions: today's date, quantity 1, discount 0, and the stored price or 0.
int EditorCommands::AddPositions() {
    bool direct = settings_.ReadSettingBool(S("Setting"), S("Postenauswahl"));
    const std::vector<qint64> picks = dialogs_.ChooseArticles();
    if (picks.empty()) return 0;
    // Switching to direct mode is offered only for more than one pick; a single pick always goes
    // through the questions when the setting is off.
    if (picks.size() > 1 && !direct &&
        ui_.AskYesNo(S("Sie haben mehrere Posten in Ihrer Auswahlliste und keine Direktübernahme "
                       "in die Liste in Ihren Einstellungen gewählt. Sollen diese Direkt "
                       "übernommen werden (empfohlen) oder wollen Sie die Angaben einzeln "
                       "machen?"))) {
        direct = true;
    }
    int added = 0;
    // Picks are handled in pick order. A later cancel leaves the positions already added in place.
    for (const qint64 articleId : picks) {
        const auto article = session_.ArticleDefaultsFor(articleId);
        // When ArticleDefaultsFor returns nothing for a pick, that pick is skipped without a
        // message and is not counted.
        if (!article) continue;  // deleted since it was picked
        NewPosition p;
        p.articleNumber = article->articleNumber;
        p.name = article->name;
        p.description = article->description;
        p.vatRate = article->vatRate;
        // The stock limit is copied into every position, but it is checked against the quantity
        // only in the question sequence below.
        p.maxQuantity = StockLimit(article->stockLimit);
        p.date = QDate::currentDate();
        p.quantity = 1;
        p.discount = 0;
        p.unitPrice = article->unitPrice.value_or(0.0);
        if (!direct) {
            // Cancelling drops only the position being asked about. The notice is shown and the
            // count of positions already written is returned.
            const auto cancel = [&] {
                ui_.ShowNotice(S(kCancelled));
                return added;
            };
            if (AskDate(&p.date) == Answer::Cancelled) return cancel();
            if (AskNumber(S("Menge eingeben"), S("Bitte die Menge des Postens angeben!"), S("1"),
                          S("1"), std::nullopt, &p.quantity) == Answer::Cancelled) {
                return cancel();
            }
            // A quantity above stock is clamped to the stock. For example, stock 3 and 5 typed
            // gives a notice and quantity 3. A maxQuantity of 0 means no limit.
            if (p.maxQuantity != 0 && p.quantity > p.maxQuantity) {
                ui_.ShowNotice(S("Sie haben nur noch %1 Posten auf Lager! Die Entnahmemenge wird "
                                 "deshalb auf den Lagerbestand angepasst!")
                                   .arg(FormatGeneral(p.maxQuantity)));
                p.quantity = p.maxQuantity;
            }
            if (p.description.isEmpty() &&
                ui_.AskYesNo(S("Sie haben für diesen Posten keine Beschreibung angegeben. Wollen "
                               "Sie diese jetzt eingeben?"))) {
                p.description = dialogs_.AskDescription();
            }
            // The price is asked only when the article has none stored; an empty answer means
            // 0,00.
            if (!article->unitPrice) {
                ui_.ShowNotice(
                    S("Sie haben für diesen Posten keinen Preis angegeben. Geben Sie "
                      "jetzt bitte den Preis an!"));
                if (AskNumber(S("Postenpreis eingeben"),
                              S("Bitte den Preis für den Posten eingeben - Ohne Währungszeichen!"),
                              QString(), S("0,00"), std::nullopt,
                              &p.unitPrice) == Answer::Cancelled) {
                    return cancel();
                }
            }
            // The discount is limited to 100, and an empty answer means 0.
            if (AskNumber(S("Rabatt eingeben"),
                          S("Bitte den Rabatt für den Posten angeben! (ohne %)"), S("0"), S("0"),
                          100.0, &p.discount) == Answer::Cancelled) {
                return cancel();
            }
        }
        session_.AddPosition(p);
        ++added;
    }
    return added;
}

// Whether empty text yields a row key or nullopt is left to the session.
std::optional<qint64> EditorCommands::AddFreeText() {
    return session_.AddTextAfter(dialogs_.AskDescription());
}

// Returns false when the user declines or when nothing is selected. The question comes before the
// selection check.
bool EditorCommands::DeletePosition(std::optional<qint64> selected) {
    if (!ui_.AskYesNo(S("Möchten Sie jetzt den ausgewählten Posten löschen?"))) return false;
    if (!selected) return false;
    session_.DeletePosition(*selected);
    return true;
}

// Each scan is matched by exact trimmed article number, and the lowest ID wins among duplicates.
// The loop ends on Cancel or an unknown number and returns the count added.
int EditorCommands::ScanBarcodes() {
    int added = 0;
    for (;;) {
        const auto scanned =
            ui_.AskText(S("Barcode-Scan Modul"), S("Bitte mit dem Scannen beginnen!"), QString());
        if (!scanned) return added;
        const QVariant id =
            db_.Scalar(S("SELECT ID FROM artikel WHERE artikelnummer = :nr ORDER BY ID LIMIT 1"),
                       {{S(":nr"), scanned->trimmed()}});
        const auto article =
            id.isValid() ? session_.ArticleDefaultsFor(id.toLongLong(), true) : std::nullopt;
        if (!article) {
            ui_.ShowNotice(
                S("Sie haben einen unbekannten Artikel gescannt!\n\nBitte mit "
                  "manueller Artikelauswahl fortfahren!"));
            return added;
        }
        NewPosition p;
        p.articleNumber = article->articleNumber;
        p.name = article->name;
        p.vatRate = article->vatRate;
        p.date = QDate::currentDate();
        p.quantity = 1;
        p.discount = 0;
        p.maxQuantity = StockLimit(article->stockLimit);
        // A missing price only triggers a notice. The position is still added with price 0, to be
        // corrected in the list.
        if (!article->unitPrice) {
            ui_.ShowNotice(
                S("Sie haben einen Artikel ohne Preisangabe gescannt!\n\nBitte den "
                  "Einzelpreis händisch anpassen!"));
        }
        p.unitPrice = article->unitPrice.value_or(0.0);
        p.description = article->description;
        // If this prompt is cancelled, the description stays empty and scanning continues.
        if (p.description.isEmpty()) {
            p.description =
                ui_.AskText(S("Keine Beschreibung vorhanden"),
                            S("Bitte Seriennummer scannen oder Text eingeben!"), QString())
                    .value_or(QString());
        }
        session_.AddPosition(p);
        ++added;
    }
}

void EditorCommands::LoadFromModel(int mode, qint64 modelKey, qint64 customerKey) {
    // Mode 2 marks the origin as a resubmission; every other mode counts as Normal and reads offer
    // rows.
    origin_ = mode == 2 ? OriginMode::Resubmission : OriginMode::Normal;
    // The recipient is chosen before TaxFreeDelivery is read, because that flag sets every copied
    // VAT rate to 0.
    session_.ChooseRecipient(customerKey);
    InvoiceDraft& draft = session_.Draft();
    const bool taxFree = draft.TaxFreeDelivery();
    const QDate today = QDate::currentDate();
    // Rows are read first and written afterwards: the reading query stays open otherwise.
    std::vector<std::pair<NewPosition, std::optional<QString>>> rows;
    const auto position = [&](const QSqlQuery& q, const QString& description) {
        NewPosition p;
        p.articleNumber = q.value(0).toString();
        p.name = q.value(1).toString();
        p.quantity = q.value(2).toDouble();
        p.unitPrice = q.value(3).toDouble();
        p.vatRate = taxFree ? 0.0 : q.value(4).toDouble();
        p.description = description;
        p.discount = q.value(6).toDouble();
        p.total = q.value(7).toDouble();
        // A null group becomes group 1.
        p.group = q.value(8).isNull() ? 1 : q.value(8).toInt();
        p.date = today;
        // A maxQuantity of 0 puts no stock limit on copied positions.
        p.maxQuantity = 0;
        return p;
    };
    if (mode == 2) {
        QSqlQuery q = db_.Query(
            S("SELECT Art_Nr, Art_Name, Art_Menge, Art_Einzelpreis, Art_Steuersatz, Art_Beschr, "
              "Art_Rabatt, Art_Gesamt, Art_Gruppe FROM rechnungen_artikel WHERE RGID = :key "
              "ORDER BY id"),
            {{S(":key"), modelKey}});
        while (q.next()) {
            const QString description = RtfToPlainText(q.value(5).toString());
            // A text row of the model stays a text row instead of becoming an empty position.
            if (q.value(4).isNull()) {
                rows.push_back({NewPosition{}, description});
            } else {
                rows.push_back({position(q, description), std::nullopt});
            }
        }
    } else {
        // The offer key is stored in the draft only in the offer branch.
        draft.offerKey = modelKey;
        QSqlQuery q = db_.Query(S("SELECT ARTNR, ARTNAME, ARTMENGE, ARTBETR, ARTSTEUER, "
                                  "ARTBESCHR, ARTRABATT, ARTGESAMT, ARTGRUPPE FROM "
                                  "angebot_artikel WHERE ANGKEY = :key ORDER BY id"),
                                {{S(":key"), modelKey}});
        while (q.next()) {
            const QString description = RtfToPlainText(q.value(5).toString());
            if (q.value(2).isNull()) {
                rows.push_back({NewPosition{}, description});
            } else {
                rows.push_back({position(q, description), std::nullopt});
            }
        }
    }
    // Rows are written in model order: text rows through AddTextAfter and positions through
    // AddPosition.
    for (const auto& [p, text] : rows) {
        if (text) {
            session_.AddTextAfter(*text);
        } else {
            session_.AddPosition(p);
        }
    }
}

}  // namespace quorvin::invoicing
