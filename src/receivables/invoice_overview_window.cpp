/*
 * A maximized modal dialog that lists invoices and resubmissions. A tabbed toolbar and context
 * menus drive the commands; two table models over row vectors feed two views stacked in one
 * QStackedWidget, and the status bar shows a clock and the row count. Lists are loaded through
 * ShowInvoices or ListResubmissions, which run the query inside Run and reset the model. commands_
 * decides which booking and print commands are enabled: each invoice list refresh resets it, and a
 * row click or arrow-key move sets it again. Booking commands act on SelectedInvoice through
 * PaymentBooking and reload the open invoices when something was written. mode_ picks the list
 * that the next program-started show loads.
 */
#include "receivables/invoice_overview_window.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/money.h"
#include "common/program_folder.h"
#include "common/text_utils.h"
#include "common/ui.h"
#include "einvoice/einvoice_files.h"
#include "einvoice/mail_form.h"
#include "invoicing/document_printing.h"
#include "receivables/payment_booking.h"
#include "store/database.h"
#include "store/run_command.h"

namespace quorvin::receivables {

namespace {

// Turns a UTF-8 literal into a QString for the German texts.
QString S(const char* text) { return QString::fromUtf8(text); }

// Name of the invoice editor window that ResubmissionToInvoice looks up in ctx_.windows.
const QString kEditor = QStringLiteral("Tfrm_erstellen");

// The state pictures: 0 open, 1 cancelled or done, 4 paid (2 and 3 are not used by the lists).
QPixmap StateImage(int index) {
    // Draws into a transparent 12x12 pixmap, the icon size set on both views. An index other than
    // 0, 1 or 4 gives an empty transparent image.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case 0:
            p.setPen(QPen(QColor(0x9a, 0x6a, 0x00), 1));
            p.setBrush(QColor(0xff, 0xc1, 0x07));
            p.drawEllipse(QRectF(1, 1, 10, 10));
            break;
        case 1:
            p.setPen(QPen(QColor(0xb0, 0x20, 0x20), 2));
            p.drawLine(QPointF(2, 2), QPointF(10, 10));
            p.drawLine(QPointF(10, 2), QPointF(2, 10));
            break;
        case 4:
            p.setPen(QPen(QColor(0x1e, 0x8c, 0x2e), 2));
            p.drawLine(QPointF(1.5, 6.5), QPointF(4.5, 9.5));
            p.drawLine(QPointF(4.5, 9.5), QPointF(10.5, 2.5));
            break;
        default:
            break;
    }
    return pixmap;
}

// Invalid dates show as an empty cell instead of a formatted date.
QString DateText(const QDate& d) { return d.isValid() ? GermanDate(d) : QString(); }

// A state cell: the picture at the left edge, vertically centred, and the text 30 pixels in.
class StateCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws only the cell background and selection: text, icon and the decoration
        // feature are removed so nothing is painted twice.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        plain.features &= ~QStyleOptionViewItem::HasDecoration;
        // Uses the view's own style when the option names a widget, so a style set on the view
        // applies.
        QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        // The picture comes from the model's DecorationRole; rows without one get only the text.
        const QPixmap image = index.data(Qt::DecorationRole).value<QPixmap>();
        if (!image.isNull())
            painter->drawPixmap(option.rect.left(),
                                option.rect.top() + (option.rect.height() - image.height()) / 2,
                                image);
        const QRect textRect = option.rect.adjusted(30, 0, 0, 0);
        painter->save();
        painter->setPen(option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // The width is the text's width plus 36 pixels for the picture and the 30-pixel offset, so
        // a 40-pixel text asks for 76.
        return {option.fontMetrics.horizontalAdvance(index.data().toString()) + 36, base.height()};
    }
};

}  // namespace

// The invoice list: the columns of the list statement, hidden ones included, in its order.
class InvoiceListModel : public QAbstractTableModel {
  public:
    // Must stay in the order of the header names array and of the cases in data(); ColumnCount is
    // 14.
    enum Column {
        Id,
        Status,
        Rgnr,
        Booked,
        Kunde,
        Date,
        R2,
        Customer,
        Amount,
        Due,
        Part,
        Fees,
        Open,
        Dunning,
        ColumnCount
    };

    InvoiceListModel(QString currency, QObject* parent)
        : QAbstractTableModel(parent), currency_(std::move(currency)) {}

