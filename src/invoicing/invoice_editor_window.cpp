/*
 * The modal invoice editor: it builds the head, recipient, terms, payment and position widgets,
 * and mirrors the InvoiceDraft held by the InvoiceSession into those controls and back. Each
 * command first copies the controls into the draft with ControlsToDraft, then hands the work to
 * EditorCommands or the session inside Run. Run then reloads the choice lists, writes the draft
 * back to the controls and reloads the positions. The printer and mail module are either passed in
 * or made and owned by the dialog. The dialog can only be left through Quit, which sets closing_;
 * Escape, the close box and reject are refused otherwise.
 */
#include "invoicing/invoice_editor_window.h"

#include <QAction>
#include <QCheckBox>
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/money.h"
#include "common/program_folder.h"
#include "documents/article_selection.h"
#include "documents/customer_selection_window.h"
#include "documents/description_dialog.h"
#include "einvoice/mail_form.h"
#include "invoicing/document_printing.h"
#include "invoicing/position_list.h"
#include "invoicing/registry_dialogs.h"
#include "masterdata/customer_widgets.h"
#include "masterdata/new_customer_dialog.h"
#include "store/run_command.h"

namespace quorvin::invoicing {

namespace {

// Turns the UTF-8 literals into QString so the umlauts in the German captions come out right.
QString S(const char* text) { return QString::fromUtf8(text); }

// Object names of other windows looked up through ctx_.windows->Find; when Find returns nothing,
// UpdateCommandStates disables the control that opens that window.
const QString kCustomerSelection = QStringLiteral("TForm9");
const QString kNewCustomer = QStringLiteral("Tform_kundenanlage");
const QString kArticleSelection = QStringLiteral("TFormel9");
const QString kDescription = QStringLiteral("TForm71");
const QString kNewArticle = QStringLiteral("Tform_artikelanlage");
const QString kOfferWindow = QStringLiteral("Tform_auftrag");
const QString kOverview = QStringLiteral("Tform_uebersicht_rechnungen");

QString NotYetHere() {
    return S("Dieses Fenster ist in dieser Programmversion noch nicht verfügbar.");
}

// No id, or an id that no item carries (findData gives -1), leaves the box with no selection.
void SelectId(QComboBox* box, const std::optional<qint64>& id) {
    const int row = id ? box->findData(*id) : -1;
    box->setCurrentIndex(row);
}

// The counterpart of SelectId: no selection gives nullopt, otherwise the id that ReloadChoices
// stored as the item's data.
std::optional<qint64> ChosenId(const QComboBox* box) {
    if (box->currentIndex() < 0) return std::nullopt;
    return box->currentData().toLongLong();
}

}  // namespace

// Passes null pointers, so the delegating constructor makes and owns its own printer and mail
// module.
Tfrm_erstellen::Tfrm_erstellen(AppContext& ctx, QWidget* parent)
    : Tfrm_erstellen(ctx, nullptr, nullptr, parent) {}

Tfrm_erstellen::Tfrm_erstellen(AppContext& ctx, InvoicePrinter& printer, devices::MailModule& mail,
                               QWidget* parent)
    : Tfrm_erstellen(ctx, &printer, &mail, parent) {}

// ownedPrinter_ and ownedMail_ are only made when nothing is passed in, and printer_ and mail_
// bind to whichever object exists. The session, dialogs and commands all receive these references,
// so the owned objects must live as long as the dialog does.
Tfrm_erstellen::Tfrm_erstellen(AppContext& ctx, InvoicePrinter* printer, devices::MailModule* mail,
                               QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ownedPrinter_(printer ? nullptr : std::make_unique<DocumentPrinter>(ctx, this)),
      ownedMail_(mail ? nullptr
                      : std::make_unique<devices::ConfiguredMailModule>(ctx.settings, ctx.ui)),
      printer_(printer ? *printer : *ownedPrinter_),
      mail_(mail ? *mail : *ownedMail_),
      session_(std::make_unique<InvoiceSession>(ctx, printer_, mail_)),
      dialogs_(std::make_unique<RegistryDialogs>(ctx)),
      commands_(
          std::make_unique<EditorCommands>(ctx.db, ctx.settings, ctx.ui, *session_, *dialogs_)) {
    // dynamic_cast on a null pointer gives null, so the export hook is only set on a printer this
    // dialog made; a printer passed in is used as it is.
    if (auto* document = dynamic_cast<DocumentPrinter*>(ownedPrinter_.get()))
        document->SetExportHook(einvoice::MailFormHook(ctx));
    Build();
}

Tfrm_erstellen::~Tfrm_erstellen() = default;

void Tfrm_erstellen::Build() {
    setObjectName(QStringLiteral("Tfrm_erstellen"));
    setWindowTitle(S("Rechnungslegung"));
    setModal(true);
    // Removes the close box and context help; together with closeEvent, reject and keyPressEvent,
    // this leaves "Beenden" as the only way out.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::WindowMinMaxButtonsHint) &
                   ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);

    toolbar_ = new QToolBar(S("Hauptmenü "), this);
    toolbar_->setAccessibleName(S("Hauptmenü"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(20, 20));
    const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    toolbar_->addAction(icon(QStyle::SP_FileIcon), S("Neue Rechnung"), this,
                        &Tfrm_erstellen::NewInvoice);
    toolbar_->addAction(icon(QStyle::SP_DialogCloseButton), S("Beenden"), this,
                        &Tfrm_erstellen::Quit);
    QAction* help = toolbar_->addAction(icon(QStyle::SP_DialogHelpButton), S("Hilfe"), this,
                                        &Tfrm_erstellen::ShowHelp);
    // Binds the platform's standard help key to the help action.
    help->setShortcut(QKeySequence::HelpContents);
    toolbar_->addSeparator();
    // The two actions are kept in members so UpdateCommandStates can disable them when their
    // window is not registered.
    newCustomer_ = toolbar_->addAction(icon(QStyle::SP_FileDialogNewFolder), S("Neuer Kunde"), this,
                                       &Tfrm_erstellen::NewCustomer);
    newArticle_ = toolbar_->addAction(icon(QStyle::SP_FileDialogDetailedView), S("Neuer Artikel"),
                                      this, &Tfrm_erstellen::NewArticle);

    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    // The date's own text field is what the keyboard lands in; it carries the date's name.
    const auto dateEdit = [this](const QString& name) {
        auto* d = new QDateEdit(this);
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setAccessibleName(name);
        // The inner line edit of the QDateEdit is the widget that gets focus, so it also needs the
        // name for screen readers.
        if (auto* text = d->findChild<QLineEdit*>()) text->setAccessibleName(name);
        return d;
    };

    // Invoice head.
    number_ = new QLineEdit(this);
    number_->setReadOnly(true);
    QFont numberFont = number_->font();
    numberFont.setBold(true);
    number_->setFont(numberFont);
    invoiceDate_ = dateEdit(S("RG-Datum"));
    // Editing the invoice date lets the session move the due date, which is then shown with
    // dueDate_'s signals blocked. The lambda uses dueDate_, which is only created further down; it
    // runs after Build. DraftToControls blocks this signal, so loading a draft does not recompute
    // a stored due date.
    connect(invoiceDate_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        session_->SetInvoiceDate(date);
        const QSignalBlocker block(dueDate_);
        dueDate_->setDate(session_->Draft().dueDate);
    });
    discount_ = new QLineEdit(this);
    // Only digits and commas can be typed, e.g. "12,5"; an empty field is allowed and
    // ControlsToDraft stores it as "0".
    discount_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,]*")), this));
    taxMode_ = new QComboBox(this);
    // The item indexes 0 and 1 are the values of InvoiceDraft::taxMode.
    taxMode_->addItems({S("zuzüglich Steuer"), S("integrierte Steuer")});
    auto* head = new QGroupBox(S("Rechnung"), this);
    auto* headGrid = new QGridLayout(head);
    headGrid->addWidget(label(S("RG-&Nummer"), number_), 0, 0);
    headGrid->addWidget(number_, 0, 1);
    headGrid->addWidget(label(S("RG-&Datum"), invoiceDate_), 1, 0);
    headGrid->addWidget(invoiceDate_, 1, 1);
    auto* discountRow = new QHBoxLayout;
    discountRow->addWidget(discount_);
    discountRow->addWidget(new QLabel(S("%"), this));
    headGrid->addWidget(label(S("Rabatt (auf RG)"), discount_), 2, 0);
    headGrid->addLayout(discountRow, 2, 1);
    headGrid->addWidget(label(S("&Steuer"), taxMode_), 3, 0);
    headGrid->addWidget(taxMode_, 3, 1);

