/*
 * Tinkassohaupt is the modal, maximised collection window: a table of the records of inkasso.csv
 * in the program folder, a record navigator, and a panel for the current record. The panel shows
 * the debtor and holds the three fields the user must fill in (fees, salutation, reason). Panel
 * edits go straight into CollectionTableModel, whose dataChanged and modelReset signals call
 * ShowCurrent to refresh the panel; the filling_ flag keeps that refresh from writing back. The
 * file is reloaded whenever the program shows the window and after an export or a portal session.
 * It is saved before a reload, before the portal and before closing, with SaveFile writing only
 * while the model is marked modified.
 */
#include "receivables/collection_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/program_folder.h"
#include "common/ui.h"
#include "receivables/collection.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {

// The literals hold umlauts, so they are read as UTF-8.
QString S(const char* text) { return QString::fromUtf8(text); }

const char kInstructions[] =
    "Bitte lesen Sie zur Einführung die Hilfedatei! Sie erreichen diese über F1.\r\n\r\n"
    "Starten Sie den Inkassovorgang mit Klick auf \"Alle Daten ermitteln\"!\r\n\r\n"
    "Überprüfen Sie dann, ob alle erforderlichen Daten (Anrede, Mahnkosten, \r\n"
    "Forderungsgrund) für JEDE Inkassodatei gesetzt wurden!!\r\n\r\n"
    "Sobald diese Daten vervollständigt wurden, können Sie das Inkasso\r\nstarten!";

const char kReasonHelp[] =
    "Hilfe zum Forderungsgrund\nGeben Sie hier kurz den Artikel oder die Leistung an! \n"
    "Es reicht eine stichpunktartige Beschreibung.\nZum Beispiel:\n- Lieferung Pc-Hardware \n"
    "- Beratungskosten 12.01.2005\n- Fließenlegearbeiten Bad\n- Software Windows XP\n"
    "Bitte beachten Sie die beschränkte Länge! ";

}  // namespace