    // Replaces all rows at once. The reset tells attached views to drop their selection and query
    // again.
    void Reset(std::vector<InvoiceRow> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<InvoiceRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: no index has children.
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const names[] = {
            "id",    "Status",    "RGNR",   "Buchungsdatum", "kunde",         "RG-Datum",
            "r2",    "Kunde",     "Betrag", "Zahlungsziel",  "Teilzahlungen", "Mahngebühren",
            "Offen", "Mahnstatus"};
        // section indexes names directly, so this relies on the view asking only for sections 0 to
        // ColumnCount-1.
        return S(names[section]);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Guards against an index that outlived a reset.
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const InvoiceRow& r = rows_[size_t(index.row())];
        // Only the Status column has a picture: r4 0 gets the circle, 1 the cross, 2 the check
        // (StateImage index 4), and any other value none.
        if (role == Qt::DecorationRole && index.column() == Status) {
            if (r.r4 == 0) return StateImage(0);
            if (r.r4 == 1) return StateImage(1);
            if (r.r4 == 2) return StateImage(4);
            return {};
        }
        // Number and money columns are right-aligned, all others left.
        if (role == Qt::TextAlignmentRole) {
            switch (index.column()) {
                case Rgnr:
                case Amount:
                case Part:
                case Fees:
                case Open:
                    return int(Qt::AlignRight | Qt::AlignVCenter);
                default:
                    return int(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case Id:
                return r.id;
            case Status:
                return InvoiceStateText(r.r4);
            case Rgnr:
                return r.rn;
            case Booked:
                return r.zahlungseingang;
            case Kunde:
                return r.kunde;
            case Date:
                return DateText(r.r1);
            case R2:
                return r.r2;
            case Customer:
                return r.r3;
            case Amount:
                return Money(r.r5);
            case Due:
                return DateText(r.r6);
            case Part:
                return Money(r.teil);
            case Fees:
                return Money(r.mahn);
            case Open:
                // Unlike the other money columns, Open goes through OpenAmountText, which shows
                // zero for paid rows.
                return OpenAmountText(r, currency_);
            case Dunning:
                return DunningStateText(r.r7);
            default:
                return {};
        }
    }

  private:
    // FormatMoney plus a space and the currency symbol.
    QString Money(double v) const { return FormatMoney(v) + QLatin1Char(' ') + currency_; }

    QString currency_;
    std::vector<InvoiceRow> rows_;
};

// The resubmission list. As in the invoice model, its header array and the cases in data() follow
// the Column enum.
class ResubmissionListModel : public QAbstractTableModel {
  public:
    enum Column { Status, Id, Due, Date, Rn, Customer, Amount, KdId, RgId, ColumnCount };

    ResubmissionListModel(QString currency, QObject* parent)
        : QAbstractTableModel(parent), currency_(std::move(currency)) {}

    // today is stored with the rows, so the yellow marking reflects the date of the last reload,
    // not of each repaint.
    void Reset(std::vector<ResubmissionRow> rows, QDate today) {
        beginResetModel();
        rows_ = std::move(rows);
        today_ = today;
        endResetModel();
    }
    const std::vector<ResubmissionRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const names[] = {
            "Status",       "id",    "Datum der WV",    "Datum der Rechnung",
            "Rechnungsnr.", "Kunde", "Rechnungsbetrag", "kd_id",
            "rg_id"};
        return S(names[section]);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(rows_.size())) return {};
        const ResubmissionRow& r = rows_[size_t(index.row())];
        // Status 0 gets the open picture, 1 the cross, anything else none.
        if (role == Qt::DecorationRole && index.column() == Status)
            return r.status == 0 ? StateImage(0) : r.status == 1 ? StateImage(1) : QVariant();
        // The resubmission date cell turns yellow for an open resubmission dated before today_.
        if (role == Qt::BackgroundRole && index.column() == Due && ResubmissionOverdue(r, today_))
            return QColor(Qt::yellow);
        if (role == Qt::TextAlignmentRole)
            return int((index.column() == Amount || index.column() == Rn ? Qt::AlignRight
                                                                         : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case Status:
                return ResubmissionStateText(r.status);
            case Id:
                return r.id;
            case Due:
                return DateText(r.datum);
            case Date:
                return DateText(r.r1);
            case Rn:
                return r.rn;
            case Customer:
                return r.r3;
            case Amount:
                return FormatMoney(r.r5) + QLatin1Char(' ') + currency_;
            case KdId:
                return r.kdId;
            case RgId:
                return r.rgId;
            default:
                return {};
        }
    }

  private:
    QString currency_;
    std::vector<ResubmissionRow> rows_;
    QDate today_;
};

// Delegates with null prompts and a null mail module, so the dialog builds its own Qt prompts and
// configured mail module.
Tform_uebersicht_rechnungen::Tform_uebersicht_rechnungen(AppContext& ctx, QWidget* parent)
    : Tform_uebersicht_rechnungen(ctx, nullptr, nullptr, parent) {}

// A given mail module is only borrowed; without one, ownedMail_ holds a ConfiguredMailModule and
// mail_ points at it. booking_ is built from *prompts_, so prompts_ must be initialised first,
// which depends on the members' declaration order.
Tform_uebersicht_rechnungen::Tform_uebersicht_rechnungen(AppContext& ctx,
                                                         std::unique_ptr<PaymentPrompts> prompts,
                                                         devices::MailModule* mail, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      printer_(std::make_unique<invoicing::DocumentPrinter>(ctx, this)),
      ownedMail_(mail ? nullptr
                      : std::make_unique<devices::ConfiguredMailModule>(ctx.settings, ctx.ui)),
      mail_(mail ? mail : ownedMail_.get()),
      prompts_(prompts ? std::move(prompts) : MakeQtPaymentPrompts(ctx, this)),
      booking_(std::make_unique<PaymentBooking>(ctx, *prompts_)) {
    // The printer's export hook is set before any command can print.
    printer_->SetExportHook(einvoice::MailFormHook(ctx));
    Build();
}

Tform_uebersicht_rechnungen::~Tform_uebersicht_rechnungen() = default;

// A text-only tool button parented to the dialog; its object name lets Button() find it.
QToolButton* Tform_uebersicht_rechnungen::MakeButton(const QString& text, const QString& name,
                                                     const std::function<void()>& command) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumHeight(40);
    connect(b, &QToolButton::clicked, this, command);
    return b;
}

// An action with an empty key sequence is not added to the dialog; the caller puts it into a menu.
QAction* Tform_uebersicht_rechnungen::MakeAction(const QString& text, const QString& name,
                                                 const QKeySequence& key,
                                                 const std::function<void()>& command) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);  // the keys work without the menu open
    }
    connect(a, &QAction::triggered, this, command);
    return a;
}