    // Recipient.
    recipient_ = new QPlainTextEdit(this);
    recipient_->setReadOnly(true);
    recipient_->setAccessibleName(S("Empfänger"));  // the group's title names it on screen
    recipient_->setTabChangesFocus(true);
    // Five text lines high, plus 14 pixels for the frame and margins.
    recipient_->setFixedHeight(fontMetrics().lineSpacing() * 5 + 14);
    chooseRecipient_ = new QPushButton(S("Empfänger auswählen"), this);
    connect(chooseRecipient_, &QPushButton::clicked, this, &Tfrm_erstellen::ChooseRecipient);
    auto* recipientBox = new QGroupBox(S("Empfänger"), this);
    auto* recipientLayout = new QVBoxLayout(recipientBox);
    recipientLayout->addWidget(recipient_);
    recipientLayout->addWidget(chooseRecipient_);

    // Terms and texts.
    paymentTerm_ = new QComboBox(this);
    openingText_ = new QComboBox(this);
    closingText_ = new QComboBox(this);
    for (QComboBox* box : {paymentTerm_, openingText_, closingText_}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Keeps each box at least 24 characters wide, however long or short its captions are.
        box->setMinimumContentsLength(24);
    }
    auto* terms = new QGroupBox(S("Bedingungen und Texte"), this);
    auto* termsGrid = new QGridLayout(terms);
    termsGrid->addWidget(label(S("&Zahlungsbedingungen"), paymentTerm_), 0, 0);
    termsGrid->addWidget(paymentTerm_, 0, 1);
    termsGrid->addWidget(label(S("&Text vor Postenbereich"), openingText_), 1, 0);
    termsGrid->addWidget(openingText_, 1, 1);
    termsGrid->addWidget(label(S("abschliessender &Rechnungstext"), closingText_), 2, 0);
    termsGrid->addWidget(closingText_, 2, 1);
    // The order matches the grid rows 0 to 2 and the indexes of newEntryButtons_;
    // UpdateCommandStates repeats the same order.
    const masterdata::EntryList lists[] = {masterdata::EntryList::PaymentTerms,
                                           masterdata::EntryList::OpeningTexts,
                                           masterdata::EntryList::ClosingTexts};
    for (int i = 0; i < 3; ++i) {
        QPushButton* create = masterdata::NewEntryButton(lists[i], this);
        // The list is captured by value because the lists array is local to Build.
        connect(create, &QPushButton::clicked, this,
                [this, list = lists[i]] { CreateEntry(list); });
        termsGrid->addWidget(create, i, 2);
        newEntryButtons_[i] = create;
    }
    termsGrid->setColumnStretch(1, 1);

