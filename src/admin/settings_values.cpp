/*
 * Translates between config.ini and SettingsValues, one member per dialog control, and holds the
 * three queries on row 1 of the zutritt table behind the access-protection box. Loading checks
 * each value's range and falls back to a default. Saving writes every key back without checks,
 * except the two day fields, which are turned back into numbers. The mail way is read through
 * Settings::MailMode and written as Mailmodul/setting. The zutritt functions work on whichever
 * company database the caller passes.
 */
#include "admin/settings_values.h"

namespace quorvin::admin {

namespace {

const QString kUser = QStringLiteral("User");
const QString kDesign = QStringLiteral("Design");
const QString kSetting = QStringLiteral("Setting");
const QString kMail = QStringLiteral("Mailmodul");

// Parses the raw text rather than reading an int, so a non-number can be told apart from a number.
// For example "7" gives 7, while " 45 " (out of 1 … 31), "abc" or a missing key give 14.
int PaymentDays(const Settings& s, const QString& key) {
    bool ok = false;
    const int days = s.ReadSetting(kUser, key, QString()).trimmed().toInt(&ok);
    return ok && days >= kMinPaymentDays && days <= kMaxPaymentDays ? days : 14;
}

// A missing key shows as "30". The value is kept as text because the field is a free line edit.
QString DaysText(const Settings& s, const QString& key) {
    return QString::number(s.ReadSettingInt(kUser, key, 30));
}

// Bounds are inclusive, so InRange(5, 0, 3, 1) gives 1 and InRange(3, 0, 3, 1) gives 3.
int InRange(int value, int low, int high, int fallback) {
    return value >= low && value <= high ? value : fallback;
}

}  // namespace

SettingsValues LoadSettingsValues(const Settings& s) {
    SettingsValues v;
    v.kleinunternehmer = s.ReadSettingBool(kUser, QStringLiteral("Kleinunternehmer"), false);
    v.sub = s.ReadSettingBool(kUser, QStringLiteral("Sub"), false);
    v.geoloc = s.ReadSettingBool(kSetting, QStringLiteral("GEOLOC"), false);
    v.anzeige = s.ReadSettingBool(kUser, QStringLiteral("Anzeige"), false);
    v.entry = s.ReadSettingBool(kUser, QStringLiteral("Entry"), false);

    // Only a single character from '0' to '3' is accepted, so "3" gives 3, while "12", "" or "x"
    // give way 0.
    const QString way = s.MailMode();
    v.mailWay = way.size() == 1 && way[0] >= QLatin1Char('0') && way[0] <= QLatin1Char('3')
                    ? way.toInt()
                    : 0;
    v.smtp = s.ReadSetting(kMail, QStringLiteral("smtp"), QString());
    v.pop3 = s.ReadSetting(kMail, QStringLiteral("pop3"), QString());
    v.user = s.ReadSetting(kMail, QStringLiteral("user"), QString());
    v.pass = s.ReadProtected(kMail, QStringLiteral("pass"));
    v.sender = s.ReadSetting(kMail, QStringLiteral("sender"), QString());
    v.sendermail = s.ReadSetting(kMail, QStringLiteral("sendermail"), QString());
    // A missing port shows "25".
    v.port = s.ReadSetting(kMail, QStringLiteral("port"), QStringLiteral("25"));
    v.popbefore = s.ReadSettingBool(kMail, QStringLiteral("popbefore"), true);

    v.designEdit = s.ReadSettingBool(kDesign, QStringLiteral("Edit"), false);
    v.deliveryNote = s.ReadSettingBool(kSetting, QStringLiteral("LS"), false);
    v.invoiceCopy = s.ReadSettingBool(kSetting, QStringLiteral("RG_Kopie"), false);
    v.directPositions = s.ReadSettingBool(kSetting, QStringLiteral("Postenauswahl"), false);

    // Design/Ansicht outside 0 … 3 falls back to 1, Logo outside 0 … 1 to 1, and Design/Setting
    // outside 0 … 2 to 0.
    v.ansicht = InRange(s.ReadSettingInt(kDesign, QStringLiteral("Ansicht"), 1), 0, 3, 1);
    v.logo = InRange(s.ReadSettingInt(kDesign, QStringLiteral("Logo"), 1), 0, 1, 1);
    v.anrede = s.ReadSettingBool(kDesign, QStringLiteral("Anrede"), false);
    v.design = InRange(s.ReadSettingInt(kDesign, QStringLiteral("Setting"), 0), 0, 2, 0);

    // When the raw read of User/RE yields nothing, the four periods keep the struct default of 14
    // without being parsed.
    if (s.ReadRaw(kUser, QStringLiteral("RE"))) {
        v.re = PaymentDays(s, QStringLiteral("RE"));
        v.ze = PaymentDays(s, QStringLiteral("ZE"));
        v.m1 = PaymentDays(s, QStringLiteral("M1"));
        v.m2 = PaymentDays(s, QStringLiteral("M2"));
    }

    // Only exactly "pro" means percentage fees; "fest", any other value or a missing key mean
    // fixed fees.
    v.feePercent = s.ReadSetting(kUser, QStringLiteral("MGTYP")) == QLatin1String("pro");
    v.mgze = s.ReadSetting(kUser, QStringLiteral("MGZE"));
    v.mg1m = s.ReadSetting(kUser, QStringLiteral("MG1M"));
    v.mg2m = s.ReadSetting(kUser, QStringLiteral("MG2M"));

    v.angebot = DaysText(s, QStringLiteral("Angebot"));
    v.wv = DaysText(s, QStringLiteral("WV"));
    // Only the literal "Year" means no own prefix, which shows an empty prefix field; any other
    // stored text, even an empty one, counts as an own prefix.
    const QString prefix = s.ReadSetting(kDesign, QStringLiteral("Zusatz"));
    v.ownPrefix = prefix != QLatin1String("Year");
    v.prefix = v.ownPrefix ? prefix : QString();
    v.bruttopreise = InRange(s.ReadSettingInt(kUser, QStringLiteral("Bruttopreise"), 0), 0, 1, 0);
    v.rgText = s.ReadSetting(kUser, QStringLiteral("RGText"));
    return v;
}

// Every key is written on each call, whether or not the user changed it.
void SaveSettingsValues(const Settings& s, const SettingsValues& v) {
    s.WriteSettingBool(kUser, QStringLiteral("Kleinunternehmer"), v.kleinunternehmer);
    s.WriteSettingBool(kUser, QStringLiteral("Sub"), v.sub);
    s.WriteSettingBool(kSetting, QStringLiteral("GEOLOC"), v.geoloc);
    s.WriteSettingBool(kUser, QStringLiteral("Anzeige"), v.anzeige);
    s.WriteSettingBool(kUser, QStringLiteral("Entry"), v.entry);

    s.WriteSetting(kMail, QStringLiteral("setting"), QString::number(v.mailWay));
    s.WriteSetting(kMail, QStringLiteral("smtp"), v.smtp);
    s.WriteSetting(kMail, QStringLiteral("pop3"), v.pop3);
    s.WriteSetting(kMail, QStringLiteral("user"), v.user);
    s.WriteProtected(kMail, QStringLiteral("pass"), v.pass);
    s.WriteSetting(kMail, QStringLiteral("sender"), v.sender);
    s.WriteSetting(kMail, QStringLiteral("sendermail"), v.sendermail);
    s.WriteSetting(kMail, QStringLiteral("port"), v.port);
    s.WriteSettingBool(kMail, QStringLiteral("popbefore"), v.popbefore);

    s.WriteSettingBool(kDesign, QStringLiteral("Edit"), v.designEdit);
    s.WriteSettingBool(kSetting, QStringLiteral("LS"), v.deliveryNote);
    s.WriteSettingBool(kSetting, QStringLiteral("RG_Kopie"), v.invoiceCopy);
    s.WriteSettingBool(kSetting, QStringLiteral("Postenauswahl"), v.directPositions);

    s.WriteSettingInt(kDesign, QStringLiteral("Ansicht"), v.ansicht);
    s.WriteSettingInt(kDesign, QStringLiteral("Logo"), v.logo);
    s.WriteSettingBool(kDesign, QStringLiteral("Anrede"), v.anrede);
    s.WriteSettingInt(kDesign, QStringLiteral("Setting"), v.design);

    // The payment days are written as decimal text, which the text parsing in PaymentDays reads
    // back.
    s.WriteSetting(kUser, QStringLiteral("RE"), QString::number(v.re));
    s.WriteSetting(kUser, QStringLiteral("ZE"), QString::number(v.ze));
    s.WriteSetting(kUser, QStringLiteral("M1"), QString::number(v.m1));
    s.WriteSetting(kUser, QStringLiteral("M2"), QString::number(v.m2));

    s.WriteSetting(kUser, QStringLiteral("MGTYP"),
                   v.feePercent ? QStringLiteral("pro") : QStringLiteral("fest"));
    s.WriteSetting(kUser, QStringLiteral("MGZE"), v.mgze);
    s.WriteSetting(kUser, QStringLiteral("MG1M"), v.mg1m);
    s.WriteSetting(kUser, QStringLiteral("MG2M"), v.mg2m);

    // A day text that is not a whole number, including an empty one, is stored as 30. "  12 " is
    // stored as 12, and a signed value such as "-5" passes as -5.
    const auto days = [](const QString& text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        return ok ? n : 30;
    };
    s.WriteSettingInt(kUser, QStringLiteral("Angebot"), days(v.angebot));
    s.WriteSettingInt(kUser, QStringLiteral("WV"), days(v.wv));
    // Writes "Year" when there is no own prefix, so the next load sees ownPrefix false again.
    s.WriteSetting(kDesign, QStringLiteral("Zusatz"),
                   v.ownPrefix ? v.prefix : QStringLiteral("Year"));
    s.WriteSettingInt(kUser, QStringLiteral("Bruttopreise"), v.bruttopreise);
    s.WriteSetting(kUser, QStringLiteral("RGText"), v.rgText);
}

// Only ways 1 and 3 have a port proposal; every other value, in or out of range, gives an empty
// string.
QString PortForMailWay(int mailWay) {
    switch (mailWay) {
        case 1:
            return QStringLiteral("25");
        case 3:
            return QStringLiteral("587");
        default:
            return {};
    }
}

// Protection is on only when status reads exactly as 1.
bool ReadProtectionStatus(store::Database& db) {
    return db.Scalar(QStringLiteral("SELECT status FROM zutritt WHERE id = 1")).toInt() == 1;
}

// Updates row 1 and, when no row was changed, inserts row 1 with an empty passwort and the new
// status. Both steps are committed together.
void WriteProtectionStatus(store::Database& db, bool on) {
    store::Transaction tx(db);
    const store::Params status{{QStringLiteral(":s"), on ? 1 : 0}};
    if (db.Execute(QStringLiteral("UPDATE zutritt SET status = :s WHERE id = 1"), status) == 0) {
        db.Execute(QStringLiteral("INSERT INTO zutritt (id, passwort, status) VALUES (1, '', :s)"),
                   status);
    }
    tx.Commit();
}

// True when row 1's passwort is non-empty, whether it is held in the clear or as a hash.
bool HasAccessPassword(store::Database& db) {
    return !db.Scalar(QStringLiteral("SELECT passwort FROM zutritt WHERE id = 1"))
                .toString()
                .isEmpty();
}

}  // namespace quorvin::admin
