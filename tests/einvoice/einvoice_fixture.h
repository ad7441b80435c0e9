#pragma once

#include <QRegularExpression>
#include <QVariantMap>

#include "credit_note_fixture.h"
#include "einvoice/einvoice_document.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& s, std::ostream* os) {
    *os << '[' << s.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace quorvin::test {

// One priced position of a booked test invoice.
struct Item {
    double quantity;
    double price;
    double rate;
    QString name = QStringLiteral("Posten");
};

// How a test invoice is booked.
struct Booking {
    std::vector<Item> items;
    int taxMode = 0;  // 0 net prices, 1 gross prices
    QString discount = QStringLiteral("0");
    bool smallBusiness = false;
    bool reverseCharge = false;
};

// A company with everything an e-invoice needs (address, contact, tax ids, bank), a public-sector
// customer with a Leitweg-ID, and invoices booked through the real booking.
class EInvoiceTest : public CreditNoteTest {
  protected:
    EInvoiceTest() {
        file.db().Execute(QStringLiteral(
            "UPDATE adresse SET a1 = 'Holzwerk Beispiel GmbH', a2 = 'Erika', a3 = 'Beispiel', "
            "a4 = 'Hauptstraße 1', a5 = '10115 Berlin', a6 = '030 1234567', "
            "a8 = 'rechnung@holzwerk-beispiel.de', a10 = '27/123/45678', ust = 'DE123456789', "
            "land = 'Deutschland' WHERE id = 1"));
        // Numbers as printed: the year before the running number.
        file.settings().WriteSetting(QStringLiteral("Design"), QStringLiteral("Zusatz"),
                                     QStringLiteral("Year"));
        file.db().Execute(QStringLiteral(
            "UPDATE bank SET b3 = 'Berliner Bank', b4 = 'DE02 1203 0000 0000 2020 51', "
            "b5 = 'BYLADEM1001' WHERE id = 1"));
        file.db().Execute(
            QStringLiteral("UPDATE kunden SET k1 = '10001', k4 = 'Max Mustermann', "
                           "k5 = 'Rathausplatz 2', PLZ = '12345', k6 = 'Musterstadt', "
                           "k7 = 'Deutschland', leitweg_id = '04011000-12345-34' WHERE id = %1")
                .arg(customer));
    }

    // A further customer with these columns over a complete German business address.
    qint64 AddBuyer(const QVariantMap& columns) {
        QVariantMap c{{QStringLiteral("k1"), QStringLiteral("10002")},
                      {QStringLiteral("k3"), QStringLiteral("Kunde AG")},
                      {QStringLiteral("k4"), QStringLiteral("Petra Kunde")},
                      {QStringLiteral("k5"), QStringLiteral("Ringstraße 5")},
                      {QStringLiteral("PLZ"), QStringLiteral("80331")},
                      {QStringLiteral("k6"), QStringLiteral("München")},
                      {QStringLiteral("k7"), QStringLiteral("Deutschland")},
                      {QStringLiteral("k9"), QStringLiteral("einkauf@kunde.example")},
                      {QStringLiteral("leitweg_id"), QStringLiteral("991-12345-67")}};
        for (auto it = columns.begin(); it != columns.end(); ++it) c[it.key()] = it.value();
        return file.AddCustomer(c);
    }

    // Books the invoice for the customer and returns its number.
    qint64 Book(qint64 buyer, const Booking& b) {
        OpenFor(buyer);
        auto& d = session->Draft();
        d.SetInvoiceDate(QDate(2026, 3, 2));
        d.taxMode = b.taxMode;
        d.discount = b.discount;
        if (b.smallBusiness || b.reverseCharge) {
            d.taxLocked = true;
            d.smallBusiness = b.smallBusiness;
            d.subcontractor = b.reverseCharge;
        }
        for (const Item& i : b.items) AddFree(i.quantity, i.price, i.rate, i.name);
        const qint64 number = d.number;
        EXPECT_TRUE(session->Book()) << ui.shown.join(QLatin1Char('\n')).toStdString();
        return number;
    }

    einvoice::Loaded Invoice(qint64 number) {
        return einvoice::LoadInvoice(file.db(), file.settings(), file.home().folder().DataFolder(),
                                     number);
    }
    einvoice::Loaded CreditNote(qint64 number) {
        return einvoice::LoadCreditNote(file.db(), file.settings(),
                                        file.home().folder().DataFolder(), number);
    }
};

// The text of the first element of that local name in a CII file.
inline QString Element(const QByteArray& xml, const QString& name) {
    const QRegularExpression re(QStringLiteral("<ram:%1(?: [^>]*)?>([^<]*)<").arg(name));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

}  // namespace quorvin::test
