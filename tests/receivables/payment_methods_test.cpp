/*
 * Tests the payment-method table and its window. MakePaymentMethodModel shows zahl_methoden with a
 * method column and a Standard check column. TogglePaymentMethodDefault writes the default flag to
 * the database and returns the row the method now sits in, or -1 when the row was dropped. The
 * tests expect that ticking moves the default, unticking leaves none, and a NULL flag shows
 * greyed. A new row is written before it is toggled, and an empty new row is removed.
 * Tfrm_zahleingang drives the same toggle by mouse click or space bar.
 */
#include "receivables/payment_methods.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "documents/record_navigator.h"
#include "documents/table_edit_model.h"
#include "receivables/payment_methods_window.h"
#include "screenshot.h"
#include "test_context.h"

namespace quorvin::receivables {
namespace {

// The methods marked as default, read through a connection of its own (as the next start would).
QStringList Defaults(const QString& path) {
    // A separate connection on the file path sees only what was committed, not what the model
    // holds in memory.
    auto db = store::Database::Open(path);
    QSqlQuery q = db->Query(
        QStringLiteral("SELECT METHODE FROM zahl_methoden WHERE ISTSTANDARD <> 0 ORDER BY id"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    return names;
}

// Returns -1 when no row holds the method. Rows are looked up by name each time because a toggle
// may leave the method at a different row index.
int RowOf(documents::TableEditModel& model, const QString& method) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.Value(row, QStringLiteral("METHODE")).toString() == method) return row;
    }
    return -1;
}

TEST(PaymentMethods, TickingMovesTheDefaultAndUntickingLeavesNone) {
    test::CompanyFile file;
    // A fresh company file starts with Überweisung as its only default.
    EXPECT_EQ(Defaults(file.path()), QStringList{QStringLiteral("Überweisung")});
    auto model = MakePaymentMethodModel(file.db());
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Zahlungsmethode"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Standard"));
    EXPECT_EQ(model->data(model->index(RowOf(*model, QStringLiteral("Überweisung")), 1),
                          Qt::CheckStateRole),
              Qt::Checked);

    // The returned row is used from here on. The check confirms that it still holds Kreditkarte
    // and that the database now lists Kreditkarte as the only default.
    int row =
        TogglePaymentMethodDefault(file.db(), *model, RowOf(*model, QStringLiteral("Kreditkarte")));
    EXPECT_EQ(model->Value(row, QStringLiteral("METHODE")).toString(),
              QStringLiteral("Kreditkarte"));
    EXPECT_EQ(Defaults(file.path()), QStringList{QStringLiteral("Kreditkarte")});

    // Toggling the current default clears it without handing the default to any other method.
    row = TogglePaymentMethodDefault(file.db(), *model, row);
    EXPECT_TRUE(Defaults(file.path()).isEmpty());
    EXPECT_EQ(model->data(model->index(row, 1), Qt::CheckStateRole), Qt::Unchecked);
}

TEST(PaymentMethods, MissingValueShowsGreyedAndTogglingANewRowWritesItFirst) {
    test::CompanyFile file;
    // Only METHODE is given here, so the default flag of Scheck is left unset and shows as
    // PartiallyChecked.
    file.Insert(QStringLiteral("zahl_methoden"),
                {{QStringLiteral("METHODE"), QStringLiteral("Scheck")}});
    auto model = MakePaymentMethodModel(file.db());
    const int cheque = RowOf(*model, QStringLiteral("Scheck"));
    EXPECT_EQ(model->data(model->index(cheque, 1), Qt::CheckStateRole), Qt::PartiallyChecked);

    // This row exists only in the model. The toggle must insert it into the table before marking
    // it as the default.
    const int fresh = model->InsertEmptyRow(0);
    model->SetValue(fresh, QStringLiteral("METHODE"), QStringLiteral("Lastschrift"));
    const int row = TogglePaymentMethodDefault(file.db(), *model, fresh);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Defaults(file.path()), QStringList{QStringLiteral("Lastschrift")});

    // A new row nobody typed into goes away instead of becoming a nameless default.
    EXPECT_EQ(TogglePaymentMethodDefault(file.db(), *model, model->InsertEmptyRow(0)), -1);
    // The dropped empty row changed nothing in the database.
    EXPECT_EQ(Defaults(file.path()), QStringList{QStringLiteral("Lastschrift")});
}

TEST(PaymentMethodWindow, OneClickTogglesAndTheChoiceSurvivesReopening) {
    test::TestContext t;
    Tfrm_zahleingang window(t.ctx);
    window.show();
    // The click positions come from visualRect, which is only meaningful once the window is
    // actually laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* grid = window.Grid();
    documents::TableEditModel* model = window.Model();
    // One click in the centre of the Standard cell must toggle it directly, without first opening
    // an editor.
    auto clickStandard = [&](const QString& method) {
        const QModelIndex cell = model->index(RowOf(*model, method), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    };

    clickStandard(QStringLiteral("Kreditkarte"));
    EXPECT_EQ(Defaults(t.file.path()), QStringList{QStringLiteral("Kreditkarte")});
    test::SaveScreenshot(&window, QStringLiteral("Tfrm_zahleingang"));
    // Accepting and showing again reloads the model. Only Kreditkarte may then be checked, and
    // every other row must be unchecked, not greyed.
    window.accept();
    window.show();
    for (int row = 0; row < model->rowCount(); ++row) {
        const bool isCard = model->Value(row, QStringLiteral("METHODE")).toString() ==
                            QStringLiteral("Kreditkarte");
        EXPECT_EQ(model->data(model->index(row, 1), Qt::CheckStateRole),
                  isCard ? Qt::Checked : Qt::Unchecked);
    }

    clickStandard(QStringLiteral("Kreditkarte"));
    EXPECT_TRUE(Defaults(t.file.path()).isEmpty());

    // The space bar toggles the box of the current row as well.
    grid->setCurrentIndex(model->index(RowOf(*model, QStringLiteral("PayPal")), 1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(Defaults(t.file.path()), QStringList{QStringLiteral("PayPal")});

    // A method added in the grid is written when the window closes.
    documents::RecordNavigator* nav = window.Navigator();
    // Insert adds a row and opens an editor in the viewport. The last visible QLineEdit found
    // there is taken as that editor.
    nav->Button(documents::RecordNavigator::Insert)->click();
    QLineEdit* editor = nullptr;
    for (auto* e : grid->viewport()->findChildren<QLineEdit*>()) {
        if (e->isVisible()) editor = e;
    }
    ASSERT_TRUE(editor);
    // 201 characters are typed, but the editor keeps only 200, matching the column width.
    QTest::keyClicks(editor, QString(201, QLatin1Char('x')));
    EXPECT_EQ(editor->text().size(), 200);  // the column holds 200 characters
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Rechnung"));
    // Even on reject, the pending new method is written once, and the default set with the space
    // bar stays unchanged.
    window.reject();
    EXPECT_EQ(t.file.Count(QStringLiteral("zahl_methoden"), QStringLiteral("METHODE = 'Rechnung'")),
              1);
    EXPECT_EQ(Defaults(t.file.path()), QStringList{QStringLiteral("PayPal")});
    // No message may have been shown along the way; any that were are printed on failure.
    EXPECT_TRUE(t.ui.shown.isEmpty()) << t.ui.shown.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace quorvin::receivables