    // Payment and dates.
    paid_ = new QCheckBox(S("Rechnung \nschon bezahlt"), this);
    paid_->setAccessibleName(S("Rechnung schon bezahlt"));
    dueDate_ = dateEdit(S("Zahlungsziel (Mahnung) setzen"));
    resubmission_ = new QCheckBox(S("Wiedervorlage setzen"), this);
    resubmissionDate_ = dateEdit(S("Wiedervorlagedatum"));
    // The resubmission date is editable only while its box is checked; DraftToControls keeps the
    // same rule when it loads a draft.
    connect(resubmission_, &QCheckBox::toggled, resubmissionDate_, &QWidget::setEnabled);
    auto* payment = new QGroupBox(S("Zahlung"), this);
    auto* paymentGrid = new QGridLayout(payment);
    paymentGrid->addWidget(label(S("Zahlungsstatus"), paid_), 0, 0);
    paymentGrid->addWidget(paid_, 0, 1);
    paymentGrid->addWidget(label(S("Zahlungsziel (Mahnung) setzen"), dueDate_), 1, 0);
    paymentGrid->addWidget(dueDate_, 1, 1);
    paymentGrid->addWidget(resubmission_, 2, 0);
    paymentGrid->addWidget(resubmissionDate_, 2, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(head);
    top->addWidget(recipientBox, 1);
    top->addWidget(terms, 1);
    top->addWidget(payment);

    // Positions.
    model_ = new PositionListModel(*session_, ctx_.ui, ctx_.currencySymbol, this);
    // Errors from edits inside the model are reported through RunCommand under the context the
    // model passes.
    model_->SetErrorHandler([this](const QString& context, const std::function<void()>& command) {
        return store::RunCommand(ctx_.ui, context, command);
    });
    // Each edited position refreshes the subtotal label.
    connect(model_, &PositionListModel::PositionEdited, this, &Tfrm_erstellen::UpdateSubtotal);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setItemDelegate(new PositionDelegate(table_));
    table_->setAccessibleName(S("Posten der Rechnung"));
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Selection is a single cell; SelectedPositionId depends on which cell is current.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->setWordWrap(true);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 8);
    QHeaderView* h = table_->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Interactive);
    // Ten widths, indexed by column up to PositionListModel::ColumnCount. The description column
    // then stretches to take the rest of the width.
    const int widths[] = {60, 96, 120, 220, 300, 70, 110, 96, 100, 120};
    for (int c = 0; c < PositionListModel::ColumnCount; ++c) h->resizeSection(c, widths[c]);
    h->setSectionResizeMode(PositionListModel::Description, QHeaderView::Stretch);
    // Lets eventFilter see mouse releases on the table's cell area.
    table_->viewport()->installEventFilter(this);

    // Commands.
    const auto button = [this](const QString& text, void (Tfrm_erstellen::*slot)()) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    addPositions_ = button(S("Posten hinzufügen"), &Tfrm_erstellen::AddPositions);
    freeText_ = button(S("Freier Text nach aktuellem Posten"), &Tfrm_erstellen::AddFreeText);
    deletePosition_ = button(S("aktueller Posten löschen"), &Tfrm_erstellen::DeleteCurrentPosition);
    scan_ = button(S("Barcodes scannen"), &Tfrm_erstellen::ScanBarcodes);
    auto* positionCommands = new QHBoxLayout;
    for (QPushButton* b : {addPositions_, freeText_, deletePosition_, scan_})
        positionCommands->addWidget(b);
    positionCommands->addStretch();
    subtotal_ = new QLabel(this);
    subtotal_->setAccessibleDescription(S("Zwischensumme"));
    QFont bold = subtotal_->font();
    bold.setBold(true);
    subtotal_->setFont(bold);
    positionCommands->addWidget(subtotal_);

    auto* saveCommands = new QHBoxLayout;
    saveCommands->addStretch();
    for (QPushButton* b : {button(S("Nur Speichern"), &Tfrm_erstellen::SaveOnly),
                           button(S("Speichern und Drucken"), &Tfrm_erstellen::SaveAndPrint),
                           button(S("Speichern und Mailen"), &Tfrm_erstellen::SaveAndMail)}) {
        b->setMinimumHeight(36);
        b->setMinimumWidth(180);
        saveCommands->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar_);
    layout->addLayout(top);
    layout->addLayout(positionCommands);
    layout->addWidget(table_, 1);
    layout->addLayout(saveCommands);
    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    status_->setAccessibleName(S("Statusleiste"));
    layout->addWidget(status_);

    // With autoDefault off, Enter in a field does not press a button such as a save command.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    resize(1280, 800);
}

