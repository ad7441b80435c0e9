/*
 * Tests the receivables dunning flow against a DunningWorld database. It covers the overdue list
 * and total, and the fee and due date proposed from settings. It covers DunNow printing or mailing
 * a letter and then raising level and fees, the letter PDF itself, and the hand-over to
 * collection. Letters are checked through their extracted PDF text, and mails go to a loopback
 * SMTP server and are parsed back with their attachment. Each failure case checks that the invoice
 * and its journal row keep the values Add wrote.
 */
#include "receivables/dunning.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "devices/mail_module.h"
#include "dunning_fixture.h"
#include "mail_server_fixture.h"
#include "store/database.h"

namespace quorvin::test {
namespace {

using receivables::DunningLetter;
using receivables::DunningOutcome;
using receivables::DunningServices;
using receivables::HandOverOutcome;

// Collapses every run of whitespace, line breaks included, to one space, so phrases split across
// lines in the extracted PDF text still match a single-spaced expectation.
QString Flat(const QString& text) {
    return QString(text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

TEST(OverdueList, ListsOpenInvoicesDueBeforeTodayEarliestFirst) {
    DunningWorld w;
    struct Case {
        const char* what;
        OpenInvoice inv;
        bool listed;
    };
    // Only the three cases marked true are expected. Due today, dated today, state 2 and level 4
    // each keep an otherwise overdue invoice off the list, while level 3 does not.
    const Case cases[] = {
        {"due yesterday", {.rn = 1, .due = kToday.addDays(-1)}, true},
        {"due long ago", {.rn = 2, .due = kToday.addDays(-40)}, true},
        {"due today", {.rn = 3, .due = kToday}, false},
        {"due tomorrow", {.rn = 4, .due = kToday.addDays(1)}, false},
        {"dated today", {.rn = 5, .date = kToday, .due = kToday.addDays(-3)}, false},
        {"paid", {.rn = 6, .due = kToday.addDays(-5), .state = 2}, false},
        {"with collection", {.rn = 7, .due = kToday.addDays(-5), .level = 4}, false},
        {"after last letter", {.rn = 8, .due = kToday.addDays(-2), .level = 3}, true},
    };
    for (const Case& c : cases) w.Add(c.inv);
    QList<qint64> numbers;
    for (const auto& row : receivables::LoadOverdueInvoices(w.file().db(), kToday))
        numbers << row.rn;
    // Sorted by due date, earliest first: rn 2 was due 40 days ago, rn 8 two days ago and rn 1
    // yesterday.
    EXPECT_EQ(numbers, (QList<qint64>{2, 8, 1}));
}

TEST(OverdueList, OutstandingTotalIsTheSumOfOpenInvoiceAmounts) {
    DunningWorld w;
    w.Add({.rn = 1, .amount = 100.5, .partPayments = 50, .fees = 5});
    w.Add({.rn = 2, .due = kToday.addDays(30), .amount = 20.25});
    w.Add({.rn = 3, .amount = 999, .state = 2});
    // 100.5 + 20.25 = 120.75. The invoice not yet due counts, its part payments and fees neither
    // reduce nor add to the total, and the state 2 invoice is left out.
    EXPECT_DOUBLE_EQ(receivables::OutstandingTotal(w.file().db()), 120.75);
}

TEST(DunningProposal, FeeFollowsTypeAndLevel) {
    struct Case {
        QString type;  // "-": the setting is absent
        QString fee;   // MGZE, MG1M and MG2M alike
        int level;
        double amount;
        QString expected;
    };
    // A fixed, empty or absent type returns the fee text unchanged. Type pro takes that percent of
    // the amount with two decimals, so 2,5 of 119 is 2.975, shown as 2,98. Any other type, a NULL,
    // empty or non-numeric fee, and level 3 all give 0.
    const Case cases[] = {
        {"-", "5", 0, 200, "5"},        {"fest", "2,50", 1, 200, "2,50"},
        {"", "7", 2, 200, "7"},         {"pro", "5", 1, 200, "10,00"},
        {"pro", "2,5", 0, 119, "2,98"}, {"prozent", "5", 1, 200, "0"},
        {"fest", "NULL", 0, 200, "0"},  {"fest", "", 1, 200, "0"},
        {"fest", "9", 3, 200, "0"},     {"pro", "abc", 1, 200, "0"},
    };
    for (const Case& c : cases) {
        TestProgramFolder home;
        if (c.type != QLatin1String("-"))
            home.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("MGTYP"), c.type);
        // All three keys hold the same fee, so levels 0 to 2 share one expectation whichever key
        // each level reads.
        for (const char* key : {"MGZE", "MG1M", "MG2M"})
            home.settings().WriteSetting(QStringLiteral("User"), QLatin1String(key), c.fee);
        EXPECT_EQ(receivables::ProposedFee(home.settings(), c.level, c.amount), c.expected)
            << c.type.toStdString() << " " << c.fee.toStdString() << " level " << c.level;
    }
}

TEST(DunningProposal, DueDateAddsTheDaysOfTheStep) {
    TestProgramFolder home;
    const Settings& s = home.settings();
    s.WriteSetting(QStringLiteral("User"), QStringLiteral("ZE"), QStringLiteral("10"));
    s.WriteSetting(QStringLiteral("User"), QStringLiteral("M1"), QStringLiteral("21"));
    EXPECT_EQ(receivables::ProposedDueDate(s, 0, kToday), kToday.addDays(10));
    EXPECT_EQ(receivables::ProposedDueDate(s, 1, kToday), kToday.addDays(21));
    EXPECT_EQ(receivables::ProposedDueDate(s, 2, kToday), kToday.addDays(14));  // absent: preset
    EXPECT_EQ(receivables::ProposedDueDate(s, 3, kToday), kToday.addDays(7));
    s.WriteSetting(QStringLiteral("User"), QStringLiteral("M1"), QStringLiteral("zwei Wochen"));
    // A value that is not a number yields no date at all, unlike a missing setting, which falls
    // back to a preset number of days.
    EXPECT_EQ(receivables::ProposedDueDate(s, 1, kToday), std::nullopt);
}

// The interactive print: the preview is saved as PDF and closed, as a user would.
struct Printed {
    DunningOutcome outcome;
    QString text;
};
// Runs DunNow inside WithPreview, which saves the report preview to pdf and closes it. The text is
// read only when a preview was shown, so a letter that never reached the preview gives an empty
// text.
Printed PrintStep(DunningWorld& w, const DunningLetter& letter, const QString& pdf) {
    devices::ConfiguredMailModule mail(w.file().settings(), w.ui());
    // Bundles the database, settings, UI, letter printer and mail module that DunNow works with.
    DunningServices s{w.file().db(), w.file().settings(), w.ui(), w.letters(), mail};
    PreviewResult seen;
    DunningOutcome outcome = DunningOutcome::NoLetter;
    WithPreview(
        [&] {
            outcome = receivables::DunNow(s, letter);
            return true;
        },
        pdf, &seen);
    return {outcome, seen.shown ? Flat(PdfText(pdf)) : QString()};
}

TEST(DunNow, ReminderRaisesLevelWithFixedFeeAndPrintsWithoutAskingWhenNoEmail) {
    DunningWorld w;
    const qint64 id = w.Add({.rn = 17, .amount = 119});
    const QDate newDue = kToday.addDays(14);
    QTemporaryDir dir;
    // The letter holds the case, fee 5.0, the new due date and the letter date. The customer has
    // no mail address, so nothing is asked and the letter goes straight to print.
    const Printed p =
        PrintStep(w, {w.Case(id), 5.0, newDue, kToday}, dir.filePath(QStringLiteral("m.pdf")));

    EXPECT_EQ(p.outcome, DunningOutcome::Dunned);
    EXPECT_TRUE(w.ui().questions.isEmpty());
    // Level 0 becomes 1 and fees go from 0 to 5, while the amount stays 119 and the due date is
    // replaced.
    EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 1);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("mahn")).toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("r5")).toDouble(), 119.0);
    EXPECT_EQ(w.Column(id, QStringLiteral("r6")).toDate(), newDue);
    EXPECT_DOUBLE_EQ(w.Journal(17, QStringLiteral("mahngeb")).toDouble(), 5.0);
    EXPECT_EQ(
        w.ui().notices.value(0),
        QStringLiteral("Die Rechnung wurde wieder in den normalen Zahlungsbereich verschoben!"));
    // The open amount 124,00 is 119 + 5, and 04.07.2024 is kToday plus 14 days. The first-step
    // text is the one the constructor wrote.
    for (const char* expected :
         {"Zahlungserinnerung", "zur Rechnung Nr. 2024-17 vom 02.05.2024",
          "Mahnstufe:", "Sicher nur übersehen.", "119,00 €", "Mahngebühr dieses Schreibens 5,00 €",
          "Offener Betrag 124,00 €", "bis zum 04.07.2024", "IBAN DE89370400440532013000",
          "Meier Bau KG", "Holzwerk Brandt GmbH"})
        EXPECT_TRUE(p.text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                  << p.text.toStdString();
}

