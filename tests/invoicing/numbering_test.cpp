/*
 * Tests how invoice numbers are reserved, pooled and reused in the rechnungen table and the
 * FREIE_RN pool. A reserved number is a placeholder row in rechnungen with no customer (kunde) and
 * no date (r1), while a booked invoice carries both, as Booked builds it. The first tests call
 * RepairFreeNumbers and ReserveInvoiceNumber directly on a fresh file. DiscardTest checks what
 * closing or replacing an unsaved draft does to its rows and its number, TwoProgramsTest opens a
 * second connection and session on the same file, and the last test runs two worker processes
 * against one file at the same time.
 */
#include "invoicing/numbering.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "invoice_fixture.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::test;

namespace {

const QString kRechnungen = QStringLiteral("rechnungen");
const QString kPool = QStringLiteral("FREIE_RN");

// Returns the new row's key, which later tests use to tie article, statistics and tax rows to this
// invoice.
qint64 Booked(CompanyFile& file, int rn) {
    return file.Insert(kRechnungen, {{QStringLiteral("rn"), rn},
                                     {QStringLiteral("kunde"), 1},
                                     {QStringLiteral("r1"), QDate(2026, 1, 2)}});
}

// Number 17 has a placeholder and sits in the pool twice; after the repair the pool holds it once,
// and the rows in rechnungen are left alone.
TEST(RepairFreeNumbers, EveryPlaceholderExactlyOnceInThePool) {
    CompanyFile file;
    file.Insert(kRechnungen, {{QStringLiteral("rn"), 17}});
    Booked(file, 18);
    file.Insert(kPool, {{QStringLiteral("RN"), 17}});
    file.Insert(kPool, {{QStringLiteral("RN"), 17}});
    invoicing::RepairFreeNumbers(file.db());
    EXPECT_EQ(file.Count(kPool), 1);
    EXPECT_EQ(file.Count(kPool, QStringLiteral("RN = 17")), 1);
    EXPECT_EQ(file.Count(kRechnungen), 2);  // placeholders stay
}

// On an empty file the first reservation is number 1, and its key must be the id of the
// placeholder row it created.
TEST(ReserveInvoiceNumber, FirstNumberIsOneWithItsPlaceholder) {
    CompanyFile file;
    const auto r = invoicing::ReserveInvoiceNumber(file.db());
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(file.Count(kRechnungen, QStringLiteral("rn = 1 AND kunde IS NULL AND r1 IS NULL "
                                                     "AND id = %1")
                                          .arg(r.key)),
              1);
}

// With booked rows 16 and 17 the next number is 18, and a third row appears as its placeholder.
TEST(ReserveInvoiceNumber, NextAfterNewestRowWithPlaceholder) {
    CompanyFile file;
    Booked(file, 16);
    Booked(file, 17);
    const auto r = invoicing::ReserveInvoiceNumber(file.db());
    EXPECT_EQ(r.number, 18);
    EXPECT_EQ(file.Count(kRechnungen, QStringLiteral("rn = 18 AND kunde IS NULL AND r1 IS NULL")),
              1);
    EXPECT_EQ(file.Count(kRechnungen), 3);
}

// Pooled 12 still has its placeholder, so that row's key is handed back and no new row is added,
// although 17 is higher; the pool entry is used up.
TEST(ReserveInvoiceNumber, PoolEntryIsReusedWithoutNewRow) {
    CompanyFile file;
    const qint64 placeholder = file.Insert(kRechnungen, {{QStringLiteral("rn"), 12}});
    Booked(file, 17);
    file.Insert(kPool, {{QStringLiteral("RN"), 12}});
    const auto r = invoicing::ReserveInvoiceNumber(file.db());
    EXPECT_EQ(r.number, 12);
    EXPECT_EQ(r.key, placeholder);
    EXPECT_EQ(file.Count(kPool), 0);
    EXPECT_EQ(file.Count(kRechnungen), 2);
}

// The pooled 12 belongs to a booked row, so it is dropped from the pool and the next free number,
// 13, is given instead.
TEST(ReserveInvoiceNumber, PoolEntryOfABookedInvoiceIsNotReopened) {
    CompanyFile file;
    Booked(file, 12);
    file.Insert(kPool, {{QStringLiteral("RN"), 12}});
    const auto r = invoicing::ReserveInvoiceNumber(file.db());
    EXPECT_EQ(r.number, 13);
    EXPECT_EQ(file.Count(kPool), 0);
}

// Rows are inserted as 4 then 3, so the newest row holds 3; taking newest plus one would give the
// taken 4, while the expected 5 follows the highest number.
TEST(ReserveInvoiceNumber, NewestRowBelowHighestNumberDoesNotCollide) {
    CompanyFile file;
    Booked(file, 4);
    Booked(file, 3);
    const auto r = invoicing::ReserveInvoiceNumber(file.db());
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(file.Count(kRechnungen, QStringLiteral("rn = 5")), 1);
}

class DiscardTest : public InvoiceTest {};

// Only a text line is added, so Close asks nothing, keeps the tax mode in the Bruttopreise setting
// and returns the number to the pool; the next Open takes the same number back and reuses its
// placeholder instead of adding a row.
TEST_F(DiscardTest, OpenAndCloseWithoutPositionsPoolsTheNumber) {
    session->Open();
    const qint64 number = session->Draft().number;
    session->AddTextAfter(QStringLiteral("nur Text"));  // no priced position: no question
    session->Draft().taxMode = 1;
    session->Close();
    EXPECT_EQ(
        file.settings().ReadSettingInt(QStringLiteral("User"), QStringLiteral("Bruttopreise")), 1)
        << "the tax mode is kept for the next invoice";
    EXPECT_EQ(file.Count(kPool, QStringLiteral("RN = %1").arg(number)), 1);
    EXPECT_TRUE(ui.questions.isEmpty());
    session->Open();
    EXPECT_EQ(session->Draft().number, number);
    EXPECT_EQ(file.Count(kPool), 0);
    EXPECT_EQ(file.Count(kRechnungen), 1);
}

// Before the draft is opened, rows of booked invoice 1 go into the article, statistics and tax
// tables, which makes the draft number 2.
TEST_F(DiscardTest, AnswerNoRemovesEverythingOfTheNumberAndPoolsIt) {
    // Rows of another invoice must survive.
    const qint64 other = Booked(file, 1);
    file.Insert(QStringLiteral("rechnungen_artikel"), {{QStringLiteral("RGID"), other},
                                                       {QStringLiteral("RGNR"), 1},
                                                       {QStringLiteral("Art_Steuersatz"), 19}});
    file.Insert(QStringLiteral("Statistik_Artikel"),
                {{QStringLiteral("RG_NR"), QStringLiteral("1")}});
    file.Insert(QStringLiteral("steuer"), {{QStringLiteral("rg_id"), other}});

    OpenFor(file.AddCustomer());
    const auto& d = session->Draft();
    AddFree(1, 10, 19);
    AddFree(2, 5, 7);
    session->AddTextAfter(QStringLiteral("Hinweis"));
    // Leftovers of an earlier half-finished run under the same key and number.
    file.Insert(QStringLiteral("rechnungen_betraege"), {{QStringLiteral("RGID"), d.key}});
    file.Insert(QStringLiteral("Statistik_Artikel"),
                {{QStringLiteral("RG_NR"), QString::number(d.number)}});
    file.Insert(QStringLiteral("Statistik_Kunden"),
                {{QStringLiteral("RG_NR"), QString::number(d.number)}});
    file.Insert(QStringLiteral("steuer"), {{QStringLiteral("rg_id"), d.key}});

    // The No answer is queued before NewInvoice, which asks the save question once and then
    // discards the draft.
    ui.AnswerNo();
    session->NewInvoice();
    EXPECT_EQ(ui.questions, QStringList{QStringLiteral(
                                "Die Rechnung wurde noch nicht gespeichert. Wollen Sie die "
                                "Rechnung jetzt speichern?")});
    // What remains are exactly the rows of invoice 1: one article, one statistics and one tax row.
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen_artikel")), 1);
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen_betraege")), 0);
    EXPECT_EQ(file.Count(QStringLiteral("Statistik_Artikel")), 1);
    EXPECT_EQ(file.Count(QStringLiteral("Statistik_Kunden")), 0);
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 1);
    // The pooled number came straight back as the new invoice.
    EXPECT_EQ(session->Draft().number, 2);
    EXPECT_EQ(file.Count(kPool), 0);
    EXPECT_TRUE(session->Positions().empty());
}