// The command runs first; its success or failure does not stop the second RunCommand, which always
// refreshes the screen. Choices must be reloaded before DraftToControls, because ReloadChoices
// clears every selection and SelectId can only find ids that are already in the boxes. Only the
// first result is returned.
bool Tfrm_erstellen::Run(const QString& context, const std::function<void()>& command) {
    const bool ok = store::RunCommand(ctx_.ui, context, command);
    store::RunCommand(ctx_.ui, context, [&] {
        // Terms and texts may have been made meanwhile (in the new-customer dialog, say).
        ReloadChoices();
        DraftToControls();
        ReloadPositions();
    });
    return ok;
}

void Tfrm_erstellen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The window is maximised on every show. open_ makes the rest run only on the first show after
    // construction or after Quit.
    setWindowState(windowState() | Qt::WindowMaximized);
    if (open_) return;
    open_ = true;
    closing_ = false;
    // Clears the origin that Quit later checks for OriginMode::Resubmission.
    commands_->ResetOrigin();
    UpdateCommandStates();
    // The boxes are filled before the session opens, so the draft's ids can be selected in Run's
    // refresh.
    Run(S("Rechnung öffnen"), [&] {
        ReloadChoices();
        session_->Open();
    });
}

void Tfrm_erstellen::UpdateCommandStates() {
    // A widget or action is enabled only when its window is found; with no window registry
    // everything is disabled. An enabled action shows its own text as tooltip, a disabled one the
    // "not yet available" notice.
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
    available(chooseRecipient_, nullptr, kCustomerSelection);
    available(addPositions_, nullptr, kArticleSelection);
    available(freeText_, nullptr, kDescription);
    available(nullptr, newCustomer_, kNewCustomer);
    available(nullptr, newArticle_, kNewArticle);
    const masterdata::EntryList lists[] = {masterdata::EntryList::PaymentTerms,
                                           masterdata::EntryList::OpeningTexts,
                                           masterdata::EntryList::ClosingTexts};
    for (int i = 0; i < 3; ++i)
        masterdata::EnableNewEntryButton(ctx_, newEntryButtons_[i], lists[i]);
}

