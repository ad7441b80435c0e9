/*
 * Drives the offer window through a whole working day on a test company file. FakeUi answers the
 * window's prompts in the order they are queued, and OfferWindows answers the window lookups the
 * offer window makes by name. The first test writes an offer with two articles and a free text,
 * mails it, turns it into an invoice and books that invoice. The second test converts an offer
 * while the invoice editor still holds an unsaved invoice of its own. AllStepsUsed and
 * ExpectAllAnswersUsed confirm that every scripted step and answer was consumed.
 */
#include "invoicing/offer_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>

#include "common/text_utils.h"
#include "editor_windows.h"
#include "fake_ui.h"
#include "invoice_fixture.h"
#include "invoicing/document_printing.h"
#include "invoicing/invoice_editor_window.h"
#include "invoicing/offer_position_model.h"
#include "invoicing/position_list.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::test;
using invoicing::Tform_auftrag;
using invoicing::Tfrm_erstellen;

namespace {

// Decodes the literal as UTF-8 so that umlauts and the euro sign in captions and expected texts
// compare equal to the widgets' QStrings.
QString S(const char* text) { return QString::fromUtf8(text); }

// The editor's windows plus the invoice editor, which the offer window opens to convert.
class OfferWindows : public EditorWindows {
  public:
    // The context is kept because the invoice editor is only built on the first lookup, after the
    // test has filled that context in.
    explicit OfferWindows(AppContext& ctx) : EditorWindows(ctx), ctx_(ctx) {}
    // Answers the two names the conversion path asks for and hands every other name to
    // EditorWindows, so scripted steps and the editor's own windows keep working.
    QWidget* Find(const QString& name) override {
        if (name == QLatin1String("Tfrm_erstellen")) {
            // The editor is built once and then reused, so every lookup in one test returns the
            // same editor and its draft survives between lookups.
            if (!editor_) editor_ = std::make_unique<Tfrm_erstellen>(ctx_, printer, mail);
            return editor_.get();
        }
        // This stays null until the test assigns its own window after constructing it.
        if (name == QLatin1String("Tform_auftrag")) return offerWindow;
        return EditorWindows::Find(name);
    }
    QWidget* offerWindow = nullptr;
    RecordingPrinter printer;
    RecordingMail mail;

  private:
    AppContext& ctx_;
    std::unique_ptr<Tfrm_erstellen> editor_;
};

// Presses the command with this caption. A push button is preferred and must be enabled; otherwise
// the action with that text on the first toolbar is triggered. An unknown caption fails the test
// instead of silently doing nothing.
void Click(QWidget& window, const QString& caption) {
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->text() == caption) {
            ASSERT_TRUE(b->isEnabled()) << caption.toStdString();
            b->click();
            return;
        }
    }
    for (QAction* a : window.findChildren<QToolBar*>().front()->actions()) {
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no command " << caption.toStdString();
}

}  // namespace