TEST(DunNow, PartPaymentsAndEarlierFeesKeepTheAmountAndAddTheFees) {
    DunningWorld w;
    const qint64 id = w.Add({.rn = 23, .amount = 300, .partPayments = 100, .fees = 5, .level = 1});
    QTemporaryDir dir;
    const Printed p = PrintStep(w, {w.Case(id), 10.0, kToday.addDays(10), kToday},
                                dir.filePath(QStringLiteral("m.pdf")));
    ASSERT_EQ(p.outcome, DunningOutcome::Dunned);
    // Only fees and level change: 5 earlier + 10 new = 15, and level 1 becomes 2. Amount 300 and
    // part payments 100 stay, so the letter shows 300 - 100 + 5 + 10 = 215.
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("r5")).toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("teil")).toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("mahn")).toDouble(), 15.0);
    EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 2);
    EXPECT_DOUBLE_EQ(w.Journal(23, QStringLiteral("mahngeb")).toDouble(), 15.0);
    for (const char* expected : {"1. Mahnung", "Leider kein Zahlungseingang.", "300,00 €",
                                 "-100,00 €", "bisherige Mahngebühren 5,00 €",
                                 "Mahngebühr dieses Schreibens 10,00 €", "Offener Betrag 215,00 €"})
        EXPECT_TRUE(p.text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                  << p.text.toStdString();
}

