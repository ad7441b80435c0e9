/*
 * Checks that loading a booked invoice reports, per form, which required company, bank or customer
 * data are missing, and checks the buyer-reference and lookup rules of loading. Each table case
 * books a fresh invoice and confirms nothing is missing. It then breaks one datum with SQL,
 * reloads the invoice, compares the items reported for XRechnung and for Factur-X, and restores
 * the data for the next case. Loading reads the database anew on each call, so changes made after
 * booking show up in the reloaded document.
 */
#include <gtest/gtest.h>

#include "einvoice_fixture.h"

namespace quorvin::test {
namespace {

using einvoice::Form;

// What the rules require and the company or customer data lack is named in German before anything
// is written; the form that does not need it goes through.
TEST_F(EInvoiceTest, MissingItemsAreNamedForTheFormThatNeedsThem) {
    // A form whose fragment is set must report exactly one item, and that item must contain the
    // fragment.
    struct Case {
        const char* change;  // SQL run after booking; %1 is the customer
        bool intraEu;
        QString xrechnung;  // a part of the message for XRechnung, empty: none
        QString facturx;
    };
    // Leitweg-ID and telephone are required only by XRechnung. IBAN, the own tax number, a known
    // customer country and, for a tax-free delivery, the customer's VAT id are required by both
    // forms.
    const Case cases[] = {
        {"UPDATE kunden SET leitweg_id = NULL WHERE id = %1", false,
         "Für eine XRechnung fehlt die Leitweg-ID des Kunden.", ""},
        {"UPDATE bank SET b4 = '' WHERE id = 1", false, "IBAN", "IBAN"},
        {"UPDATE adresse SET a10 = '', ust = '' WHERE id = 1", false,
         "Die eigene Steuernummer oder Umsatzsteuer-Identifikationsnummer fehlt.",
         "Die eigene Steuernummer oder Umsatzsteuer-Identifikationsnummer fehlt."},
        {"UPDATE adresse SET a6 = '' WHERE id = 1", false,
         "Die Telefonnummer der eigenen Firma fehlt.", ""},
        {"UPDATE kunden SET k7 = 'Atlantis' WHERE id = %1", false,
         "Das Land des Kunden ist unbekannt.", "Das Land des Kunden ist unbekannt."},
        {"UPDATE kunden SET ust = '' WHERE id = %1", true,
         "Für eine steuerfreie innergemeinschaftliche Lieferung fehlt die "
         "Umsatzsteuer-Identifikationsnummer des Kunden.",
         "Für eine steuerfreie innergemeinschaftliche Lieferung fehlt die "
         "Umsatzsteuer-Identifikationsnummer des Kunden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        qint64 buyer = customer;
        if (c.intraEu) {
            // The intra-EU case books for a new French buyer with a VAT id at 0 %, so clearing
            // that id leaves the tax-free delivery unsupported.
            buyer = AddBuyer({{QStringLiteral("k3"), QStringLiteral("Société Exemple SA")},
                              {QStringLiteral("PLZ"), QStringLiteral("75002")},
                              {QStringLiteral("k6"), QStringLiteral("Paris")},
                              {QStringLiteral("k7"), QStringLiteral("Frankreich")},
                              {QStringLiteral("ust"), QStringLiteral("FR40303265045")}});
        }
        const qint64 number = Book(buyer, {{{1, 100, c.intraEu ? 0.0 : 19.0}}});
        const einvoice::Loaded before = Invoice(number);
        EXPECT_EQ(einvoice::MissingItems(before.document, Form::XRechnung), QStringList{});
        EXPECT_EQ(einvoice::MissingItems(before.document, Form::FacturX), QStringList{});

        // Replacing the text, instead of calling arg, leaves statements without %1 unchanged, such
        // as the bank and adresse updates.
        file.db().Execute(
            QString::fromUtf8(c.change).replace(QLatin1String("%1"), QString::number(buyer)));
        const einvoice::Loaded after = Invoice(number);
        for (const auto& [form, expected] :
             {std::pair{Form::XRechnung, c.xrechnung}, std::pair{Form::FacturX, c.facturx}}) {
            const QStringList missing = einvoice::MissingItems(after.document, form);
            if (expected.isEmpty()) {
                EXPECT_EQ(missing, QStringList{});
            } else {
                EXPECT_EQ(missing.size(), 1) << missing.join('\n').toStdString();
                EXPECT_TRUE(missing.join('\n').contains(expected))
                    << missing.join('\n').toStdString();
            }
        }
        // Restores everything the cases break, so each case starts from complete data. The French
        // buyer needs no reset because a new one is added for each intra-EU case.
        file.db().Execute(QStringLiteral(
            "UPDATE adresse SET a6 = '030 1234567', a10 = '27/123/45678', ust = 'DE123456789' "
            "WHERE id = 1"));
        file.db().Execute(
            QStringLiteral("UPDATE bank SET b4 = 'DE02120300000000202051' WHERE id = 1"));
        file.db().Execute(QStringLiteral("UPDATE kunden SET leitweg_id = '04011000-12345-34', "
                                         "k7 = 'Deutschland' WHERE id = %1")
                              .arg(customer));
    }
}

// Without a Leitweg-ID the Factur-X buyer reference is the customer number.
TEST_F(EInvoiceTest, BuyerReferenceIsTheLeitwegIdElseTheCustomerNumber) {
    const qint64 number = Book(customer, {{{1, 10, 19}}});
    // Without rebooking, the reference first follows the fixture's Leitweg-ID and then, once that
    // is cleared, the customer number '10001' from k1.
    EXPECT_EQ(Invoice(number).document.buyerReference, QStringLiteral("04011000-12345-34"));
    file.db().Execute(
        QStringLiteral("UPDATE kunden SET leitweg_id = '' WHERE id = %1").arg(customer));
    EXPECT_EQ(Invoice(number).document.buyerReference, QStringLiteral("10001"));
}

TEST_F(EInvoiceTest, UnknownOrUnbookedNumbersAreRefused) {
    // No invoice numbered 4711 is booked in this fixture.
    EXPECT_EQ(Invoice(4711).error,
              QStringLiteral("Eine gebuchte Rechnung mit der Nummer 4711 gibt es nicht."));
    session->Open();  // a reserved number is no booked invoice
    EXPECT_FALSE(Invoice(session->Draft().number).error.isEmpty());
    EXPECT_EQ(CreditNote(3).error,
              QStringLiteral("Eine gespeicherte Gutschrift mit der Nummer 3 gibt es nicht."));
}

}  // namespace
}  // namespace quorvin::test
