/*
 * Provides the modal offer management dialog, with a stack of two pages: page 0 lists the saved
 * offers and page 1 edits the current draft. Toolbar, button and pop-up menu slots first copy the
 * controls into the OfferCommands draft (ControlsToDraft), then call the matching command inside
 * Run. Run reports errors through store::RunCommand and afterwards pushes the draft back into the
 * controls and reloads the position grid. The position grid is an OfferPositionModel whose edits
 * go straight to the database and only refresh the subtotal. Escape, reject and the close button
 * are all routed through Quit, and the dialog only closes once the commands agree and closing_ is
 * set.
 */
#include "invoicing/offer_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/money.h"
#include "common/program_folder.h"
#include "common/text_utils.h"
#include "invoicing/document_printing.h"
#include "invoicing/invoice_editor_window.h"
#include "invoicing/offer_position_model.h"
#include "invoicing/registry_dialogs.h"
#include "store/run_command.h"

namespace quorvin::invoicing {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The object name under which ctx_.windows is searched for the invoice editor when an offer is
// converted.
const QString kInvoiceEditor = QStringLiteral("Tfrm_erstellen");

// Used as the tooltip of disabled controls and as the notice when a window this dialog depends on
// is not registered.
QString NotYetHere() {
    return S("Dieses Fenster ist in dieser Programmversion noch nicht verfügbar.");
}

// Must match the order of the header labels set in BuildList.
enum ListColumn {
    ListNumber,
    ListDate,
    ListValid,
    ListCustomerNumber,
    ListCustomer,
    ListNet,
    ListGross,
    ListColumns
};

}  // namespace

// Passing null printer and mail makes the delegated constructor create its own.
Tform_auftrag::Tform_auftrag(AppContext& ctx, QWidget* parent)
    : Tform_auftrag(ctx, nullptr, nullptr, parent) {}

Tform_auftrag::Tform_auftrag(AppContext& ctx, OfferPrinter& printer, devices::MailModule& mail,
                             QWidget* parent)
    : Tform_auftrag(ctx, &printer, &mail, parent) {}

// ownedPrinter_ and ownedMail_ are created only when nothing is passed in, and printer_ and mail_
// bind to whichever object exists. Members initialise in declaration order, so the owned pointers
// must come before the references, and dialogs_ must come before commands_.
Tform_auftrag::Tform_auftrag(AppContext& ctx, OfferPrinter* printer, devices::MailModule* mail,
                             QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ownedPrinter_(printer ? nullptr : std::make_unique<DocumentPrinter>(ctx, this)),
      ownedMail_(mail ? nullptr
                      : std::make_unique<devices::ConfiguredMailModule>(ctx.settings, ctx.ui)),
      printer_(printer ? *printer : *ownedPrinter_),
      mail_(mail ? *mail : *ownedMail_),
      dialogs_(std::make_unique<RegistryDialogs>(ctx)),
      commands_(std::make_unique<OfferCommands>(ctx.db, ctx.settings, ctx.ui, *dialogs_, printer_,
                                                mail_)) {
    Build();
}

Tform_auftrag::~Tform_auftrag() = default;

void Tform_auftrag::Build() {
    setObjectName(QStringLiteral("Tform_auftrag"));
    setWindowTitle(S("Auftragsverwaltung"));
    setModal(true);
    // Adds minimise and maximise buttons and removes the context-help button.
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint) &
                   ~Qt::WindowContextHelpButtonHint);

    toolbar_ = new QToolBar(S("Hauptmenü"), this);
    toolbar_->setAccessibleName(S("Hauptmenü"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(20, 20));
    const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    toolbar_->addAction(icon(QStyle::SP_FileDialogListView), S("Alle Angebote"), this,
                        &Tform_auftrag::ShowList);
    toolbar_->addAction(icon(QStyle::SP_FileIcon), S("Neues Angebot"), this,
                        &Tform_auftrag::NewOffer);
    // The action is kept so that showEvent can enable or disable it.
    newCustomer_ = toolbar_->addAction(icon(QStyle::SP_FileDialogNewFolder), S("Neuer Kunde"), this,
                                       &Tform_auftrag::NewCustomer);
    toolbar_->addSeparator();
    QAction* help = toolbar_->addAction(icon(QStyle::SP_DialogHelpButton), S("Hilfe"), this,
                                        &Tform_auftrag::ShowHelp);
    help->setShortcut(QKeySequence::HelpContents);
    toolbar_->addAction(icon(QStyle::SP_DialogCloseButton), S("Beenden"), this,
                        &Tform_auftrag::Quit);

    pages_ = new QStackedWidget(this);
    // Insertion order fixes the indexes: the list is 0 and the editor is 1, which showEvent,
    // ShowEditor and EditorShown depend on.
    pages_->addWidget(BuildList());
    pages_->addWidget(BuildEditor());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar_);
    layout->addWidget(pages_, 1);
    // Without autoDefault, pressing Enter in a field of this dialog does not trigger a button such
    // as a save command.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    resize(1280, 800);
}