TEST(DunNow, ACancelledPrintOrAFailedExportLeavesTheInvoiceAsItWas) {
    struct Case {
        const char* what;
        bool byMail;
    };
    // One case cancels the print job; the other answers yes to mail and makes the export fail.
    // Both must end with NoLetter and leave every stored value unchanged.
    for (const Case& c : {Case{"cancelled print", false}, Case{"unwritable export folder", true}}) {
        SCOPED_TRACE(c.what);
        DunningWorld w;
        const qint64 id =
            w.Add({.rn = 31,
                   .due = QDate(2024, 5, 16),
                   .amount = 119,
                   .fees = 2.5,
                   .level = 1,
                   .email = c.byMail ? QStringLiteral("kunde@example.org") : QString()});
        if (c.byMail) {
            w.ui().AnswerYes();
            // A folder below a plain file cannot be created, not even by root.
            w.letters().SetExportFolder(QStringLiteral("/dev/null/export"));
        } else {
            // Cancels by clicking the progress dialog's button. singleShot with 0 defers the click
            // until the event loop runs, after the job has started and its dialog exists. Tying it
            // to box drops the click if that dialog is destroyed first.
            w.letters().Printer().OnJobStarted([](report::ReportJob& job) {
                QProgressDialog* box = job.Box();
                auto* button = box ? box->findChild<QPushButton*>() : nullptr;
                QTimer::singleShot(0, box, [button] {
                    if (button) button->click();
                });
            });
        }
        devices::ConfiguredMailModule mail(w.file().settings(), w.ui());
        DunningServices s{w.file().db(), w.file().settings(), w.ui(), w.letters(), mail};
        PreviewResult seen;
        QTemporaryDir dir;
        // Starts as Dunned so that the NoLetter checked below can only have come from DunNow.
        DunningOutcome outcome = DunningOutcome::Dunned;
        WithPreview(
            [&] {
                outcome = receivables::DunNow(s, {w.Case(id), 5.0, kToday.addDays(14), kToday});
                return true;
            },
            dir.filePath(QStringLiteral("x.pdf")), &seen);
        // Level 1, fees 2.5, due 16.05.2024 and the journal fee are exactly what Add wrote, and no
        // move notice appears.
        EXPECT_EQ(outcome, DunningOutcome::NoLetter);
        EXPECT_FALSE(seen.shown);
        EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 1);
        EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("mahn")).toDouble(), 2.5);
        EXPECT_EQ(w.Column(id, QStringLiteral("r6")).toDate(), QDate(2024, 5, 16));
        EXPECT_DOUBLE_EQ(w.Journal(31, QStringLiteral("mahngeb")).toDouble(), 2.5);
        EXPECT_FALSE(w.ui().Showed(QStringLiteral("normalen Zahlungsbereich")));
        if (c.byMail) EXPECT_TRUE(w.ui().Showed(QStringLiteral("Fehler beim Erzeugen der E-Mail")));
    }
}

