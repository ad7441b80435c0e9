/*
 * Wipes the business data after two confirmations: a yes/no question, then a typed reply that
 * StartNumberFromReply turns into the next invoice number, with the current year passed along.
 * Every table in kResetTables, plus two ownership tables where they exist, is emptied and the
 * start number placed inside one store::Transaction. So the deletes and the new number are
 * committed together or not at all, and any earlier exit deletes nothing.
 */
#include "admin/program_reset.h"

#include "admin/start_number.h"

namespace quorvin::admin {

// The tables are emptied in this listed order. The bound 16 is part of the type and must match the
// header's declaration, so adding a table means changing both.
const char* const kResetTables[16] = {
    "angebot",
    "angebot_artikel",
    "FREIE_RN",
    "gutschriften",
    "gutschriften_artikel",
    "gutschriften_betraege",
    "inkasso",
    "kunden_konto",
    "kunden_konto_history",
    "rechnungen",
    "rechnungen_artikel",
    "rechnungen_betraege",
    "Statistik_Artikel",
    "Statistik_Kunden",
    "steuer",
    "wieder",
};

ResetOutcome ResetProgram(store::Database& db, Ui& ui, int currentYear) {
    if (!ui.AskYesNo(QStringLiteral("Möchten Sie jetzt das Programm zurücksetzen und alle Daten "
                                    "(ausser Kunden & Artikel) löschen?"))) {
        return ResetOutcome::Cancelled;
    }
    const std::optional<QString> reply = ui.AskText(
        QStringLiteral("Rechnungsnummer angeben"),
        QStringLiteral("Bitte geben Sie die nächste, zu benutzende Rechnungsnummer an! Sie gilt "
                       "nach dem Zurücksetzen der Datenbank.\n\nDie nächste, zu benutzende "
                       "Nummer lautet:"),
        {});
    // A cancelled text prompt ends the reset before the reply is parsed, with the same outcome as
    // answering No.
    if (!reply) return ResetOutcome::Cancelled;
    // A reply that yields no number ends here, before any transaction is opened, so a typo never
    // leaves the tables half-emptied.
    const std::optional<qint64> number = StartNumberFromReply(*reply, currentYear);
    if (!number) {
        ui.ShowNotice(QStringLiteral(
            "Die Rechnungsnummer war nicht numerisch! Bitte nochmals die Datenbank zurücksetzen "
            "und eine numerische Rechnungsnummer angeben!!"));
        return ResetOutcome::NotNumeric;
    }
    {
        // If any Execute or PlaceStartNumber throws, Commit is never reached and the exception
        // leaves this scope, which the header describes as leaving every table as it was.
        store::Transaction tx(db);
        for (const char* table : kResetTables)
            db.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Marks of numbers and offers being written refer to the rows just removed.
        for (const char* own : {"invoice_number_owners", "offer_owners"}) {
            // Checked first because these tables need not exist in every database, and a DELETE on
            // a missing table would be an error that aborts the whole reset.
            if (db.TableExists(QLatin1String(own)))
                db.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(own)));
        }
        PlaceStartNumber(db, *number);
        tx.Commit();
    }
    // Reached only when the transaction block finished without throwing, so the notice always
    // follows a committed reset and repeats the number that was placed.
    ui.ShowNotice(
        QStringLiteral(
            "Die Datenbank wurde in den Auslieferungszustand zurückversetzt! Die nächste Rechnung "
            "erhält die Nummer %1.\n\nDas zurücksetzen der Datenbank war erfolgreich!")
            .arg(*number));
    return ResetOutcome::Done;
}

}  // namespace quorvin::admin