Tinkassohaupt::Tinkassohaupt(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(S("Tinkassohaupt"));
    setWindowTitle(S("Inkassobereich"));
    setModal(true);
    setWindowState(Qt::WindowMaximized);

    auto* welcome = new QLabel(S("Herzlich Willkommen im Inkassomodul !"));
    QFont big = welcome->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    welcome->setFont(big);
    // The text is kept with CR LF; the label gets it with the CRs removed, so only LF breaks the
    // lines.
    auto* instructions = new QLabel(QString::fromUtf8(kInstructions).remove(QLatin1Char('\r')));
    instructions->setWordWrap(true);

    model_ = new CollectionTableModel(this);
    grid_ = new QTableView;
    grid_->setModel(model_);
    grid_->setAccessibleName(S("Inkassodaten"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // The record navigator.
    auto* navigator = new QHBoxLayout;
    // Creates one navigator tool button with the given style icon, whose name serves as tooltip
    // and accessible name, and connects it to slot.
    const auto navButton = [&](QStyle::StandardPixmap icon, const QString& name, auto slot) {
        auto* b = new QToolButton;
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(name);
        b->setAccessibleName(name);
        connect(b, &QToolButton::clicked, this, slot);
        navigator->addWidget(b);
        return b;
    };
    // The navigator buttons go through GoTo, which clamps, so "previous" on the first row and
    // "next" on the last row stay where they are.
    navButton(QStyle::SP_MediaSkipBackward, S("Erster Datensatz"), [this] { GoTo(0); });
    navButton(QStyle::SP_MediaSeekBackward, S("Vorheriger Datensatz"),
              [this] { GoTo(CurrentRow() - 1); });
    navButton(QStyle::SP_MediaSeekForward, S("Nächster Datensatz"),
              [this] { GoTo(CurrentRow() + 1); });
    navButton(QStyle::SP_MediaSkipForward, S("Letzter Datensatz"),
              [this] { GoTo(model_->rowCount() - 1); });
    navButton(QStyle::SP_FileDialogDetailedView, S("Bearbeiten"), [this] { fees_->setFocus(); });
    navButton(QStyle::SP_DialogSaveButton, S("Speichern"), [this] { SaveFile(); });
    // Reloads only when saving worked, so that unsaved edits are not thrown away by the reload.
    navButton(QStyle::SP_BrowserReload, S("Aktualisieren"), [this] {
        if (SaveFile()) LoadFile();
    });
    navigator->addStretch(1);

    // The current record.
    debtor_ = new QLabel;
    invoiceNumber_ = new QLabel;
    debtor_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fees_ = new QLineEdit;
    // The line edits enforce the same length limit that SetValue applies.
    fees_->setMaxLength(kCollectionFieldLength);
    salutation_ = new QComboBox;
    salutation_->addItems({QString(), S("Herr"), S("Frau")});
    reason_ = new QLineEdit;
    reason_->setMaxLength(kCollectionFieldLength);
    auto* reasonHelp = new QToolButton;
    reasonHelp->setText(S("?"));
    reasonHelp->setAccessibleName(S("Hilfe zum Forderungsgrund"));
    connect(reasonHelp, &QToolButton::clicked, this,
            [this] { ctx_.ui.ShowNotice(QString::fromUtf8(kReasonHelp)); });

    auto* required = new QGroupBox(S("Wichtige Angaben (sind immer auszufüllen!)"));
    auto* requiredForm = new QFormLayout(required);
    requiredForm->addRow(S("Mahnkosten (ohne €)"), fees_);
    requiredForm->addRow(S("Anrede / Geschlecht"), salutation_);
    auto* reasonRow = new QHBoxLayout;
    reasonRow->addWidget(reason_, 1);
    reasonRow->addWidget(reasonHelp);
    requiredForm->addRow(S("Forderungsgrund"), reasonRow);
    auto* reasonLabel = qobject_cast<QLabel*>(requiredForm->labelForField(reasonRow));
    // The form row holds a layout, so its label gets the line edit as buddy by hand, so that the
    // label's shortcut focuses reason_.
    if (reasonLabel) reasonLabel->setBuddy(reason_);

    auto* record = new QGroupBox(S("Aktueller Datensatz"));
    auto* recordForm = new QFormLayout(record);
    recordForm->addRow(S("Schuldner"), debtor_);
    recordForm->addRow(S("Rechnungsnummer"), invoiceNumber_);
    recordForm->addRow(required);

    // textEdited fires only for user input, not for setText; the filling_ check also covers the
    // combo box below, whose signal fires when ShowCurrent changes its index.
    connect(fees_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!filling_) model_->SetValue(CurrentRow(), kMahnkosten, text);
    });
    connect(reason_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!filling_) model_->SetValue(CurrentRow(), kForderungsgrund, text);
    });
    connect(salutation_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!filling_) model_->SetValue(CurrentRow(), kGeschlecht, text);
    });
    // Any change to the model, from these fields or from the table, refreshes the panel, and so
    // does a reset after loading.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { ShowCurrent(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ShowCurrent(); });

    exportButton_ = new QPushButton(S("Alle Daten ermitteln"));
    auto* start = new QPushButton(S("Inkasso starten"));
    auto* debtors = new QPushButton(S("Schuldnerdatei"));
    auto* close = new QPushButton(S("Beenden"));
    connect(exportButton_, &QPushButton::clicked, this, &Tinkassohaupt::ExportAll);
    connect(start, &QPushButton::clicked, this, &Tinkassohaupt::StartCollection);
    connect(debtors, &QPushButton::clicked, this, [this] {
        // Without a window registry the button does nothing.
        if (ctx_.windows) ctx_.windows->OpenModal(S("Tschuldnerhaupt"));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // F1 opens the help page from the program folder in the browser.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(S("help/inkasso.html"))),
                      S("die Hilfe"));
    });

    auto* buttons = new QVBoxLayout;
    // With auto-default off, Enter in a line edit presses none of these buttons, so for example an
    // export is not started by accident.
    for (QPushButton* b : {exportButton_, start, debtors, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);

    auto* top = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(welcome);
    texts->addWidget(instructions);
    top->addLayout(texts, 1);
    top->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addLayout(navigator);
    layout->addWidget(record);

    // Moving the current cell to another row refreshes the panel for that row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowCurrent(); });
    resize(1000, 700);
}

QString Tinkassohaupt::FilePath() const { return ctx_.folder.File(S("inkasso.csv")); }

// Without a current cell the panel shows the first record; -1 means there are no records.
int Tinkassohaupt::CurrentRow() const {
    const QModelIndex current = grid_->currentIndex();
    return current.isValid() ? current.row() : (model_->rowCount() > 0 ? 0 : -1);
}

// Keeps the current column, or column 0 when there is no current cell, so moving between records
// does not jump sideways in the table.
void Tinkassohaupt::GoTo(int row) {
    if (model_->rowCount() == 0) return;
    row = std::clamp(row, 0, model_->rowCount() - 1);
    grid_->setCurrentIndex(model_->index(row, std::max(0, grid_->currentIndex().column())));
}

