/*
 * Tests the access password of a company file: hashing, the start-time check that asks until the
 * password matches or the user cancels, and the window that sets a new password. Protect writes
 * the zutritt row with id 1 that CheckAccess reads. Status 1 makes the start ask, while 0 and 2
 * let it pass without a question. Answers are queued on a FakeUi before the call, and its messages
 * and questions lists show what the user would have seen. A stored value that is not a hash is
 * compared as plain text and replaced by its hash once it matches.
 */
#include "app/access.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "app/lifecycle.h"
#include "app/password_window.h"
#include "common/app_context.h"
#include "fake_ui.h"
#include "test_folder.h"

using namespace quorvin;

namespace {

// The text shown after each wrong entry; the tests compare whole message lists against it.
const QString kWrong = QStringLiteral("Passwort falsch - bitte erneut eingeben!");

// status defaults to 1, the state in which CheckAccess asks for the password.
void Protect(test::CompanyFile& file, const QString& stored, int status = 1) {
    file.db().Execute(QStringLiteral("UPDATE zutritt SET passwort = :p, status = :s WHERE id = 1"),
                      {{QStringLiteral(":p"), stored}, {QStringLiteral(":s"), status}});
}

QString Stored(test::CompanyFile& file) {
    return file.Value(QStringLiteral("SELECT passwort FROM zutritt WHERE id = 1")).toString();
}

}  // namespace

// Two hashes of the same word differ, yet each matches it. Matching is exact about case and
// trailing spaces, and an empty entry does not match. A non-hash value such as "alt" is compared
// as plain text, also exactly.
TEST(AccessPassword, HashIsSaltedAndExact) {
    const QString a = app::HashPassword(QStringLiteral("Sommer2026"));
    const QString b = app::HashPassword(QStringLiteral("Sommer2026"));
    EXPECT_TRUE(app::IsPasswordHash(a));
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(app::PasswordMatches(a, QStringLiteral("Sommer2026")));
    EXPECT_FALSE(app::PasswordMatches(a, QStringLiteral("sommer2026")));
    EXPECT_FALSE(app::PasswordMatches(a, QStringLiteral("Sommer2026 ")));
    EXPECT_FALSE(app::PasswordMatches(a, QString()));
    EXPECT_TRUE(app::PasswordMatches(QStringLiteral("alt"), QStringLiteral("alt")));
    EXPECT_FALSE(app::PasswordMatches(QStringLiteral("alt"), QStringLiteral("Alt")));
}

TEST(AccessCheck, ExactPasswordPassesAndOtherCaseIsRefused) {
    test::CompanyFile file;
    Protect(file, app::HashPassword(QStringLiteral("Geheim")));
    test::FakeUi ui;
    // Two answers wrong only by case, then the right one: this gives two wrong-password messages
    // and three questions.
    ui.Answer(QStringLiteral("geheim"));
    ui.Answer(QStringLiteral("GEHEIM"));
    ui.Answer(QStringLiteral("Geheim"));
    EXPECT_EQ(app::CheckAccess(file.path(), ui), app::AccessResult::Granted);
    EXPECT_EQ(ui.messages, QStringList({kWrong, kWrong}));
    EXPECT_EQ(ui.questions.size(), 3);
    EXPECT_TRUE(ui.questions[0].startsWith(QStringLiteral("Bitte das Passwort eingeben.")));
    ui.ExpectAllAnswersUsed();
}

TEST(AccessCheck, PlainValueOfAnOlderVersionIsReplacedByItsHash) {
    test::CompanyFile file;
    // A plain stored value, which must be replaced by its hash after the first correct entry.
    Protect(file, QStringLiteral("Kennwort"));
    test::FakeUi ui;
    ui.Answer(QStringLiteral("kennwort"));
    ui.Answer(QStringLiteral("Kennwort"));
    EXPECT_EQ(app::CheckAccess(file.path(), ui), app::AccessResult::Granted);
    EXPECT_EQ(ui.messages, QStringList({kWrong}));
    const QString stored = Stored(file);
    EXPECT_TRUE(app::IsPasswordHash(stored));
    EXPECT_TRUE(app::PasswordMatches(stored, QStringLiteral("Kennwort")));

    test::FakeUi again;  // the next start checks against the hash
    again.Answer(QStringLiteral("Kennwort"));
    EXPECT_EQ(app::CheckAccess(file.path(), again), app::AccessResult::Granted);
    EXPECT_TRUE(again.messages.isEmpty());
    // The next start leaves the hash as it was, so a matching password is not hashed again at
    // every start.
    EXPECT_EQ(Stored(file), stored);
}

