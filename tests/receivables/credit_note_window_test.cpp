/*
 * Exercises the credit note window, its invoice wizard and the repayment terms window through
 * their widgets on the fixture's company file. Each test replaces the invoice chooser with a
 * lambda that returns an optional of an optional invoice key, where an empty outer value stands
 * for a cancelled wizard. Ticks and typed totals go through the positions model as a user's edits
 * would. Queued ui answers decide the finish-or-discard question on closing, and results are
 * checked in the database, the fake mail outbox and the window's list.
 */
#include "receivables/credit_note_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include "common/app_context.h"
#include "credit_note_fixture.h"
#include "documents/table_edit_model.h"
#include "receivables/repayment_terms_window.h"
#include "screenshot.h"

namespace quorvin::test {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class CreditNoteWindowTest : public CreditNoteTest {
  protected:
    // Selects the term by the id stored as item data, not by its position in the box.
    void ChooseTerm(receivables::Tfrm_gutschrift& w, qint64 term) {
        w.TermBox()->setCurrentIndex(w.TermBox()->findData(term));
    }
    // Ticks a row through the model's check-state role, as a click on the checkbox would.
    void Tick(receivables::Tfrm_gutschrift& w, int row) {
        auto* model = w.Positions();
        ASSERT_TRUE(model->setData(model->index(row, receivables::CreditPositionModel::kTick),
                                   Qt::Checked, Qt::CheckStateRole));
    }

    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
};

TEST_F(CreditNoteWindowTest, NewCreditNoteSavedAndMailedAppearsInTheList) {
    // This customer declined e-invoices: the credit note goes as the plain PDF.
    file.db().Execute(
        QStringLiteral("UPDATE kunden SET erechnung = 0 WHERE id = %1").arg(customer));
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19}, {S("Buch"), 50, 7}});
    receivables::Tfrm_gutschrift w(ctx, mail);
    w.SetInvoiceChooser([&] { return std::optional<std::optional<qint64>>(inv); });
    w.show();
    // The editor is shown only once a credit note has been started.
    EXPECT_FALSE(w.EditorShown());
    w.NewCreditNote();
    ASSERT_TRUE(w.EditorShown());
    EXPECT_EQ(w.Positions()->rowCount(), 2);
    // Column 7 shows the total with the EUR suffix and is also the column that accepts a new
    // total.
    EXPECT_EQ(w.Positions()->index(0, 7).data().toString(), S("100,00 EUR"));
    EXPECT_EQ(w.DateBox()->date(), QDate::currentDate());
    Tick(w, 0);
    // A typed total that is no number changes nothing.
    EXPECT_FALSE(w.Positions()->setData(w.Positions()->index(0, 7), S("viel")));
    EXPECT_TRUE(ui.Showed(S("ist kein gültiger Betrag")));
    // A net of 80,50 at 19 % gives 95,795, stored as 95,80 gross; the invoice's 172,50 (119,00 +
    // 53,50) drops by that amount to 76,70.
    ASSERT_TRUE(w.Positions()->setData(w.Positions()->index(0, 7), S("80,5")));
    ChooseTerm(w, 2);
    SaveScreenshot(&w, S("gutschrift-editor"));
    // Ticks stay in memory until saving.
    EXPECT_EQ(file.Count(S("gutschriften_artikel"), S("zurueck = 1")), 0);

    // Saving and mailing closes the editor and adds the new note to the list.
    w.SaveAndMail();
    EXPECT_FALSE(w.EditorShown());
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].subject,
              S("Gutschrift 1 vom ") + QDate::currentDate().toString(S("dd.MM.yyyy")));
    QFile::remove(mail.sent[0].attachments.value(0));
    EXPECT_DOUBLE_EQ(file.Value(S("SELECT brutto FROM gutschriften")).toDouble(), 95.8);
    EXPECT_DOUBLE_EQ(file.Value(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(inv)).toDouble(),
                     76.7);
    ASSERT_EQ(w.List()->model()->rowCount(), 1);
    EXPECT_EQ(w.List()->model()->index(0, 0).data().toString(), S("1"));
    EXPECT_EQ(w.List()->model()->index(0, 7).data().toString(), S("95,80 €"));
    SaveScreenshot(&w, S("gutschrift-liste"));
}