QWidget* Tform_auftrag::BuildList() {
    auto* page = new QWidget(this);
    // The list holds formatted text only; the offer key and customer id ride in user roles of the
    // first column.
    listModel_ = new QStandardItemModel(0, ListColumns, this);
    listModel_->setHorizontalHeaderLabels({S("Angebotsnummer"), S("Datum"), S("Gültigkeit"),
                                           S("KD-Nr"), S("Kunde"), S("Nettobetrag"),
                                           S("Bruttobetrag")});
    list_ = new QTableView(page);
    list_->setModel(listModel_);
    list_->setAccessibleName(S("Angebote"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is read-only; offers change only through the pop-up commands.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setSectionResizeMode(ListCustomer, QHeaderView::Stretch);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);

    listMenu_ = new QMenu(list_);
    listMenu_->addAction(S("Angebot in neues Angebot kopieren"), this,
                         &Tform_auftrag::CopySelected);
    listMenu_->addAction(S("Angebot drucken"), this, &Tform_auftrag::PrintSelected);
    listMenu_->addAction(S("Angebot per Mail verschicken"), this, &Tform_auftrag::MailSelected);
    listMenu_->addAction(S("Angebot in Rechnung umwandeln"), this, &Tform_auftrag::ConvertSelected);
    listMenu_->addSeparator();
    listMenu_->addAction(S("Angebot löschen"), this, &Tform_auftrag::DeleteSelected);
    // A right-click first selects the row under the cursor, so the menu commands act on it through
    // Selected; a click outside the rows keeps the current selection.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid()) list_->selectRow(index.row());
        listMenu_->popup(list_->viewport()->mapToGlobal(at));
    });

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(S("Rechtsklick auf ein Angebot: kopieren, drucken, per Mail "
                              "verschicken, in eine Rechnung umwandeln oder löschen."),
                            page);
    hint->setBuddy(list_);
    layout->addWidget(hint);
    layout->addWidget(list_, 1);
    return page;
}

