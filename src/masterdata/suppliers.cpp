/*
 * Reads and writes suppliers in `lieferanten` and their reorder entries in `bestellungen`, and
 * places an order by the supplier's method. Rows are read through one shared column list into
 * `Supplier`, turning the stored `l15` into clear text, and saving protects it again or writes
 * back a value that could not be read. `PlaceSupplierOrder` loads the supplier and its open
 * entries, picks the channel from `l16`, and calls the `OrderChannels` callbacks. Only when the
 * channel reports that the order went out are exactly the loaded entry ids marked ordered, in one
 * transaction. The mail subject, mail body and order sheet texts are also built here.
 */
#include "masterdata/suppliers.h"

#include <QSqlQuery>

#include "common/secret_box.h"
#include "common/text_utils.h"
#include "devices/mail_module.h"

namespace quorvin::masterdata {

using store::Database;
using store::Transaction;

namespace {

QString Str(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

constexpr int kColumnWidth = 50;

// Gives "id, l1, l2, …, l16", 17 columns; ReadSupplier relies on this order, with value(0) as id
// and value(i) as `li`.
QString SupplierColumns() {
    QStringList cols{QStringLiteral("id")};
    for (int i = 1; i <= 16; ++i) cols << QStringLiteral("l%1").arg(i);
    return cols.join(QStringLiteral(", "));
}

// When the stored `l15` is in protected form but reads back empty, the stored text goes into
// `unreadablePassword` so SaveSupplier can write it back unchanged.
Supplier ReadSupplier(const QSqlQuery& q) {
    Supplier s;
    s.id = q.value(0).toLongLong();
    for (int i = 1; i <= 16; ++i) s.L(i) = Str(q.value(i));
    const QString stored = s.L(15);
    s.L(15) = ReadSupplierPassword(stored);
    if (s.L(15).isEmpty() && IsProtectedForm(stored)) s.unreadablePassword = stored;
    return s;
}

}  // namespace

// MethodOf maps by position, so the order is fixed: 0 mail, 1 letter/fax, 2 phone, 3 web shop.
const QStringList kOrderMethods{QStringLiteral("per E-Mail"), QStringLiteral("per Brief / Fax"),
                                QStringLiteral("Per Telefon"),
                                QStringLiteral("Online direkt beim Lieferanten")};

const QStringList kSupplierSalutations{QStringLiteral("Sehr geehrte Damen und Herren"),
                                       QStringLiteral("Sehr geehrte Frau"),
                                       QStringLiteral("Sehr geehrter Herr")};

bool Supplier::IsEmpty() const {
    for (const QString& v : l)
        if (!v.trimmed().isEmpty()) return false;
    return true;
}

QString Supplier::Display() const { return L(2) + QLatin1Char(' ') + L(3); }

// Trimmed, case-sensitive match: " per E-Mail " gives index 0 and Mail, while "per e-mail" gives
// -1 and None.
OrderMethod MethodOf(const QString& l16) {
    const qsizetype i = kOrderMethods.indexOf(l16.trimmed());
    switch (i) {
        case 0:
            return OrderMethod::Mail;
        case 1:
            return OrderMethod::Letter;
        case 2:
            return OrderMethod::Phone;
        case 3:
            return OrderMethod::WebShop;
        default:
            return OrderMethod::None;
    }
}

std::vector<Supplier> LoadSuppliers(Database& db, const QString& orderColumn, bool ascending) {
    // The column goes into the statement, so only known names pass.
    QString column = QStringLiteral("id");
    // Only l1 … l12 can become the sort column; "l15", "id" or "" leave "id", so "l15" descending
    // gives "ORDER BY id DESC, id".
    for (int i = 1; i <= 12; ++i)
        if (orderColumn == QStringLiteral("l%1").arg(i)) column = orderColumn;
    // The trailing ", id" puts rows with equal sort values in ascending id order, in both
    // directions.
    QSqlQuery q = db.Query(QStringLiteral("SELECT %1 FROM lieferanten ORDER BY %2 %3, id")
                               .arg(SupplierColumns(), column,
                                    ascending ? QStringLiteral("ASC") : QStringLiteral("DESC")));
    std::vector<Supplier> out;
    while (q.next()) out.push_back(ReadSupplier(q));
    return out;
}

std::optional<Supplier> LoadSupplier(Database& db, qint64 id) {
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT %1 FROM lieferanten WHERE id = :id").arg(SupplierColumns()),
                 {{QStringLiteral(":id"), id}});
    if (!q.next()) return std::nullopt;
    return ReadSupplier(q);
}

// Names, placeholders and SET parts are built side by side, so the insert and the update bind the
// same `:lN` parameters.
qint64 SaveSupplier(Database& db, const Supplier& supplier) {
    store::Params params;
    QStringList names, placeholders, sets;
    for (int i = 1; i <= 16; ++i) {
        const QString col = QStringLiteral("l%1").arg(i);
        // Each text is cut to 50 characters, but for `l15` this cut value is replaced below, so
        // the password is never cut.
        QString value = supplier.L(i).left(kColumnWidth);
        if (i == 15) {
            // An empty password field with a kept unreadable value writes that value back;
            // otherwise the field is protected, and an empty one is stored empty.
            value = supplier.L(i).isEmpty() && !supplier.unreadablePassword.isEmpty()
                        ? supplier.unreadablePassword
                        : StoreSupplierPassword(supplier.L(i));
        }
        params.push_back({QLatin1Char(':') + col, value});
        names << col;
        placeholders << QLatin1Char(':') + col;
        sets << col + QStringLiteral(" = :") + col;
    }
    // Id 0 means a new row; the insert binds no `:id` and returns what db.Insert returns.
    if (supplier.id == 0) {
        return db.Insert(
            QStringLiteral("INSERT INTO lieferanten (%1) VALUES (%2)")
                .arg(names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
            params);
    }
    // `:id` is added only for the update, after the 16 column parameters.
    params.push_back({QStringLiteral(":id"), supplier.id});
    db.Execute(QStringLiteral("UPDATE lieferanten SET %1 WHERE id = :id")
                   .arg(sets.join(QStringLiteral(", "))),
               params);
    // The given id is returned whether or not a row matched it.
    return supplier.id;
}

void DeleteSupplier(Database& db, qint64 id) {
    db.Execute(QStringLiteral("DELETE FROM lieferanten WHERE id = :id"),
               {{QStringLiteral(":id"), id}});
}

// An empty password stays empty instead of being protected.
QString StoreSupplierPassword(const QString& plain) {
    return plain.isEmpty() ? QString() : ProtectText(plain);
}

QString ReadSupplierPassword(const QString& stored) {
    if (!IsProtectedForm(stored)) return stored;
    // A password protected under another user's key cannot be read here: it shows empty rather
    // than as its protected text.
    return UnprotectText(stored).value_or(QString());
}

// `bestellt` is compared as the text "0" or "1"; ordering by id keeps the entries in the order
// they were added.
std::vector<ReorderEntry> LoadReorders(Database& db, qint64 supplierId, bool done) {
    QSqlQuery q =
        db.Query(QStringLiteral("SELECT id, datum, artikel, menge FROM bestellungen "
                                "WHERE lieferant_id = :lid AND bestellt = :state "
                                "ORDER BY id"),
                 {{QStringLiteral(":lid"), supplierId},
                  {QStringLiteral(":state"), done ? QStringLiteral("1") : QStringLiteral("0")}});
    std::vector<ReorderEntry> out;
    while (q.next()) {
        out.push_back({q.value(0).toLongLong(), Str(q.value(1)), Str(q.value(2)), Str(q.value(3))});
    }
    return out;
}

// An entry with menge "3" and artikel "Schrauben" gives "3 x Schrauben".
QStringList OrderLines(const std::vector<ReorderEntry>& entries) {
    QStringList lines;
    for (const ReorderEntry& e : entries) lines << e.menge + QStringLiteral(" x ") + e.artikel;
    return lines;
}

bool DeleteOpenReorders(Database& db, Ui& ui, qint64 supplierId) {
    // A missing supplier is reported before any question is asked, and nothing is deleted.
    if (supplierId <= 0) {
        ui.ShowNotice(QStringLiteral("Wählen Sie bitte erst einen Lieferanten aus!"));
        return false;
    }
    if (!ui.AskYesNo(QStringLiteral(
            "Wollen Sie wirklich alle offenen Bestellungen des Lieferanten löschen?")))
        return false;
    // Only entries with `bestellt` '0' are deleted, so ordered entries stay.
    db.Execute(
        QStringLiteral("DELETE FROM bestellungen WHERE lieferant_id = :lid AND bestellt = '0'"),
        {{QStringLiteral(":lid"), supplierId}});
    return true;
}

// Each update also requires the entry to belong to the supplier and still be open, so an id
// already ordered or of another supplier adds 0 to the count.
int MarkOrdered(Database& db, qint64 supplierId, const std::vector<qint64>& entryIds) {
    Transaction tx(db);
    int changed = 0;
    for (const qint64 id : entryIds) {
        changed += db.Execute(QStringLiteral("UPDATE bestellungen SET bestellt = '1' WHERE id = "
                                             ":id AND lieferant_id = :lid AND bestellt = '0'"),
                              {{QStringLiteral(":id"), id}, {QStringLiteral(":lid"), supplierId}});
    }
    // All updates are committed together, after the loop.
    tx.Commit();
    return changed;
}

// The subject ends in " (KD-NR " plus `l13` and ")".
QString SupplierOrderSubject(const Supplier& supplier, const QDate& today) {
    return QStringLiteral("Neue Bestellung vom ") + GermanDate(today) + QStringLiteral(" (KD-NR ") +
           supplier.L(13) + QLatin1Char(')');
}

// The first line is the salutation `l5` followed by `l4`; the sender block comes from the given
// SenderData.
QString SupplierOrderMailBody(const Supplier& supplier, const store::SenderData& a) {
    QStringList lines{
        supplier.L(5) + QLatin1Char(' ') + supplier.L(4),
        QString(),
        QStringLiteral("Wir möchten heute eine Bestellung zu den vereinbarten Konditionen "
                       "durchführen. Sie finden diese im Anhang."),
        QString(),
        QStringLiteral("Bei Problemen mit der Ausführung der Bestellung melden Sie sich bitte bei "
                       "uns."),
        QString(),
        QStringLiteral("Bei Fragen stehen wir Ihnen jederzeit gerne zur Verfügung."),
        QString(),
        QStringLiteral("Mit freundlichen Grüßen,"),
        QString(),
        a.companyName,
        a.firstName + QLatin1Char(' ') + a.lastName,
        a.street,
        a.postcodeTown,
    };
    // The country line is added only when it is set, so no empty line stands in its place.
    if (!a.country.isEmpty()) lines << a.country;
    lines << QString() << QStringLiteral("Telefonnummer: ") + a.phone
          << QStringLiteral("Faxnummer: ") + a.fax << a.email << a.website << a.taxNumber;
    return lines.join(QLatin1Char('\n'));
}

// Any non-empty password shows as the same eight dots, so its length does not show.
QString MaskedPassword(const QString& password) {
    return password.isEmpty() ? QString() : QString(8, QChar(0x25CF));
}

// Order of the braced fields follows OrderSheet: title, first line `l11`, company `l2`, contact
// `l4`, customer number `l13`, the order lines, and an empty password.
OrderSheet PhoneSheet(const Supplier& s, const QStringList& orderLines) {
    return {QStringLiteral("Bestellung per Telefon"),
            s.L(11),
            s.L(2),
            s.L(4),
            s.L(13),
            orderLines,
            QString()};
}

// The sheet text holds only the masked password; the clear `l15` goes into the sheet's password
// field.
OrderSheet WebShopSheet(const Supplier& s, const QStringList& orderLines) {
    QStringList lines{QStringLiteral("Nutzen Sie das geöffnete Browserfenster zum Bestellen der "
                                     "Artikel! Alle wichtigen Daten finden Sie weiter unten:"),
                      QString(),
                      QStringLiteral("Die Zugangsdaten lauten:"),
                      QStringLiteral("Benutzer: ") + s.L(14),
                      QStringLiteral("Passwort: ") + MaskedPassword(s.L(15)),
                      QString()};
    lines << orderLines;
    return {QStringLiteral("Bestellung per Webshop"),
            QStringLiteral("Die Internetseite wurde schon geöffnet!"),
            s.L(2),
            s.L(4),
            s.L(13),
            lines,
            s.L(15)};
}

std::optional<QUrl> WebShopAddress(const QString& l10) {
    const QString typed = l10.trimmed();
    if (typed.isEmpty()) return std::nullopt;
    // "www.shop.de" as typed in the field means the web page, not a local file.
    const QUrl url = typed.contains(QStringLiteral("://"))
                         ? QUrl(typed, QUrl::StrictMode)
                         : QUrl(QStringLiteral("https://") + typed, QUrl::StrictMode);
    // A user part is how "mailto:a@b" or a disguised host would slip through the prefix.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

OrderOutcome PlaceSupplierOrder(Database& db, Ui& ui, qint64 supplierId,
                                const OrderChannels& channels, const QDate& today) {
    // An id of 0 or below is not looked up and is treated like a supplier that does not exist.
    const std::optional<Supplier> supplier =
        supplierId > 0 ? LoadSupplier(db, supplierId) : std::nullopt;
    if (!supplier) {
        ui.ShowNotice(QStringLiteral("Wählen Sie bitte erst einen Lieferanten aus!"));
        return OrderOutcome::NoSupplier;
    }
    // The entries read now are the order: one that another workstation adds meanwhile waits
    // for the next order.
    const std::vector<ReorderEntry> entries = LoadReorders(db, supplierId, false);
    if (entries.empty()) return OrderOutcome::NothingOpen;
    std::vector<qint64> ids;
    for (const ReorderEntry& e : entries) ids.push_back(e.id);
    const QStringList lines = OrderLines(entries);

    bool wentOut = false;
    // Each failing case returns before MarkOrdered, so the open entries stay open.
    switch (MethodOf(supplier->L(16))) {
        case OrderMethod::None:
            ui.ShowNotice(QStringLiteral(
                "Für diesen Lieferanten ist noch nicht festgelegt, wie bestellt wird.\n\nBitte "
                "wählen Sie unter \"Wie führen Sie die Bestellungen durch?\" eine Bestellart "
                "aus. Die offenen Bestellungen bleiben bestehen."));
            return OrderOutcome::NoMethod;
        case OrderMethod::Mail: {
            if (supplier->L(9).trimmed().isEmpty()) {
                ui.ShowNotice(QStringLiteral(
                    "Für diesen Lieferanten ist keine E-Mail-Adresse hinterlegt.\n\nBitte tragen "
                    "Sie sie unter \"Email\" ein. Die offenen Bestellungen bleiben bestehen."));
                return OrderOutcome::NotPlaced;
            }
            // A failed PDF export ends as NotPlaced without a notice from this function.
            const std::optional<QString> pdf = channels.exportPdf(supplierId, ids);
            if (!pdf) return OrderOutcome::NotPlaced;
            const devices::MailResult r =
                channels.mail->Send({supplier->L(9).trimmed(),
                                     SupplierOrderSubject(*supplier, today),
                                     SupplierOrderMailBody(*supplier, store::LoadSenderData(db)),
                                     {*pdf}});
            // A mail that was only displayed, not sent, still counts as gone out.
            wentOut = r == devices::MailResult::Sent || r == devices::MailResult::Displayed;
            break;
        }
        case OrderMethod::Letter:
            wentOut = channels.print(supplierId, ids);
            break;
        case OrderMethod::Phone:
            wentOut = channels.showSheet(PhoneSheet(*supplier, lines));
            break;
        case OrderMethod::WebShop: {
            const std::optional<QUrl> url = WebShopAddress(supplier->L(10));
            if (!url) {
                ui.ShowNotice(QStringLiteral(
                    "Die Homepage dieses Lieferanten ist keine Internetadresse, die sich öffnen "
                    "lässt (http:// oder https://).\n\nBitte tragen Sie unter \"Homepage\" die "
                    "Adresse des Webshops ein. Die offenen Bestellungen bleiben bestehen."));
                return OrderOutcome::NotPlaced;
            }
            // When the browser cannot open the address, the order sheet is not shown.
            if (!channels.openUrl(*url)) return OrderOutcome::NotPlaced;
            wentOut = channels.showSheet(WebShopSheet(*supplier, lines));
            break;
        }
    }
    if (!wentOut) return OrderOutcome::NotPlaced;
    // The count MarkOrdered returns is not checked; entries changed meanwhile are simply skipped.
    MarkOrdered(db, supplierId, ids);
    return OrderOutcome::Placed;
}

}  // namespace quorvin::masterdata
