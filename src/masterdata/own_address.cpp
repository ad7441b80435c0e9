/*
 * Reads and writes row 1 of the adresse table as an OwnAddress, and checks the footer text against
 * its limit. LoadOwnAddress maps the selected columns onto the struct in a fixed order.
 * SaveOwnAddress first refuses an overlong footer text through FooterTextTooLong, then updates all
 * fourteen fields in one statement inside a transaction.
 */
#include "masterdata/own_address.h"

#include <QSqlQuery>

namespace quorvin::masterdata {

QStringList OfferedOwnCountries() {
    return {QStringLiteral("Deutschland"), QStringLiteral("Schweiz"), QStringLiteral("Spanien"),
            QStringLiteral("Kanarische Inseln")};
}

OwnAddress LoadOwnAddress(store::Database& db) {
    OwnAddress a;
    QSqlQuery q = db.Query(QStringLiteral(
        "SELECT id,a1,a2,a3,a4,a5,a6,a7,a8,a9,a10,ust,land,frei,paypal FROM adresse WHERE id=1"));
    // Without a row 1, every field of the returned struct is empty.
    if (!q.next()) return a;
    // The pointer order must match the SELECT list after id: index i reads column i + 1, so i = 0
    // reads a1 and i = 13 reads paypal.
    QString* fields[] = {&a.a1, &a.a2, &a.a3,  &a.a4,  &a.a5,   &a.a6,   &a.a7,
                         &a.a8, &a.a9, &a.a10, &a.ust, &a.land, &a.frei, &a.paypal};
    for (int i = 0; i < 14; ++i) *fields[i] = q.value(i + 1).toString();
    return a;
}

std::optional<QString> FooterTextTooLong(const QString& footer) {
    // Exactly 140 characters still fits; 141 yields the notice "141 … 140".
    if (footer.size() <= kFooterTextMaxLength) return std::nullopt;
    return QStringLiteral(
               "Der Freitext für die Fußzeile ist %1 Zeichen lang; erlaubt sind insgesamt %2 "
               "Zeichen. Bitte kürzen Sie ihn.")
        .arg(footer.size())
        .arg(kFooterTextMaxLength);
}

void SaveOwnAddress(store::Database& db, const OwnAddress& a) {
    // The check runs before the transaction opens, so a refused text writes nothing.
    if (const auto tooLong = FooterTextTooLong(a.frei)) throw store::DbError(*tooLong);
    store::Transaction tx(db);
    db.Execute(QStringLiteral("UPDATE adresse SET a1=:a1, a2=:a2, a3=:a3, a4=:a4, a5=:a5, "
                              "a6=:a6, a7=:a7, a8=:a8, a9=:a9, a10=:a10, ust=:ust, land=:land, "
                              "frei=:frei, paypal=:paypal WHERE id=1"),
               {{QStringLiteral(":a1"), a.a1},
                {QStringLiteral(":a2"), a.a2},
                {QStringLiteral(":a3"), a.a3},
                {QStringLiteral(":a4"), a.a4},
                {QStringLiteral(":a5"), a.a5},
                {QStringLiteral(":a6"), a.a6},
                {QStringLiteral(":a7"), a.a7},
                {QStringLiteral(":a8"), a.a8},
                {QStringLiteral(":a9"), a.a9},
                {QStringLiteral(":a10"), a.a10},
                {QStringLiteral(":ust"), a.ust},
                {QStringLiteral(":land"), a.land},
                {QStringLiteral(":frei"), a.frei},
                {QStringLiteral(":paypal"), a.paypal}});
    // Commit is only reached when Execute returned without throwing.
    tx.Commit();
}

}  // namespace quorvin::masterdata