QWidget* Tform_auftrag::BuildEditor() {
    auto* page = new QWidget(this);
    const auto label = [page](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, page);
        l->setBuddy(buddy);
        return l;
    };
    // The accessible name is also set on the inner line edit, so screen readers announce the field
    // while it is typed in.
    const auto dateEdit = [page](const QString& name) {
        auto* d = new QDateEdit(page);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setAccessibleName(name);
        if (auto* text = d->findChild<QLineEdit*>()) text->setAccessibleName(name);
        return d;
    };

    number_ = new QLineEdit(page);
    number_->setReadOnly(true);
    QFont bold = number_->font();
    bold.setBold(true);
    number_->setFont(bold);
    offerDate_ = dateEdit(S("Angebots-Datum"));
    validUntil_ = dateEdit(S("Gültigkeitsdatum setzen"));
    // The draft takes the new offer date, and the validity date it then holds is shown with
    // validUntil_'s signals blocked.
    connect(offerDate_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        commands_->Draft().SetOfferDate(date);
        const QSignalBlocker block(validUntil_);
        validUntil_->setDate(commands_->Draft().validUntil);
    });
    discount_ = new QLineEdit(page);
    // Only digits and commas are accepted (for example "12,5"), and an empty field is allowed.
    discount_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), this));
    taxMode_ = new QComboBox(page);
    // Index 0 and index 1 match taxMode values 0 and 1 in DraftToControls and ControlsToDraft.
    taxMode_->addItems({S("zuzüglich Steuer"), S("integrierte Steuer")});

    auto* head = new QGroupBox(S("Angebot"), page);
    auto* headGrid = new QGridLayout(head);
    headGrid->addWidget(label(S("Angebots-&Nummer"), number_), 0, 0);
    headGrid->addWidget(number_, 0, 1);
    headGrid->addWidget(label(S("Angebots-&Datum"), offerDate_), 1, 0);
    headGrid->addWidget(offerDate_, 1, 1);
    headGrid->addWidget(label(S("&Gültigkeitsdatum setzen"), validUntil_), 2, 0);
    headGrid->addWidget(validUntil_, 2, 1);
    auto* discountRow = new QHBoxLayout;
    discountRow->addWidget(discount_);
    discountRow->addWidget(new QLabel(S("%"), page));
    headGrid->addWidget(label(S("&Rabatt (auf GP)"), discount_), 3, 0);
    headGrid->addLayout(discountRow, 3, 1);
    headGrid->addWidget(label(S("&Steuer"), taxMode_), 4, 0);
    headGrid->addWidget(taxMode_, 4, 1);

    recipient_ = new QPlainTextEdit(page);
    recipient_->setReadOnly(true);
    recipient_->setAccessibleName(S("Empfänger"));
    recipient_->setTabChangesFocus(true);
    // Sized for five address lines plus 14 pixels of frame and margin.
    recipient_->setFixedHeight(fontMetrics().lineSpacing() * 5 + 14);
    chooseRecipient_ = new QPushButton(S("Empfänger auswählen"), page);
    connect(chooseRecipient_, &QPushButton::clicked, this, &Tform_auftrag::ChooseRecipient);
    auto* recipientBox = new QGroupBox(S("Empfänger"), page);
    auto* recipientLayout = new QVBoxLayout(recipientBox);
    recipientLayout->addWidget(recipient_);
    recipientLayout->addWidget(chooseRecipient_);

    auto* top = new QHBoxLayout;
    top->addWidget(head);
    top->addWidget(recipientBox, 1);

    positions_ = new OfferPositionModel(ctx_.db, ctx_.ui, ctx_.currencySymbol, this);
    // Cell edits go through RunCommand so database errors are reported, and its result becomes
    // whether setData counts the edit as done.
    positions_->SetErrorHandler(
        [this](const QString& context, const std::function<void()>& command) {
            return store::RunCommand(ctx_.ui, context, command);
        });
    // After a cell edit only the row heights and the subtotal are refreshed; the head controls are
    // left untouched.
    connect(positions_, &OfferPositionModel::PositionEdited, this, [this] {
        grid_->resizeRowsToContents();
        UpdateSubtotal();
    });
    grid_ = new QTableView(page);
    grid_->setModel(positions_);
    grid_->setAccessibleName(S("Posten des Angebots"));
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->setWordWrap(true);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView* h = grid_->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Start widths follow the Column enum order; Description then stretches over the remaining
    // width.
    const int widths[] = {60, 96, 110, 200, 300, 90, 90, 90, 90, 90};
    for (int c = 0; c < OfferPositionModel::ColumnCount; ++c) h->resizeSection(c, widths[c]);
    h->setSectionResizeMode(OfferPositionModel::Description, QHeaderView::Stretch);
    // Watches mouse clicks on an empty grid; see eventFilter.
    grid_->viewport()->installEventFilter(this);

    const auto button = [this, page](const QString& text, void (Tform_auftrag::*slot)()) {
        auto* b = new QPushButton(text, page);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    addPositions_ = button(S("Posten hinzufügen"), &Tform_auftrag::AddPositions);
    scan_ = button(S("Barcodes scannen"), &Tform_auftrag::ScanBarcodes);
    freeText_ = button(S("Freier Text nach aktuellem Posten"), &Tform_auftrag::AddFreeText);
    deletePosition_ = button(S("aktuellen Posten löschen"), &Tform_auftrag::DeleteCurrentPosition);
    auto* positionCommands = new QHBoxLayout;
    for (QPushButton* b : {addPositions_, scan_, freeText_, deletePosition_})
        positionCommands->addWidget(b);
    positionCommands->addStretch();
    subtotal_ = new QLabel(page);
    subtotal_->setAccessibleDescription(S("Zwischensumme"));
    QFont boldLabel = subtotal_->font();
    boldLabel.setBold(true);
    subtotal_->setFont(boldLabel);
    positionCommands->addWidget(subtotal_);

    auto* saveCommands = new QHBoxLayout;
    saveCommands->addStretch();
    for (QPushButton* b : {button(S("Speichern und Drucken"), &Tform_auftrag::SaveAndPrint),
                           button(S("Speichern und Mailen"), &Tform_auftrag::SaveAndMail)}) {
        b->setMinimumHeight(36);
        b->setMinimumWidth(180);
        saveCommands->addWidget(b);
    }

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addLayout(positionCommands);
    layout->addWidget(grid_, 1);
    layout->addLayout(saveCommands);
    return page;
}