void Tfrm_erstellen::ReloadChoices() {
    // Each fill blocks the box's signals, clears it and leaves nothing selected; DraftToControls
    // selects the draft's ids afterwards.
    const EditorChoices choices = LoadEditorChoices(ctx_.db);
    const auto fill = [](QComboBox* box, const std::vector<Choice>& items) {
        const QSignalBlocker block(box);
        box->clear();
        for (const Choice& c : items) box->addItem(c.caption, c.id);
        box->setCurrentIndex(-1);
    };
    fill(paymentTerm_, choices.paymentTerms);
    fill(openingText_, choices.openingTexts);
    fill(closingText_, choices.closingTexts);
    for (QComboBox* box : {paymentTerm_, openingText_, closingText_})
        masterdata::HintWhenEmpty(box);
}

// Compares the entry ids before and after the entry window is open, and EntryAfterCreating decides
// the new value of the matching draft field. ControlsToDraft comes first so the other unsaved
// choices survive Run's refresh. When OpenEntryWindow returns false, the draft field is left
// unchanged.
void Tfrm_erstellen::CreateEntry(masterdata::EntryList list) {
    const auto ids = [](const std::vector<Choice>& choices) {
        std::vector<qint64> out;
        for (const Choice& c : choices) out.push_back(c.id);
        return out;
    };
    // Returns a reference to the draft member for the list; any list other than payment terms and
    // opening texts maps to closingTextId.
    const auto field = [&](InvoiceDraft& d) -> std::optional<qint64>& {
        return list == masterdata::EntryList::PaymentTerms   ? d.paymentTermId
               : list == masterdata::EntryList::OpeningTexts ? d.openingTextId
                                                             : d.closingTextId;
    };
    const auto entries = [&](const EditorChoices& c) {
        return ids(list == masterdata::EntryList::PaymentTerms   ? c.paymentTerms
                   : list == masterdata::EntryList::OpeningTexts ? c.openingTexts
                                                                 : c.closingTexts);
    };
    Run(S("Neuer Eintrag"), [&] {
        ControlsToDraft();
        const std::vector<qint64> before = entries(LoadEditorChoices(ctx_.db));
        if (!masterdata::OpenEntryWindow(ctx_, list)) return;
        InvoiceDraft& d = session_->Draft();
        field(d) =
            masterdata::EntryAfterCreating(field(d), before, entries(LoadEditorChoices(ctx_.db)));
    });
}

