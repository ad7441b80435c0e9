/*
 * Drives the invoice editor window the way a user does: it finds controls by their text, their
 * accessible name or their type, clicks them, and types into list cells. Windows that the editor
 * opens are answered by steps queued with windows.Then under the window's class name, and
 * questions by answers queued in FakeUi; both must be queued before the action that opens or asks
 * them. The fixture stores one payment term and two texts and then builds the editor, and its
 * destructor fails the test if a queued step went unused. The checks cover list cells, stored
 * rows, a mail caught by a loopback SMTP server with its PDF text, the number pool, help and
 * e-invoice attachments.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

#include "common/rich_text.h"
#include "common/text_utils.h"
#include "devices/mail_module.h"
#include "documents/table_edit_model.h"
#include "editor_windows.h"
#include "einvoice/cii_writer.h"
#include "einvoice/einvoice_document.h"
#include "fake_ui.h"
#include "invoicing/document_printing.h"
#include "invoicing/invoice_editor_window.h"
#include "invoicing/position_list.h"
#include "mail_server_fixture.h"
#include "masterdata/customer_list.h"
#include "test_folder.h"

using namespace quorvin;
using namespace quorvin::test;
using invoicing::PositionListModel;
using invoicing::Tfrm_erstellen;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The text of a PDF as pdftotext reads it.
// What the user does in the payment-term window: one new term, written on closing.
EditorWindows::Step CreatePaymentTerm(const QString& text) {
    // The step appends an empty row to the term model, fills in bedingung and accepts; the result
    // code it returns tells the editor that the window was accepted.
    return [text](QWidget* w) {
        auto* window = qobject_cast<documents::Tfrm_zahlbedingungen*>(w);
        const int row = window->Model()->InsertEmptyRow(window->Model()->rowCount());
        window->Model()->SetValue(row, S("bedingung"), text);
        window->accept();
        return window->result();
    };
}

// In the text window, which must show the page `page`: "Neuer Eintrag", name and text typed.
EditorWindows::Step CreateTextBlock(const QString& page, const QString& name,
                                    const QString& content) {
    // Captured by value, because the step runs later, after this helper has returned.
    return [=](QWidget* w) {
        auto* window = qobject_cast<documents::TForm5*>(w);
        // Confirms that the window was opened on the expected page of its tree.
        EXPECT_EQ(window->Tree()->currentItem()->text(0), page);
        QWidget* shown = window->Pages()->currentWidget();
        QPushButton* add = nullptr;
        // The last matching button on the page shown wins.
        for (QPushButton* b : shown->findChildren<QPushButton*>())
            if (b->text() == S("Neuer Eintrag")) add = b;
        if (!add) {
            ADD_FAILURE() << "no \"Neuer Eintrag\" on the page shown";
            // Returns Rejected, so the calling window carries on and the failure stays recorded.
            return int(QDialog::Rejected);
        }
        add->click();
        // The name goes into the first line edit of the page and the text into its first plain
        // text editor.
        QTest::keyClicks(shown->findChild<QLineEdit*>(), name);
        shown->findChild<QPlainTextEdit*>()->setPlainText(content);
        window->accept();
        return window->result();
    };
}

EditorWindows::Step ChooseCustomerNamed(CompanyFile& file, const QString& company) {
    // file is captured by reference, so the fixture must outlive the step; the id is looked up
    // when the window opens, which finds a customer created by an earlier step.
    return [&file, company](QWidget* w) {
        const qint64 id =
            file.Value(S("SELECT id FROM kunden WHERE k3 = '%1'").arg(company)).toLongLong();
        return ChooseCustomer(id)(w);
    };
}

// Finds a button by its accessible name; if none matches it records a failure and returns null.
QAbstractButton* NamedButton(QWidget* window, const QString& accessibleName) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->accessibleName() == accessibleName) return b;
    ADD_FAILURE() << "no button named " << accessibleName.toStdString();
    return nullptr;
}

// Every control a keyboard can reach has a name a screen reader can say.
QStringList Unnamed(QWidget& root) {
    QStringList unnamed;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&root)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") +
                           QString::fromLatin1(w->parentWidget()->metaObject()->className());
    }
    return unnamed;
}

// Finds the first button by its visible text; if none matches it records a failure and returns
// null.
QAbstractButton* Button(QWidget* window, const QString& text) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

class EditorWindowTest : public ::testing::Test {
  protected:
    EditorWindowTest() {
        // Set before the editor is built, so that every window the editor opens goes through the
        // scripted registry.
        ctx.windows = &windows;
        paymentTerm = file.Insert(S("zahl_bedingungen"), {{"bedingung", S("14 Tage netto")}});
        openingText = file.Insert(S("RG_TEXTE_VOR"),
                                  {{"Beschr", S("Standard")}, {"Inhalt", S("Wir berechnen")}});
        closingText =
            file.Insert(S("RG_TEXTE"), {{"Beschr", S("Dank")}, {"Inhalt", S("Vielen Dank")}});
        // Built last, after the term and texts exist, so that its combo boxes can list them.
        editor = std::make_unique<Tfrm_erstellen>(ctx, printer, mail);
    }
    ~EditorWindowTest() override {
        // AllStepsUsed fails the test if a step queued with Then was never taken by an opened
        // window.
        windows.opened.clear();
        EXPECT_TRUE(windows.AllStepsUsed());
    }

    void Open() {
        editor->show();
        // Lets work done on showing finish before a test reads the number or the lists.
        QCoreApplication::processEvents();
    }
    // A customer with a company, a mail address and the fixture's term and texts; entries in extra
    // replace or add keys.
    qint64 Customer(const QVariantMap& extra = {}) {
        QVariantMap c{{"k3", S("Schreinerei Holzwurm")},
                      {"k9", S("kunde@example.org")},
                      {"zahlung_id", paymentTerm},
                      {"text_vor_id", openingText},
                      {"text_nach_id", closingText}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        return file.AddCustomer(c);
    }
    // Gives the text of the line edit with this accessible name, or an empty string if there is
    // none.
    QString Shown(const QString& accessibleOrLabel) {
        for (QLineEdit* e : editor->findChildren<QLineEdit*>()) {
            if (e->accessibleName() == accessibleOrLabel) return e->text();
        }
        return {};
    }
    // The invoice number is read from the first line edit that findChildren returns.
    QString NumberShown() { return editor->findChildren<QLineEdit*>().value(0)->text(); }
    PositionListModel* Model() { return editor->Positions(); }
    QString Cell(int row, int column) {
        return Model()->index(row, column).data(Qt::DisplayRole).toString();
    }

    // Types into a cell of the list and presses Return, as a user edits in place.
    void TypeIntoCell(int row, int column, const QString& text) {
        QTableView* view = editor->PositionView();
        const QModelIndex index = Model()->index(row, column);
        view->setCurrentIndex(index);
        view->edit(index);
        QCoreApplication::processEvents();
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        // An ASSERT in a void helper only leaves the helper; the test goes on.
        ASSERT_TRUE(editor) << "no cell editor";
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Fields are built in this order: ctx needs file and ui, windows and printer need ctx, mail
    // needs the settings and ui, and editor is made in the constructor body from all of them.
    CompanyFile file;
    FakeUi ui;
    AppContext ctx{file.db(), file.settings(), file.home().folder(), ui};
    EditorWindows windows{ctx};
    invoicing::DocumentPrinter printer{ctx};
    devices::ConfiguredMailModule mail{file.settings(), ui};
    qint64 paymentTerm = 0, openingText = 0, closingText = 0;
    std::unique_ptr<Tfrm_erstellen> editor;
};

}  // namespace

TEST_F(EditorWindowTest, AWholeInvoiceIsWrittenBookedAndMailed) {
    // An empty list given to the server; after the click, Received returns the raw mail it got.
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    const Settings& s = file.settings();
    // The mail module is switched on and pointed at the loopback server, with no POP login first.
    s.WriteSetting(S("Mailmodul"), S("setting"), S("1"));
    s.WriteSetting(S("Mailmodul"), S("smtp"), S("127.0.0.1"));
    s.WriteSetting(S("Mailmodul"), S("port"), QString::number(server.smtpPort()));
    s.WriteSetting(S("Mailmodul"), S("popbefore"), S("0"));
    s.WriteSetting(S("Mailmodul"), S("sender"), S("Werkstatt Sonne"));
    s.WriteSetting(S("Mailmodul"), S("sendermail"), S("info@sonne.example"));
    // Zusatz "RE" is the prefix that appears as "RE-<number>" in the subject and as "RE<number>"
    // in the PDF.
    s.WriteSetting(S("Design"), S("Zusatz"), S("RE"));

    const qint64 customer = Customer();
    const qint64 box = file.AddArticle({{"artikelnummer", S("K-3")},
                                        {"artikelname", S("Kiste")},
                                        {"da", S("3")},
                                        {"preis", 20.0}});
    const qint64 lamp = file.AddArticle({{"artikelnummer", S("L-7")},
                                         {"artikelname", S("Lampe")},
                                         {"beschreibung", S("LED, warmweiß")},
                                         {"preis", 7.5}});

    Open();
    const QString number = NumberShown();
    ASSERT_FALSE(number.isEmpty());
    EXPECT_TRUE(editor->isMaximized());

    // Queued before ChooseRecipient, because the selection window opens during that call.
    windows.Then(S("TForm9"), ChooseCustomer(customer));
    editor->ChooseRecipient();
    const auto* recipient = editor->findChild<QPlainTextEdit*>();
    EXPECT_TRUE(recipient->toPlainText().startsWith(S("Schreinerei Holzwurm\nMax Mustermann")));
    const auto combos = editor->findChildren<QComboBox*>();
    // Combo boxes 1 to 3 are term, opening text and closing text, in the order findChildren
    // returns them.
    EXPECT_EQ(combos[1]->currentText(), S("14 Tage netto"));  // the customer's presets
    EXPECT_EQ(combos[2]->currentText(), S("Standard"));
    EXPECT_EQ(combos[3]->currentText(), S("Dank"));

    // The box: stock 3, quantity 5 typed.
    windows.Then(S("TFormel9"), PickArticles({box}));
    // Box answers: date, quantity 5, yes to a description, the description window, and discount 0.
    // The 5 is clamped to the stock of 3.
    ui.Answer(GermanDate(QDate::currentDate()));
    ui.Answer(S("5"));
    ui.AnswerYes();
    windows.Then(S("TForm71"), Describe(S("Buche, geölt")));
    ui.Answer(S("0"));
    Button(editor.get(), S("Posten hinzufügen"))->click();
    // A free text after the box, then the lamp: quantity 2.
    windows.Then(S("TForm71"), Describe(S("Lieferung \u201Efrei Haus\u201C an \"Herrn Becker\"")));
    // The free text goes after the current row, the box.
    Button(editor.get(), S("Freier Text nach aktuellem Posten"))->click();
    ASSERT_EQ(Model()->rowCount(), 2);  // the text row is listed after the box
    EXPECT_EQ(Cell(1, PositionListModel::Description),
              S("Lieferung \u201Efrei Haus\u201C an \"Herrn Becker\""));
    windows.Then(S("TFormel9"), PickArticles({lamp}));
    // The lamp has a description, so only date, quantity and discount are asked.
    ui.Answer(GermanDate(QDate::currentDate()));
    ui.Answer(S("2"));
    ui.Answer(S("0"));
    Button(editor.get(), S("Posten hinzufügen"))->click();
    ASSERT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(Cell(0, PositionListModel::Quantity), S("3"));
    EXPECT_EQ(Model()->At(0)->maxQuantity, 3);
    EXPECT_EQ(Cell(0, PositionListModel::Description), S("Buche, geölt"));
    EXPECT_EQ(Cell(2, PositionListModel::VatRate), S("19,00 %"));
    // After adding, the selection moves to the new last row.
    EXPECT_EQ(editor->PositionView()->currentIndex().row(), 2);  // moved to the new last row

    // The lamp's price is edited in the list.
    TypeIntoCell(2, PositionListModel::UnitPrice, S("8,00"));
    EXPECT_EQ(Cell(2, PositionListModel::Total), S("16,00 €"));
    EXPECT_EQ(editor->SubtotalText(), S("Zwischensumme: 76,00 €"));
    // A screenshot is saved only when QUORVIN_SCREENSHOTS names a folder.
    const QString shots = qEnvironmentVariable("QUORVIN_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        editor->resize(1400, 820);
        QCoreApplication::processEvents();
        EXPECT_TRUE(editor->grab().save(QDir(shots).filePath(S("rechnungslegung.png"))));
    }

    // Books, prints and mails in one click; no answers are left for it.
    Button(editor.get(), S("Speichern und Mailen"))->click();
    ui.ExpectAllAnswersUsed();
    // The stock notice was shown while the box was being added.
    EXPECT_TRUE(ui.Showed(S("Sie haben nur noch 3 Posten auf Lager!")));
    EXPECT_TRUE(ui.Showed(S("Die Email wurde erfolgreich verschickt!")));
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join(S("\n")).toStdString();

    // The mail with the PDF.
    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir attachments;
    const QJsonObject parsed = ParseMail(received.first(), attachments.path());
    EXPECT_EQ(parsed.value(S("subject")).toString(),
              S("Rechnung RE-%1 vom %2").arg(number, GermanDate(QDate::currentDate())));
    EXPECT_EQ(parsed.value(S("to")).toString(), S("kunde@example.org"));
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().endsWith(S(".pdf"))) << files.first().toStdString();
    const QString text = PdfText(attachments.filePath(files.first()));
    EXPECT_TRUE(text.contains(S("Rechnung Nr. RE") + number)) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Schreinerei Holzwurm"))) << text.toStdString();
    const qsizetype kiste = text.indexOf(S("Kiste"));
    const qsizetype freeText = text.indexOf(S("frei Haus"));
    const qsizetype lampe = text.indexOf(S("Lampe"));
    EXPECT_TRUE(kiste >= 0 && kiste < freeText && freeText < lampe) << text.toStdString();
    // German and straight quotes print as typed.
    EXPECT_TRUE(text.contains(S("Lieferung \u201Efrei Haus\u201C an \"Herrn Becker\"")))
        << text.toStdString();
    // 76,00 plus 19 % is 90,44.
    EXPECT_TRUE(text.contains(S("90,44"))) << text.toStdString();
    // The exported PDF is deleted once the mail has been sent.
    EXPECT_FALSE(QFile::exists(printer.ExportedPath()));  // sent and removed

    // The booking.
    const QString key =
        file.Value(S("SELECT id FROM rechnungen WHERE rn = %1").arg(number)).toString();
    EXPECT_EQ(file.Value(S("SELECT kunde FROM rechnungen WHERE id = %1").arg(key)).toLongLong(),
              customer);
    EXPECT_DOUBLE_EQ(file.Value(S("SELECT r5 FROM rechnungen WHERE id = %1").arg(key)).toDouble(),
                     90.44);  // 76,00 + 19 %
    EXPECT_EQ(
        file.Value(S("SELECT zahlung_id FROM rechnungen WHERE id = %1").arg(key)).toLongLong(),
        paymentTerm);
    // Three invoice rows including the text row; gutschriften_artikel holds three rows as well.
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGID = %1").arg(key)), 3);
    EXPECT_EQ(file.Count(S("gutschriften_artikel"), S("RGID = %1").arg(key)), 3);
    // One amounts row, and one tax row for the single 19 % rate.
    EXPECT_EQ(file.Count(S("rechnungen_betraege"), S("RGID = %1").arg(key)), 1);
    EXPECT_EQ(file.Count(S("steuer"), S("rg_id = %1").arg(key)), 1);
    // Two statistics rows each: one per article, and the text row is not counted.
    EXPECT_EQ(file.Count(S("Statistik_Kunden"), S("RG_NR = '%1'").arg(number)), 2);
    EXPECT_EQ(file.Count(S("Statistik_Artikel"), S("RG_NR = '%1'").arg(number)), 2);
    // The stock of 3 minus the 3 booked leaves 0.
    EXPECT_EQ(file.Value(S("SELECT da FROM artikel WHERE ID = %1").arg(box)).toString(), S("0"));
    // The free text follows the box, in the order the invoice is printed in.
    QStringList printed;
    QSqlQuery rows = file.db().Query(
        S("SELECT Art_Name, Art_Beschr FROM rechnungen_artikel WHERE RGID = %1 ORDER BY id")
            .arg(key));
    // A text row has an empty name, so its description stands for it.
    while (rows.next())
        printed << (rows.value(0).toString().isEmpty() ? rows.value(1).toString()
                                                       : rows.value(0).toString());
    EXPECT_EQ(printed,
              QStringList({S("Kiste"), S("Lieferung \u201Efrei Haus\u201C an \"Herrn Becker\""),
                           S("Lampe")}));

    // The next invoice.
    EXPECT_EQ(NumberShown(), QString::number(number.toLongLong() + 1));
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(editor->SubtotalText(), S("Zwischensumme: 0,00 €"));
    EXPECT_TRUE(recipient->toPlainText().isEmpty());
}

// Quantity, price and discount typed into the list follow the edit rule; what is no German
// number, or a discount above 100 %, is refused at the cell and the row keeps its value.
TEST_F(EditorWindowTest, TheListRefusesWhatIsNoNumberAndClampsToTheStock) {
    Open();
    windows.Then(S("TForm9"), ChooseCustomer(Customer()));
    editor->ChooseRecipient();
    // Direct insertion, so the single pick is added without questions.
    file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
    const qint64 box =
        file.AddArticle({{"artikelname", S("Kiste")}, {"da", S("3")}, {"preis", 10.0}});
    windows.Then(S("TFormel9"), PickArticles({box}));
    editor->AddPositions();
    ASSERT_EQ(Model()->rowCount(), 1);

    // The invoice date moves the due date (User/RE days, 7 by default).
    QDateEdit* invoiceDate = nullptr;
    QDateEdit* dueDate = nullptr;
    for (QDateEdit* d : editor->findChildren<QDateEdit*>()) {
        if (d->accessibleName() == S("RG-Datum")) invoiceDate = d;
        if (d->accessibleName() == S("Zahlungsziel (Mahnung) setzen")) dueDate = d;
    }
    ASSERT_TRUE(invoiceDate && dueDate);
    // The due date follows at the default 7 days: 1 March plus 7 gives 8 March, both on screen and
    // in the draft.
    invoiceDate->setDate(QDate(2026, 3, 1));
    EXPECT_EQ(dueDate->date(), QDate(2026, 3, 8));
    EXPECT_EQ(editor->Session().Draft().dueDate, QDate(2026, 3, 8));

    // 5 is more than the stock of 3: a notice is shown, the cell is set to 3, and the total
    // becomes 3 × 10,00 = 30,00.
    TypeIntoCell(0, PositionListModel::Quantity, S("5"));
    EXPECT_EQ(ui.notices.value(0), S("Die maximale verfügbare Menge beträgt 3. Die Menge wird "
                                     "deshalb auf diese Größe angepasst!"));
    EXPECT_EQ(Cell(0, PositionListModel::Quantity), S("3"));
    EXPECT_EQ(Cell(0, PositionListModel::Total), S("30,00 €"));

    // A refused price leaves the old 10,00 € in the cell.
    TypeIntoCell(0, PositionListModel::UnitPrice, S("zehn"));
    EXPECT_TRUE(ui.notices.value(1).startsWith(S("\"zehn\" ist keine gültige Zahl.")));
    EXPECT_EQ(Cell(0, PositionListModel::UnitPrice), S("10,00 €"));
    // A refused discount leaves 0,00 % in place.
    TypeIntoCell(0, PositionListModel::Discount, S("150"));
    EXPECT_EQ(ui.notices.value(2), S("Der Rabatt darf höchstens 100 % betragen!"));
    EXPECT_EQ(Cell(0, PositionListModel::Discount), S("0,00 %"));
    // Exactly one notice per refusal, and none for the accepted edits.
    EXPECT_EQ(ui.notices.size(), 3);

    // Edited totals round halves to the even cent.
    TypeIntoCell(0, PositionListModel::Quantity, S("1"));
    // 1 × 0,125 is a half cent, which goes to the even 0,12 rather than 0,13.
    TypeIntoCell(0, PositionListModel::UnitPrice, S("0,125"));
    EXPECT_EQ(Cell(0, PositionListModel::Total), S("0,12 €"));
    TypeIntoCell(0, PositionListModel::UnitPrice, S("40"));
    // 40,00 less 12,5 % gives 35,00.
    TypeIntoCell(0, PositionListModel::Discount, S("12,5"));
    EXPECT_EQ(Cell(0, PositionListModel::Discount), S("12,50 %"));
    EXPECT_EQ(Cell(0, PositionListModel::Total), S("35,00 €"));
    EXPECT_EQ(editor->SubtotalText(), S("Zwischensumme: 35,00 €"));
    // The edited total is written to the file at once, not only at booking.
    EXPECT_DOUBLE_EQ(file.Value(S("SELECT Art_Gesamt FROM rechnungen_artikel WHERE RGID = %1")
                                    .arg(editor->Session().Draft().key))
                         .toDouble(),
                     35.0);
}

TEST_F(EditorWindowTest, TheDescriptionEditorFormatsTheSelectionAndKeepsTheMarkupIntact) {
    Open();
    invoicing::NewPosition p;
    p.name = S("Beratung");
    p.description = S("Analyse");
    p.date = QDate::currentDate();
    p.vatRate = 19;
    const qint64 id = editor->Session().AddPosition(p);
    // The position was added through the session, so the model must be reloaded to show it.
    Model()->Reload();
    QTableView* view = editor->PositionView();
    const QModelIndex cell = Model()->index(0, PositionListModel::Description);
    view->setCurrentIndex(cell);
    view->edit(cell);
    QCoreApplication::processEvents();
    // The delegate's editor is looked up among the viewport's children.
    auto* description = view->viewport()->findChild<invoicing::DescriptionEditor*>();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->Edit()->toPlainText(), S("Analyse"));

    QStringList menu;
    // The timer runs from the event loop once the popup is open; it records the popup's entries
    // other than separators and closes it.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : popup->actions())
                if (!a->isSeparator()) menu << a->text();
            popup->close();
        }
    });
    emit description->Edit()->customContextMenuRequested(QPoint(4, 4));
    EXPECT_EQ(menu, QStringList({S("Fett"), S("Kursiv"), S("Unterstrichen"), S("Farbe wählen"),
                                 S("Schriftart wählen")}));

    description->Edit()->setPlainText(S("Analyse \"vor Ort\""));
    description->Edit()->selectAll();
    // On, off and on again, then underline: the stored text must carry both formats.
    description->ToggleBold();
    EXPECT_GT(description->Edit()->fontWeight(), QFont::Normal);
    description->ToggleBold();  // toggles back
    EXPECT_EQ(description->Edit()->fontWeight(), QFont::Normal);
    description->ToggleBold();
    description->ToggleUnderline();
    // Moving the selection away closes the cell editor, which stores the description.
    view->setCurrentIndex(Model()->index(0, PositionListModel::Name));  // leaves the cell
    QCoreApplication::processEvents();

    const QString stored =
        file.Value(S("SELECT Art_Beschr FROM rechnungen_artikel WHERE id = %1").arg(id)).toString();
    // Formatted text is stored as HTML, and its plain text is still the typed sentence.
    EXPECT_TRUE(LooksLikeHtml(stored)) << stored.toStdString();
    EXPECT_TRUE(stored.contains(S("font-weight"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(S("underline"))) << stored.toStdString();
    EXPECT_EQ(RtfToPlainText(stored), S("Analyse \"vor Ort\""));
    EXPECT_EQ(Cell(0, PositionListModel::Description), S("Analyse \"vor Ort\""));

    // Text without formatting is stored as plain text.
    p.description = S("Erste Zeile");
    const qint64 plain = editor->Session().AddPosition(p);
    Model()->Reload();
    const QModelIndex second = Model()->index(1, PositionListModel::Description);
    view->setCurrentIndex(second);
    view->edit(second);
    QCoreApplication::processEvents();
    // Deletes the closed editor, so that findChild finds the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor
    description = view->viewport()->findChild<invoicing::DescriptionEditor*>();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->Edit()->toPlainText(), S("Erste Zeile"));
    description->Edit()->setPlainText(S("Erste Zeile\nzweite Zeile"));
    // Leaving the cell stores the edit.
    view->setCurrentIndex(Model()->index(1, PositionListModel::Number));
    QCoreApplication::processEvents();
    // Without formatting the text is stored as plain text with its line break, and the cell shows
    // the lines joined by " / ".
    EXPECT_EQ(file.Value(S("SELECT Art_Beschr FROM rechnungen_artikel WHERE id = %1").arg(plain))
                  .toString(),
              S("Erste Zeile\nzweite Zeile"));
    EXPECT_EQ(Cell(1, PositionListModel::Description), S("Erste Zeile / zweite Zeile"));
}

// Only "Beenden" closes the editor; with positions it asks, and No gives the number back,
// which the next opening takes again.
TEST_F(EditorWindowTest, ClosingWithPositionsAndNoPoolsTheNumberForTheNextOpening) {
    Open();
    // An empty list means every focusable control has a name a screen reader can say.
    EXPECT_EQ(Unnamed(*editor).join(u'|').toStdString(), "");
    const QString number = NumberShown();
    // Neither a close request nor Escape hides the window, and there is no close button.
    editor->close();  // Alt+F4 and the window manager's close
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->windowFlags() & Qt::WindowCloseButtonHint);

    // A click into the empty list points at "Posten hinzufügen".
    QTest::mouseClick(editor->PositionView()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(S("Kein Posten vorhanden")));
    EXPECT_TRUE(QToolTip::text().contains(S("Bitte erst einen Posten auswählen!")));

    windows.Then(S("TForm9"), ChooseCustomer(Customer()));
    editor->ChooseRecipient();
    file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
    windows.Then(S("TFormel9"), PickArticles({file.AddArticle(), file.AddArticle()}));
    editor->AddPositions();
    ASSERT_EQ(Model()->rowCount(), 2);
    // No to the save question closes the window, puts the number into FREIE_RN and stores no rows
    // under it.
    ui.AnswerNo();
    Button(editor.get(), S("Beenden"))->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(ui.questions.last(),
              S("Die Rechnung wurde noch nicht gespeichert. Wollen Sie die Rechnung jetzt "
                "speichern?"));
    EXPECT_EQ(file.Count(S("FREIE_RN"), S("RN = %1").arg(number)), 1);
    EXPECT_EQ(file.Count(S("rechnungen_artikel"), S("RGNR = %1").arg(number)), 0);

    Open();
    // Reopening takes the pooled number back and empties the pool.
    EXPECT_EQ(NumberShown(), number);
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(file.Count(S("FREIE_RN")), 0);
    // Closing an empty invoice asks nothing and pools the number again.
    Button(editor.get(), S("Beenden"))->click();
    EXPECT_EQ(file.Count(S("FREIE_RN"), S("RN = %1").arg(number)), 1);
    ui.ExpectAllAnswersUsed();
}

// A free text is printed after the rows entered before it, whichever row is selected.
TEST_F(EditorWindowTest, AFreeTextFollowsTheThirdPositionWhateverRowIsSelected) {
    Open();
    // Direct insertion, so the three picks arrive without questions.
    file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
    const qint64 a = file.AddArticle({{"artikelname", S("Eins")}});
    const qint64 b = file.AddArticle({{"artikelname", S("Zwei")}});
    const qint64 c = file.AddArticle({{"artikelname", S("Drei")}});
    windows.Then(S("TFormel9"), PickArticles({a, b, c}));
    editor->AddPositions();
    ASSERT_EQ(Model()->rowCount(), 3);
    editor->PositionView()->setCurrentIndex(Model()->index(0, PositionListModel::Name));
    windows.Then(S("TForm71"), Describe(S("Zwischentext")));
    editor->AddFreeText();
    // The selection stays on the first row, yet the text is stored after the third position.
    EXPECT_EQ(editor->PositionView()->currentIndex().row(), 0);
    QStringList printed;
    // Text rows have a null name, so coalesce falls back to their description.
    QSqlQuery rows = file.db().Query(
        S("SELECT coalesce(Art_Name, Art_Beschr) FROM rechnungen_artikel WHERE RGID = %1 "
          "ORDER BY id")
            .arg(editor->Session().Draft().key));
    while (rows.next()) printed << rows.value(0).toString();
    EXPECT_EQ(printed, QStringList({S("Eins"), S("Zwei"), S("Drei"), S("Zwischentext")}));

    // The text row shows in the list where it prints, with its text and no figures.
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(Cell(3, PositionListModel::Description), S("Zwischentext"));
    // The text row shows "Freier Text" as its name; its figure cells are empty and cannot be
    // edited, while its description can.
    EXPECT_EQ(Cell(3, PositionListModel::Name), S("Freier Text"));
    for (const int column :
         {PositionListModel::Quantity, PositionListModel::UnitPrice, PositionListModel::VatRate,
          PositionListModel::Discount, PositionListModel::Total}) {
        EXPECT_EQ(Cell(3, column), QString()) << column;
        EXPECT_FALSE(Model()->flags(Model()->index(3, column)) & Qt::ItemIsEditable) << column;
    }
    EXPECT_TRUE(Model()->flags(Model()->index(3, PositionListModel::Description)) &
                Qt::ItemIsEditable);

    // Deleting asks and removes the selected position.
    editor->PositionView()->setCurrentIndex(Model()->index(1, PositionListModel::Name));
    ui.AnswerYes();
    Button(editor.get(), S("aktueller Posten löschen"))->click();
    ASSERT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(Cell(1, PositionListModel::Name), S("Drei"));

    // A text row goes the same way, whichever of its cells is selected.
    editor->PositionView()->setCurrentIndex(Model()->index(2, PositionListModel::Total));
    ui.AnswerYes();
    Button(editor.get(), S("aktueller Posten löschen"))->click();
    ASSERT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(
        file.Count(S("rechnungen_artikel"),
                   S("RGID = %1 AND Art_Steuersatz IS NULL").arg(editor->Session().Draft().key)),
        0);
}

// A new company file may have no payment term and no texts yet: the editor and the new-customer
// dialog create them on the spot, and what was typed stays.
TEST_F(EditorWindowTest, EmptyTermAndTextListsCreateTheEntryWithoutLosingWhatWasTyped) {
    // Empties the term and text tables, so that the editor starts with empty lists.
    for (const char* table : {"zahl_bedingungen", "RG_TEXTE_VOR", "RG_TEXTE"})
        file.db().Execute(S("DELETE FROM %1").arg(S(table)));
    Open();
    const auto combos = editor->findChildren<QComboBox*>();
    QComboBox* term = combos[1];
    ASSERT_EQ(term->count(), 0);
    QLineEdit* discount = nullptr;
    for (QLabel* l : editor->findChildren<QLabel*>())
        if (l->text() == S("Rabatt (auf RG)")) discount = qobject_cast<QLineEdit*>(l->buddy());
    ASSERT_TRUE(discount);
    discount->setText(S("3"));

    // The new term is selected at once, and the discount typed beforehand stays.
    windows.Then(S("Tfrm_zahlbedingungen"), CreatePaymentTerm(S("Zahlbar sofort")));
    NamedButton(editor.get(), S("Neue Zahlungsbedingung anlegen"))->click();
    EXPECT_EQ(term->currentText(), S("Zahlbar sofort"));
    EXPECT_EQ(discount->text(), S("3"));

    // The new-customer dialog: a term to choose now, but no texts yet.
    windows.Then(S("Tform_kundenanlage"), [&](QWidget* w) {
        auto* dialog = qobject_cast<masterdata::Tform_kundenanlage*>(w);
        // Set by hand, as no customer exists yet to count on from.
        dialog->NumberField()->setText(S("1"));  // no customer yet to count on from
        dialog->Field(masterdata::TakeOverField::Company)->setText(S("Bäckerei Korn"));
        dialog->Field(masterdata::TakeOverField::Street)->setText(S("Mühlweg 2"));
        const auto boxes = dialog->findChildren<QComboBox*>();
        QComboBox* dialogTerm = boxes[1];
        // The dialog lists the one term created a moment ago.
        EXPECT_EQ(dialogTerm->count(), 1);
        dialogTerm->setCurrentIndex(0);
        windows.Then(S("TForm5"),
                     CreateTextBlock(S("Text nach Anrede"), S("Einleitung"), S("Wir berechnen")));
        NamedButton(dialog, S("Neuen Text vor der Postenliste anlegen"))->click();
        windows.Then(S("TForm5"),
                     CreateTextBlock(S("Abschließender Text"), S("Gruß"), S("Vielen Dank")));
        NamedButton(dialog, S("Neuen abschliessenden Rechnungstext anlegen"))->click();
        EXPECT_EQ(boxes[2]->currentText(), S("Einleitung"));
        EXPECT_EQ(boxes[3]->currentText(), S("Gruß"));
        EXPECT_EQ(dialogTerm->currentText(), S("Zahlbar sofort"));
        EXPECT_EQ(dialog->Field(masterdata::TakeOverField::Company)->text(), S("Bäckerei Korn"));
        EXPECT_EQ(dialog->Field(masterdata::TakeOverField::Street)->text(), S("Mühlweg 2"));
        // On failure, the messages shown are printed to explain it.
        EXPECT_TRUE(dialog->SaveRecord()) << ui.shown.join(S("|")).toStdString();
        return dialog->result();
    });
    windows.Then(S("TForm9"), ChooseCustomerNamed(file, S("Bäckerei Korn")));
    editor->NewCustomer();
    // Windows in the order they were opened, each taking one queued step.
    EXPECT_EQ(windows.opened, QStringList({S("Tfrm_zahlbedingungen"), S("Tform_kundenanlage"),
                                           S("TForm5"), S("TForm5"), S("TForm9")}));
    // The editor knows the texts made meanwhile and takes the customer's presets.
    EXPECT_EQ(combos[2]->currentText(), S("Einleitung"));
    EXPECT_EQ(combos[3]->currentText(), S("Gruß"));
    EXPECT_EQ(term->currentText(), S("Zahlbar sofort"));
}

// "Neuer Kunde" proposes the next number in the real dialog and then asks for the recipient.
TEST_F(EditorWindowTest, NewCustomerProposesTheNextNumberThenChoosesTheRecipient) {
    // With 10041 present, the dialog proposes 10042.
    file.AddCustomer({{"k1", S("10041")}});
    Open();
    QString proposed;
    qint64 created = 0;
    windows.Then(S("Tform_kundenanlage"), [&](QWidget* w) {
        auto* dialog = qobject_cast<masterdata::Tform_kundenanlage*>(w);
        proposed = dialog->NumberField()->text();
        created = file.AddCustomer({{"k1", proposed}, {"k4", S("Erika Neu")}});
        // The dialog is rejected, and still the selection follows; the customer comes from the
        // separate AddCustomer.
        dialog->reject();
        return dialog->result();
    });
    // Wrapped in a lambda, because created is known only after the first step has run.
    windows.Then(S("TForm9"), [&](QWidget* w) { return ChooseCustomer(created)(w); });
    editor->NewCustomer();
    EXPECT_EQ(proposed, S("10042"));
    ASSERT_TRUE(editor->Session().Draft().recipient);
    EXPECT_EQ(editor->Session().Draft().recipient->name, S("Erika Neu"));
}

// The offer window and the invoice overview call LoadFromModel through the window registry
// without knowing the editor's class; "Neuer Artikel" shows the dialog and then the selection.
TEST_F(EditorWindowTest, LoadFromModelIsReachableByNameAndNewArticleAddsThePick) {
    Open();
    const qint64 customer = Customer();
    file.Insert(S("angebot_artikel"), {{"ANGKEY", 12},
                                       {"ARTNAME", S("Regal")},
                                       {"ARTMENGE", 2.0},
                                       {"ARTBETR", 50.0},
                                       {"ARTSTEUER", 7.0},
                                       {"ARTGESAMT", 100.0},
                                       {"ARTGRUPPE", 1}});
    // invokeMethod succeeds only if LoadFromModel is callable by name with exactly these argument
    // types.
    ASSERT_TRUE(QMetaObject::invokeMethod(editor.get(), "LoadFromModel", Q_ARG(int, 1),
                                          Q_ARG(qint64, 12), Q_ARG(qint64, customer)));
    ASSERT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, PositionListModel::Name), S("Regal"));
    // The offer's 7 % is kept for this customer, and the subtotal takes the stored 100,00.
    EXPECT_EQ(Cell(0, PositionListModel::VatRate), S("7,00 %"));
    EXPECT_TRUE(
        editor->findChild<QPlainTextEdit*>()->toPlainText().startsWith(S("Schreinerei Holzwurm")));
    EXPECT_EQ(editor->SubtotalText(), S("Zwischensumme: 100,00 €"));

    file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
    qint64 created = 0;
    // The article window's step creates the article and accepts; the selection then picks it.
    windows.Then(S("Tform_artikelanlage"), [&](QWidget* w) {
        created = file.AddArticle({{"artikelname", S("Neuheit")}});
        static_cast<QDialog*>(w)->accept();
        return int(QDialog::Accepted);
    });
    windows.Then(S("TFormel9"), [&](QWidget* w) { return PickArticles({created})(w); });
    editor->NewArticle();
    ASSERT_EQ(Model()->rowCount(), 2);
    EXPECT_EQ(Cell(1, PositionListModel::Name), S("Neuheit"));
    EXPECT_EQ(windows.opened, QStringList({S("Tform_artikelanlage"), S("TFormel9")}));
}

namespace {
// Collects every URL that QDesktopServices hands over for the file scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void Open(const QUrl& url) { opened << url; }
};
}  // namespace

TEST_F(EditorWindowTest, HelpOpensThePageOnWritingInvoices) {
    Open();
    UrlCatcher catcher;
    // The handler's slot is given by name, so Open must stay a slot.
    QDesktopServices::setUrlHandler(S("file"), &catcher, "Open");
    QTest::keyClick(editor.get(), Qt::Key_F1);
    Button(editor.get(), S("Hilfe"))->click();
    QDesktopServices::unsetUrlHandler(S("file"));
    const QString page = file.home().Path(S("help/rechnung.html"));
    // F1 and the Hilfe button each open the same page, so two URLs are recorded.
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl::fromLocalFile(page), QUrl::fromLocalFile(page)}));
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));  // seeded from the installation
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(S("<h1>Rechnungslegung</h1>")));
    EXPECT_TRUE(ui.shown.isEmpty());

    // Without any browser F1 says so and where the page is.
    const QByteArray path = qgetenv("PATH");
    // With PATH empty and BROWSER unset no browser is found; PATH is restored right after the key
    // press.
    qputenv("PATH", "");
    qunsetenv("BROWSER");
    QTest::keyClick(editor.get(), Qt::Key_F1);
    qputenv("PATH", path);
    // A single notice, naming both the missing browser and the path of the page.
    ASSERT_EQ(ui.notices.size(), 1);
    EXPECT_TRUE(ui.notices[0].contains(S("kein Webbrowser"))) << ui.notices[0].toStdString();
    EXPECT_TRUE(ui.notices[0].contains(page)) << ui.notices[0].toStdString();
}

#include "editor_window_test.moc"

// "Nur Speichern" tells where the invoice went: under its printed number.
TEST_F(EditorWindowTest, SaveOnlyConfirmsTheNumberInTheStatusBar) {
    // "Year" as Zusatz makes the status message read "<year>-<number>".
    file.settings().WriteSetting(S("Design"), S("Zusatz"), S("Year"));
    Open();
    const QString number = NumberShown();
    windows.Then(S("TForm9"), ChooseCustomer(Customer()));
    editor->ChooseRecipient();
    file.settings().WriteSetting(S("Setting"), S("Postenauswahl"), S("1"));
    windows.Then(S("TFormel9"), PickArticles({file.AddArticle()}));
    editor->AddPositions();
    auto* status = editor->findChild<QStatusBar*>();
    ASSERT_TRUE(status);
    Button(editor.get(), S("Nur Speichern"))->click();
    EXPECT_EQ(
        status->currentMessage(),
        S("Die Rechnung %1-%2 wurde gespeichert.").arg(QDate::currentDate().year()).arg(number));
    // Saving moves the editor to a new number.
    EXPECT_NE(NumberShown(), number);
    // A refused booking says nothing of a saved invoice.
    Button(editor.get(), S("Nur Speichern"))->click();
    EXPECT_TRUE(status->currentMessage().isEmpty());
}

// The editor as the program opens it, with its own printing and mail module: "Speichern und
// Mailen" sends a public body the ZUGFeRD PDF and the XRechnung XML of the invoice just booked.
TEST_F(EditorWindowTest, SaveAndMailSendsTheZugferdPdfAndTheXRechnung) {
    LoopbackMailServer server({});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    const Settings& s = file.settings();
    s.WriteSetting(S("Mailmodul"), S("setting"), S("1"));
    s.WriteSetting(S("Mailmodul"), S("smtp"), S("127.0.0.1"));
    s.WriteSetting(S("Mailmodul"), S("port"), QString::number(server.smtpPort()));
    s.WriteSetting(S("Mailmodul"), S("popbefore"), S("0"));
    s.WriteSetting(S("Mailmodul"), S("sender"), S("Holzwerk Beispiel"));
    s.WriteSetting(S("Mailmodul"), S("sendermail"), S("info@holzwerk.example"));
    // What an e-invoice needs of the seller: address, contact, tax ids, bank.
    file.db().Execute(
        S("UPDATE adresse SET a1 = 'Holzwerk Beispiel GmbH', a2 = 'Erika', a3 = 'Beispiel', "
          "a4 = 'Hauptstraße 1', a5 = '10115 Berlin', a6 = '030 1234567', "
          "a8 = 'rechnung@holzwerk-beispiel.de', a10 = '27/123/45678', ust = 'DE123456789', "
          "land = 'Deutschland' WHERE id = 1"));
    file.db().Execute(
        S("UPDATE bank SET b3 = 'Berliner Bank', b4 = 'DE02 1203 0000 0000 2020 "
          "51', b5 = 'BYLADEM1001' WHERE id = 1"));
    const qint64 customer = Customer({{"k1", S("10001")},
                                      {"k3", S("Stadtverwaltung Musterstadt")},
                                      {"k4", S("Max Mustermann")},
                                      {"k5", S("Rathausplatz 2")},
                                      {"PLZ", S("12345")},
                                      {"k6", S("Musterstadt")},
                                      {"k7", S("Deutschland")},
                                      {"leitweg_id", S("04011000-12345-34")}});

    // Built from ctx alone, without the fixture's printer and mail; its number is read from its
    // first line edit.
    Tfrm_erstellen own(ctx);
    own.show();
    QCoreApplication::processEvents();
    const QString number = own.findChildren<QLineEdit*>().value(0)->text();
    ASSERT_FALSE(number.isEmpty());
    windows.Then(S("TForm9"), ChooseCustomer(customer));
    own.ChooseRecipient();
    invoicing::NewPosition p;
    p.name = S("Eichenbrett");
    p.date = QDate::currentDate();
    p.quantity = 2;
    p.unitPrice = 50;
    p.vatRate = 19;
    // Added through the session, so no questions are asked.
    own.Session().AddPosition(p);
    Button(&own, S("Speichern und Mailen"))->click();
    EXPECT_TRUE(ui.Showed(S("Die Email wurde erfolgreich verschickt!")))
        << ui.shown.join(S("\n")).toStdString();

    const QStringList received = server.Received();
    ASSERT_EQ(received.size(), 1);
    QTemporaryDir attachments;
    ParseMail(received.first(), attachments.path());
    const QStringList files = QDir(attachments.path()).entryList(QDir::Files);
    // Two attachments, the PDF and the XML, found by their extensions.
    ASSERT_EQ(files.size(), 2) << files.join(S(" ")).toStdString();
    const QString pdf = attachments.filePath(files.filter(S(".pdf")).value(0));
    const QString xml = attachments.filePath(files.filter(S(".xml")).value(0));

    // Reloads the booked invoice by its number, to build the expected XML from it.
    const einvoice::Loaded loaded = einvoice::LoadInvoice(
        file.db(), file.settings(), file.home().folder().DataFolder(), number.toLongLong());
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    const QString inner = attachments.filePath(S("inner.xml"));
    QProcess detach;
    // pdfdetach saves the PDF's first embedded file; the test waits at most 30 seconds.
    detach.start(S("pdfdetach"), {S("-save"), S("1"), S("-o"), inner, pdf});
    ASSERT_TRUE(detach.waitForFinished(30000));
    QFile innerFile(inner), xmlFile(xml);
    ASSERT_TRUE(innerFile.open(QIODevice::ReadOnly) && xmlFile.open(QIODevice::ReadOnly));
    // Byte for byte, the embedded XML must equal the FacturX form and the separate XML the
    // XRechnung form.
    EXPECT_EQ(innerFile.readAll(), einvoice::WriteCii(loaded.document, einvoice::Form::FacturX));
    EXPECT_EQ(xmlFile.readAll(), einvoice::WriteCii(loaded.document, einvoice::Form::XRechnung));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(S("Eichenbrett"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Stadtverwaltung Musterstadt"))) << text.toStdString();
}