// The second RunCommand runs even when the command failed, so the controls and the grid always
// show whatever state the draft reached. Only the first result is returned.
bool Tform_auftrag::Run(const QString& context, const std::function<void()>& command) {
    const bool ok = store::RunCommand(ctx_.ui, context, command);
    store::RunCommand(ctx_.ui, context, [&] {
        DraftToControls();
        ReloadPositions();
    });
    return ok;
}

// The window is maximised on every show, but the setup below runs only on the first show after
// Quit has reset open_.
void Tform_auftrag::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setWindowState(windowState() | Qt::WindowMaximized);
    if (open_) return;
    open_ = true;
    closing_ = false;
    pages_->setCurrentIndex(0);
    // A control is enabled only when the named window is registered in ctx_.windows; without a
    // registry, every listed control stays disabled with the explanatory tooltip.
    const auto available = [&](QWidget* w, QAction* a, const QString& window) {
        const bool there = ctx_.windows && ctx_.windows->Find(window);
        if (w) {
            w->setEnabled(there);
            w->setToolTip(there ? QString() : NotYetHere());
        }
        if (a) {
            a->setEnabled(there);
            a->setToolTip(there ? a->text() : NotYetHere());
        }
    };
    available(chooseRecipient_, nullptr, QStringLiteral("TForm9"));
    available(addPositions_, nullptr, QStringLiteral("TFormel9"));
    available(freeText_, nullptr, QStringLiteral("TForm71"));
    available(nullptr, newCustomer_, QStringLiteral("Tform_kundenanlage"));
    Run(S("Angebote öffnen"), [&] {
        commands_->Open();
        ReloadList();
    });
}

bool Tform_auftrag::EditorShown() const { return pages_->currentIndex() == 1; }

void Tform_auftrag::ShowEditor() { pages_->setCurrentIndex(1); }

void Tform_auftrag::DraftToControls() {
    const OfferDraft& d = commands_->Draft();
    // Blocking the signals keeps setDate from reaching SetOfferDate, which would recompute and
    // overwrite the validity date.
    const QSignalBlocker b1(offerDate_), b2(validUntil_);
    number_->setText(d.key ? QString::number(d.key) : QString());
    offerDate_->setDate(d.offerDate);
    validUntil_->setDate(d.validUntil);
    recipient_->setPlainText(d.recipient ? d.recipient->AddressLines().join(QLatin1Char('\n'))
                                         : QString());
    discount_->setText(d.discount);
    // Any taxMode other than 1 shows as "zuzüglich Steuer".
    taxMode_->setCurrentIndex(d.taxMode == 1 ? 1 : 0);
    taxMode_->setEnabled(!d.taxLocked);
    taxMode_->setToolTip(d.taxLocked ? S("Ohne Umsatzsteuer (Kleinunternehmer oder "
                                         "Subunternehmer in den Einstellungen)")
                                     : QString());
}

void Tform_auftrag::ControlsToDraft() {
    OfferDraft& d = commands_->Draft();
    d.offerDate = offerDate_->date();
    d.validUntil = validUntil_->date();
    d.discount = discount_->text();
    d.taxMode = taxMode_->currentIndex() == 1 ? 1 : 0;
}

void Tform_auftrag::ReloadList() {
    // The list is rebuilt from scratch on every reload.
    listModel_->removeRows(0, listModel_->rowCount());
    for (const OfferListRow& r : LoadOfferList(ctx_.db)) {
        QList<QStandardItem*> row;
        const auto item = [&](const QString& text, bool right = false) {
            auto* i = new QStandardItem(text);
            if (right) i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row << i;
        };
        item(QString::number(r.number), true);
        item(r.date.isValid() ? GermanDate(r.date) : QString());
        item(r.validUntil.isValid() ? GermanDate(r.validUntil) : QString());
        item(r.customerNumber);
        item(r.customer);
        item(FormatMoney(r.net) + QLatin1Char(' ') + ctx_.currencySymbol, true);
        item(FormatMoney(r.gross) + QLatin1Char(' ') + ctx_.currencySymbol, true);
        // Selected reads the offer key and customer id back from these roles.
        row.front()->setData(r.key, Qt::UserRole);
        row.front()->setData(r.customerId, Qt::UserRole + 1);
        listModel_->appendRow(row);
    }
    // The first row is preselected so the pop-up commands have a target.
    if (listModel_->rowCount() > 0) list_->selectRow(0);
}

