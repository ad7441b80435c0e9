#pragma once

#include <QString>

#include "common/settings.h"
#include "common/ui.h"
#include "store/database.h"

namespace quorvin::backup {

// The wizard's result when the backup window took over (a backup or a restore that restarts the
// program itself): nothing was saved and the caller must not restart again. A wizard that saved
// its pages ends with QDialog::Accepted, whichever button closed it.
inline constexpr int kWizardLeftToBackup = 2;

// What the pages of the first-start wizard hold.
struct FirstStartData {
    // "adresse"
    QString company, firstName, name, street, postcodeTown, phone, fax, homepage, email, taxNumber,
        vatId;
    bool smallBusiness = false;
    bool subcontractor = false;
    // "bankdaten"
    QString bankName, iban, bic, bankName2, iban2, bic2;
    // "design"
    int design = 1;  // 0 … 2
    int logo = 1;    // 0 no logo, 1 logo
    // "rest"
    QString startNumber = QStringLiteral("1000");
    bool ownPrefix = false;  // "Eigener Zusatz" instead of "Aktuelles Jahr"
    QString prefix;
    int priceFormat = 0;  // 0 net, 1 gross
    bool geolocation = false;
};

struct FirstStartSaveResult {
    bool placedStartNumber = false;
    qint64 startNumber = 0;  // the number placed, 0 when none
};

// The texts of the wizard that logic shows.
QString StartNumberHelpText();
QString InvalidStartNumberText(const QString& typed);

// Whether the typed start number gives a usable invoice number.
bool StartNumberUsable(const QString& typed, int currentYear);

// Saves the pages, as the wizard does whenever it closes: first the settings, then in one
// transaction the start number, the own address (country and footer emptied) and the bank row.
// The start number becomes a placeholder invoice only while `rechnungen` holds no row at all, so
// closing the wizard again never adds a second one and never renumbers written invoices. An
// unusable start number places nothing and is told after the commit. Throws store::DbError; the
// settings stay written then, the database is unchanged.
FirstStartSaveResult SaveFirstStartData(store::Database& db, const Settings& settings, Ui& ui,
                                        const FirstStartData& data, const QString& currencySymbol,
                                        int currentYear);

}  // namespace quorvin::backup
