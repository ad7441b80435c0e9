/*
 * Loads and saves the ten bank text fields of row 1 and checks typed IBAN and BIC text for form.
 * Load and save map array slot i to column b(i+1) by name, so the array order is the column order.
 * The checks only feed the warning texts: IbanWarning and BicWarning return nullopt for blank or
 * valid input, and nothing here blocks a save.
 */
#include "masterdata/bank_data.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace quorvin::masterdata {

namespace {

// Drops every whitespace character and uppercases the rest, so "ab12 cd" becomes "AB12CD" before
// the pattern and the checksum see it.
QString Compact(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (!c.isSpace()) out += c.toUpper();
    }
    return out;
}

}  // namespace

BankData LoadBankData(store::Database& db) {
    BankData bank;
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM bank WHERE id=1"));
    // Without row 1, all ten fields stay empty strings.
    if (!q.next()) return bank;
    for (int i = 0; i < 10; ++i) bank.b[i] = q.value(QStringLiteral("b%1").arg(i + 1)).toString();
    return bank;
}

void SaveBankData(store::Database& db, const BankData& bank) {
    store::Params params;
    for (int i = 0; i < 10; ++i) params.emplace_back(QStringLiteral(":b%1").arg(i + 1), bank.b[i]);
    // The update runs inside a Transaction that is committed only after Execute returns.
    store::Transaction tx(db);
    db.Execute(QStringLiteral("UPDATE bank SET b1=:b1, b2=:b2, b3=:b3, b4=:b4, b5=:b5, b6=:b6, "
                              "b7=:b7, b8=:b8, b9=:b9, b10=:b10 WHERE id=1"),
               params);
    tx.Commit();
}

bool IbanIsValid(const QString& iban) {
    static const QRegularExpression form(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    const QString s = Compact(iban);
    if (!form.match(s).hasMatch()) return false;
    // Move the first four characters to the end, read letters as 10 … 35, and take the
    // remainder digit by digit so that no number grows beyond a few digits.
    const QString rearranged = s.mid(4) + s.left(4);
    int remainder = 0;
    for (const QChar c : rearranged) {
        const int value = c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
        // A letter adds two decimal digits and a digit adds one. With remainder 5, the letter D
        // (13) gives (500 + 13) % 97 = 28, and the digit 4 gives (50 + 4) % 97 = 54.
        remainder = value >= 10 ? (remainder * 100 + value) % 97 : (remainder * 10 + value) % 97;
    }
    return remainder == 1;
}

bool BicIsValid(const QString& bic) {
    static const QRegularExpression form(
        QStringLiteral("^[A-Z]{4}[A-Z]{2}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    return form.match(Compact(bic)).hasMatch();
}

std::optional<QString> IbanWarning(const QString& typed) {
    if (typed.trimmed().isEmpty() || IbanIsValid(typed)) return std::nullopt;
    return QStringLiteral(
               "Die IBAN \"%1\" scheint nicht zu stimmen: Ländercode, Prüfziffern oder Länge "
               "passen nicht zusammen.\r\n\r\nBitte prüfen Sie die Eingabe. Die IBAN wird so "
               "gespeichert, wie sie eingegeben wurde.")
        .arg(typed.trimmed());
}

std::optional<QString> BicWarning(const QString& typed) {
    if (typed.trimmed().isEmpty() || BicIsValid(typed)) return std::nullopt;
    return QStringLiteral(
               "Die SWIFT BIC \"%1\" hat nicht die übliche Form (8 oder 11 Zeichen: 4 Buchstaben "
               "für die Bank, 2 für das Land, 2 Zeichen für den Ort und wahlweise 3 für die "
               "Filiale).\r\n\r\nBitte prüfen Sie die Eingabe. Die SWIFT BIC wird so "
               "gespeichert, wie sie eingegeben wurde.")
        .arg(typed.trimmed());
}

}  // namespace quorvin::masterdata