QString DecodeQr(const QString& png) {
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    // Waits up to 60 seconds. If zbarimg is missing or finds no code, the output is empty and the
    // line count check in the caller fails.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Points the mail module at an SMTP server on the loopback address at the given port, with
// popbefore set to 0 and a fixed sender name and address.
void UseSmtp(const Settings& s, int port) {
    const QString M = QStringLiteral("Mailmodul");
    s.WriteSetting(M, QStringLiteral("setting"), QStringLiteral("1"));
    s.WriteSetting(M, QStringLiteral("smtp"), QStringLiteral("127.0.0.1"));
    s.WriteSetting(M, QStringLiteral("port"), QString::number(port));
    s.WriteSetting(M, QStringLiteral("popbefore"), QStringLiteral("0"));
    s.WriteSetting(M, QStringLiteral("sender"), QStringLiteral("Holzwerk Brandt"));
    s.WriteSetting(M, QStringLiteral("sendermail"), QStringLiteral("info@holzwerk-brandt.de"));
}

TEST(DunNow, LastLetterByMailArrivesWithItsPdfAndAGiroCodeForTheOpenAmount) {
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    DunningWorld w;
    UseSmtp(w.file().settings(), server.smtpPort());
    QTemporaryDir exports;
    w.letters().SetExportFolder(exports.path());
    // Level 2 makes this the last letter: the level becomes 3, fees become 7.5 + 12.5 = 20, and
    // the open amount is 250 - 40 + 20 = 230.
    const qint64 id = w.Add({.rn = 42,
                             .amount = 250,
                             .partPayments = 40,
                             .fees = 7.5,
                             .level = 2,
                             .email = QStringLiteral("kunde@example.org")});
    w.ui().AnswerYes();
    devices::ConfiguredMailModule mail(w.file().settings(), w.ui());
    DunningServices s{w.file().db(), w.file().settings(), w.ui(), w.letters(), mail};

    // A due date 7 days ahead appears in the letter as 27.06.2024.
    EXPECT_EQ(receivables::DunNow(s, {w.Case(id), 12.5, kToday.addDays(7), kToday}),
              DunningOutcome::Dunned);

    EXPECT_EQ(w.ui().questions.value(0),
              QStringLiteral("Möchten Sie die Mahnung / Erinnerung per Email versenden?"));
    // The success of the mail comes first, then the step is told.
    const qsizetype sent = w.ui().shown.indexOf(
        QStringLiteral("Emailmodul-Statusmitteilung: Die Email wurde erfolgreich verschickt!"));
    const qsizetype moved = w.ui().shown.indexOf(
        QStringLiteral("Die Rechnung wurde wieder in den normalen Zahlungsbereich verschoben!"));
    EXPECT_GE(sent, 0);
    EXPECT_GT(moved, sent);
    EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 3);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("mahn")).toDouble(), 20.0);

    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir attachments;
    const QJsonObject m = ParseMail(received.first(), attachments.path());
    // The subject carries the letter date taken from the fixed clock, 20.06.2024, and the invoice
    // number.
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
              QStringLiteral("Letzte Mahnung vom 20.06.2024 für RE 2024-42"));
    EXPECT_TRUE(m.value(QStringLiteral("body"))
                    .toString()
                    .contains(QStringLiteral("anbei unsere Erinnerung.")));
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The file name joins the invoice number 2024-42 without its dash to the fixed clock's date
    // 20062024 and time 0915.
    EXPECT_EQ(files.first(), QStringLiteral("202442_200620240915.pdf"));
    const QString pdf = attachments.filePath(files.first());
    const QString text = Flat(PdfText(pdf));
    for (const char* expected :
         {"Letzte Mahnung", "2. Mahnung", "Letzte Gelegenheit vor Inkasso.", "Rechnung Nr. 2024-42",
          "Offener Betrag 230,00 €", "bis zum 27.06.2024", "bisherige Mahngebühren 7,50 €"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    // Renders page 1 at 200 into a PNG below the attachment folder, then decodes the payment code
    // printed on it.
    const QString qr = DecodeQr(PdfPagePng(pdf, 1, 200, attachments.filePath(QStringLiteral("p"))));
    const QStringList lines = qr.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 8) << qr.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("BCD"));
    EXPECT_EQ(lines[6], QStringLiteral("DE89370400440532013000"));
    // The code carries the same account as the letter and the amount 230.00, the open amount
    // worked out above.
    EXPECT_EQ(lines[7], QStringLiteral("EUR230.00"));
    EXPECT_TRUE(qr.contains(QStringLiteral("2024-42")));
    EXPECT_TRUE(QDir(exports.path()).entryList(QDir::Files).isEmpty());  // the letter PDF is gone
}

