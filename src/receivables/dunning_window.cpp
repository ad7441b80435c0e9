/*
 * Builds the dunning dialog: a tab bar of commands, a table of overdue invoices, a panel for the
 * selected invoice and a status bar with clock, count and outstanding total. Reload always empties
 * the panel first, then refills the QStandardItemModel from LoadOverdueInvoices. A click on a row
 * runs ClickRow, which loads the full case into current_ through FillPanel, proposes a fee and a
 * new due date from the settings, and enables "Jetzt anmahnen" only below level 3. DunSelected
 * turns current_, the edited fee and the chosen date into a DunningLetter and hands it to DunNow,
 * then reloads when a letter resulted. Invoices at level 3 or more are offered for hand-over to
 * collection instead.
 */
#include "receivables/dunning_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/money.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "devices/mail_module.h"
#include "receivables/dunning_letter.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {

// Turns a UTF-8 literal into a QString, so the German texts with umlauts come out intact.
QString S(const char* text) { return QString::fromUtf8(text); }

// Column order of the model, which must match the header labels set in the constructor. kColumns
// (12) sets both the model's width and how many items Reload creates for each row. kId,
// kCustomerId, kR2 and kR4 are hidden.
enum Column {
    kId,
    kStatus,
    kNumber,
    kCustomerId,
    kDate,
    kR2,
    kRecipient,
    kR4,
    kAmount,
    kDue,
    kPartPayments,
    kFees,
    kColumns
};

// The state image of a dunning level: a round mark from grey (not dunned) to red (last letter
// sent).
QPixmap LevelImage(int level) {
    static const QColor colors[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0xf2, 0xc1, 0x1d),
                                    QColor(0xf0, 0x7d, 0x1a), QColor(0xd3, 0x2f, 0x2f)};
    // Filled with transparency first, because a new QPixmap's pixels are uninitialised and the
    // corners outside the circle would otherwise show them.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // qBound keeps the index inside the four colours: level 5 draws like 3 and -1 like 0. The
    // outline is the fill colour darkened.
    p.setPen(QPen(colors[qBound(0, level, 3)].darker(130), 1));
    p.setBrush(colors[qBound(0, level, 3)]);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return pm;
}

// "Status": the level's image at the cell's left edge, its text 30 pixels to the right.
class LevelDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw only background, focus and selection (text and icon are cleared), then
    // paints the level image and the level text itself. The level comes from Qt::UserRole, which
    // Reload sets, not from the display text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter);
        const int level = index.data(Qt::UserRole).toInt();
        const QPixmap pm = LevelImage(level);
        const QRect r = option.rect;
        painter->drawPixmap(r.left() + 4, r.top() + (r.height() - pm.height()) / 2, pm);
        painter->save();
        // The text colour follows the selection state so the label stays readable on the
        // highlight.
        painter->setPen(option.state & QStyle::State_Selected
                            ? option.palette.color(QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text));
        painter->drawText(r.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          DunningLevelText(level));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width is one sample text plus the 30-pixel text offset and an 8-pixel margin, so the
        // column has the same width whatever level each row has. resizeColumnsToContents in Reload
        // uses this hint.
        s.setWidth(30 + option.fontMetrics.horizontalAdvance(S("Zahlungserinnerung erfolgt")) + 8);
        return s;
    }
};

// Display-only fields of the panel. ClearPanel empties them before each fill.
QLineEdit* ReadOnlyField() {
    auto* f = new QLineEdit;
    f->setReadOnly(true);
    f->setMinimumWidth(110);
    return f;
}

// Formats the amount with FormatMoney and appends a space and the currency symbol.
QString Money(double value, const QString& currency) {
    return FormatMoney(value) + QLatin1Char(' ') + currency;
}

}  // namespace