void Tform_auftrag::ReloadPositions(bool toLastRow) {
    positions_->Load(commands_->Draft().key);
    grid_->resizeRowsToContents();
    // The current index moves to the Name cell of the last row, so a newly added position is
    // scrolled into view.
    if (toLastRow && positions_->rowCount() > 0) {
        const QModelIndex last =
            positions_->index(positions_->rowCount() - 1, OfferPositionModel::Name);
        grid_->setCurrentIndex(last);
        grid_->scrollTo(last);
    }
    UpdateSubtotal();
}

void Tform_auftrag::UpdateSubtotal() {
    store::RunCommand(ctx_.ui, S("Zwischensumme"), [&] {
        const qint64 key = commands_->Draft().key;
        // With no offer key the subtotal shows 0 without querying the database.
        subtotal_->setText(S("Zwischensumme: ") +
                           FormatMoney(key ? OfferSubtotal(ctx_.db, key) : 0.0) + QLatin1Char(' ') +
                           ctx_.currencySymbol);
    });
}

QString Tform_auftrag::SubtotalText() const { return subtotal_->text(); }

// Returns the offer key and customer id of the current row, falling back to row 0 when there is no
// current index, and nullopt for an empty list.
std::optional<std::pair<qint64, qint64>> Tform_auftrag::Selected() const {
    if (listModel_->rowCount() == 0) return std::nullopt;
    int row = list_->currentIndex().isValid() ? list_->currentIndex().row() : 0;
    const QStandardItem* item = listModel_->item(row, 0);
    if (!item) return std::nullopt;
    return std::make_pair(item->data(Qt::UserRole).toLongLong(),
                          item->data(Qt::UserRole + 1).toLongLong());
}

void Tform_auftrag::ShowList() {
    pages_->setCurrentIndex(0);
    Run(S("Alle Angebote"), [&] { ReloadList(); });
}

void Tform_auftrag::NewOffer() {
    // The editor page is shown first so the command's questions appear over it.
    ShowEditor();
    Run(S("Neues Angebot"), [&] {
        ControlsToDraft();
        commands_->NewOffer();
    });
}

void Tform_auftrag::Quit() {
    bool leave = false;
    Run(S("Beenden"), [&] {
        ControlsToDraft();
        leave = commands_->Close();
    });
    // leave stays false unless Close ran and returned true, so the dialog stays open after a
    // refusal or an error.
    if (!leave) return;
    open_ = false;
    // closing_ must be set before accept, so that reject and closeEvent let the close through.
    closing_ = true;
    accept();
}

void Tform_auftrag::ShowHelp() {
    OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(S("help/angebot.html"))),
                  S("die Hilfe"));
}

void Tform_auftrag::NewCustomer() {
    Run(S("Neuer Kunde"), [&] {
        ControlsToDraft();
        commands_->NewCustomer();
    });
}

void Tform_auftrag::ChooseRecipient() {
    Run(S("Empfänger auswählen"), [&] {
        ControlsToDraft();
        commands_->ChooseRecipient();
    });
}

void Tform_auftrag::AddPositions() {
    int added = 0;
    Run(S("Posten hinzufügen"), [&] {
        ControlsToDraft();
        added = commands_->AddPositions();
    });
    // Run has already reloaded the grid; this second reload only moves to the newly added last
    // row, and only when positions were actually added.
    if (added) ReloadPositions(true);
}

void Tform_auftrag::ScanBarcodes() {
    int added = 0;
    Run(S("Barcodes scannen"), [&] {
        ControlsToDraft();
        added = commands_->ScanBarcodes();
    });
    if (added) ReloadPositions(true);
}

void Tform_auftrag::AddFreeText() {
    Run(S("Freier Text nach aktuellem Posten"), [&] {
        ControlsToDraft();
        commands_->AddFreeText();
    });
    // Reloads to the last row even when nothing was added.
    ReloadPositions(true);
}

void Tform_auftrag::DeleteCurrentPosition() {
    const QModelIndex current = grid_->currentIndex();
    std::optional<qint64> selected;
    if (const OfferPosition* p = current.isValid() ? positions_->At(current.row()) : nullptr) {
        // A position counts as selected only if it is a text row or the current cell shows text;
        // an empty cell of an article row passes nothing to DeletePosition.
        if (p->IsTextRow() || !current.data(Qt::DisplayRole).toString().isEmpty()) selected = p->id;
    }
    Run(S("aktuellen Posten löschen"), [&] {
        ControlsToDraft();
        commands_->DeletePosition(selected);
    });
}

