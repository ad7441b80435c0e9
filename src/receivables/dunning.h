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
namespace devices {
class MailModule;
}
}  // namespace quorvin

namespace quorvin::receivables {

// An open invoice as the dunning run sees it.
struct DunningCase {
    qint64 id = 0;
    qint64 customer = 0;
    qint64 rn = 0;
    QDate invoiceDate;        // r1
    QString recipient;        // r3, its lines joined by " - "
    QString email;            // the customer's k9
    QDate due;                // r6
    double amount = 0;        // r5, the invoice's gross amount; fees never reduce it
    double partPayments = 0;  // teil
    int level = 0;            // r7
    double fees = 0;          // mahn, the fees charged so far
    int state = 0;            // r4

    // What the customer still owes: the amount less part payments plus all fees.
    double OpenAmount() const { return amount - partPayments + fees; }
    QStringList RecipientLines() const;
};

// Open invoices due before today, not dated today and not handed to debt collection, earliest
// due date first.
std::vector<DunningCase> LoadOverdueInvoices(store::Database& db, const QDate& today);
// The invoice and its customer's e-mail address; nullopt when the row is gone.
std::optional<DunningCase> LoadDunningCase(store::Database& db, qint64 invoiceId);
// The sum of r5 over all open invoices (part payments and fees not considered).
double OutstandingTotal(store::Database& db);

// "ohne Erinnerung", "Zahlungserinnerung erfolgt", … for the list's "Status" column.
QString DunningLevelText(int level);
// The letter name of the step that starts at `level`: "Zahlungserinnerung", "1. Mahnung",
// "Letzte Mahnung"; empty from level 3 on.
QString LetterName(int level);
// The "Mahnstatus" of the letter of that step: "Zahlungserinnerung", "1. Mahnung", "2. Mahnung".
QString LetterStatus(int level);

// The fee proposed for the step from `level` (MGTYP with MGZE/MG1M/MG2M) as the field shows it.
QString ProposedFee(const Settings& settings, int level, double amount);
// Today plus the days of ZE/M1/M2 for the step from `level` (7 from level 3 on); a missing
// setting counts as the settings dialog's preset of 14 days. nullopt when the setting is not a
// whole number.
std::optional<QDate> ProposedDueDate(const Settings& settings, int level, const QDate& today);
// The setting of the days for that step ("ZE", "M1", "M2"); empty from level 3 on.
QString DaysSettingKey(int level);

// The invoice-number prefix of the letter's subject: Design/Zusatz, or the year of the invoice
// date when it is "Year".
QString DunningPrefix(const Settings& settings, const QDate& invoiceDate);
// Two decimals with a decimal comma and no thousands points: "1234,50".
QString TwoDecimals(double value);

// One letter of the dunning run: the invoice as it was read, the new fee and due date.
struct DunningLetter {
    DunningCase invoice;
    double newFee = 0;
    QDate newDue;
    QDate today;

    double FeesAfter() const { return invoice.fees + newFee; }
    double OpenAfter() const { return invoice.amount - invoice.partPayments + FeesAfter(); }
};

// Produces the letter: printed interactively, or exported to a PDF for the mail.
class DunningLetterOutput {
  public:
    virtual ~DunningLetterOutput() = default;
    // True when the letter was printed (or shown and saved); false when cancelled or failed.
    virtual bool Print(const DunningLetter& letter) = 0;
    // The PDF written; nullopt when the export failed.
    virtual std::optional<QString> Export(const DunningLetter& letter) = 0;
};

enum class DunningOutcome {
    Dunned,           // letter out, level, fees, due date and journal written
    NoLetter,         // cancelled or failed before the letter went out: nothing written
    ChangedMeanwhile  // another workstation changed the invoice: nothing written
};

struct DunningServices {
    store::Database& db;
    const Settings& settings;
    Ui& ui;
    DunningLetterOutput& letters;
    devices::MailModule& mail;
};

// "Jetzt anmahnen": asks for mail or print, produces the letter and only then raises the level,
// adds the fee and sets the new due date in one transaction.
DunningOutcome DunNow(DunningServices& services, const DunningLetter& letter);

// The mail of a dunning letter (without attachment).
struct DunningMail {
    QString to, subject, body;
};
DunningMail DunningMailFor(store::Database& db, const Settings& settings,
                           const DunningLetter& letter);

enum class HandOverOutcome { HandedOver, ChangedMeanwhile, Failed };

// Hands an invoice dunned three times to debt collection: level 4, the inkasso row and journal
// status 4 in one transaction. `newFeeText` is the panel's "neue Mahngebühren".
HandOverOutcome HandOverToCollection(store::Database& db, Ui& ui, const DunningCase& invoice,
                                     const QString& newFeeText, const QDate& today);

}  // namespace quorvin::receivables