// The Yes answer books the draft before closing; 11.9 is 1 × 10 with 19 % added, and booking
// writes one tax row and pools nothing.
TEST_F(DiscardTest, AnswerYesBooksTheInvoice) {
    OpenFor(file.AddCustomer());
    const qint64 key = session->Draft().key;
    AddFree(1, 10, 19);
    ui.AnswerYes();
    session->Close();
    EXPECT_EQ(file.Count(kRechnungen, QStringLiteral("id = %1 AND r4 = 0 AND r5 = 11.9").arg(key)),
              1);
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 1);
    EXPECT_EQ(file.Count(kPool), 0);
}

// Without a payment term booking is refused with a message, yet the draft's number stays reserved
// and its position row stays in place, and no tax row is written.
TEST_F(DiscardTest, AnswerYesWithARefusedBookingKeepsTheNumberReserved) {
    OpenFor(file.AddCustomer());
    session->Draft().paymentTermId.reset();
    AddFree(1, 10, 19);
    ui.AnswerYes();
    session->Close();
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("Bitte wählen Sie eine Zahlungsbedingung aus!")});
    EXPECT_EQ(file.Count(kPool), 0);
    EXPECT_EQ(file.Count(QStringLiteral("rechnungen_artikel")), 1);
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 0);
}

// A second program instance on the same file: its own connection and editor session.
class TwoProgramsTest : public InvoiceTest {
  protected:
    // The second connection is opened on the same file path, while settings, data folder, printer
    // and mail are shared with the first session and only the UI is separate.
    void OpenOther() {
        otherDb = store::Database::Open(file.path());
        other = std::make_unique<invoicing::InvoiceSession>(
            *otherDb, file.settings(), file.home().folder().DataFolder(), otherUi, printer, mail);
    }
    // Mirrors OpenFor for the second session, without opening it first.
    void PrepareOther(qint64 customer) {
        ASSERT_TRUE(other->ChooseRecipient(customer));
        auto& d = other->Draft();
        d.paymentTermId = paymentTerm;
        d.openingTextId = openingText;
        d.closingTextId = closingText;
    }
    void AddOther(const QString& name) {
        invoicing::NewPosition p;
        p.name = name;
        p.quantity = 1;
        p.unitPrice = 20;
        p.vatRate = 19;
        other->AddPosition(p);
    }
    // Article names of one invoice in insertion order, to show whose positions ended up under
    // which key.
    QStringList Names(qint64 key) {
        QStringList names;
        QSqlQuery q = file.db().Query(
            QStringLiteral("SELECT Art_Name FROM rechnungen_artikel WHERE RGID = %1 ORDER BY ID")
                .arg(key));
        while (q.next()) names << q.value(0).toString();
        return names;
    }