void Tfrm_erstellen::DraftToControls() {
    const InvoiceDraft& d = session_->Draft();
    // The blockers stop the invoice date handler, so the stored due date is shown as it is rather
    // than recomputed.
    const QSignalBlocker b1(invoiceDate_), b2(dueDate_), b3(resubmissionDate_);
    // Number 0 means no number is reserved and shows as an empty field.
    number_->setText(d.number ? QString::number(d.number) : QString());
    invoiceDate_->setDate(d.invoiceDate);
    dueDate_->setDate(d.dueDate);
    resubmissionDate_->setDate(d.resubmissionDate);
    resubmission_->setChecked(d.resubmission);
    resubmissionDate_->setEnabled(d.resubmission);
    paid_->setChecked(d.alreadyPaid);
    discount_->setText(d.discount);
    // Any taxMode other than 1 shows as "zuzüglich Steuer".
    taxMode_->setCurrentIndex(d.taxMode == 1 ? 1 : 0);
    taxMode_->setEnabled(!d.taxLocked);
    taxMode_->setToolTip(d.taxLocked ? S("Ohne Umsatzsteuer (Kleinunternehmer oder "
                                         "Subunternehmer in den Einstellungen)")
                                     : QString());
    SelectId(paymentTerm_, d.paymentTermId);
    SelectId(openingText_, d.openingTextId);
    SelectId(closingText_, d.closingTextId);
    recipient_->setPlainText(d.recipient ? d.recipient->AddressLines().join(QLatin1Char('\n'))
                                         : QString());
}

void Tfrm_erstellen::ControlsToDraft() {
    InvoiceDraft& d = session_->Draft();
    // An empty field becomes "0", so the draft never holds an empty discount.
    d.discount = discount_->text().isEmpty() ? S("0") : discount_->text();
    d.taxMode = taxMode_->currentIndex() == 1 ? 1 : 0;
    d.paymentTermId = ChosenId(paymentTerm_);
    d.openingTextId = ChosenId(openingText_);
    d.closingTextId = ChosenId(closingText_);
    d.alreadyPaid = paid_->isChecked();
    d.invoiceDate = invoiceDate_->date();
    d.dueDate = dueDate_->date();
    d.resubmission = resubmission_->isChecked();
    d.resubmissionDate = resubmissionDate_->date();
}

// With toLastRow set, the last row's name cell becomes current and is scrolled into view. The
// subtotal is refreshed in every case, empty list included.
void Tfrm_erstellen::ReloadPositions(bool toLastRow) {
    model_->Reload();
    if (toLastRow && model_->rowCount() > 0) {
        const QModelIndex last = model_->index(model_->rowCount() - 1, PositionListModel::Name);
        table_->setCurrentIndex(last);
        table_->scrollTo(last);
    }
    UpdateSubtotal();
}

