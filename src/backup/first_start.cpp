/*
 * Provides the first-start wizard's start-number texts and check, and saves the wizard's pages.
 * SaveFirstStartData first writes the plain settings, then opens one database transaction for the
 * start number, the own address and the bank data. The start number is parsed once through
 * admin::StartNumberFromReply, the same parser that StartNumberUsable uses, so the page check and
 * the save accept the same input.
 */
#include "backup/first_start.h"

#include "admin/start_number.h"
#include "masterdata/bank_data.h"
#include "masterdata/own_address.h"

namespace quorvin::backup {

namespace {
// UTF-8 decoding keeps the umlauts and typographic quotes in these literals intact.
QString S(const char* text) { return QString::fromUtf8(text); }
}  // namespace

QString StartNumberHelpText() {
    return S(
        "Hilfe zum Vergeben der Rechnungsstartnummer\n\nBitte geben Sie hier die nächste zu "
        "vergebene "
        "Rechnungsnummer an! Die Startnummer darf nur aus Ziffern bestehen,also keine Buchstaben "
        "oder "
        "Sonderzeichen, wie Minus, Plus oder ähnliche! Bitte geben Sie diese Startnummer ohne "
        "Fehler "
        "ein, da diese nicht mehr geändert werden kann!\n\nFalls Sie keine eigene Startnummer "
        "benötigen "
        "dann geben Sie bitte eine \"1\" ein!");
}

// The typed text is placed as typed into %1 of the message.
QString InvalidStartNumberText(const QString& typed) {
    return S("Die Startnummer „%1“ ist keine gültige Rechnungsnummer (nur Ziffern, höchstens "
             "2147483647) und "
             "wurde nicht übernommen.")
        .arg(typed);
}

bool StartNumberUsable(const QString& typed, int currentYear) {
    return admin::StartNumberFromReply(typed, currentYear).has_value();
}

FirstStartSaveResult SaveFirstStartData(store::Database& db, const Settings& settings, Ui& ui,
                                        const FirstStartData& d, const QString& currencySymbol,
                                        int currentYear) {
    // These writes happen before the transaction, so they persist even if the database part
    // throws.
    settings.WriteSettingBool(S("User"), S("Kleinunternehmer"), d.smallBusiness);
    settings.WriteSettingBool(S("User"), S("Sub"), d.subcontractor);
    // With ownPrefix unset the literal "Year" is stored. An own prefix is stored as typed, even
    // when empty.
    settings.WriteSetting(S("Design"), S("Zusatz"), d.ownPrefix ? d.prefix : S("Year"));
    settings.WriteSetting(S("Setting"), S("currence"), currencySymbol);
    settings.WriteSetting(S("Client"), S("Bearbeiter"), d.name);
    settings.WriteSettingBool(S("Setting"), S("GEOLOC"), d.geolocation);
    settings.WriteSettingInt(S("Design"), S("Ansicht"), 1);
    settings.WriteSettingInt(S("Design"), S("Setting"), d.design);
    settings.WriteSettingInt(S("Design"), S("Logo"), d.logo);
    settings.WriteSettingInt(S("User"), S("Bruttopreise"), d.priceFormat);
    settings.WriteSettingBool(S("User"), S("Anzeige"), false);

    // The parse result decides both whether a number is placed and whether the notice follows the
    // commit.
    const std::optional<qint64> number = admin::StartNumberFromReply(d.startNumber, currentYear);
    FirstStartSaveResult result;
    {
        // An exception before Commit ends the transaction uncommitted, so no partial address or
        // start number is stored.
        store::Transaction tx(db);
        // An unparsable number and a non-empty rechnungen table both skip placement, and the
        // result then keeps placedStartNumber false and startNumber 0.
        if (number && db.Scalar(S("SELECT COUNT(*) FROM rechnungen")).toLongLong() == 0) {
            admin::PlaceStartNumber(db, *number);
            result.placedStartNumber = true;
            result.startNumber = *number;
        }
        // The stored address is loaded first, so that its fields not set below keep their values;
        // only country and footer are emptied.
        masterdata::OwnAddress address = masterdata::LoadOwnAddress(db);
        address.a1 = d.company;
        address.a2 = d.firstName;
        address.a3 = d.name;
        address.a4 = d.street;
        address.a5 = d.postcodeTown;
        address.a6 = d.phone;
        address.a7 = d.fax;
        address.a8 = d.email;
        address.a9 = d.homepage;
        address.a10 = d.taxNumber;
        address.ust = d.vatId;
        address.land.clear();
        address.frei.clear();
        masterdata::SaveOwnAddress(db, address);
        masterdata::SaveBankData(db, {{QString(), QString(), d.bankName, d.iban, d.bic, QString(),
                                       QString(), d.bankName2, d.iban2, d.bic2}});
        tx.Commit();
    }
    // The notice lies outside the transaction block, so it appears only after a commit that did
    // not throw.
    if (!number) ui.ShowNotice(InvalidStartNumberText(d.startNumber));
    return result;
}

}  // namespace quorvin::backup