// A user writes an offer with two articles and a free text, saves and mails it, turns it into an
// invoice and books that invoice.
TEST(OfferWindow, WriteMailConvertAndBook) {
    CompanyFile file;
    FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui, nullptr};
    OfferWindows windows(ctx);
    // The context is built before the registry that needs it, so the registry is linked in
    // afterwards.
    ctx.windows = &windows;
    const qint64 term = file.Insert(S("zahl_bedingungen"), {{S("bedingung"), S("14 Tage netto")}});
    const qint64 before = file.Insert(S("RG_TEXTE_VOR"), {{S("Beschr"), S("Standard")}});
    const qint64 after = file.Insert(S("RG_TEXTE"), {{S("Beschr"), S("Dank")}});
    const qint64 customer = file.AddCustomer({{S("k3"), S("Bäckerei Korn")},
                                              {S("k9"), S("korn@example.org")},
                                              {S("zahlung_id"), term},
                                              {S("text_vor_id"), before},
                                              {S("text_nach_id"), after}});
    const qint64 oven = file.AddArticle({{S("artikelnummer"), S("O-1")},
                                         {S("artikelname"), S("Backofen")},
                                         {S("beschreibung"), S("Etagenofen")},
                                         {S("preis"), 1200.0}});
    const qint64 trays = file.AddArticle({{S("artikelnummer"), S("B-2")},
                                          {S("artikelname"), S("Backbleche")},
                                          {S("beschreibung"), S("Satz zu 10")},
                                          {S("ve"), S("7")},
                                          {S("preis"), 45.5}});

    invoicing::DocumentPrinter printer(ctx);
    RecordingMail mail;
    // The window gets the real DocumentPrinter, so the mailed attachment is an actual PDF whose
    // words can be checked, while the mail itself is only recorded.
    Tform_auftrag window(ctx, printer, mail);
    windows.offerWindow = &window;
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(window.EditorShown());
    EXPECT_EQ(window.windowTitle(), S("Auftragsverwaltung"));

    // No offer exists yet, so the first one asks for its start number, and this queued answer
    // makes its key 1000.
    ui.Answer(S("1000"));  // the first offer's start number
    Click(window, S("Neues Angebot"));
    ASSERT_TRUE(window.EditorShown());
    const qint64 key = window.Commands().Draft().key;
    EXPECT_EQ(key, 1000);
    EXPECT_EQ(window.findChild<QLineEdit*>()->text(), S("1000"));

    windows.Then(S("TForm9"), ChooseCustomer(customer));
    Click(window, S("Empfänger auswählen"));
    windows.Then(S("TFormel9"), PickArticles({oven, trays}));
    // There are three answers per picked article, in pick order: date, quantity and discount. This
    // gives the oven 1 at 0 % and the trays 2 at 10 %.
    for (const char* answer : {"04.05.2026", "1", "0", "04.05.2026", "2", "10"})
        ui.Answer(S(answer));
    Click(window, S("Posten hinzufügen"));
    windows.Then(S("TForm71"), Describe(S("Lieferung und \"Montage\" inklusive")));
    Click(window, S("Freier Text nach aktuellem Posten"));
    ASSERT_EQ(window.Positions()->rowCount(), 3);
    // The trays cost 45,50, and 10 % off gives 40,95 each. The two make 81,90, so the subtotal is
    // 1200 + 81,90 = 1.281,90.
    EXPECT_EQ(window.SubtotalText(), S("Zwischensumme: 1.281,90 €"));  // 1200 + 2 × 40,95

    // Screenshots are written only when the variable names a folder; otherwise the test writes no
    // image.
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOTS");
    if (!shots.isEmpty()) {
        window.resize(1280, 800);
        EXPECT_TRUE(window.grab().save(QDir(shots).filePath(S("angebot-editor.png"))));
    }

    Click(window, S("Speichern und Mailen"));
    // On failure, every message the UI showed is printed, which tells why nothing was sent.
    ASSERT_EQ(mail.sent.size(), 1u) << ui.shown.join(S(" | ")).toStdString();
    EXPECT_EQ(mail.sent[0].to, S("korn@example.org"));
    EXPECT_EQ(mail.sent[0].subject, S("Angebot 1000 vom %1").arg(GermanDate(QDate::currentDate())));
    const QString pdf = PdfWords(mail.sent[0].attachments.value(0));
    EXPECT_TRUE(pdf.contains(S("Angebot Nr. 1000"))) << pdf.toStdString();
    // The free text's straight double quotes come out as ´ in the printed offer.
    EXPECT_TRUE(pdf.contains(S("Lieferung und ´Montage´ inklusive"))) << pdf.toStdString();
    // The exported PDF is removed so that repeated runs leave no attachments behind.
    QFile::remove(mail.sent[0].attachments.value(0));
    // Saving starts the next offer straight away, one number higher and with no positions.
    EXPECT_EQ(window.Commands().Draft().key, 1001);  // the next offer is started
    EXPECT_EQ(window.Positions()->rowCount(), 0);

    Click(window, S("Alle Angebote"));
    EXPECT_FALSE(window.EditorShown());
    ASSERT_EQ(window.List()->model()->rowCount(), 1);
    // Column 0 shows the offer number and column 4 shows the recipient's parts joined with " - ".
    EXPECT_EQ(window.List()->model()->index(0, 0).data().toString(), S("1000"));
    EXPECT_EQ(window.List()->model()->index(0, 4).data().toString(),
              S("Bäckerei Korn - Max Mustermann - Hauptstraße 1 - 10115 Berlin"));
    QStringList entries;
    // Separators are skipped so that only the command captions are compared, in menu order.
    for (QAction* a : window.ListMenu()->actions())
        if (!a->isSeparator()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{S("Angebot in neues Angebot kopieren"), S("Angebot drucken"),
                                    S("Angebot per Mail verschicken"),
                                    S("Angebot in Rechnung umwandeln"), S("Angebot löschen")}));

    // The invoice editor opens with a fresh invoice that holds the offer's positions; the user
    // books it and leaves the editor, which closes the offer window too.
    qint64 invoice = 0;
    // This runs when the conversion opens the invoice editor. It checks that the fresh draft
    // carries the offer's key and its three rows, then books and leaves; returning Accepted ends
    // the scripted step.
    windows.Then(S("Tfrm_erstellen"), [&](QWidget* w) {
        auto* editor = qobject_cast<Tfrm_erstellen*>(w);
        invoice = editor->Session().Draft().key;
        EXPECT_EQ(editor->Session().Draft().offerKey.value_or(0), key);
        EXPECT_EQ(editor->Positions()->rowCount(), 3);
        editor->SaveOnly();
        editor->Quit();
        return int(QDialog::Accepted);
    });
    window.ConvertSelected();
    // Every scripted window step must have run, including the conversion's.
    EXPECT_TRUE(windows.AllStepsUsed());
    ASSERT_GT(invoice, 0);
    // The booked invoice keeps both the customer and the offer's key.
    EXPECT_EQ(
        file.Count(S("rechnungen"),
                   S("id = %1 AND kunde = %2 AND ANGKEY = %3").arg(invoice).arg(customer).arg(key)),
        1)
        << ui.shown.join(S(" | ")).toStdString();
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1").arg(invoice)), 3);
    // There is one tax row for the invoice, and its betrag is checked against the gross total
    // below.
    EXPECT_EQ(file.Count(S("steuer"), S("rg_id = %1").arg(invoice)), 1);
    // 1200 + 81,90 net, 19 % on 1200 and 7 % on 81,90.
    EXPECT_DOUBLE_EQ(
        file.Value(S("SELECT betrag FROM steuer WHERE rg_id = %1").arg(invoice)).toDouble(),
        1281.90 + 228.00 + 5.73);
    // Converting leaves the offer row in place, still tied to its customer.
    EXPECT_EQ(file.Count(S("angebot"), S("ANGKEY = %1 AND KDID = %2").arg(key).arg(customer)), 1);
    EXPECT_FALSE(window.isVisible());
    // Leaving removed the empty offer that was started after saving.
    EXPECT_EQ(file.Count(S("angebot"), S("KDID IS NULL")), 0);
}