// One toolbar tab: the buttons in a row, pushed to the left by a trailing stretch.
QWidget* Tform_uebersicht_rechnungen::BuildToolbarPage(const std::vector<QToolButton*>& buttons) {
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    for (QToolButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return page;
}

void Tform_uebersicht_rechnungen::Build() {
    setWindowTitle(S("Übersicht Rechnungen"));
    setWindowState(Qt::WindowMaximized);
    setModal(true);
    resize(1200, 800);

    auto* all =
        MakeButton(S("Alle Rechnungen anzeigen"), S("allInvoices"), [this] { ListAllInvoices(); });
    auto* open = MakeButton(S("Nur offene Rechnungen anzeigen"), S("openInvoices"),
                            [this] { ListOpenInvoices(); });
    printButton_ = MakeButton(S("Rechnung drucken"), S("printInvoice"), [this] { PrintInvoice(); });
    deliveryButton_ = MakeButton(S("Lieferschein drucken"), S("printDeliveryNote"),
                                 [this] { PrintDeliveryNote(); });
    auto* search =
        MakeButton(S("Rechnung suchen"), S("searchInvoice"), [this] { SearchInvoices(); });
    auto* help = MakeButton(S("Hilfe aufrufen"), S("help"), [this] {
        OpenInBrowser(ctx_.ui,
                      QUrl::fromLocalFile(ctx_.folder.File(S("help/rechnungsverwaltung.html"))),
                      S("die Hilfe"));
    });
    auto* quit = MakeButton(S("Beenden"), S("quit"), [this] { close(); });

    // The five buttons of the "Rechnungen buchen" tab. ApplyCommands enables or disables them
    // together from commands_.bookingButtons.
    bookingButtons_ = {
        MakeButton(S("Komplett buchen"), S("bookFull"), [this] { BookFull(); }),
        MakeButton(S("Teilbetrag buchen"), S("bookPart"), [this] { BookPart(); }),
        MakeButton(S("mit Skonto buchen"), S("bookCashDiscount"),
                   [this] { BookWithCashDiscount(); }),
        MakeButton(S("Mahngebühren ausbuchen"), S("writeOffFees"), [this] { WriteOffFees(); }),
        MakeButton(S("Stornieren"), S("cancelInvoice"), [this] { CancelInvoice(); }),
    };

    auto* allResubmissions = MakeButton(S("Alle Wiedervorlagen anzeigen"), S("allResubmissions"),
                                        [this] { ListResubmissions(); });
    toInvoiceButton_ = MakeButton(S("Wiedervorlage -> Rechnung"), S("resubmissionToInvoice"),
                                  [this] { ResubmissionToInvoice(); });

    toolbar_ = new QTabWidget(this);
    toolbar_->setObjectName(S("toolbar"));
    toolbar_->addTab(
        BuildToolbarPage({all, open, printButton_, deliveryButton_, search, help, quit}),
        S("Rechnungsverwaltung "));
    toolbar_->addTab(BuildToolbarPage(bookingButtons_), S("Rechnungen buchen"));
    toolbar_->addTab(BuildToolbarPage({allResubmissions, toInvoiceButton_}),
                     S("Wiedervorlagenverwaltung"));
    toolbar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only a click on a tab runs its list command; switching pages from code does not.
    connect(toolbar_->tabBar(), &QTabBar::tabBarClicked, this, [this](int tab) {
        // The first tab lists only open invoices, not all; the booking tab (1) loads nothing.
        if (tab == 0) ListOpenInvoices();
        if (tab == 2) ListResubmissions();
    });

    invoiceModel_ = new InvoiceListModel(ctx_.currencySymbol, this);
    invoiceView_ = new QTableView(this);
    invoiceView_->setObjectName(S("invoiceList"));
    invoiceView_->setAccessibleName(S("Rechnungen"));
    invoiceView_->setModel(invoiceModel_);
    resubmissionModel_ = new ResubmissionListModel(ctx_.currencySymbol, this);
    resubmissionView_ = new QTableView(this);
    resubmissionView_->setObjectName(S("resubmissionList"));
    resubmissionView_->setAccessibleName(S("Wiedervorlagen"));
    resubmissionView_->setModel(resubmissionModel_);
    // Shared settings for both views. The event filter sends their keys to eventFilter below.
    for (QTableView* v : {invoiceView_, resubmissionView_}) {
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        v->verticalHeader()->hide();
        // Every column stretches first; the columns listed below then switch to fitting their
        // contents.
        v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        v->setIconSize(QSize(12, 12));
        v->setWordWrap(false);
        v->installEventFilter(this);
    }
    using IC = InvoiceListModel;
    using RC = ResubmissionListModel;
    invoiceView_->setItemDelegateForColumn(IC::Status, new StateCellDelegate(invoiceView_));
    resubmissionView_->setItemDelegateForColumn(RC::Status,
                                                new StateCellDelegate(resubmissionView_));
    // Id, customer id and r2 stay in the model for the code but are not shown.
    for (int c : {IC::Id, IC::Kunde, IC::R2}) invoiceView_->setColumnHidden(c, true);
    for (int c : {RC::Id, RC::KdId, RC::RgId}) resubmissionView_->setColumnHidden(c, true);
    for (int c : {RC::Status, RC::Due, RC::Date, RC::Rn, RC::Amount})
        resubmissionView_->horizontalHeader()->setSectionResizeMode(c,
                                                                    QHeaderView::ResizeToContents);
    invoiceView_->horizontalHeader()->setSectionResizeMode(IC::Customer, QHeaderView::Stretch);
    for (int c : {IC::Status, IC::Rgnr, IC::Date, IC::Due, IC::Dunning, IC::Amount, IC::Part,
                  IC::Fees, IC::Open, IC::Booked})
        invoiceView_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    connect(invoiceView_, &QTableView::clicked, this,
            [this](const QModelIndex& i) { ClickInvoice(i.row()); });
    // The first click of a double click has already selected the row, so PrintInvoice finds it.
    connect(invoiceView_, &QTableView::doubleClicked, this, [this] { PrintInvoice(); });
    connect(resubmissionView_, &QTableView::clicked, this,
            [this](const QModelIndex& i) { ClickResubmission(i.row()); });

    // Menu-only actions, without keys.
    printAction_ =
        MakeAction(S("Rechnung drucken"), S("menuPrintInvoice"), {}, [this] { PrintInvoice(); });
    mailAction_ = MakeAction(S("Rechnung per Mail versenden"), S("menuMailInvoice"), {},
                             [this] { MailInvoice(); });
    auto* saveEInvoice = MakeAction(S("E-Rechnung speichern"), S("menuSaveEInvoice"), {},
                                    [this] { SaveEInvoice(); });
    deliveryAction_ = MakeAction(S("Lieferschein drucken"), S("menuPrintDeliveryNote"), {},
                                 [this] { PrintDeliveryNote(); });
    // F5 to F8. They are kept in bookingActions_ so ApplyCommands can enable them from
    // commands_.bookingMenu.
    bookingActions_ = {
        MakeAction(S("Rechnung komplett buchen"), S("menuBookFull"), QKeySequence(Qt::Key_F5),
                   [this] { BookFull(); }),
        MakeAction(S("Teilbetrag buchen"), S("menuBookPart"), QKeySequence(Qt::Key_F6),
                   [this] { BookPart(); }),
        MakeAction(S("mit Skonto buchen"), S("menuBookCashDiscount"), QKeySequence(Qt::Key_F7),
                   [this] { BookWithCashDiscount(); }),
        MakeAction(S("Mahngebühren ausbuchen"), S("menuWriteOffFees"), QKeySequence(Qt::Key_F8),
                   [this] { WriteOffFees(); }),
    };
    cancelAction_ = MakeAction(S("Rechnung Stornieren"), S("menuCancelInvoice"),
                               QKeySequence(Qt::Key_F9), [this] { CancelInvoice(); });
    // Ctrl+F11 and Ctrl+F12 are in no menu and ApplyCommands never touches them; only the
    // selection gates them.
    MakeAction(S("Als storniert markieren"), S("markCancelled"),
               QKeySequence(Qt::CTRL | Qt::Key_F11), [this] { MarkCancelled(); });
    MakeAction(S("Wieder öffnen"), S("reopen"), QKeySequence(Qt::CTRL | Qt::Key_F12),
               [this] { Reopen(); });

    invoiceMenu_ = new QMenu(this);
    invoiceMenu_->addAction(printAction_);
    invoiceMenu_->addAction(mailAction_);
    invoiceMenu_->addAction(saveEInvoice);
    invoiceMenu_->addSeparator();
    invoiceMenu_->addAction(deliveryAction_);
    invoiceMenu_->addSeparator();
    for (QAction* a : bookingActions_) invoiceMenu_->addAction(a);
    invoiceMenu_->addSeparator();
    invoiceMenu_->addAction(cancelAction_);
    connect(invoiceView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The delivery note entry is hidden while the list is empty; the enabled states come from
        // ApplyCommands.
        deliveryAction_->setVisible(invoiceModel_->rowCount() > 0);
        invoiceMenu_->popup(invoiceView_->viewport()->mapToGlobal(at));
    });

    fromResubmissionAction_ = MakeAction(S("Rechnung aus WV erzeugen"), S("menuFromResubmission"),
                                         {}, [this] { ResubmissionToInvoice(); });
    removeResubmissionAction_ =
        MakeAction(S("Wiedervorlage entfernen"), S("menuRemoveResubmission"), {},
                   [this] { RemoveResubmission(); });
    resubmissionMenu_ = new QMenu(this);
    resubmissionMenu_->addAction(fromResubmissionAction_);
    resubmissionMenu_->addSeparator();
    resubmissionMenu_->addAction(removeResubmissionAction_);
    connect(resubmissionView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // With no selection the menu still opens, and its commands then do nothing because
                // they check the selection.
                const auto r = SelectedResubmission();
                if (r && r->status != 0) return;  // a done resubmission has no menu
                fromResubmissionAction_->setVisible(resubmissionModel_->rowCount() > 0);
                resubmissionMenu_->popup(resubmissionView_->viewport()->mapToGlobal(at));
            });

    // Page 0 holds the invoices and page 1 the resubmissions; ListPage reports the current page.
    lists_ = new QStackedWidget(this);
    lists_->addWidget(invoiceView_);
    lists_->addWidget(resubmissionView_);

    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(false);
    dateLabel_ = new QLabel(this);
    timeLabel_ = new QLabel(this);
    statusText_ = new QLabel(this);
    statusText_->setObjectName(S("statusText"));
    statusBar_->addWidget(dateLabel_);
    statusBar_->addWidget(timeLabel_);
    statusBar_->addWidget(statusText_, 1);
    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, &Tform_uebersicht_rechnungen::UpdateClock);
    clock->start(1000);
    // Called right away so the labels are not empty for the first second.
    UpdateClock();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(lists_, 1);
    layout->addWidget(statusBar_);

    // commands_ starts from OverviewCommands' defaults; the first list load replaces them through
    // CommandsAfterRefresh.
    ApplyCommands();
    // No resubmission is selected yet.
    toInvoiceButton_->setEnabled(false);
}