TEST(AccessCheck, NoQuestionWithoutProtection) {
    // Status 0 and 2 both let the start pass, even with a password stored.
    for (int status : {0, 2}) {
        test::CompanyFile file;
        Protect(file, QStringLiteral("x"), status);
        test::FakeUi ui;  // any question would fail the test
        EXPECT_EQ(app::CheckAccess(file.path(), ui), app::AccessResult::Granted);
        EXPECT_TRUE(ui.shown.isEmpty());
    }
    test::TestProgramFolder empty;  // first start: no company file yet
    test::FakeUi ui;
    EXPECT_EQ(app::CheckAccess(empty.folder().CompanyFile(QString()), ui),
              app::AccessResult::Granted);
}

// RunAccessGate returns an exit code when the start must end and nothing when it may go on. One
// wrong entry followed by a cancel gives 1, the two messages in that order, and no shadow copy
// file.
TEST(AccessCheck, CancelStopsTheStartWithExitCodeOneAndNoShadowCopy) {
    test::CompanyFile file;
    Protect(file, app::HashPassword(QStringLiteral("Geheim")));
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("actual"),
                                 QStringLiteral("1"));
    test::FakeUi ui;
    ui.Answer(QStringLiteral("falsch"));
    ui.AnswerCancel();
    const std::optional<int> stop = app::RunAccessGate(file.home().folder(), file.settings(), ui);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(*stop, 1);
    EXPECT_EQ(ui.messages,
              QStringList({kWrong, QStringLiteral("Der Vorgang wurde abgebrochen! \r\n\r\nDas "
                                                  "Programm wird beendet!")}));
    EXPECT_TRUE(ui.Showed(QStringLiteral("Vorgang abgebrochen ...")));
    EXPECT_FALSE(QFileInfo::exists(file.home().folder().ShadowCopyFile(QString())));
}

// The default file stays unprotected while a copy for company 3 gets a password. With User/actual
// set to 3, the single answer "drei" is used up, showing the gate asks for the active company's
// file.
TEST(AccessCheck, ActiveCompanyDecidesWhichFileIsAsked) {
    QUORVIN_SQLITE_ONLY();  // about company files
    test::CompanyFile file;  // data.qvd unprotected
    ASSERT_TRUE(QFile::copy(file.path(), file.home().folder().CompanyFile(QStringLiteral("3"))));
    // The copy gets owner read and write permission so it can be opened and changed below.
    QFile::setPermissions(file.home().folder().CompanyFile(QStringLiteral("3")),
                          QFile::ReadOwner | QFile::WriteOwner);
    {
        // third is scoped so its database is closed before the gate opens the same file.
        auto third = store::Database::Open(file.home().folder().CompanyFile(QStringLiteral("3")));
        third->Execute(QStringLiteral("UPDATE zutritt SET passwort = 'drei', status = 1"));
    }
    file.settings().WriteSetting(QStringLiteral("User"), QStringLiteral("actual"),
                                 QStringLiteral("3"));
    test::FakeUi ui;
    ui.Answer(QStringLiteral("drei"));
    EXPECT_FALSE(app::RunAccessGate(file.home().folder(), file.settings(), ui).has_value());
    ui.ExpectAllAnswersUsed();
}

TEST(PasswordWindow, StoresTheHashOfANonEmptyPasswordOnClose) {
    test::CompanyFile file;
    test::FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    app::Tfrm_passwort window(ctx);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Passwortverwaltung"));
    auto* edit = window.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // The save button is found by its label; the doubled && is how Qt writes one literal ampersand
    // in button text.
    QPushButton* save = nullptr;
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Speichern && Schließen")) save = b;
    ASSERT_NE(save, nullptr);

    window.show();
    save->click();  // empty: refused, window stays
    EXPECT_EQ(ui.messages, QStringList({QStringLiteral("Bitte ein Passwort angeben!")}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Stored(file), QString());

    edit->setText(QStringLiteral("Neu&Sicher1"));
    save->click();
    EXPECT_FALSE(window.isVisible());
    const QString stored = Stored(file);
    EXPECT_TRUE(app::IsPasswordHash(stored));
    EXPECT_TRUE(app::PasswordMatches(stored, QStringLiteral("Neu&Sicher1")));

    window.show();  // closed otherwise with nothing typed: the password stays
    window.reject();
    EXPECT_EQ(Stored(file), stored);
}