// The letter printer gets this dialog as its parent window. The mail module is owned here and used
// through mail_ until SetMailModule points mail_ elsewhere.
Tform_mahnlauf::Tform_mahnlauf(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), letters_(std::make_unique<DunningLetterPrinter>(ctx, this)) {
    setObjectName(S("Tform_mahnlauf"));
    setWindowTitle(S("Mahnungs-Modul"));
    setWindowState(windowState() | Qt::WindowMaximized);
    setSizeGripEnabled(true);
    // ownMail_ keeps the configured module alive even after a test swaps mail_ for another one.
    ownMail_ = std::make_unique<devices::ConfiguredMailModule>(ctx_.settings, ctx_.ui);
    mail_ = ownMail_.get();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // BuildCommands creates pages_, so it has to run before pages_ is added to the layout.
    BuildCommands();
    layout->addWidget(pages_);

    // Reload rebuilds the rows wholesale. The headers follow the Column order, with lower-case
    // names on the hidden columns.
    model_ = new QStandardItemModel(0, kColumns, this);
    model_->setHorizontalHeaderLabels({S("id"), S("Status"), S("Rechnungsnummer"), S("kunde"),
                                       S("Rechnungsdatum"), S("r2"), S("Kunde"), S("r4"),
                                       S("Rechnungsbetrag"), S("Zahlungsziel"), S("Teilzahlungen"),
                                       S("Mahngebühren")});
    list_ = new QTableView;
    list_->setObjectName(S("overdueList"));
    list_->setAccessibleName(S("Überfällige Rechnungen"));
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows are read-only because fee and date are edited in the panel below.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->setItemDelegateForColumn(kStatus, new LevelDelegate(list_));
    for (int c : {kId, kCustomerId, kR2, kR4}) list_->setColumnHidden(c, true);
    list_->horizontalHeader()->setSectionResizeMode(kRecipient, QHeaderView::Stretch);
    // Only mouse clicks load the panel; moving the selection with the keyboard never calls
    // ClickRow.
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& i) { ClickRow(i.row()); });
    layout->addWidget(list_, 1);

    // Added after the list and before the status bar, which fixes the vertical order of the
    // dialog.
    BuildPanel();

    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    dateLabel_ = new QLabel;
    countLabel_ = new QLabel;
    countLabel_->setObjectName(S("overdueCount"));
    totalLabel_ = new QLabel;
    totalLabel_->setObjectName(S("outstandingTotal"));
    status->addWidget(dateLabel_);
    status->addWidget(countLabel_);
    status->addWidget(totalLabel_, 1);
    layout->addWidget(status);
    auto* clock = new QTimer(this);
    // The clock uses the real current time rather than the Today() hook, so a test's fixed date
    // does not show here.
    auto tick = [this] {
        const QDateTime now = QDateTime::currentDateTime();
        dateLabel_->setText(GermanDate(now.date()) + S("  ") + now.toString(S("HH:mm")));
    };
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
    // Called once right away so the label is filled before the first one-second timeout.
    tick();
}

Tform_mahnlauf::~Tform_mahnlauf() = default;

void Tform_mahnlauf::BuildCommands() {
    pages_ = new QTabWidget;
    pages_->setAccessibleName(S("Befehlsleiste"));
    auto addPage = [this](const QString& title) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(6, 4, 6, 4);
        pages_->addTab(w, title);
        return row;
    };
    auto button = [this](QHBoxLayout* row, const QString& caption, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton;
        b->setText(caption);
        // Named after the caption, so findChild can locate a button by the text the user sees.
        b->setObjectName(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(32, 32));
        b->setAutoRaise(true);
        b->setMinimumWidth(96);
        row->addWidget(b);
        return b;
    };
    QHBoxLayout* run = addPage(S("Mahnlauf"));
    connect(button(run, S("Aktualisieren"), QStyle::SP_BrowserReload), &QToolButton::clicked, this,
            [this] { Reload(); });
    connect(button(run, S("Hilfe aufrufen"), QStyle::SP_DialogHelpButton), &QToolButton::clicked,
            this, [this] {
                OpenInBrowser(ctx_.ui,
                              QUrl::fromLocalFile(ctx_.folder.File(S("help/mahnung.html"))),
                              S("die Hilfe"));
            });
    connect(button(run, S("Zum Inkasso"), QStyle::SP_ArrowForward), &QToolButton::clicked, this,
            [this] { OpenCollection(); });
    // Closing through accept ends the dialog with QDialog::Accepted.
    connect(button(run, S("Beenden"), QStyle::SP_DialogCloseButton), &QToolButton::clicked, this,
            &QDialog::accept);
    run->addStretch();
    QHBoxLayout* settings = addPage(S("Einstellungen"));
    QToolButton* change =
        button(settings, S("Einstellungen ändern"), QStyle::SP_FileDialogDetailedView);
    change->setToolTip(S("Mahngebühren und Fristen in den Einstellungen ändern"));
    connect(change, &QToolButton::clicked, this, [this] { OpenSettings(); });
    settings->addStretch();
    // Fixed to its size hint so the tab bar keeps its height when the maximized window grows; the
    // list takes the extra space.
    pages_->setFixedHeight(pages_->sizeHint().height());
}