void Tform_auftrag::SaveAndPrint() {
    Run(S("Speichern und Drucken"), [&] {
        ControlsToDraft();
        commands_->SaveAndPrint();
        // The list is refreshed so that the saved offer appears in it.
        ReloadList();
    });
}

void Tform_auftrag::SaveAndMail() {
    Run(S("Speichern und Mailen"), [&] {
        ControlsToDraft();
        commands_->SaveAndMail();
        ReloadList();
    });
}

void Tform_auftrag::CopySelected() {
    const auto selected = Selected();
    if (!selected) return;
    ShowEditor();
    Run(S("Angebot in neues Angebot kopieren"), [&] {
        ControlsToDraft();
        commands_->CopyOffer(selected->first);
    });
    ReloadPositions(true);
}

void Tform_auftrag::PrintSelected() {
    const auto selected = Selected();
    if (!selected) return;
    // Printing and mailing leave the draft alone, so plain RunCommand is used and the controls are
    // not refreshed.
    store::RunCommand(ctx_.ui, S("Angebot drucken"),
                      [&] { commands_->PrintOffer(selected->first); });
}

void Tform_auftrag::MailSelected() {
    const auto selected = Selected();
    if (!selected) return;
    store::RunCommand(ctx_.ui, S("Angebot per Mail verschicken"),
                      [&] { commands_->MailOffer(selected->first); });
}

void Tform_auftrag::DeleteSelected() {
    const auto selected = Selected();
    if (!selected) return;
    Run(S("Angebot löschen"), [&] {
        // The list is reloaded only when the deletion went ahead.
        if (commands_->DeleteOffer(selected->first)) ReloadList();
    });
}

void Tform_auftrag::ConvertSelected() {
    const auto selected = Selected();
    if (!selected) return;
    // The editor is looked up by object name and cast; a missing registry, a missing window or a
    // window of another type leads to the notice.
    auto* editor =
        qobject_cast<Tfrm_erstellen*>(ctx_.windows ? ctx_.windows->Find(kInvoiceEditor) : nullptr);
    if (!editor) {
        ctx_.ui.Message(NotYetHere(), QString(), MessageKind::Information);
        return;
    }
    const auto [key, customer] = *selected;
    if (editor->isVisible()) {
        // The invoice already open is discarded or booked first: the offer's positions go into a
        // fresh invoice of their own.
        editor->NewInvoice();
        // If NewInvoice left rows in the editor's session, the conversion is abandoned.
        if (!editor->Session().ListRows().empty()) return;
        editor->LoadFromModel(1, key, customer);
        editor->raise();
        editor->activateWindow();
        return;
    }
    // Opening the editor reserves the new invoice; the offer is loaded once it shows.
    QMetaObject::invokeMethod(
        editor, [editor, key, customer] { editor->LoadFromModel(1, key, customer); },
        Qt::QueuedConnection);
    // ctx_.windows cannot be null here, because the editor was found through it.
    ctx_.windows->OpenWork(kInvoiceEditor);
}

void Tform_auftrag::closeEvent(QCloseEvent* event) {
    // The dialog closes only after Quit has set closing_; any other close request is ignored and
    // handed to Quit, which asks first.
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    Quit();
}

void Tform_auftrag::keyPressEvent(QKeyEvent* event) {
    // Escape is swallowed because QDialog would otherwise call reject.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tform_auftrag::reject() {
    // reject does nothing until Quit has set closing_.
    if (closing_) QDialog::reject();
}

bool Tform_auftrag::eventFilter(QObject* watched, QEvent* event) {
    // A click on the viewport of an empty grid moves focus and the mouse cursor to the add button
    // and shows a hint below it; the event is still passed on.
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        positions_->rowCount() == 0) {
        addPositions_->setFocus();
        const QPoint at = addPositions_->mapToGlobal(
            QPoint(addPositions_->width() / 2, addPositions_->height() + 10));
        QCursor::setPos(at);
        QToolTip::showText(at,
                           S("<b>Kein Posten vorhanden</b><br>Bitte erst einen Posten "
                             "auswählen!"),
                           addPositions_);
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quorvin::invoicing