// With the invoice editor already showing an invoice of its own, converting first asks about that
// invoice; the offer's positions then go into a fresh invoice and never join the other one.
TEST(OfferWindow, ConvertingWhileTheEditorShowsAnotherInvoiceStartsAFreshOne) {
    CompanyFile file;
    FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui, nullptr};
    OfferWindows windows(ctx);
    ctx.windows = &windows;
    // Only the name is set, since this test neither mails nor prints.
    const qint64 customer = file.AddCustomer({{S("k3"), S("Bäckerei Korn")}});
    // Creates a saved offer 5 with one position, 2 × 15 = 30 net and 30 × 1,19 = 35,70 gross. It
    // is written directly into the tables so the window lists it at once.
    file.Insert(S("angebot"), {{S("ANGKEY"), 5},
                               {S("ANGEBNR"), 5},
                               {S("ANGEBDATE"), QDate(2026, 5, 4)},
                               {S("KDID"), customer},
                               {S("KDNR"), S("10001")},
                               {S("ANGBETRAG"), 30.0},
                               {S("ANGBETRAG_BRUTTO"), 35.7}});
    file.Insert(S("angebot_artikel"), {{S("ANGKEY"), 5},
                                       {S("ARTNAME"), S("Teig")},
                                       {S("ARTSTEUER"), 19.0},
                                       {S("ARTBETR"), 15.0},
                                       {S("ARTRABATT"), 0.0},
                                       {S("ARTMENGE"), 2.0},
                                       {S("ARTGESAMT"), 30.0},
                                       {S("ARTGRUPPE"), 1}});

    // Opening the editor first gives it a draft of its own, which the conversion then has to deal
    // with.
    auto* editor = qobject_cast<Tfrm_erstellen*>(windows.Find(S("Tfrm_erstellen")));
    editor->show();
    QApplication::processEvents();
    const qint64 other = editor->Session().Draft().key;
    invoicing::NewPosition p;
    p.name = S("Fremder Posten");
    p.quantity = 1;
    p.unitPrice = 9;
    p.vatRate = 19;
    // This unsaved position is what makes the editor ask about its invoice during the conversion.
    editor->Session().AddPosition(p);

    invoicing::DocumentPrinter printer(ctx);
    RecordingMail mail;
    Tform_auftrag window(ctx, printer, mail);
    windows.offerWindow = &window;
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.List()->model()->rowCount(), 1);

    // The answer is queued before converting because the editor asks its question while
    // ConvertSelected runs.
    ui.AnswerNo();  // the editor's question about its unsaved invoice: discard it
    window.ConvertSelected();
    EXPECT_TRUE(ui.Showed(S("Die Rechnung wurde noch nicht gespeichert.")));
    // The discarded position was never written to the invoice positions table.
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("Art_Name = 'Fremder Posten'")), 0);
    const qint64 fresh = editor->Session().Draft().key;
    const auto rows = editor->Session().ListRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, S("Teig"));
    EXPECT_EQ(editor->Session().Draft().offerKey.value_or(0), 5);
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1").arg(fresh)), 1);
    // The fresh draft may reuse the discarded invoice's number. In that case the one Teig row
    // belongs to both keys and the count is 1; otherwise the other key holds no Teig row.
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1 AND Art_Name = 'Teig'").arg(other)),
              other == fresh ? 1 : 0);
    // Every queued answer was asked for, including the No.
    ui.ExpectAllAnswersUsed();
}