// Three form columns with stretch 2:1:1: customer and e-mail, then the invoice figures, then the
// dunning figures with the two editable inputs and the button.
void Tform_mahnlauf::BuildPanel() {
    auto* box = new QGroupBox(S("Ausgewählte Rechnung"));
    auto* columns = new QHBoxLayout(box);
    auto* left = new QFormLayout;
    auto* middle = new QFormLayout;
    auto* right = new QFormLayout;
    customer_ = new QPlainTextEdit;
    customer_->setReadOnly(true);
    customer_->setFixedHeight(80);
    invoiceDate_ = ReadOnlyField();
    invoiceNumber_ = ReadOnlyField();
    email_ = ReadOnlyField();
    due_ = ReadOnlyField();
    amount_ = ReadOnlyField();
    level_ = ReadOnlyField();
    oldFees_ = ReadOnlyField();
    newFee_ = new QLineEdit;
    newFee_->setObjectName(S("neueMahngebuehren"));
    // Allows only digits and commas, so a minus sign or a point cannot be typed. A text such as
    // "5,,0" still passes here and is left to ParseGermanNumber in DunSelected.
    newFee_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(S("[0-9,]*")), newFee_));
    newDue_ = new QDateEdit;
    newDue_->setObjectName(S("neuesZahlungsziel"));
    newDue_->setCalendarPopup(true);
    newDue_->setDisplayFormat(S("dd.MM.yyyy"));
    dunButton_ = new QPushButton(S("Jetzt anmahnen"));
    // Stays disabled until FillPanel loads a case below level 3.
    dunButton_->setEnabled(false);
    connect(dunButton_, &QPushButton::clicked, this, [this] { DunSelected(); });

    left->addRow(S("Kunde"), customer_);
    left->addRow(S("E-Mailadresse"), email_);
    middle->addRow(S("Rechnungsdatum"), invoiceDate_);
    middle->addRow(S("Rechnungsnummer"), invoiceNumber_);
    middle->addRow(S("Fälligkeit"), due_);
    middle->addRow(S("Betrag"), amount_);
    right->addRow(S("Mahnstatus"), level_);
    right->addRow(S("bisherige Mahngebühren"), oldFees_);
    right->addRow(S("neue Mahngebühren"), newFee_);
    right->addRow(S("neues Zahlungsziel"), newDue_);
    right->addRow(QString(), dunButton_);
    columns->addLayout(left, 2);
    columns->addLayout(middle, 1);
    columns->addLayout(right, 1);
    // layout() is the QVBoxLayout the constructor set on the dialog, so this must run after that
    // layout exists.
    layout()->addWidget(box);
}

void Tform_mahnlauf::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show resets the proposed due date to today and reloads the list; Reload also clears any
    // selected case.
    newDue_->setDate(Today());
    Reload();
}