TEST(DunningLetterPdf, BothDesignsCarryTheLetterAndTheSecondBankWhenThereIsOne) {
    for (bool secondBank : {false, true}) {
        SCOPED_TRACE(secondBank);
        DunningWorld w;
        // A second bank switches the report to the Mahnung_1 template and adds its account to the
        // letter; without one, only the first account appears.
        if (secondBank) w.SetSecondBank(QStringLiteral("4711"), QStringLiteral("86095604"));
        // The RE setting puts RE before the number, giving RE64 both in the letter and in the file
        // name.
        w.Setting(QStringLiteral("Design"), QStringLiteral("Zusatz"), QStringLiteral("RE"));
        QTemporaryDir exports;
        w.letters().SetExportFolder(exports.path());
        const qint64 id = w.Add({.rn = 64, .amount = 99.99, .level = 1});
        const auto pdf = w.letters().Export({w.Case(id), 3.5, QDate(2024, 7, 1), kToday});
        ASSERT_TRUE(pdf.has_value()) << w.ui().notices.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(*pdf, exports.filePath(QStringLiteral("RE64_200620240915.pdf")));
        EXPECT_TRUE(w.letters().Printer().LastTemplate().endsWith(
            secondBank ? QStringLiteral("Vorlagen/Mahnung_1.lst")
                       : QStringLiteral("Vorlagen/Mahnung.lst")));
        EXPECT_EQ(w.letters().Printer().LastPdfTitle(),
                  QStringLiteral("Mahnung-Zahlungserinnerung"));
        EXPECT_EQ(w.letters().Printer().LastJobName(),
                  QStringLiteral("Mahnung_Rechnung_64_02.05.2024"));
        const QString text = Flat(PdfText(*pdf));
        // 103,49 is 99.99 + 3.5, since there are no part payments or earlier fees.
        for (const char* expected : {"1. Mahnung", "Rechnung Nr. RE64", "Offener Betrag 103,49 €",
                                     "bis zum 01.07.2024", "DE89370400440532013000"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
        EXPECT_EQ(text.contains(QStringLiteral("DE02860965610000012345")), secondBank);
    }
}

TEST(DunNow, AMailThatCannotBeSentLeavesTheInvoiceAsItWas) {
    DunningWorld w;
    // A port with nobody listening: the connection is refused.
    UseSmtp(w.file().settings(), 9);
    QTemporaryDir exports;
    w.letters().SetExportFolder(exports.path());
    // Port 9 has no listener, so sending fails. Level and fees must stay 0, an error must be
    // shown, and the export folder must end empty.
    const qint64 id = w.Add({.rn = 5, .email = QStringLiteral("kunde@example.org")});
    w.ui().AnswerYes();
    devices::ConfiguredMailModule mail(w.file().settings(), w.ui());
    DunningServices s{w.file().db(), w.file().settings(), w.ui(), w.letters(), mail};
    EXPECT_EQ(receivables::DunNow(s, {w.Case(id), 5, kToday.addDays(14), kToday}),
              DunningOutcome::NoLetter);
    EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 0);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("mahn")).toDouble(), 0.0);
    EXPECT_FALSE(w.ui().errors.isEmpty());
    EXPECT_FALSE(w.ui().Showed(QStringLiteral("normalen Zahlungsbereich")));
    EXPECT_TRUE(QDir(exports.path()).entryList(QDir::Files).isEmpty());
}