// With row -1 every Value call returns empty, so the panel clears and its input fields are
// disabled.
void Tinkassohaupt::ShowCurrent() {
    const int row = CurrentRow();
    filling_ = true;
    const bool has = row >= 0;
    debtor_->setText(has ? QStringList{model_->Value(row, kFirma), model_->Value(row, kVorname),
                                       model_->Value(row, kNachname)}
                               .join(QLatin1Char(' '))
                               .simplified()
                         : QString());
    invoiceNumber_->setText(model_->Value(row, kRechnungsnummer));
    // Text that already matches is not set again, so a field the user is typing in keeps its
    // cursor and undo history.
    if (fees_->text() != model_->Value(row, kMahnkosten))
        fees_->setText(model_->Value(row, kMahnkosten));
    if (reason_->text() != model_->Value(row, kForderungsgrund))
        reason_->setText(model_->Value(row, kForderungsgrund));
    // An empty or unknown salutation selects the empty first entry, since findText then gives -1
    // and std::max makes it 0.
    const int choice = salutation_->findText(model_->Value(row, kGeschlecht));
    salutation_->setCurrentIndex(std::max(0, choice));
    for (QWidget* w : std::initializer_list<QWidget*>{fees_, salutation_, reason_})
        w->setEnabled(has);
    filling_ = false;
}

// When reading throws, SetFile is not reached and the table keeps its previous content; the first
// record becomes current whenever there is one.
void Tinkassohaupt::LoadFile() {
    store::RunCommand(ctx_.ui, S("Inkassodatei laden"),
                      [&] { model_->SetFile(ReadCollectionFile(FilePath())); });
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 0));
    ShowCurrent();
}

// Unmodified content returns true without touching the file.
bool Tinkassohaupt::SaveFile() {
    if (!model_->Modified()) return true;
    const bool ok = store::RunCommand(ctx_.ui, S("Inkassodatei speichern"), [&] {
        WriteCollectionFile(FilePath(), model_->File());
        // Cleared only after the write returned, so a failed write leaves the model modified and
        // the edits are kept.
        model_->SetModified(false);
    });
    return ok;
}

// After one written export in this window the button is disabled and further calls return at once.
void Tinkassohaupt::ExportAll() {
    if (exportedThisRun_) return;
    ExportResult result = ExportResult::Cancelled;
    store::RunCommand(ctx_.ui, S("Alle Daten ermitteln"),
                      [&] { result = ExportCollectionClaims(ctx_.db, ctx_.ui, FilePath()); });
    // result stays Cancelled if the export throws; only a written file is loaded into the table.
    if (result != ExportResult::Written) return;
    LoadFile();
    exportedThisRun_ = true;
    exportButton_->setEnabled(false);
    exportButton_->setToolTip(S("Die Inkassodaten wurden in diesem Programmlauf schon ermittelt."));
}

// Edits are saved first, so the portal works on the current file; a failed save stops here.
void Tinkassohaupt::StartCollection() {
    if (!SaveFile()) return;
    if (!ctx_.windows || !ctx_.windows->Find(S("Tportal"))) {
        ctx_.ui.ShowNotice(S("Das Inkassoportal steht in diesem Programm nicht zur Verfügung."));
        return;
    }
    // The portal opens maximised over this window instead of hiding it: hiding a modal window
    // would end it. As this window's child it is kept above it by the window manager; otherwise
    // a window manager may leave it underneath, out of sight.
    // It is handed back afterwards, so that only the window registry owns it.
    QWidget* portal = ctx_.windows->Find(S("Tportal"));
    // Passing the current window flags keeps the portal a top-level window while it is this
    // window's child.
    portal->setParent(this, portal->windowFlags());
    ctx_.windows->OpenModal(S("Tportal"));
    portal->setParent(nullptr, portal->windowFlags());
    // Reloads the file as it is after the portal session.
    LoadFile();
}

// Only a show that the program requests reloads the file; a spontaneous one from the window
// system, such as restoring from minimised, keeps unsaved edits in the table.
void Tinkassohaupt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) LoadFile();
}

// Every way of closing the dialog ends here, the Beenden button through reject included; when
// saving fails and the user does not agree to lose the edits, the window stays open.
void Tinkassohaupt::done(int result) {
    // The edits stay here unless the user lets them go.
    if (!SaveFile() &&
        !ctx_.ui.AskYesNo(S("Ihre Angaben konnten nicht in die Inkassodatei geschrieben werden.\n\n"
                            "Wollen Sie den Inkassobereich trotzdem schließen? Die Angaben gehen "
                            "dann verloren."),
                          S("Inkassobereich"))) {
        return;
    }
    QDialog::done(result);
}

}  // namespace quorvin::receivables