void Tform_mahnlauf::Reload() {
    // The panel is emptied first so current_ never points at an invoice the new list may no longer
    // hold.
    ClearPanel();
    store::RunCommand(ctx_.ui, S("Mahnliste aktualisieren"), [&] {
        // Rows come from LoadOverdueInvoices for Today(), so a test's fixed date decides which
        // invoices count as overdue.
        const std::vector<DunningCase> rows = LoadOverdueInvoices(ctx_.db, Today());
        // If LoadOverdueInvoices fails before this line, the old rows are not removed.
        model_->removeRows(0, model_->rowCount());
        for (const DunningCase& c : rows) {
            QList<QStandardItem*> items;
            for (int i = 0; i < kColumns; ++i) items << new QStandardItem;
            // The id and the customer id go in as display data of hidden columns. ClickRow reads
            // the id back from kId.
            items[kId]->setData(c.id, Qt::DisplayRole);
            // The level goes into UserRole for LevelDelegate. The display text is set as well,
            // although the delegate paints its own.
            items[kStatus]->setData(c.level, Qt::UserRole);
            items[kStatus]->setText(DunningLevelText(c.level));
            items[kNumber]->setText(QString::number(c.rn));
            items[kCustomerId]->setData(c.customer, Qt::DisplayRole);
            items[kDate]->setText(GermanDate(c.invoiceDate));
            items[kRecipient]->setText(c.recipient);
            items[kR4]->setData(c.state, Qt::DisplayRole);
            items[kAmount]->setText(Money(c.amount, ctx_.currencySymbol));
            items[kDue]->setText(GermanDate(c.due));
            items[kPartPayments]->setText(Money(c.partPayments, ctx_.currencySymbol));
            items[kFees]->setText(Money(c.fees, ctx_.currencySymbol));
            for (int i : {kAmount, kPartPayments, kFees})
                items[i]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            model_->appendRow(items);
        }
        list_->resizeColumnsToContents();
        // Counts the listed rows. The total on the next line comes from a separate
        // OutstandingTotal query, not from the sum of these rows.
        countLabel_->setText(QString::number(rows.size()) + S(" überfällige Rechnungen"));
        totalLabel_->setText(S("Insgesamt Außenstände: ") + TwoDecimals(OutstandingTotal(ctx_.db)) +
                             QLatin1Char(' ') + ctx_.currencySymbol);
    });
}

void Tform_mahnlauf::ClearPanel() {
    // Resetting current_ makes DunSelected return at once until the next fill. newDue_ is not in
    // this list, so it keeps its last date.
    current_.reset();
    for (QLineEdit* f :
         {invoiceDate_, invoiceNumber_, email_, due_, amount_, level_, oldFees_, newFee_})
        f->clear();
    customer_->clear();
    dunButton_->setEnabled(false);
}

void Tform_mahnlauf::ClickRow(int row) {
    // Guards against a row index from a test or from a stale click.
    if (row < 0 || row >= model_->rowCount()) return;
    const QVariant id = model_->item(row, kId)->data(Qt::DisplayRole);
    // A row without an id is ignored.
    if (id.isNull()) return;
    list_->selectRow(row);
    store::RunCommand(ctx_.ui, S("Rechnung anzeigen"), [&] { FillPanel(id.toLongLong()); });
}

