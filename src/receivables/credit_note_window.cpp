/*
 * Dialogs for credit notes. A wizard lists the invoices that can be credited and returns the
 * chosen one. A table model shows the CreditNoteSession's positions with a tick column and an
 * editable total. The main window holds a list page and an editor page in a stacked widget.
 * NewCreditNote discards an unfinished session, starts a new one, asks for an invoice and then
 * fills the editor. Saving copies the controls into the session, saves, prints or mails through
 * CreditNotePrinter, and Reset returns to the list. Database work goes through Run, which hands a
 * context text and the call to store::RunCommand.
 */
#include "receivables/credit_note_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/money.h"
#include "common/program_folder.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "receivables/repayment_terms_window.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Two decimals in German notation, for example 19 with " %" gives "19,00 %".
QString Fixed(double value, const char* unit) {
    return QLocale(QLocale::German, QLocale::Germany).toString(value, 'f', 2) + QLatin1String(unit);
}

QString DateText(const QDate& d) { return d.isValid() ? GermanDate(d) : QString(); }

// Shared set-up for read-only lists: whole rows, one at a time, no editing, columns stretched to
// the width.
void SetUpList(QTableView* view) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->setWordWrap(false);
}

QStandardItem* Item(const QString& text, bool right = false) {
    auto* item = new QStandardItem(text);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

CreditPositionModel::CreditPositionModel(CreditNoteSession& session, Ui& ui, QObject* parent)
    : QAbstractTableModel(parent), session_(session), ui_(ui) {}

// A full reset, because the session's position list can change in size. Views then read rowCount
// again from the session.
void CreditPositionModel::Refresh() {
    beginResetModel();
    endResetModel();
}

int CreditPositionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(session_.Positions().size());
}

int CreditPositionModel::columnCount(const QModelIndex& parent) const {
    // Eight columns, matching kHeaders. Column 0 carries only the tick box.
    return parent.isValid() ? 0 : 8;
}

QVariant CreditPositionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[] = {"Gutschrift", "Art_Nr",          "Art_Name",
                                           "Art_Menge",  "Art_Einzelpreis", "Art_Steuersatz",
                                           "Art_Rabatt", "Art_Gesamt"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 8)
        return S(kHeaders[section]);
    return {};
}

QVariant CreditPositionModel::data(const QModelIndex& index, int role) const {
    // Rows past the session's current positions give nothing, which covers a view that still holds
    // an older row count.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CreditPosition& p = session_.Positions()[size_t(index.row())];
    if (index.column() == kTick && role == Qt::CheckStateRole)
        return p.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && index.column() >= 3)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // The editor starts from the bare formatted amount, without the " EUR" the display adds.
    if (role == Qt::EditRole && index.column() == kTotal) return FormatMoney(p.total);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 1:
            return p.articleNumber;
        case 2:
            return p.name;
        case 3:
            return FormatGeneral(p.quantity);
        case 4:
            return Fixed(p.unitPrice, " EUR");
        case 5:
            return Fixed(p.rate, " %");
        case 6:
            return Fixed(p.discount, " %");
        case 7:
            return Fixed(p.total, " EUR");
        default:
            return {};
    }
}

// Only the tick and the total can be set. A tick goes straight to the session. A total is parsed
// as a German number, for example "12,50" gives 12.5. Unparsable text shows a notice and keeps the
// old amount.
bool CreditPositionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    if (index.column() == kTick && role == Qt::CheckStateRole) {
        session_.SetTicked(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index);
        return true;
    }
    if (index.column() == kTotal && role == Qt::EditRole) {
        const std::optional<double> amount = ParseGermanNumber(value.toString().trimmed());
        if (!amount) {
            ui_.ShowNotice(S("\"%1\" ist kein gültiger Betrag. Der Betrag wurde nicht geändert.")
                               .arg(value.toString()));
            return false;
        }
        // When the session refuses the amount, no change is signalled and the shown value stays as
        // it was.
        if (!session_.SetTotal(index.row(), *amount)) return false;
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

// Every cell can be selected; only the tick column is checkable and only the total column
// editable.
Qt::ItemFlags CreditPositionModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kTick) f |= Qt::ItemIsUserCheckable;
    if (index.column() == kTotal) f |= Qt::ItemIsEditable;
    return f;
}

