/*
 * Tests the payment-receipt dialog and the Qt prompts built on it. Each call to Prepare refills
 * the open-amount label, the amount field, the calendar and the method list from the company
 * database. The Book button closes the dialog only when the amount parses and a method is
 * selected. The prompts run the dialogs modally and return an empty optional when the user closes
 * them. Because those calls block until the dialog closes, WhenShown queues the test's clicks on
 * the event loop before each call.
 */
#include "receivables/payment_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "screenshot.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

// Converts UTF-8 literals so that texts with umlauts, such as "Überweisung", compare equal to the
// dialog's QStrings.
QString S(const char* text) { return QString::fromUtf8(text); }

// Collects the item texts in row order, so that the test can check the order as well as the
// contents.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// Runs `step` on the modal dialog of that type as soon as it shows.
template <typename Dialog>
void WhenShown(const std::function<void(Dialog*)>& step) {
    // A zero-delay shot runs on the next turn of the event loop. That can come before exec has
    // shown the dialog, or while another modal widget is active. In either case the step queues
    // itself again, so it keeps polling until a dialog of the wanted type is up.
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            WhenShown<Dialog>(step);
            return;
        }
        // The step runs inside the dialog's own event loop, so accepting or closing the dialog
        // here ends the blocking call.
        step(dialog);
    });
}

TEST(PaymentDialog, ShowsTheOpenAmountTodayAndTheDefaultMethodEachTime) {
    test::TestContext tc;
    Tfrm_dialog_zahlungseingang dialog(tc.ctx);
    EXPECT_EQ(dialog.windowTitle(), S("Zahlungseingang"));
    // 1234.5 is shown with a decimal comma and two places ("1234,50"), and with no thousands
    // separator.
    dialog.Prepare(1234.5);
    EXPECT_EQ(dialog.OpenLabel()->text(), S("Offener Betrag: 1234,50 €"));
    EXPECT_EQ(dialog.AmountEdit()->text(), S("1234,50"));
    EXPECT_EQ(dialog.Calendar()->selectedDate(), QDate::currentDate());
    const QStringList methods = Items(dialog.Methods());
    EXPECT_TRUE(std::is_sorted(methods.begin(), methods.end()));
    EXPECT_TRUE(methods.contains(S("Barzahlung")));
    // Before the user picks anything, Entry reports the method marked as default in zahl_methoden.
    EXPECT_EQ(dialog.Entry().method, S("Überweisung"));
    dialog.show();
    test::SaveScreenshot(&dialog, S("zahlungseingang"));

    // The next show reads the methods again and starts from today once more.
    tc.file.db().Execute(
        S("INSERT INTO zahl_methoden (METHODE, ISTSTANDARD) VALUES ('Scheck', 1)"));
    // After this, Scheck is the only default, so the next Prepare must re-read the table to report
    // it.
    tc.file.db().Execute(S("UPDATE zahl_methoden SET ISTSTANDARD = 0 WHERE METHODE <> 'Scheck'"));
    dialog.Calendar()->setSelectedDate(QDate(2020, 1, 1));
    // A tiny negative amount shows as "0,00", not "-0,00", and the date set just before is reset
    // to today.
    dialog.Prepare(-0.001);
    EXPECT_EQ(dialog.OpenLabel()->text(), S("Offener Betrag: 0,00 €"));
    EXPECT_EQ(dialog.Calendar()->selectedDate(), QDate::currentDate());
    EXPECT_EQ(dialog.Entry().method, S("Scheck"));
}

TEST(PaymentDialog, BookButtonKeepsTheDialogOpenOnWrongInput) {
    test::TestContext tc;
    Tfrm_dialog_zahlungseingang dialog(tc.ctx);
    dialog.Prepare(100);
    dialog.show();

    // A non-numeric amount gives a notice and leaves the dialog open.
    dialog.AmountEdit()->setText(S("hundert"));
    QTest::mouseClick(dialog.BookButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(tc.ui.notices.last().contains(S("keine gültige Zahl")));

    // An amount with a thousands dot and a decimal comma passes the number check. With no method
    // selected, the dialog still refuses and keeps the text as typed.
    dialog.AmountEdit()->setText(S("1.250,75"));
    dialog.Methods()->clearSelection();
    QTest::mouseClick(dialog.BookButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(tc.ui.notices.last(), S("Bitte eine Zahlungsart auswählen!"));
    EXPECT_EQ(dialog.AmountEdit()->text(), S("1.250,75"));

    dialog.Methods()->setCurrentRow(0);
    dialog.Calendar()->setSelectedDate(QDate(2026, 2, 3));
    // With a method, a date and a valid amount, the click accepts the dialog. Entry returns the
    // amount text unconverted, exactly as typed.
    QTest::mouseClick(dialog.BookButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const PaymentEntry e = dialog.Entry();
    EXPECT_EQ(e.amountText, S("1.250,75"));
    EXPECT_EQ(e.date, QDate(2026, 2, 3));
    EXPECT_EQ(e.method, dialog.Methods()->item(0)->text());
}

TEST(PaymentDialog, QtPromptsReturnWhatTheUserChoseOrNothingWhenClosed) {
    test::TestContext tc;
    auto prompts = MakeQtPaymentPrompts(tc.ctx, nullptr);

    // Queued before AskPayment, since AskPayment does not return until the dialog closes.
    WhenShown<Tfrm_dialog_zahlungseingang>([](Tfrm_dialog_zahlungseingang* d) {
        d->AmountEdit()->setText(S("40"));
        d->BookButton()->click();
    });
    const auto paid = prompts->AskPayment(100);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->amountText, S("40"));
    // The method list was not touched, so the default method comes back.
    EXPECT_EQ(paid->method, S("Überweisung"));

    // Closing without booking makes AskPayment return an empty optional.
    WhenShown<Tfrm_dialog_zahlungseingang>([](Tfrm_dialog_zahlungseingang* d) { d->close(); });
    EXPECT_FALSE(prompts->AskPayment(100));

    WhenShown<CashDiscountMethodDialog>([](CashDiscountMethodDialog* d) {
        EXPECT_EQ(d->windowTitle(), S("Quorvin Rechnungsprogramm"));
        EXPECT_EQ(d->Choice()->currentText(), S("Überweisung"));
        EXPECT_EQ(d->Choice()->count(), 8);
        test::SaveScreenshot(d, S("zahlungsart-skonto"));
        // The choice accepts text that is not one of its items, and the prompt returns that typed
        // text.
        d->Choice()->setEditText(S("Scheck"));
        d->accept();
    });
    EXPECT_EQ(prompts->AskCashDiscountMethod(), S("Scheck"));
}

}  // namespace
}  // namespace quorvin::receivables