void Tform_uebersicht_rechnungen::UpdateClock() {
    const QDateTime now = QDateTime::currentDateTime();
    dateLabel_->setText(now.date().toString(S("dd.MM.yyyy")));
    timeLabel_->setText(now.time().toString(S("hh:mm:ss")));
}

// Every database command goes through RunCommand with the window's UI, and this returns whatever
// RunCommand reports.
bool Tform_uebersicht_rechnungen::Run(const QString& context,
                                      const std::function<void()>& command) {
    return store::RunCommand(ctx_.ui, context, command);
}

void Tform_uebersicht_rechnungen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show coming from the window system, such as restoring from minimized, keeps the current
    // list; only a show started by the program reloads.
    if (event->spontaneous()) return;
    // mode_ "WV", set by ShowResubmissions, opens on the resubmission list; otherwise all invoices
    // are listed.
    if (mode_ == QLatin1String("WV"))
        ListResubmissions();
    else
        ListAllInvoices();
}

void Tform_uebersicht_rechnungen::done(int result) {
    // Cleared on every close, so the next opening shows invoices unless ShowResubmissions is
    // called again.
    mode_.clear();
    QDialog::done(result);
}

void Tform_uebersicht_rechnungen::ShowResubmissions() {
    mode_ = S("WV");
    toolbar_->setCurrentIndex(2);
    // While the dialog is hidden, showEvent loads the list when it appears.
    if (isVisible()) ListResubmissions();
}

