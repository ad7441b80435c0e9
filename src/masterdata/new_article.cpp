/*
 * Supplies the starting values of the new-article form and checks and stores one typed article.
 * SaveNewArticle fills empty price fields with zero texts and stops early when neither number nor
 * name is given. It refuses any price or stock text that ParseGermanNumber rejects, asks before
 * reusing an existing number, and then inserts one artikel row. Each refusal shows a notice
 * through ui and returns KeptOpen, so the caller keeps the dialog's content.
 */
#include "masterdata/new_article.h"

#include <QSqlQuery>

#include "common/money.h"
#include "common/text_utils.h"
#include "masterdata/articles.h"

namespace quorvin::masterdata {

// Prices start as "0,00" and the other number fields as "0". Group, supplier and the texts stay
// empty, which the dialog shows as no choice.
NewArticleInput NewArticleDefaults() {
    NewArticleInput in;
    in.ve = QStringLiteral("0");
    in.preis = QStringLiteral("0,00");
    in.preis2 = QStringLiteral("0,00");
    in.ekpreis = QStringLiteral("0,00");
    in.da = QStringLiteral("0");
    in.mindest = QStringLiteral("0");
    return in;
}

NewArticleResult SaveNewArticle(store::Database& db, Ui& ui, const NewArticleInput& typed) {
    // Works on a copy so the caller's input stays as typed. Empty price fields are replaced before
    // parsing, so they are checked as zero texts rather than refused as empty.
    NewArticleInput in = typed;
    if (in.ekpreis.isEmpty()) in.ekpreis = QStringLiteral("0");
    if (in.preis2.isEmpty()) in.preis2 = QStringLiteral("0");
    if (in.ve.isEmpty()) in.ve = QStringLiteral("0,00");
    if (in.preis.isEmpty()) in.preis = QStringLiteral("0,00");
    if (in.artikelnummer.isEmpty() && in.artikelname.isEmpty()) {
        return NewArticleResult::NothingToSave;
    }

    struct Number {
        QString what;
        QString typed;
        double value = 0.0;
    };
    // The order matters: the insert below reads numbers[0], [1] and [2] as the two sale prices and
    // the purchase price. The first text that fails to parse stops the save, and the notice names
    // that field.
    Number numbers[] = {{QStringLiteral("den Einzelpreis (Kundengruppe 1)"), in.preis},
                        {QStringLiteral("den Einzelpreis (Kundengruppe 2)"), in.preis2},
                        {QStringLiteral("den Einkaufspreis"), in.ekpreis}};
    for (Number& n : numbers) {
        const auto v = ParseGermanNumber(n.typed);
        if (!v) {
            ui.ShowNotice(QStringLiteral("„%1“ ist keine gültige Zahl für %2.\n\nBitte geben Sie "
                                         "eine Zahl mit Dezimalkomma ein (zum Beispiel 12,50).")
                              .arg(n.typed, n.what));
            return NewArticleResult::KeptOpen;
        }
        n.value = *v;
    }
    // Stock texts are compared as numbers when invoices are booked.
    for (const auto& [what, text] :
         {std::pair{QStringLiteral("den Lagerbestand"), in.da},
          std::pair{QStringLiteral("den Mindestlagerbestand"), in.mindest}}) {
        // Unlike the prices, an empty stock text is allowed and skips the check.
        if (!text.isEmpty() && !ParseGermanNumber(text)) {
            ui.ShowNotice(QStringLiteral("„%1“ ist keine gültige Zahl für %2.").arg(text, what));
            return NewArticleResult::KeptOpen;
        }
    }

    const QString group = in.warengruppe.isEmpty() ? kDefaultGroup : in.warengruppe;
    // A valid result means a row with this number already exists. Declining the question keeps the
    // dialog open, while confirming inserts a second article with the same number.
    const QVariant existing =
        db.Scalar(QStringLiteral("SELECT artikelnummer FROM artikel WHERE artikelnummer = :nr"),
                  {{QStringLiteral(":nr"), in.artikelnummer}});
    if (existing.isValid()) {
        ui.ShowNotice(QStringLiteral("Dieser Artikel ist schon in der Datenbank vorhanden:\n\nDie "
                                     "Artikelnummer lautet ") +
                      existing.toString());
        if (!ui.AskYesNo(QStringLiteral("Wollen Sie den Artikel trotzdem anlegen?"))) {
            return NewArticleResult::KeptOpen;
        }
    }

    // ve is bound as typed. The stock texts go through StoredNumberText, and the second sale price
    // and the purchase price through RoundTo(4, …); the first price is bound as parsed.
    db.Insert(QStringLiteral("INSERT INTO artikel (artikelnummer, artikelname, beschreibung, ve, "
                             "preis, da, warengruppe, mindest, lieferant, preis2, ekpreis) VALUES "
                             "(:nr, :name, :beschr, :ve, :preis, :da, :gruppe, :mindest, "
                             ":lieferant, :preis2, :ek)"),
              {{QStringLiteral(":nr"), in.artikelnummer},
               {QStringLiteral(":name"), in.artikelname},
               {QStringLiteral(":beschr"), in.beschreibung},
               {QStringLiteral(":ve"), in.ve},
               {QStringLiteral(":preis"), numbers[0].value},
               {QStringLiteral(":da"), StoredNumberText(in.da)},
               {QStringLiteral(":gruppe"), group},
               {QStringLiteral(":mindest"), StoredNumberText(in.mindest)},
               {QStringLiteral(":lieferant"), in.lieferant},
               {QStringLiteral(":preis2"), RoundTo(4, numbers[1].value)},
               {QStringLiteral(":ek"), RoundTo(4, numbers[2].value)}});
    ui.ShowNotice(QStringLiteral("Der Artikel wurde neu angelegt!"));
    return NewArticleResult::Saved;
}

}  // namespace quorvin::masterdata