void Tfrm_erstellen::UpdateSubtotal() {
    // A failing Subtotal is reported through RunCommand, and the label keeps its previous text.
    store::RunCommand(ctx_.ui, S("Zwischensumme"), [&] {
        subtotal_->setText(S("Zwischensumme: ") + FormatMoney(session_->Subtotal()) +
                           QLatin1Char(' ') + ctx_.currencySymbol);
    });
}

QString Tfrm_erstellen::SubtotalText() const { return subtotal_->text(); }

// Gives nullopt when no cell is current, when the row has no position, or when an ordinary
// position's current cell is empty.
std::optional<qint64> Tfrm_erstellen::SelectedPositionId() const {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid()) return std::nullopt;
    const Position* p = model_->At(current.row());
    if (!p) return std::nullopt;
    // A text row's other cells are empty by nature: any of them selects it.
    if (!p->IsTextRow() && current.data(Qt::DisplayRole).toString().isEmpty()) return std::nullopt;
    return p->id;
}

// The positions are reloaded to the last row whether or not loading from the model succeeded.
void Tfrm_erstellen::LoadFromModel(int mode, qint64 modelKey, qint64 customerKey) {
    Run(S("Rechnung aus Vorlage"), [&] {
        ControlsToDraft();
        commands_->LoadFromModel(mode, modelKey, customerKey);
    });
    ReloadPositions(true);
}

void Tfrm_erstellen::NewInvoice() {
    Run(S("Neue Rechnung"), [&] {
        ControlsToDraft();
        session_->NewInvoice();
        // Reloads the choices inside the command as well; Run's refresh then puts the new draft
        // into the cleared boxes.
        ReloadChoices();
    });
}

// The session is closed first; whether that succeeds or not, the dialog goes on to close.
void Tfrm_erstellen::Quit() {
    Run(S("Rechnung schließen"), [&] {
        ControlsToDraft();
        session_->Close();
    });
    if (ctx_.windows) {
        // An open offer window is closed together with the editor.
        if (QWidget* offers = ctx_.windows->Find(kOfferWindow); offers && offers->isVisible())
            offers->close();
        if (QWidget* overview = ctx_.windows->Find(kOverview)) {
            // Opened from the resubmissions, the overview is told by name to show them and is
            // brought forward. ShowResubmissions must therefore be invokable through the
            // meta-object system. Otherwise a visible overview is closed.
            if (commands_->Origin() == OriginMode::Resubmission) {
                QMetaObject::invokeMethod(overview, "ShowResubmissions");
                overview->raise();
                overview->activateWindow();
            } else if (overview->isVisible()) {
                overview->close();
            }
        }
    }
    // closing_ is set before accept so that reject and closeEvent let the close through. open_ is
    // cleared so the next show opens a session again.
    open_ = false;
    closing_ = true;
    accept();
}

void Tfrm_erstellen::ShowHelp() {
    // The help page is a local file below the program folder.
    OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(S("help/rechnung.html"))),
                  S("die Hilfe"));
}

void Tfrm_erstellen::NewCustomer() {
    Run(S("Neuer Kunde"), [&] {
        ControlsToDraft();
        commands_->NewCustomer();
    });
}

void Tfrm_erstellen::NewArticle() {
    // The count from the command decides whether the positions are reloaded and scrolled to the
    // new last row.
    int added = 0;
    Run(S("Neuer Artikel"), [&] {
        ControlsToDraft();
        added = commands_->NewArticle();
    });
    if (added) ReloadPositions(true);
}

void Tfrm_erstellen::ChooseRecipient() {
    Run(S("Empfänger auswählen"), [&] {
        ControlsToDraft();
        commands_->ChooseRecipient();
    });
}

void Tfrm_erstellen::AddPositions() {
    int added = 0;
    Run(S("Posten hinzufügen"), [&] {
        ControlsToDraft();
        added = commands_->AddPositions();
    });
    if (added) ReloadPositions(true);
}