void Tform_mahnlauf::FillPanel(qint64 invoiceId) {
    // Cleared first: if the case no longer exists, the panel stays empty and the button stays off.
    ClearPanel();
    const std::optional<DunningCase> c = LoadDunningCase(ctx_.db, invoiceId);
    if (!c) return;
    const QDate today = Today();
    customer_->setPlainText(c->RecipientLines().join(QLatin1Char('\n')));
    invoiceDate_->setText(GermanDate(c->invoiceDate));
    invoiceNumber_->setText(QString::number(c->rn));
    email_->setText(c->email);
    due_->setText(GermanDate(c->due));
    amount_->setText(TwoDecimals(c->amount));
    level_->setText(QString::number(c->level));
    oldFees_->setText(TwoDecimals(c->fees));
    // The fee proposed from the settings for the current level and amount stays editable.
    newFee_->setText(ProposedFee(ctx_.settings, c->level, c->amount));
    // current_ is set before the button is enabled, so a click always finds a case.
    current_ = c;
    dunButton_->setEnabled(c->level < 3);
    // When the days setting is unusable, the date field keeps its previous value and the user is
    // told which setting to fix. The rest of the panel is still filled.
    if (const auto due = ProposedDueDate(ctx_.settings, c->level, today)) {
        newDue_->setDate(*due);
    } else {
        ctx_.ui.ShowNotice(S("Die Einstellung „%1“ (Tage bis zum neuen Zahlungsziel) ist keine "
                             "ganze Zahl. Bitte korrigieren Sie sie in den Einstellungen.")
                               .arg(DaysSettingKey(c->level)));
    }
    if (c->level >= 3) {
        due_->setText(GermanDate(today.addDays(-7)));
        // At this level the button stayed disabled. Instead the user may hand the invoice over to
        // collection, using the fee now in the field, and the list is then reloaded.
        if (ctx_.ui.AskYesNo(S("Diese Rechnung wurde schon 3 Mal angemahnt!! Sie kann leider nicht "
                               "mehr angemahnt werden!\n\nMöchten Sie jetzt die Rechnung ins "
                               "Inkassomodul verschieben?"))) {
            HandOverToCollection(ctx_.db, ctx_.ui, *c, newFee_->text(), today);
            Reload();
        }
    }
}

void Tform_mahnlauf::DunSelected() {
    if (!current_ || current_->level >= 3) return;
    // The recipient address is copied to the clipboard on every click, before the fee is checked.
    QApplication::clipboard()->setText(current_->RecipientLines().join(QLatin1Char('\n')));
    const std::optional<double> fee =
        ParseGermanNumber(newFee_->text().isEmpty() ? S("0") : newFee_->text());
    if (!fee || *fee < 0) {
        ctx_.ui.ShowNotice(S("„%1“ ist keine gültige Mahngebühr. Bitte geben Sie einen Betrag wie "
                             "5,00 ein.")
                               .arg(newFee_->text()));
        return;
    }
    DunningLetter letter{*current_, AmountValue(*fee), newDue_->date(), Today()};
    // Starts as NoLetter, so a command that fails before DunNow returns leaves the list as it is.
    DunningOutcome outcome = DunningOutcome::NoLetter;
    store::RunCommand(ctx_.ui, S("Rechnung anmahnen"), [&] {
        // The services refer to the dialog's members; mail_ is whichever module is set at the time
        // of the click.
        DunningServices services{ctx_.db, ctx_.settings, ctx_.ui, *letters_, *mail_};
        outcome = DunNow(services, letter);
    });
    // Reloads only when DunNow produced something; the reload also clears the panel and current_.
    if (outcome != DunningOutcome::NoLetter) Reload();
}

void Tform_mahnlauf::OpenCollection() {
    // A missing window registry and a missing collection window both end in the same notice.
    if (!ctx_.windows || !ctx_.windows->Find(S("Tinkassohaupt"))) {
        ctx_.ui.ShowNotice(
            S("Der Inkassobereich ist in diesem Programm noch nicht enthalten. Die "
              "übergebenen Rechnungen bleiben für ihn gespeichert."));
        return;
    }
    // Opened over this window: hiding a modal dialog would end it.
    ctx_.windows->OpenModal(S("Tinkassohaupt"));
    // Reloaded after OpenModal returns, since invoices may have changed in the collection window.
    Reload();
}

// Fees and periods proposed for the selected invoice come from the settings changed there.
void Tform_mahnlauf::OpenSettings() {
    // Without the settings window, nothing happens and no message is shown.
    if (!ctx_.windows || !ctx_.windows->Find(S("TForm8"))) return;
    ctx_.windows->OpenModal(S("TForm8"));
    // Reload clears the panel, so the next click computes fee and due date from the changed
    // settings.
    Reload();
}

}  // namespace quorvin::receivables