    FakeUi otherUi;
    std::unique_ptr<store::Database> otherDb;
    std::unique_ptr<invoicing::InvoiceSession> other;
};

// A's draft is in progress when the second program starts; its repair must not pool A's number, so
// the second session gets a different number and both book with their positions kept apart.
TEST_F(TwoProgramsTest, AStartLeavesTheNumberAnotherProgramIsWriting) {
    const qint64 customerA = file.AddCustomer();
    const qint64 customerB = file.AddCustomer();
    OpenFor(customerA);
    AddFree(1, 10, 19, QStringLiteral("von A"));
    const qint64 numberA = session->Draft().number;
    const qint64 keyA = session->Draft().key;

    OpenOther();
    invoicing::RepairFreeNumbers(*otherDb);  // the other program's start
    EXPECT_EQ(file.Count(kPool), 0);
    other->Open();
    EXPECT_NE(other->Draft().number, numberA);
    EXPECT_TRUE(other->Positions().empty());
    PrepareOther(customerB);
    AddOther(QStringLiteral("von B"));
    ASSERT_TRUE(other->Book());
    ASSERT_TRUE(session->Book());

    // Found by customer, since customer B's invoice is the only one booked for it.
    const qint64 keyB =
        file.Value(QStringLiteral("SELECT id FROM rechnungen WHERE kunde = %1").arg(customerB))
            .toLongLong();
    EXPECT_NE(keyA, keyB);
    EXPECT_EQ(Names(keyA), QStringList{QStringLiteral("von A")});
    EXPECT_EQ(Names(keyB), QStringList{QStringLiteral("von B")});
    EXPECT_EQ(file.Count(QStringLiteral("steuer"), QStringLiteral("rg_id = %1").arg(keyA)), 1);
    EXPECT_EQ(file.Count(QStringLiteral("steuer"), QStringLiteral("rg_id = %1").arg(keyB)), 1);
    EXPECT_EQ(file.Count(kRechnungen, QStringLiteral("id = %1 AND kunde = %2 AND rn = %3")
                                          .arg(keyA)
                                          .arg(customerA)
                                          .arg(numberA)),
              1);
}

// The second session is reset without Close, leaving its draft behind; the repair on the first
// connection pools that number, and the next Open continues that draft with its one position.
TEST_F(TwoProgramsTest, TheNumberOfAProgramThatEndedReturnsAtTheNextStart) {
    OpenOther();
    other->Open();
    PrepareOther(file.AddCustomer());
    AddOther(QStringLiteral("liegen geblieben"));
    const qint64 number = other->Draft().number;
    other.reset();
    otherDb.reset();  // ended without giving the number back, as in a crash

    invoicing::RepairFreeNumbers(file.db());
    EXPECT_EQ(file.Count(kPool, QStringLiteral("RN = %1").arg(number)), 1);
    session->Open();
    EXPECT_EQ(session->Draft().number, number);
    ASSERT_EQ(session->Positions().size(), 1u);
    EXPECT_EQ(session->Positions()[0].name, QStringLiteral("liegen geblieben"));
}