int Tform_uebersicht_rechnungen::ListPage() const { return lists_->currentIndex(); }

// Lookups by object name, used by tests; the result is null when nothing has that name.
QAction* Tform_uebersicht_rechnungen::Action(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

QToolButton* Tform_uebersicht_rechnungen::Button(const QString& objectName) const {
    return findChild<QToolButton*>(objectName);
}

// The single place that maps commands_ onto widgets: booking buttons, booking actions, print
// buttons, the print, delivery and mail actions, and cancel. Call it after each change to
// commands_.
void Tform_uebersicht_rechnungen::ApplyCommands() {
    for (QToolButton* b : bookingButtons_) b->setEnabled(commands_.bookingButtons);
    for (QAction* a : bookingActions_) a->setEnabled(commands_.bookingMenu);
    printButton_->setEnabled(commands_.printButtons);
    deliveryButton_->setEnabled(commands_.printButtons);
    for (QAction* a : {printAction_, deliveryAction_, mailAction_})
        a->setEnabled(commands_.printMenu);
    cancelAction_->setEnabled(commands_.cancelMenu);
}

void Tform_uebersicht_rechnungen::ShowInvoices(
    const std::function<std::vector<InvoiceRow>()>& load) {
    // Switches to the invoice page and turns off the row commands before loading, so nothing acts
    // on a row from the previous list.
    lists_->setCurrentIndex(0);
    commands_ = CommandsAfterRefresh(commands_);
    ApplyCommands();
    std::vector<InvoiceRow> rows;
    // If the load fails, rows stays empty and the list shows empty with a count of 0.
    Run(S("Rechnungen anzeigen"), [&] { rows = load(); });
    invoiceModel_->Reset(std::move(rows));
    // Selection and current index are cleared, so arrow keys start without a chosen row and the
    // commands stay off until a row is chosen.
    invoiceView_->clearSelection();
    invoiceView_->setCurrentIndex({});
    statusText_->setText(S("%1 Rechnungen").arg(invoiceModel_->rowCount()));
}

void Tform_uebersicht_rechnungen::ListAllInvoices() {
    // The toolbar returns to the first tab after the load.
    ShowInvoices([this] { return receivables::ListAllInvoices(ctx_.db); });
    toolbar_->setCurrentIndex(0);
}

void Tform_uebersicht_rechnungen::ListOpenInvoices() {
    ShowInvoices([this] { return receivables::ListOpenInvoices(ctx_.db); });
    // With open rows the booking tab comes forward; with none, the first tab does.
    toolbar_->setCurrentIndex(invoiceModel_->rowCount() > 0 ? 1 : 0);
}

void Tform_uebersicht_rechnungen::SearchInvoices() {
    // The empty default gives an empty input field; cancelling gives no answer and nothing runs.
    const auto answer = ctx_.ui.AskText(
        S("Rechnungssuche"),
        S("Bitte den Suchbegriff eingeben! \r\n\r\nEs kann nach allen Kundendaten gesucht "
          "werden!\r\nMöglich sind Name, Firma, Ort oder Postleitzahl - oder die "
          "Rechnungsnummer!"),
        {});
    if (answer) SearchInvoices(*answer);
}

void Tform_uebersicht_rechnungen::SearchInvoices(const QString& term) {
    // An empty term is ignored and the current list stays.
    if (term.isEmpty()) return;
    // A failed search says so: an empty list would read as "nothing found".
    ShowInvoices([&] { return receivables::SearchInvoices(ctx_.db, term); });
}

// The row is returned by value, so it stays valid after a later Reset of the model.
std::optional<InvoiceRow> Tform_uebersicht_rechnungen::SelectedInvoice() const {
    const QModelIndexList rows = invoiceView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const int row = rows.front().row();
    // Guards against a selection left over from a model that has since shrunk.
    if (row < 0 || row >= invoiceModel_->rowCount()) return std::nullopt;
    return invoiceModel_->Rows()[size_t(row)];
}

std::optional<ResubmissionRow> Tform_uebersicht_rechnungen::SelectedResubmission() const {
    const QModelIndexList rows = resubmissionView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const int row = rows.front().row();
    if (row < 0 || row >= resubmissionModel_->rowCount()) return std::nullopt;
    return resubmissionModel_->Rows()[size_t(row)];
}

void Tform_uebersicht_rechnungen::ClickInvoice(int row) {
    if (row < 0 || row >= invoiceModel_->rowCount()) return;
    // Selecting here also covers calls from eventFilter and from tests, which do not go through
    // the view's click.
    invoiceView_->selectRow(row);
    const InvoiceRow& r = invoiceModel_->Rows()[size_t(row)];
    commands_ = CommandsAfterRowClick(r);
    ApplyCommands();
    // An open invoice (r4 0) brings the booking tab forward.
    if (r.r4 == 0) toolbar_->setCurrentIndex(1);
}

void Tform_uebersicht_rechnungen::ClickResubmission(int row) {
    if (row < 0 || row >= resubmissionModel_->rowCount()) return;
    resubmissionView_->selectRow(row);
    // Only an open resubmission can become an invoice.
    toInvoiceButton_->setEnabled(resubmissionModel_->Rows()[size_t(row)].status == 0);
}

void Tform_uebersicht_rechnungen::PrintInvoice() {
    const auto r = SelectedInvoice();
    if (!r) return;
    // A double click, Return, the toolbar and the menu all end here, printing by invoice id.
    Run(S("Rechnung drucken"), [&] { printer_->ReprintInvoice(r->id); });
}

void Tform_uebersicht_rechnungen::PrintDeliveryNote() {
    const auto r = SelectedInvoice();
    if (!r) return;
    Run(S("Lieferschein drucken"), [&] { printer_->PrintDeliveryNote(r->id); });
}

void Tform_uebersicht_rechnungen::MailInvoice() {
    const auto r = SelectedInvoice();
    if (!r) return;
    Run(S("Rechnung per Mail versenden"),
        [&] { receivables::MailInvoice(ctx_, *printer_, *mail_, r->id); });
}

void Tform_uebersicht_rechnungen::SaveEInvoice() {
    const auto r = SelectedInvoice();
    if (!r) return;
    Run(S("E-Rechnung speichern"), [&] {
        // The e-invoice goes by invoice number rn, not the row id, for both the PDF and the save.
        einvoice::SaveEInvoice(ctx_, einvoice::DocumentKind::Invoice, r->rn,
                               einvoice::InvoicePdf(ctx_, r->rn));
    });
}

// Runs one PaymentBooking method on the selected invoice's id through a member pointer; for
// example, BookFull on a row with id 42 calls booking_->BookFull(42). Only when the method returns
// true is the open list loaded again, which also switches the window to that list.
void Tform_uebersicht_rechnungen::Book(const QString& context,
                                       bool (PaymentBooking::*booking)(qint64)) {
    const auto r = SelectedInvoice();
    if (!r) return;
    bool written = false;
    Run(context, [&] { written = ((*booking_).*booking)(r->id); });
    if (written) ListOpenInvoices();
}

void Tform_uebersicht_rechnungen::BookFull() {
    // Runs when either the buttons or the menu are enabled. After a refresh both are off, so F5
    // alone does nothing until a row is clicked.
    if (commands_.bookingMenu || commands_.bookingButtons)
        Book(S("Komplett buchen"), &PaymentBooking::BookFull);
}
void Tform_uebersicht_rechnungen::BookPart() {
    if (commands_.bookingMenu || commands_.bookingButtons)
        Book(S("Teilbetrag buchen"), &PaymentBooking::BookPart);
}
void Tform_uebersicht_rechnungen::BookWithCashDiscount() {
    if (commands_.bookingMenu || commands_.bookingButtons)
        Book(S("mit Skonto buchen"), &PaymentBooking::BookWithCashDiscount);
}
void Tform_uebersicht_rechnungen::WriteOffFees() {
    if (commands_.bookingMenu || commands_.bookingButtons)
        Book(S("Mahngebühren ausbuchen"), &PaymentBooking::WriteOffFees);
}
void Tform_uebersicht_rechnungen::CancelInvoice() {
    // No commands_ check here; the selection alone gates cancelling.
    Book(S("Stornieren"), &PaymentBooking::Cancel);
}
void Tform_uebersicht_rechnungen::MarkCancelled() {
    Book(S("Rechnung stornieren"), &PaymentBooking::MarkCancelled);
}
void Tform_uebersicht_rechnungen::Reopen() { Book(S("Rechnung öffnen"), &PaymentBooking::Reopen); }

void Tform_uebersicht_rechnungen::ListResubmissions() {
    // Shows page 1 and the third toolbar tab, and keeps the convert button off until a row is
    // clicked.
    lists_->setCurrentIndex(1);
    toolbar_->setCurrentIndex(2);
    toInvoiceButton_->setEnabled(false);
    std::vector<ResubmissionRow> rows;
    Run(S("Alle Wiedervorlagen anzeigen"), [&] { rows = receivables::ListResubmissions(ctx_.db); });
    // Overdue marking is computed against the real current date.
    resubmissionModel_->Reset(std::move(rows), QDate::currentDate());
    resubmissionView_->clearSelection();
    statusText_->setText(S("%1 Wiedervorlagen").arg(resubmissionModel_->rowCount()));
}

void Tform_uebersicht_rechnungen::ResubmissionToInvoice() {
    const auto r = SelectedResubmission();
    // A done resubmission cannot be converted, whichever path called this.
    if (!r || r->status != 0) return;
    // Without a window registry or an editor window, the user is told and nothing changes.
    QWidget* editor = ctx_.windows ? ctx_.windows->Find(kEditor) : nullptr;
    if (!editor) {
        ctx_.ui.ShowNotice(
            S("Die Rechnungslegung ist in dieser Programmversion noch nicht "
              "verfügbar."));
        return;
    }
    editor->setWindowModality(Qt::ApplicationModal);
    editor->showMaximized();
    editor->raise();
    editor->activateWindow();
    // Calls the editor's LoadFromModel by name, with 2 as the first argument, then the invoice id
    // and the customer id. By now the editor is already shown modal and maximized.
    QMetaObject::invokeMethod(editor, "LoadFromModel", Q_ARG(int, 2), Q_ARG(qint64, r->rgId),
                              Q_ARG(qint64, r->kdId));
    // The resubmission is marked done right after the editor is loaded, whatever the user then
    // does in the editor.
    Run(S("Wiedervorlage -> Rechnung"), [&] { SetResubmissionDone(ctx_.db, r->id); });
    ListResubmissions();
}

void Tform_uebersicht_rechnungen::RemoveResubmission() {
    const auto r = SelectedResubmission();
    if (!r) return;
    // Marks the resubmission done instead of deleting it. The notice and the refresh follow only
    // when Run returns true.
    if (!Run(S("Wiedervorlage entfernen"), [&] { SetResubmissionDone(ctx_.db, r->id); })) return;
    ctx_.ui.ShowNotice(S("Die Rechnung wurde aus der Wiedervorlage entfernt!"));
    ListResubmissions();
    // Brings the dialog back to the front after the notice.
    raise();
    activateWindow();
}

bool Tform_uebersicht_rechnungen::eventFilter(QObject* watched, QEvent* event) {
    // Key presses reach this filter before the view handles them.
    if (watched == invoiceView_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter prints the selected invoice instead of moving the current row.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            PrintInvoice();
            return true;
        }
        const QString text = key->text();
        // Any printable key without Ctrl or Alt opens the search dialog. The key itself is
        // consumed and not passed into the search field.
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            SearchInvoices();
            return true;
        }
    }
    if ((watched == invoiceView_ || watched == resubmissionView_) &&
        event->type() == QEvent::KeyRelease) {
        // Moving with the arrow keys selects like a click.
        auto* key = static_cast<QKeyEvent*>(event);
        // Handled on release because the view moves its current index while it processes the
        // press, which comes after this filter. A row of -1, when there is no current index, is
        // ignored by the click handlers.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
            key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown ||
            key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
            auto* view = static_cast<QTableView*>(watched);
            const int row = view->currentIndex().row();
            if (watched == invoiceView_)
                ClickInvoice(row);
            else
                ClickResubmission(row);
        }
    }
    // All other events go on to the normal handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace quorvin::receivables
