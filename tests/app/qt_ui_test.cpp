#include "app/qt_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

namespace quorvin::app {
namespace {

// A question asked from a modal window opened over the main window belongs to that window: the
// window manager then keeps the window between the main window and the question, instead of the
// main window covering it.
TEST(QtUi, QuestionsOfAModalWindowBelongToIt) {
    QMainWindow main;
    main.show();
    QtUi ui(&main);
    QDialog dialog;
    QWidget* parentOfQuestion = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parentOfQuestion = box->parentWidget();
                box->button(QMessageBox::No)->click();
            }
        });
        ui.AskYesNo(QStringLiteral("Frage?"), {});
        dialog.accept();
    });
    dialog.exec();
    EXPECT_EQ(parentOfQuestion, &dialog);

    // Without a modal window the main window stays the owner.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            parentOfQuestion = box->parentWidget();
            box->button(QMessageBox::No)->click();
        }
    });
    ui.AskYesNo(QStringLiteral("Frage?"), {});
    EXPECT_EQ(parentOfQuestion, &main);
}

}  // namespace
}  // namespace quorvin::app