TEST(DunNow, AStepTakenMeanwhileAtAnotherWorkstationIsNotWrittenTwice) {
    DunningWorld w;
    const qint64 id = w.Add({.rn = 8, .fees = 0, .level = 0});
    const receivables::DunningCase seen = w.Case(id);
    // While this user's letter is printed, another workstation dunned the same invoice.
    w.letters().Printer().OnJobStarted([&](report::ReportJob&) {
        auto other = store::Database::Open(w.file().path());
        other->Execute(QStringLiteral("UPDATE rechnungen SET r7 = 1, mahn = 3 WHERE id = :id"),
                       {{QStringLiteral(":id"), id}});
    });
    QTemporaryDir dir;
    const Printed p = PrintStep(w, {seen, 5.0, kToday.addDays(14), kToday},
                                dir.filePath(QStringLiteral("m.pdf")));
    // The other workstation's level 1 and fees 3 stay in place, and the journal fee is not raised
    // by the 5 of this letter.
    EXPECT_EQ(p.outcome, DunningOutcome::ChangedMeanwhile);
    EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 1);
    EXPECT_DOUBLE_EQ(w.Column(id, QStringLiteral("mahn")).toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(w.Journal(8, QStringLiteral("mahngeb")).toDouble(), 0.0);
}

TEST(HandOver, WritesLevelFourTheCollectionRowAndJournalStatusTogether) {
    DunningWorld w;
    const qint64 id = w.Add({.rn = 55,
                             .date = QDate(2024, 2, 1),
                             .amount = 480,
                             .partPayments = 80,
                             .fees = 17.5,
                             .level = 3});
    EXPECT_EQ(receivables::HandOverToCollection(w.file().db(), w.ui(), w.Case(id),
                                                QStringLiteral("2,5"), kToday),
              HandOverOutcome::HandedOver);
    EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 4);
    EXPECT_EQ(w.Journal(55, QStringLiteral("status")).toInt(), 4);
    // The collection row keeps dates and amounts as text in German formats, so they are read back
    // as strings.
    QSqlQuery q =
        w.file().db().Query(QStringLiteral("SELECT r1, r3, r4, r5, r6, r7, rn, mahn FROM inkasso"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("01.02.2024"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("Meier Bau KG\r\nMeier"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("0"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("400,00"));  // amount less part payments
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("13.06.2024"));
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("0"));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("55"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("20,00"));  // fees so far and the new one
    EXPECT_FALSE(q.next());
    // At level 4 the invoice no longer appears on the overdue list.
    EXPECT_TRUE(receivables::LoadOverdueInvoices(w.file().db(), kToday).empty());
}

TEST(HandOver, AFailureOrAnEarlierHandOverWritesNothing) {
    {
        DunningWorld w;
        const qint64 id = w.Add({.rn = 56, .level = 3});
        // The collection table cannot take the row: the level and the journal stay.
        w.file().db().Execute(QStringLiteral("DROP TABLE inkasso"));
        EXPECT_EQ(receivables::HandOverToCollection(w.file().db(), w.ui(), w.Case(id),
                                                    QStringLiteral("0"), kToday),
                  HandOverOutcome::Failed);
        // The failing insert leaves the level at 3 and the journal status at 0, so none of the
        // three writes lands alone.
        EXPECT_EQ(w.Column(id, QStringLiteral("r7")).toInt(), 3);
        EXPECT_EQ(w.Journal(56, QStringLiteral("status")).toInt(), 0);
        EXPECT_TRUE(w.ui().Showed(QStringLiteral(
            "Es ist ein Fehler beim Speichern der Inkassodaten aufgetreten - Bitte dem Support "
            "melden!")));
    }
    {
        DunningWorld w;
        const qint64 id = w.Add({.rn = 57, .level = 3});
        // The same seen case is used for both calls. After the first hand-over the stored level is
        // 4 and no longer matches seen, so the second call reports ChangedMeanwhile and adds no
        // second row.
        const receivables::DunningCase seen = w.Case(id);
        ASSERT_EQ(receivables::HandOverToCollection(w.file().db(), w.ui(), seen,
                                                    QStringLiteral("0"), kToday),
                  HandOverOutcome::HandedOver);
        EXPECT_EQ(receivables::HandOverToCollection(w.file().db(), w.ui(), seen,
                                                    QStringLiteral("0"), kToday),
                  HandOverOutcome::ChangedMeanwhile);
        EXPECT_EQ(w.file().Count(QStringLiteral("inkasso")), 1);
    }
}

}  // namespace
}  // namespace quorvin::test