void Tfrm_erstellen::AddFreeText() {
    // The current cell is remembered before the command and set again afterwards, because Run's
    // reload of the positions may move it.
    const auto selected = table_->currentIndex();
    Run(S("Freier Text nach aktuellem Posten"), [&] {
        ControlsToDraft();
        commands_->AddFreeText();
    });
    if (selected.isValid()) table_->setCurrentIndex(selected);
}

void Tfrm_erstellen::DeleteCurrentPosition() {
    // The position is read before the controls are copied, and nullopt is handed on when nothing
    // valid is selected.
    const auto selected = SelectedPositionId();
    Run(S("aktueller Posten löschen"), [&] {
        ControlsToDraft();
        commands_->DeletePosition(selected);
    });
}

void Tfrm_erstellen::ScanBarcodes() {
    int added = 0;
    Run(S("Barcodes scannen"), [&] {
        ControlsToDraft();
        added = commands_->ScanBarcodes();
    });
    if (added) ReloadPositions(true);
}

void Tfrm_erstellen::PrepareForPrint() {
    // Only a DocumentPrinter gets the editor state: the invoice date, and the offer key as text or
    // an empty string when there is no offer.
    if (auto* document = dynamic_cast<DocumentPrinter*>(&printer_)) {
        const InvoiceDraft& d = session_->Draft();
        document->SetEditorState(d.invoiceDate,
                                 d.offerKey ? QString::number(*d.offerKey) : QString());
    }
}

void Tfrm_erstellen::SaveOnly() {
    status_->clearMessage();
    Run(S("Nur Speichern"), [&] {
        ControlsToDraft();
        // The draft is copied before saving, so the message names the number and date that were
        // saved even if SaveOnly moves the draft on.
        const InvoiceDraft before = session_->Draft();
        if (session_->SaveOnly()) {
            // NumberPrefix combines the Design/Zusatz setting with the invoice date; the message
            // shows that prefix followed directly by the number.
            const QString zusatz = ctx_.settings.ReadSetting(S("Design"), S("Zusatz"));
            status_->showMessage(S("Die Rechnung %1%2 wurde gespeichert.")
                                     .arg(NumberPrefix(zusatz, before.invoiceDate))
                                     .arg(before.number));
        }
    });
}

void Tfrm_erstellen::SaveAndPrint() {
    Run(S("Speichern und Drucken"), [&] {
        ControlsToDraft();
        PrepareForPrint();
        session_->SaveAndPrint();
    });
}

void Tfrm_erstellen::SaveAndMail() {
    Run(S("Speichern und Mailen"), [&] {
        ControlsToDraft();
        PrepareForPrint();
        session_->SaveAndMail();
    });
}

void Tfrm_erstellen::ShowEmptyListHint() {
    // Moves the mouse pointer to the centre of "Posten hinzufügen" and shows the tip there.
    const QPoint at = addPositions_->mapToGlobal(addPositions_->rect().center());
    QCursor::setPos(at);
    QToolTip::showText(at, S("<b>Kein Posten vorhanden</b><br>Bitte erst einen Posten auswählen!"),
                       addPositions_);
}

bool Tfrm_erstellen::eventFilter(QObject* watched, QEvent* event) {
    // On release: the tip closes itself on any mouse press or release after it was shown.
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // The tip appears only while the list is empty; the subtotal is refreshed on every
        // release.
        if (model_->rowCount() == 0) ShowEmptyListHint();
        UpdateSubtotal();
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_erstellen::closeEvent(QCloseEvent* event) {
    // Only "Beenden" closes the editor: it gives an unused number back first.
    if (closing_) {
        // Reached only after Quit has set closing_; any other close request, such as the window
        // system's, is ignored.
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void Tfrm_erstellen::keyPressEvent(QKeyEvent* event) {
    // Escape would otherwise end the dialog through reject; it is ignored and passed on.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Tfrm_erstellen::reject() {
    // Outside Quit a reject does nothing, so the editor stays open.
    if (closing_) QDialog::reject();
}

}  // namespace quorvin::invoicing