// Accepts through the button or a double-click on a row. Requery must run before exec, because the
// list starts empty.
Tfrm_gutschrift_wzrd::Tfrm_gutschrift_wzrd(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(S("Tfrm_gutschrift_wzrd"));
    setWindowTitle(S("Gutschrift erstellen"));
    setModal(true);
    auto* text = new QLabel(
        S("Wählen Sie bitte als Erstes die Rechnung aus für die Sie eine Gutschrift erstellen "
          "wollen.\r\n\r\nBitte beachten Sie das Gutschriften nur für Rechnungen möglich sind die "
          "bezahlt und ohne Skonto gebucht wurden. Alle anderen Rechnungen müssen storniert und "
          "neu geschrieben werden!"),
        this);
    text->setWordWrap(true);
    model_ = new QStandardItemModel(0, 4, this);
    model_->setHorizontalHeaderLabels({S("RGRN"), S("Datum"), S("Kunde"), S("Betrag")});
    grid_ = new QTableView(this);
    grid_->setModel(model_);
    grid_->setAccessibleName(S("Rechnungen"));
    SetUpList(grid_);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    auto* take = new QPushButton(S("&Übernehmen + Schließen"), this);
    auto* cancel = new QPushButton(S("Abbrechen"), this);
    take->setDefault(true);
    connect(take, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableView::doubleClicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(take);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(640, 420);
}

void Tfrm_gutschrift_wzrd::Requery() {
    model_->removeRows(0, model_->rowCount());
    for (const CreditableInvoice& inv : CreditableInvoices(ctx_.db)) {
        QList<QStandardItem*> row{Item(inv.number), Item(DateText(inv.date)), Item(inv.customer),
                                  Item(FormatMoney(inv.amount) + S(" €"), true)};
        // The invoice id sits on the first cell only when the invoice has a customer; otherwise
        // CurrentInvoice yields nothing for that row.
        row.front()->setData(inv.hasCustomer ? QVariant(inv.id) : QVariant(), Qt::UserRole);
        model_->appendRow(row);
    }
    // The first row is preselected, so accepting at once takes it.
    if (model_->rowCount() > 0) grid_->selectRow(0);
}

// Empty when no row is current or the row's invoice has no customer id.
std::optional<qint64> Tfrm_gutschrift_wzrd::CurrentInvoice() const {
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) return std::nullopt;
    const QVariant id = model_->item(current.row(), 0)->data(Qt::UserRole);
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

Tfrm_gutschrift::Tfrm_gutschrift(AppContext& ctx, QWidget* parent)
    : Tfrm_gutschrift(ctx, nullptr, parent) {}

Tfrm_gutschrift::Tfrm_gutschrift(AppContext& ctx, devices::MailModule& mail, QWidget* parent)
    : Tfrm_gutschrift(ctx, &mail, parent) {}

// Without a given mail module the window owns a ConfiguredMailModule, and mail_ refers to
// whichever one is used. mail_ reads ownedMail_ while being initialised, so ownedMail_ must be
// declared before it.
Tfrm_gutschrift::Tfrm_gutschrift(AppContext& ctx, devices::MailModule* mail, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ownedMail_(mail ? nullptr
                      : std::make_unique<devices::ConfiguredMailModule>(ctx.settings, ctx.ui)),
      mail_(mail ? *mail : *ownedMail_),
      session_(ctx.db, ctx.settings, ctx.ui),
      printer_(ctx, this) {
    Build();
}

Tfrm_gutschrift::~Tfrm_gutschrift() = default;

// Page 0 is the list and page 1 the editor; EditorShown, ShowList and NewCreditNote rely on this
// order.
void Tfrm_gutschrift::Build() {
    setObjectName(S("Tfrm_gutschrift"));
    setWindowTitle(S("Gutschriften"));
    setModal(true);

    auto* toolbar = new QToolBar(S("Gutschriften"), this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(20, 20));
    const auto icon = [this](QStyle::StandardPixmap p) { return style()->standardIcon(p); };
    toolbar->addAction(icon(QStyle::SP_FileIcon), S("Neue Gutschrift"), this,
                       &Tfrm_gutschrift::NewCreditNote);
    toolbar->addAction(icon(QStyle::SP_FileDialogListView), S("Alle Gutschriften"), this,
                       &Tfrm_gutschrift::ShowList);
    QAction* help = toolbar->addAction(icon(QStyle::SP_DialogHelpButton), S("Hilfe"), this,
                                       &Tfrm_gutschrift::ShowHelp);
    help->setShortcut(QKeySequence::HelpContents);
    toolbar->addAction(icon(QStyle::SP_DialogCloseButton), S("Beenden"), this, &QDialog::close);

    // List page.
    listModel_ = new QStandardItemModel(0, 8, this);
    listModel_->setHorizontalHeaderLabels({S("Gutschrift-Nr"), S("Datum GS"), S("Rechnung"),
                                           S("Datum RG"), S("Kunde"), S("Netto"), S("Steuer"),
                                           S("Brutto")});
    list_ = new QTableView;
    list_->setModel(listModel_);
    list_->setAccessibleName(S("Gutschriften"));
    SetUpList(list_);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    // The context menu is built anew on each request and acts on the selected row.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QTableView::doubleClicked, this, [this] { PrintSelected(); });
    connect(list_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(S("Gutschrift drucken"), this, &Tfrm_gutschrift::PrintSelected);
        menu.addAction(S("Gutschrift per Mail versenden"), this, &Tfrm_gutschrift::MailSelected);
        menu.addAction(S("E-Rechnung speichern"), this, &Tfrm_gutschrift::SaveEInvoiceSelected);
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    // Editor page.
    auto* editor = new QWidget;
    number_ = new QLineEdit;
    number_->setReadOnly(true);
    date_ = new QDateEdit;
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(S("dd.MM.yyyy"));
    recipient_ = new QPlainTextEdit;
    recipient_->setReadOnly(true);
    // The recipient box is limited to about six text lines.
    recipient_->setMaximumHeight(recipient_->fontMetrics().height() * 6);
    term_ = new QComboBox;
    auto* editTerms = new QPushButton(S("Rückerstattungsbedingung bearbeiten"));
    connect(editTerms, &QPushButton::clicked, this, &Tfrm_gutschrift::EditRepaymentTerms);
    tax_ = new QComboBox;
    // Index 0 stands for net and 1 for gross. FillEditor sets the index from int(taxMode) and
    // ControlsToSession maps it back, so the enum order must match these items.
    tax_->addItems({S("zuzüglich Steuer"), S("integrierte Steuer")});
    auto* form = new QFormLayout;
    auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(label(S("Gutschrift-Nummer"), number_), number_);
    form->addRow(label(S("Datum Gutschrift"), date_), date_);
    form->addRow(label(S("Empfänger"), recipient_), recipient_);
    auto* termRow = new QHBoxLayout;
    termRow->addWidget(term_, 1);
    termRow->addWidget(editTerms);
    form->addRow(label(S("Rückerstattungsbedingung"), term_), termRow);
    form->addRow(label(S("Steuer"), tax_), tax_);
    auto* hint =
        new QLabel(S("Markieren Sie die Artikel / Posten in der Liste die vom Kunden "
                     "zurückgegeben, beanstandet wurden und gutgeschrieben werden "
                     "sollen."));
    hint->setWordWrap(true);
    positions_ = new CreditPositionModel(session_, ctx_.ui, this);
    grid_ = new QTableView;
    grid_->setModel(positions_);
    grid_->setAccessibleName(S("Posten der Rechnung"));
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Editing starts by double-click, the edit key or typing, but the model's flags allow it only
    // in the total column.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    auto* print = new QPushButton(S("Speichern und Drucken"));
    auto* mail = new QPushButton(S("Speichern und Mailen"));
    connect(print, &QPushButton::clicked, this, &Tfrm_gutschrift::SaveAndPrint);
    connect(mail, &QPushButton::clicked, this, &Tfrm_gutschrift::SaveAndMail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(mail);
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->addLayout(form);
    editorLayout->addWidget(hint);
    editorLayout->addWidget(grid_, 1);
    editorLayout->addLayout(buttons);

    pages_ = new QStackedWidget;
    pages_->addWidget(list_);
    pages_->addWidget(editor);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(pages_, 1);
    resize(900, 620);
}

bool Tfrm_gutschrift::EditorShown() const { return pages_->currentIndex() == 1; }

// Returns RunCommand's result; NewCreditNote treats false from Start as a failed start.
bool Tfrm_gutschrift::Run(const QString& context, const std::function<void()>& command) {
    return store::RunCommand(ctx_.ui, context, command);
}

// Each showing of a window without a started session reloads the list; a started session keeps its
// page.
void Tfrm_gutschrift::showEvent(QShowEvent* event) {
    if (!session_.Started()) ShowList();
    QDialog::showEvent(event);
}

// Every way of closing (Beenden, the title bar, Escape) comes here: an unfinished credit note is
// finished or given up first.
void Tfrm_gutschrift::reject() {
    bool mayClose = true;
    Run(S("Gutschriften schließen"), [&] { mayClose = session_.Discard(); });
    // When Discard declines, the window stays open with the session as it was.
    if (!mayClose) return;
    Reset();
    QDialog::reject();
}

void Tfrm_gutschrift::ShowList() {
    Run(S("Gutschriften anzeigen"), [&] {
        // rows_ is kept in the same order as the model's rows, because SelectedRow indexes it by
        // the view's row number.
        rows_ = ListCreditNotes(ctx_.db);
        listModel_->removeRows(0, listModel_->rowCount());
        for (const CreditNoteListRow& r : rows_) {
            listModel_->appendRow({Item(QString::number(r.number)), Item(DateText(r.date)),
                                   Item(r.invoiceNumber), Item(DateText(r.invoiceDate)),
                                   Item(r.customer), Item(FormatMoney(r.net) + S(" €"), true),
                                   Item(FormatMoney(r.vat) + S(" €"), true),
                                   Item(FormatMoney(r.gross) + S(" €"), true)});
        }
        if (!rows_.empty()) list_->selectRow(0);
    });
    // The list page is shown even when loading failed.
    pages_->setCurrentIndex(0);
}

void Tfrm_gutschrift::ShowHelp() {
    OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(S("help/gutschrift.html"))),
                  S("die Hilfe"));
}

// The previous choice is kept by its id. When there was none, or it is gone, index -1 leaves no
// term selected and ControlsToSession then stores no term id.
void Tfrm_gutschrift::FillTerms() {
    const QVariant chosen = term_->currentData();
    term_->clear();
    for (const RepaymentTerm& t : RepaymentTerms(ctx_.db)) term_->addItem(t.name, t.id);
    const int at = chosen.isValid() ? term_->findData(chosen) : -1;
    term_->setCurrentIndex(at);
}

void Tfrm_gutschrift::FillEditor() {
    // The number is shown only once the session has started.
    number_->setText(session_.Started() ? QString::number(session_.Number()) : QString());
    date_->setDate(session_.date);
    recipient_->setPlainText(session_.RecipientLines().join(QLatin1Char('\n')));
    tax_->setCurrentIndex(int(session_.taxMode));
    tax_->setEnabled(session_.taxEnabled);
    positions_->Refresh();
}

// The session's date, term and tax mode are updated only here, so this must run before each Save.
void Tfrm_gutschrift::ControlsToSession() {
    session_.date = date_->date();
    const QVariant term = term_->currentData();
    session_.termId = term.isValid() ? std::optional<qint64>(term.toLongLong()) : std::nullopt;
    session_.taxMode = tax_->currentIndex() == 1 ? CreditTaxMode::Gross : CreditTaxMode::Net;
}

// Clears the session and the editor, then reloads the list and shows it.
void Tfrm_gutschrift::Reset() {
    session_.Reset();
    recipient_->clear();
    number_->clear();
    positions_->Refresh();
    ShowList();
}

void Tfrm_gutschrift::NewCreditNote() {
    bool goOn = false;
    Run(S("Neue Gutschrift"), [&] { goOn = session_.Discard(); });
    if (!goOn) return;
    positions_->Refresh();
    // A session that fails to start sends the user back to the list.
    if (!Run(S("Neue Gutschrift"), [&] { session_.Start(QDate::currentDate()); })) {
        ShowList();
        return;
    }
    FillTerms();
    FillEditor();
    pages_->setCurrentIndex(1);
    // An empty outer optional means the choice was cancelled. An empty inner optional means a row
    // without a customer id was accepted. A set chooser_ replaces the wizard.
    std::optional<std::optional<qint64>> choice;
    if (chooser_) {
        choice = chooser_();
    } else {
        Tfrm_gutschrift_wzrd wizard(ctx_, this);
        wizard.Requery();
        const bool taken = wizard.exec() == QDialog::Accepted;
        if (taken) choice = wizard.CurrentInvoice();
    }
    Run(S("Neue Gutschrift"), [&] {
        if (!choice) {
            // Cancelling abandons the started session; otherwise the session takes the invoice,
            // even an empty id.
            session_.Abandon();
        } else {
            session_.TakeInvoice(*choice);
        }
    });
    // When the session ends up without an invoice, the editor is dropped and the list comes back.
    if (!session_.HasInvoice()) {
        Reset();
        return;
    }
    // Filled again so the editor shows the taken invoice's recipient, tax mode and positions.
    FillEditor();
}

void Tfrm_gutschrift::EditRepaymentTerms() {
    // The registered window is opened when the window registry knows it, otherwise a local modal
    // one. Afterwards the terms are reloaded, keeping the current choice.
    if (ctx_.windows && ctx_.windows->Find(S("Tfrm_rz_bed"))) {
        ctx_.windows->OpenModal(S("Tfrm_rz_bed"));
    } else {
        Tfrm_rz_bed window(ctx_, this);
        window.exec();
    }
    Run(S("Rückerstattungsbedingungen laden"), [&] { FillTerms(); });
}

void Tfrm_gutschrift::SaveAndPrint() {
    if (!session_.HasInvoice()) return;
    ControlsToSession();
    bool saved = false;
    // Both ids are read before Save and handed to the printer after it.
    const qint64 invoice = session_.InvoiceId();
    const qint64 header = session_.HeaderId();
    Run(S("Gutschrift speichern"), [&] { saved = session_.Save(); });
    // After a failed save the editor stays open and the positions are redrawn from the session.
    if (!saved) {
        positions_->Refresh();
        return;
    }
    Run(S("Gutschrift drucken"),
        [&] { printer_.PrintCreditNote(invoice, header, invoicing::PrintMode::Print); });
    // The window goes back to the list once printing has been attempted, whatever the print
    // returned.
    Reset();
}

void Tfrm_gutschrift::SaveAndMail() {
    if (!session_.HasInvoice()) return;
    ControlsToSession();
    // The address is checked before saving, so nothing is saved when there is no address to mail
    // to.
    if (session_.CustomerEmail().isEmpty()) {
        ctx_.ui.Message(S("Das Mailmodul konnte keine E-Mailadresse des Empfängers "
                          "finden!\r\n\r\nBitte drucken Sie die Rechnung aus! Der Vorgang wird "
                          "angehalten!"),
                        QApplication::applicationName(), MessageKind::Error);
        return;
    }
    bool saved = false;
    const qint64 invoice = session_.InvoiceId();
    const qint64 header = session_.HeaderId();
    const QDate date = session_.date;
    Run(S("Gutschrift speichern"), [&] { saved = session_.Save(); });
    if (!saved) {
        positions_->Refresh();
        return;
    }
    // The number is read only after a successful Save.
    const qint64 number = session_.Number();
    Run(S("Gutschrift mailen"),
        [&] { printer_.MailCreditNote(mail_, invoice, header, number, date); });
    Reset();
}

// Empty when no row is current or the row lies beyond rows_.
std::optional<CreditNoteListRow> Tfrm_gutschrift::SelectedRow() const {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || current.row() >= int(rows_.size())) return std::nullopt;
    return rows_[size_t(current.row())];
}

void Tfrm_gutschrift::PrintSelected() {
    const auto row = SelectedRow();
    if (!row) return;
    Run(S("Gutschrift drucken"),
        [&] { printer_.PrintCreditNote(row->invoiceId, row->id, invoicing::PrintMode::Print); });
}

// Saves the e-invoice of the credit note picked in the list, using that row's invoice, id and
// number.
void Tfrm_gutschrift::SaveEInvoiceSelected() {
    const auto row = SelectedRow();
    if (!row) return;
    Run(S("E-Rechnung speichern"),
        [&] { printer_.SaveEInvoice(row->invoiceId, row->id, row->number); });
}

// Mails the credit note picked in the list with that row's own number and date.
void Tfrm_gutschrift::MailSelected() {
    const auto row = SelectedRow();
    if (!row) return;
    Run(S("Gutschrift mailen"),
        [&] { printer_.MailCreditNote(mail_, row->invoiceId, row->id, row->number, row->date); });
}

}  // namespace quorvin::receivables