TEST_F(CreditNoteWindowTest, CancelledWizardAndDiscardedEditorLeaveNoHeader) {
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19}});
    receivables::Tfrm_gutschrift w(ctx, mail);
    w.show();

    // An empty outer optional stands for a cancelled wizard: no editor opens and no header row is
    // written.
    w.SetInvoiceChooser([] { return std::optional<std::optional<qint64>>(); });
    w.NewCreditNote();
    EXPECT_FALSE(w.EditorShown());
    EXPECT_EQ(file.Count(S("gutschriften")), 0);

    w.SetInvoiceChooser([&] { return std::optional<std::optional<qint64>>(inv); });
    w.NewCreditNote();
    ASSERT_TRUE(w.EditorShown());
    Tick(w, 0);
    ui.AnswerYes();  // finish it: the window stays open
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.EditorShown());
    // The header row exists from the start of the credit note, before any save.
    EXPECT_EQ(file.Count(S("gutschriften")), 1);
    ui.AnswerNo();  // give it up
    EXPECT_TRUE(w.close());
    // Giving the note up removes the header, writes no ticks and leaves the invoice at r4 = 2 as
    // booked.
    EXPECT_EQ(file.Count(S("gutschriften")), 0);
    EXPECT_EQ(file.Count(S("gutschriften_artikel"), S("zurueck = 1")), 0);
    EXPECT_EQ(file.Value(S("SELECT r4 FROM rechnungen WHERE id = %1").arg(inv)).toInt(), 2);
}

TEST_F(CreditNoteWindowTest, MailWithoutAddressSavesNothingAndTaxModeFollowsSettings) {
    // An empty k9 leaves the mail without a recipient.
    file.db().Execute(S("UPDATE kunden SET k9 = '' WHERE id = %1").arg(customer));
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19}});
    // With this setting the tax mode is fixed, so the tax box is disabled.
    file.settings().WriteSettingBool(S("User"), S("Kleinunternehmer"), true);
    receivables::Tfrm_gutschrift w(ctx, mail);
    w.SetInvoiceChooser([&] { return std::optional<std::optional<qint64>>(inv); });
    w.show();
    w.NewCreditNote();
    EXPECT_FALSE(w.TaxBox()->isEnabled());
    Tick(w, 0);
    ChooseTerm(w, 1);
    // Taken after the editor opened, so it already includes the header row; the refused save must
    // add nothing to it.
    const QString before = Snapshot();
    w.SaveAndMail();
    EXPECT_TRUE(ui.Showed(S("Das Mailmodul konnte keine E-Mailadresse des Empfängers finden!")));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(mail.sent.empty());
    EXPECT_TRUE(w.EditorShown());
    // Answers the finish-or-discard question so that the window can close.
    ui.AnswerNo();
    w.close();
}

TEST_F(CreditNoteWindowTest, WizardListsCreditableInvoices) {
    const qint64 inv = BookPaid({{S("Gerät"), 100, 19}});
    BookPaid({{S("Offen"), 10, 19}});
    // Every invoice but inv is set back to r4 = 0, and the wizard does not list such invoices.
    file.db().Execute(S("UPDATE rechnungen SET r4 = 0 WHERE id <> %1").arg(inv));
    receivables::Tfrm_gutschrift_wzrd wizard(ctx);
    wizard.Requery();
    ASSERT_EQ(wizard.Grid()->model()->rowCount(), 1);
    EXPECT_EQ(wizard.CurrentInvoice(), inv);
    // 119,00 € is the gross of 100,00 at 19 %.
    EXPECT_EQ(wizard.Grid()->model()->index(0, 3).data().toString(), S("119,00 €"));
    SaveScreenshot(&wizard, S("gutschrift-assistent"));
}

TEST_F(CreditNoteWindowTest, RepaymentTermsKeepTheBuiltInTerm) {
    receivables::Tfrm_rz_bed w(ctx);
    w.show();
    auto* model = w.Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(w.NameField()->text(), S("Kundenkonto"));
    // Deleting the term with ID 1 is refused, so the term stays in the table.
    w.DeleteCurrent();
    EXPECT_EQ(file.Count(S("gut_bedingungen"), S("ID = 1")), 1);

    w.Grid()->setCurrentIndex(model->index(1, 1));
    EXPECT_EQ(w.TextField()->toPlainText(), S("Wir überweisen den Betrag auf Ihr Konto."));
    w.DeleteCurrent();
    // The second term can be deleted, which leaves only ID 1.
    EXPECT_EQ(file.Count(S("gut_bedingungen")), 1);

    w.NewRecord();
    w.NameField()->setText(S("Verrechnung"));
    // setText does not emit textEdited, so the signal is sent by hand for the window to pick up
    // the new name.
    emit w.NameField()->textEdited(w.NameField()->text());
    w.TextField()->setPlainText(S("Wir verrechnen den Betrag mit Ihrer nächsten Rechnung."));
    SaveScreenshot(&w, S("rueckzahlungsbedingungen"));
    w.accept();
    EXPECT_EQ(
        file.Value(S("SELECT inhalt FROM gut_bedingungen WHERE beschr = 'Verrechnung'")).toString(),
        S("Wir verrechnen den Betrag mit Ihrer nächsten Rechnung."));
}

}  // namespace
}  // namespace quorvin::test
