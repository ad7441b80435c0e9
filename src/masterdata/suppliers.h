#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "common/ui.h"
#include "store/database.h"
#include "store/sender_data.h"

namespace quorvin::devices {
class MailModule;
}

namespace quorvin::masterdata {

// One row of `lieferanten`; l[0] is `l1` … l[15] is `l16`. `l15`, the web-shop password, is held
// here in clear and stored protected.
struct Supplier {
    qint64 id = 0;
    QStringList l = QStringList(16);
    // The stored `l15` when it is protected under another user's key: kept as it is while the
    // password field stays empty.
    QString unreadablePassword;

    const QString& L(int n) const { return l[n - 1]; }
    QString& L(int n) { return l[n - 1]; }
    bool IsEmpty() const;
    // The supplier's display text in lists and lookups: company and name.
    QString Display() const;
};

// The order methods `l16` holds, as chosen in the window.
extern const QStringList kOrderMethods;
// The salutations offered for `l5`; free text is allowed too.
extern const QStringList kSupplierSalutations;

enum class OrderMethod { None, Mail, Letter, Phone, WebShop };
OrderMethod MethodOf(const QString& l16);

// All suppliers, by `id` or by the column of a title click (l1 … l12, "id"); any other column
// falls back to `id`.
std::vector<Supplier> LoadSuppliers(store::Database& db, const QString& orderColumn = {},
                                    bool ascending = true);
std::optional<Supplier> LoadSupplier(store::Database& db, qint64 id);
// Inserts (id 0) or updates the row; returns its id. Texts are cut to the column's 50 characters,
// the password excepted (its protected form is longer).
qint64 SaveSupplier(store::Database& db, const Supplier& supplier);
// Removes the supplier; its reorder entries stay as the record of what was ordered.
void DeleteSupplier(store::Database& db, qint64 id);

// The web-shop password as stored: protected, or empty. Older files kept it in clear, which
// ReadSupplierPassword still reads.
QString StoreSupplierPassword(const QString& plain);
QString ReadSupplierPassword(const QString& stored);

// One reorder entry as the window lists it.
struct ReorderEntry {
    qint64 id = 0;
    QString datum;
    QString artikel;
    QString menge;
};
// The supplier's open (`bestellt` "0") or done ("1") entries, by id.
std::vector<ReorderEntry> LoadReorders(store::Database& db, qint64 supplierId, bool done);
// "menge x artikel" per entry, in list order.
QStringList OrderLines(const std::vector<ReorderEntry>& entries);

// "Offene Bestellungen löschen": asks, then deletes the supplier's open entries; ordered ones
// stay. False when nothing was deleted (no supplier, the answer No).
bool DeleteOpenReorders(store::Database& db, Ui& ui, qint64 supplierId);

// Marks exactly these entries of the supplier as ordered, in one transaction, when they are
// still open; returns how many changed.
int MarkOrdered(store::Database& db, qint64 supplierId, const std::vector<qint64>& entryIds);

// The order mail's subject and body.
QString SupplierOrderSubject(const Supplier& supplier, const QDate& today);
QString SupplierOrderMailBody(const Supplier& supplier, const store::SenderData& sender);

// What the order sheet window (Tform_telefon) shows. `password` is shown masked with a button
// that copies it; the text itself never holds it.
struct OrderSheet {
    QString title;
    QString firstLine;
    QString company;
    QString contact;
    QString customerNumber;
    QStringList lines;
    QString password;
};
OrderSheet PhoneSheet(const Supplier& supplier, const QStringList& orderLines);
OrderSheet WebShopSheet(const Supplier& supplier, const QStringList& orderLines);
// The masked stand-in for the password in the sheet's text.
QString MaskedPassword(const QString& password);
// The supplier's home page as a web address, when it is an http or https one.
std::optional<QUrl> WebShopAddress(const QString& l10);

// How "Bestellung durchführen" reaches the outside. Each returns whether the order went out.
struct OrderChannels {
    // The order document of exactly these entries as a PDF for mailing; its path, or nullopt.
    std::function<std::optional<QString>(qint64 supplierId, const std::vector<qint64>& ids)>
        exportPdf;
    // The interactive print (preview, PDF or printer); true when it was produced.
    std::function<bool(qint64 supplierId, const std::vector<qint64>& ids)> print;
    devices::MailModule* mail = nullptr;
    // Shows the order sheet modally; true when closed with its confirming button.
    std::function<bool(const OrderSheet& sheet)> showSheet;
    std::function<bool(const QUrl& url)> openUrl;
};

enum class OrderOutcome { NoSupplier, NothingOpen, NoMethod, NotPlaced, Placed };

// "Bestellung durchführen": all open entries of the supplier go out by its method; the entries
// that went out are marked ordered. Asks and tells through `ui`; no dialog runs while the marking
// transaction is open.
OrderOutcome PlaceSupplierOrder(store::Database& db, Ui& ui, qint64 supplierId,
                                const OrderChannels& channels, const QDate& today);

}  // namespace quorvin::masterdata