// Both sessions hold the same draft; the second one's booking is refused with a message, writes no
// tax or statistics rows, and the placeholder stays without customer.
TEST_F(TwoProgramsTest, BookingTakesOnlyThePlaceholderThisProgramReserved) {
    const qint64 customerA = file.AddCustomer();
    OpenFor(customerA);
    AddFree(1, 10, 19, QStringLiteral("von A"));
    const qint64 key = session->Draft().key;
    // The other program holds the same draft, as when a start handed out a number in use.
    OpenOther();
    other->Draft() = session->Draft();
    PrepareOther(file.AddCustomer());
    const QString refused =
        QStringLiteral(
            "Die Rechnungsnummer %1 ist nicht mehr für diese Rechnung reserviert: sie wurde an "
            "einem "
            "anderen Arbeitsplatz gebucht oder vergeben. Die Rechnung wurde nicht gebucht.")
            .arg(session->Draft().number);

    EXPECT_FALSE(other->Book());
    EXPECT_EQ(otherUi.messages, QStringList{refused});
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 0);
    EXPECT_EQ(file.Count(QStringLiteral("Statistik_Kunden")), 0);
    EXPECT_EQ(file.Count(kRechnungen, QStringLiteral("id = %1 AND kunde IS NULL").arg(key)), 1);

    // Once the first session has booked, the second one is still refused and the invoice keeps
    // customer A.
    ASSERT_TRUE(session->Book());
    EXPECT_FALSE(other->Book());
    EXPECT_EQ(file.Count(QStringLiteral("steuer")), 1);
    EXPECT_EQ(file.Count(QStringLiteral("gutschriften_artikel")), 1);
    EXPECT_EQ(
        file.Count(kRechnungen, QStringLiteral("id = %1 AND kunde = %2").arg(key).arg(customerA)),
        1);
}

// Two program instances reserve on one file at the same moment.
TEST(ReserveInvoiceNumber, TwoProcessesGetDistinctNumbers) {
    CompanyFile file;
    // A few pooled numbers, so both processes also compete for pool entries.
    for (int rn = 1; rn <= 10; ++rn) {
        file.Insert(kRechnungen, {{QStringLiteral("rn"), rn}});
        file.Insert(kPool, {{QStringLiteral("RN"), rn}});
    }
    // The fixture's connection is closed before the workers start and reopened afterwards to check
    // the result.
    file.Close();
    QTemporaryDir signal;
    const QString go = signal.filePath(QStringLiteral("go"));
    // Each worker gets the file path, the count 200 and the path of the go flag.
    const QStringList args{file.path(), QStringLiteral("200"), go};
    QProcess a, b;
    a.start(QStringLiteral(RESERVE_WORKER), args);
    b.start(QStringLiteral(RESERVE_WORKER), args);
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());
    // The flag file is created only after both processes have started.
    QFile flag(go);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    // A non-zero exit code prints the worker's error output.
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    QSet<qint64> numbers, keys;
    QList<std::pair<qint64, qint64>> pairs;
    int lines = 0;
    // Each non-empty output line must hold two values separated by one space, read as number and
    // key.
    for (QProcess* p : {&a, &b}) {
        const QList<QByteArray> out = p->readAllStandardOutput().split('\n');
        for (const QByteArray& line : out) {
            if (line.isEmpty()) continue;
            const QList<QByteArray> parts = line.split(' ');
            ASSERT_EQ(parts.size(), 2);
            numbers.insert(parts[0].toLongLong());
            keys.insert(parts[1].toLongLong());
            pairs.append({parts[0].toLongLong(), parts[1].toLongLong()});
            ++lines;
        }
    }
    // 400 distinct numbers and keys in total: 10 pooled numbers plus 390 new ones yield numbers 1
    // to 400 with no pool entries left.
    EXPECT_EQ(lines, 400);
    EXPECT_EQ(numbers.size(), 400);
    EXPECT_EQ(keys.size(), 400);
    file.Reopen();
    EXPECT_EQ(file.Count(kRechnungen), 400);
    EXPECT_EQ(file.Value(QStringLiteral("SELECT count(DISTINCT rn) FROM rechnungen")).toInt(), 400);
    EXPECT_EQ(file.Value(QStringLiteral("SELECT MAX(rn) FROM rechnungen")).toInt(), 400);
    EXPECT_EQ(file.Count(kPool), 0);
    // Each reported key must point at a row that carries the reported number.
    for (const auto& [number, key] : pairs) {
        ASSERT_EQ(file.Value(QStringLiteral("SELECT rn FROM rechnungen WHERE id = %1").arg(key))
                      .toLongLong(),
                  number);
    }
}

}  // namespace
