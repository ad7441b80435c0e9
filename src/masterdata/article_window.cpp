/*
 * Builds and runs the article management dialog. It has a product-group list, a searchable article
 * table, and tabs for the current article's details, export and import, and extras. The table
 * shows an ArticleList through ArticleTableModel. The list decides what to read, and ReadRows
 * either reads at once or hands the query to an ArticleLoader, whose chunks come back through
 * RowsArrived and RowsComplete. currentId_ names the article in the detail fields, and shown_
 * holds what those fields last displayed, so SavePending writes back only real changes. Most
 * commands call SavePending first and stop when a value is refused. updatingSelection_ is set
 * around every programmatic selection so the table's row signal does not re-enter SelectRow.
 */
#include "masterdata/article_window.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/money.h"
#include "masterdata/article_export.h"
#include "masterdata/article_loader.h"
#include "masterdata/new_article_dialog.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

namespace {

// Used as the window title and as the context text passed to Run by the general commands.
const QString kCaption = QStringLiteral("Artikelverwaltung");
// Window names looked up through ctx_.windows; UpdateLaterCommands enables a button only when a
// window under its name is found.
const QString kSupplierWindow = QStringLiteral("Tlieferanten");
const QString kBarcodeWindow = QStringLiteral("TForm10");
const QString kImportWindow = QStringLiteral("TForm4");

// Target folder for both the CSV and the HTML export.
QString Desktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

// A spreadsheet program answers for CSV files on this desktop.
bool SpreadsheetRegistered() {
    // Asks xdg-mime for the default handler of text/csv. The answer counts only if the tool exits
    // with 0 and prints a non-empty name.
    QProcess mime;
    mime.start(QStringLiteral("xdg-mime"),
               {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/csv")});
    // A tool that fails to start, or does not finish within 3000 ms, makes waitForFinished return
    // false, which is treated as no spreadsheet.
    if (!mime.waitForFinished(3000)) return false;
    return mime.exitCode() == 0 && !mime.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

// Read-only flat table over the dialog's ArticleList. shown_ counts the rows the view has been
// told about. It can trail list_.Count() until Reset or RowsAdded brings the view up to date.
class ArticleTableModel : public QAbstractTableModel {
  public:
    ArticleTableModel(const ArticleList& list, QString currency, QObject* parent)
        : QAbstractTableModel(parent), list_(list), currency_(std::move(currency)) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // Reports shown_ rather than the list's count, so rows appended to the list are not
        // visible before beginInsertRows announces them.
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(ArticleList::Columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) {
            // Line breaks in column 2 collapse to one space each run, e.g. "a\r\nb" becomes "a b",
            // so the cell stays on one line.
            QString text = ArticleList::CellText(list_.At(index.row()), index.column(), currency_);
            if (index.column() == 2)
                text.replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" "));
            return text;
        }
        // Columns 3 through 8 are right-aligned.
        if (role == Qt::TextAlignmentRole && index.column() >= 3 && index.column() <= 8) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole) {
            // Indexes Columns() directly by section, which holds because columnCount is that
            // vector's size.
            return ArticleList::Columns()[section].caption;
        }
        return QAbstractTableModel::headerData(section, o, role);
    }
    // Full reset for when the list was replaced, filtered or reordered; the view rereads every row
    // and shown_ catches up to the list.
    void Reset() {
        beginResetModel();
        shown_ = list_.Count();
        endResetModel();
    }
    // Rows arriving while a load runs are only ever added behind the visible ones.
    void RowsAdded() {
        if (list_.Count() <= shown_) return;
        // Example: shown_ 50 and Count 80 announce rows 50 to 79, after which shown_ becomes 80.
        beginInsertRows({}, shown_, list_.Count() - 1);
        shown_ = list_.Count();
        endInsertRows();
    }

  private:
    // A reference to the dialog's own list, so the model reads it live and never copies it.
    const ArticleList& list_;
    int shown_ = 0;
    QString currency_;
};

// Builds every widget but loads no data; showEvent's Reset fills the list, groups and suppliers on
// each non-spontaneous showing.
Tartikelhaupt::Tartikelhaupt(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tartikelhaupt"));
    setWindowTitle(kCaption);
    setModal(true);

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    // Creates a toolbar button connected to slot. The accessible name has line breaks replaced by
    // spaces. The button is returned so those whose target window may be absent can be kept for
    // UpdateLaterCommands.
    const auto tool = [&](const QString& text, auto slot) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setAutoRaise(false);
        b->setMinimumHeight(44);
        b->setAccessibleName(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        connect(b, &QToolButton::clicked, this, slot);
        toolbar->addWidget(b);
        return b;
    };
    tool(QStringLiteral("Neu anlegen"), &Tartikelhaupt::NewArticle);
    tool(QStringLiteral("Alle Artikel anzeigen"), &Tartikelhaupt::ShowAllArticles);
    tool(QStringLiteral("Mehrwertsteueranpassung"), &Tartikelhaupt::AdjustVat);
    // Saves first, opens the supplier window modally, then reloads the supplier choices and
    // rereads the list, keeping the current article selected.
    supplierButtons_ << tool(QStringLiteral("Lieferantenverwaltung"), [this] {
        Run(QStringLiteral("Lieferantenverwaltung"), [&] {
            if (!SavePending() || !ctx_.windows) return;
            ctx_.windows->OpenModal(kSupplierWindow);
            ReloadSuppliers();
            Requery();
            ListChanged(currentId_);
        });
    });
    // Hands the current article id to the label window's SetArticle through the meta-object system
    // before that window opens modally.
    barcodeButton_ = tool(QStringLiteral("Barcode - Etiketten\nausdrucken"), [this] {
        if (!SavePending() || !ctx_.windows) return;
        if (QWidget* labels = ctx_.windows->Find(kBarcodeWindow)) {
            QMetaObject::invokeMethod(labels, "SetArticle", Q_ARG(qint64, currentId_));
        }
        // QDialog::hide() would end this window's own modal run; step aside without it.
        QWidget::setVisible(false);
        ctx_.windows->OpenModal(kBarcodeWindow);
        // Brings this window back once the label window's modal run has returned.
        show();
    });
    toolbar->addStretch();

    // Product groups.
    groups_ = new QListWidget(this);
    groups_->setAccessibleName(QStringLiteral("Warengruppen"));
    groups_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Filters by the group name stored in UserRole, not by the item's display text.
    connect(groups_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FilterGroup(groups_->row(item)); });
    connect(groups_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Warengruppe löschen"), this, &Tartikelhaupt::DeleteGroup);
        menu.exec(groups_->viewport()->mapToGlobal(at));
    });
    auto* newGroup = new QPushButton(QStringLiteral("Neue Warengruppe"), this);
    connect(newGroup, &QPushButton::clicked, this, &Tartikelhaupt::NewGroup);
    auto* groupBox = new QGroupBox(QStringLiteral("Warengruppen"), this);
    auto* groupLayout = new QVBoxLayout(groupBox);
    groupLayout->addWidget(groups_);
    groupLayout->addWidget(newGroup);

    // Search and list.
    search_ = new QLineEdit(this);
    search_->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(QStringLiteral("&Wildcard-Suche Artikelname"), this);
    searchLabel->setBuddy(search_);
    // textEdited fires only on typing, so search_->clear() in Reset starts no search.
    connect(search_, &QLineEdit::textEdited, this, &Tartikelhaupt::Search);
    status_ = new QLabel(this);

    // Gets the database location rather than the connection, because the loader reads on its own
    // connection in a worker thread.
    loader_ = new ArticleLoader(ctx_.db.Where(), this);
    connect(loader_, &ArticleLoader::Chunk, this, &Tartikelhaupt::RowsArrived);
    connect(loader_, &ArticleLoader::Finished, this, &Tartikelhaupt::RowsComplete);
    // A failed load is shown and then handled like a finished one, so pending selection is settled
    // and the count stops saying the load is running.
    connect(loader_, &ArticleLoader::Failed, this, [this](const QString& error) {
        ctx_.ui.ShowErrorNotice(kCaption, error);
        RowsComplete();
    });
    // The model reads list_ by reference; it must be created before the view is given it.
    model_ = new ArticleTableModel(list_, ctx_.currencySymbol, this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setAccessibleName(QStringLiteral("Artikelliste"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    // Rows have one fixed height (font height plus 6), so the view does not size each row of a
    // long list separately.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setColumnWidth(0, 110);
    table_->setColumnWidth(1, 170);
    table_->setColumnWidth(2, 200);
    table_->setColumnWidth(3, 55);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Header clicks sort through the list's query (SortByColumn), not through the view.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tartikelhaupt::SortByColumn);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Only user-driven row changes reach SelectRow; programmatic ones happen with
                // updatingSelection_ set.
                if (!updatingSelection_ && current.isValid()) SelectRow(current.row());
            });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Anzeige aktualisieren"), this,
                       &Tartikelhaupt::ShowAllArticles);
        menu.addAction(QStringLiteral("Datensatz löschen"), this, &Tartikelhaupt::DeleteCurrent);
        menu.exec(table_->viewport()->mapToGlobal(at));
    });

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(status_);
    auto* listPane = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(searchRow);
    listLayout->addWidget(table_, 1);

    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(groupBox);
    top->addWidget(listPane);
    top->setStretchFactor(1, 1);
    top->setSizes({200, 900});

    auto* pages = new QTabWidget(this);
    pages->addTab(BuildDetails(), QStringLiteral("Artikeldaten"));
    pages->addTab(BuildExportPage(), QStringLiteral("Artikelimport und -Export"));
    pages->addTab(BuildExtrasPage(), QStringLiteral("Extras "));

    auto* vertical = new QSplitter(Qt::Vertical, this);
    vertical->addWidget(top);
    vertical->addWidget(pages);
    vertical->setStretchFactor(0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(vertical, 1);
    resize(1180, 820);
    // Return in a field must not press a button (it asked for a new product group).
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

Tartikelhaupt::~Tartikelhaupt() = default;

// Builds the detail fields for the current article. Stock is read-only here and changes only
// through StockIntake.
QWidget* Tartikelhaupt::BuildDetails() {
    auto* page = new QWidget(this);
    number_ = new QLineEdit(page);
    name_ = new QLineEdit(page);
    // Names longer than 50 characters cannot be typed.
    name_->setMaxLength(50);
    price1_ = new QLineEdit(page);
    vat_ = new QLineEdit(page);
    description_ = new QPlainTextEdit(page);
    // Tab leaves the description field instead of inserting a tab, so keyboard navigation
    // continues through the form.
    description_->setTabChangesFocus(true);
    price2_ = new QLineEdit(page);
    purchase_ = new QLineEdit(page);
    stock_ = new QLineEdit(page);
    stock_->setReadOnly(true);
    minimum_ = new QLineEdit(page);
    group_ = new QComboBox(page);
    supplier_ = new QComboBox(page);

    auto* help = new QPushButton(QStringLiteral("?"), page);
    help->setAccessibleName(QStringLiteral("Hilfe zum Artikelpreis"));
    help->setMaximumWidth(32);
    connect(help, &QPushButton::clicked, this, [this] { ShowPriceHelp(ctx_.ui); });
    auto* intake = new QPushButton(QStringLiteral("Artikel einlagern"), page);
    connect(intake, &QPushButton::clicked, this, &Tartikelhaupt::StockIntake);

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("Artikel&nummer"), number_);
    left->addRow(QStringLiteral("Artikel&name"), name_);
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(price1_, 1);
    priceRow->addWidget(help);
    auto* priceLabel = new QLabel(QStringLiteral("Preis KG &1"), page);
    priceLabel->setBuddy(price1_);
    left->addRow(priceLabel, priceRow);
    auto* vatLabel =
        new QLabel(QStringLiteral("anzuw. MwSt-Satz (ohne %) wenn nötig mit Komma !"), page);
    vatLabel->setBuddy(vat_);
    vatLabel->setWordWrap(true);
    left->addRow(vatLabel, vat_);
    left->addRow(QStringLiteral("&Beschreibung"), description_);

    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("Preis KG &2"), price2_);
    right->addRow(QStringLiteral("&EK-Preis"), purchase_);
    auto* stockRow = new QHBoxLayout;
    stockRow->addWidget(stock_, 1);
    stockRow->addWidget(intake);
    auto* stockLabel = new QLabel(QStringLiteral("Lagerbestand"), page);
    stockLabel->setBuddy(stock_);
    right->addRow(stockLabel, stockRow);
    right->addRow(QStringLiteral("&Mindestlagermenge"), minimum_);
    right->addRow(QStringLiteral("&Warengruppe"), group_);

    auto* supplierBox = new QGroupBox(QStringLiteral("Lieferant"), page);
    auto* supplierLayout = new QFormLayout(supplierBox);
    supplierLayout->addRow(QStringLiteral("Lieferant dieses Artikels"), supplier_);
    auto* supplierWindow = new QPushButton(QStringLiteral("Lieferantenverwaltung"), supplierBox);
    // Saves first, opens the supplier window, then reloads the supplier choices and redisplays the
    // current article through ListChanged.
    connect(supplierWindow, &QPushButton::clicked, this, [this] {
        Run(QStringLiteral("Lieferantenverwaltung"), [&] {
            if (!SavePending() || !ctx_.windows) return;
            ctx_.windows->OpenModal(kSupplierWindow);
            ReloadSuppliers();
            ListChanged(currentId_);
        });
    });
    supplierButtons_ << supplierWindow;
    auto* reorder = new QPushButton(QStringLiteral("Artikel auf Bestellliste"), supplierBox);
    connect(reorder, &QPushButton::clicked, this, &Tartikelhaupt::AddToReorder);
    auto* supplierButtons = new QHBoxLayout;
    supplierButtons->addWidget(reorder);
    supplierButtons->addWidget(supplierWindow);
    supplierLayout->addRow(supplierButtons);

    auto* calcBox = new QGroupBox(QStringLiteral("Artikelpreisrechner"), page);
    calcPurchase_ = new QLineEdit(calcBox);
    calcPurchase_->setReadOnly(true);
    // The margin field starts at "0"; CalculatePrice passes its raw text on.
    margin_ = new QLineEdit(QStringLiteral("0"), calcBox);
    auto* calculate = new QPushButton(QStringLiteral("Berechnen"), calcBox);
    connect(calculate, &QPushButton::clicked, this, &Tartikelhaupt::CalculatePrice);
    auto* calcLayout = new QFormLayout(calcBox);
    calcLayout->addRow(QStringLiteral("Einkaufspreis"), calcPurchase_);
    calcLayout->addRow(QStringLiteral("&Gewinnmarge in %"), margin_);
    calcLayout->addRow(calculate);

    auto* side = new QVBoxLayout;
    side->addWidget(supplierBox);
    side->addWidget(calcBox);
    side->addStretch();

    auto* grid = new QHBoxLayout(page);
    grid->addLayout(left, 3);
    grid->addLayout(right, 2);
    grid->addLayout(side, 2);
    return page;
}

QWidget* Tartikelhaupt::BuildExportPage() {
    auto* page = new QWidget(this);
    auto* csv =
        new QPushButton(QStringLiteral("Artikelliste (csv) speichern und an Excel senden"), page);
    connect(csv, &QPushButton::clicked, this, &Tartikelhaupt::ExportCsv);
    auto* html = new QPushButton(QStringLiteral("Artikelliste exportieren (HTML)"), page);
    connect(html, &QPushButton::clicked, this, &Tartikelhaupt::ExportHtml);
    auto* import = new QPushButton(QStringLiteral("Artikel importieren"), page);
    // After the import window closes, the list is reread, the current article kept if present, and
    // the groups reloaded.
    connect(import, &QPushButton::clicked, this, [this] {
        Run(QStringLiteral("Artikel importieren"), [&] {
            if (!SavePending() || !ctx_.windows) return;
            ctx_.windows->OpenModal(kImportWindow);
            Requery();
            ListChanged(currentId_);
            ReloadGroups();
        });
    });
    importButton_ = import;
    auto* layout = new QVBoxLayout(page);
    for (QPushButton* b : {csv, html, import}) layout->addWidget(b, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

QWidget* Tartikelhaupt::BuildExtrasPage() {
    auto* page = new QWidget(this);
    auto* all = new QPushButton(QStringLiteral("Alle Artikel löschen"), page);
    connect(all, &QPushButton::clicked, this, &Tartikelhaupt::DeleteAll);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(all, 0, Qt::AlignLeft);
    layout->addStretch();
    return page;
}

// Returns RunCommand's result. Callers that need an outcome record it in a variable set inside the
// lambda, as SavePending does with saved.
bool Tartikelhaupt::Run(const QString& context, const std::function<void()>& command) {
    return store::RunCommand(ctx_.ui, context, command);
}

// Runs from Reset, so the button states follow the windows present at each showing.
void Tartikelhaupt::UpdateLaterCommands() {
    // Commands whose windows this program does not have yet stay visible but disabled.
    const auto offer = [&](QAbstractButton* b, const QString& window, const QString& what) {
        // Without a window registry every such command counts as missing.
        const bool present = ctx_.windows && ctx_.windows->Find(window);
        b->setEnabled(present);
        b->setToolTip(present ? QString()
                              : QStringLiteral("%1 steht in dieser Version noch nicht zur "
                                               "Verfügung.")
                                    .arg(what));
    };
    for (QAbstractButton* b : supplierButtons_) {
        offer(b, kSupplierWindow, QStringLiteral("Die Lieferantenverwaltung"));
    }
    offer(barcodeButton_, kBarcodeWindow, QStringLiteral("Der Barcode-Druck"));
    offer(importButton_, kImportWindow, QStringLiteral("Der Import von Artikeldaten"));
}

void Tartikelhaupt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only programmatic showings reset the window; spontaneous show events from the window system
    // keep the current state.
    if (!event->spontaneous()) Reset();
}

// Order matters. The loader is cancelled before the list is refilled, so no chunk of an older load
// lands in the new one. The groups and suppliers are filled before ListChanged, so ShowDetails can
// find the current article's entries in the combos.
void Tartikelhaupt::Reset() {
    Run(kCaption, [&] {
        const bool locked = VatRateLocked(ctx_.settings);
        vat_->setEnabled(!locked);
        search_->clear();
        loader_->Cancel();
        list_.ShowNewest(ctx_.db);
        ReloadGroups();
        ReloadSuppliers();
        currentId_ = 0;
        ListChanged(0);
        UpdateLaterCommands();
    });
}

// The group list shows Display() with the plain name in UserRole. The combo gets each name once,
// because findText skips repeats.
void Tartikelhaupt::ReloadGroups() {
    const auto groups = LoadProductGroups(ctx_.db);
    groups_->clear();
    group_->clear();
    for (const ProductGroup& g : groups) {
        auto* item = new QListWidgetItem(g.Display(), groups_);
        item->setData(Qt::UserRole, g.name);
        if (group_->findText(g.name) < 0) group_->addItem(g.name);
    }
}

void Tartikelhaupt::ReloadSuppliers() {
    supplier_->clear();
    // Index 0 with data 0 stands for no supplier. ShowDetails selects it when no article is
    // current.
    supplier_->addItem(QStringLiteral("(kein Lieferant)"), qint64(0));
    for (const SupplierChoice& s : LoadSupplierChoices(ctx_.db, false)) {
        supplier_->addItem(s.text, s.id);
    }
}

// Redisplays after the list changed. It picks keepId's row, or the first row, and sets currentId_
// without saving, so callers save beforehand. Example: keepId 42 not yet loaded while the loader
// runs gives row -1. pendingKeep_ becomes 42, row 0 is shown for now, and RowsArrived moves to 42
// once it arrives.
void Tartikelhaupt::ListChanged(qint64 keepId) {
    updatingSelection_ = true;
    model_->Reset();
    // An article not there yet may still arrive: it becomes current again then.
    if (keepId == 0 && loader_->Running()) keepId = pendingKeep_;
    int row = list_.RowOf(keepId);
    // pendingKeep_ survives only while a load runs; against a complete list an absent article is
    // simply dropped.
    pendingKeep_ = row < 0 && loader_->Running() ? keepId : 0;
    if (row < 0 && list_.Count() > 0) row = 0;
    if (row >= 0) table_->selectRow(row);
    updatingSelection_ = false;
    currentId_ = row >= 0 ? list_.At(row).id : 0;
    ShowCount();
    ShowDetails();
}

// While loading, the count grows with each chunk.
void Tartikelhaupt::ShowCount() {
    status_->setText(
        loader_->Running()
            ? QStringLiteral("Artikel werden eingelesen ... %1 angezeigt").arg(list_.Count())
            : QStringLiteral("%1 Artikel angezeigt").arg(list_.Count()));
}

void Tartikelhaupt::Requery() {
    // The list decides whether its query changed enough to need rows read again.
    if (list_.StartRequery()) ReadRows();
}

void Tartikelhaupt::ReadRows() {
    // Cancelled first so an earlier load's rows never mix with the new ones.
    loader_->Cancel();
    // A query with a limit is read at once on this thread and appended to the list.
    if (list_.Query().limit > 0) {
        list_.AddRows(ReadArticles(ctx_.db, list_.Query()));
    } else {
        // Every article: read in the background, so that the window never waits for the file.
        loader_->Start(list_.Query());
    }
}

// Appends a chunk and announces only the new rows. A pending article is made current once it
// arrives. Otherwise the first row becomes current if nothing is.
void Tartikelhaupt::RowsArrived(const std::vector<Article>& rows) {
    list_.AddRows(rows);
    // The guard keeps the row insertion from reaching SelectRow through currentRowChanged.
    updatingSelection_ = true;
    model_->RowsAdded();
    updatingSelection_ = false;
    const int kept = pendingKeep_ ? list_.RowOf(pendingKeep_) : -1;
    if (kept >= 0) {
        pendingKeep_ = 0;
        SelectRow(kept);
    } else if (currentId_ == 0 && list_.Count() > 0) {
        SelectRow(0);
    }
    ShowCount();
}

// Also reached after Failed. Any pending article is given up, and the first row becomes current if
// none is.
void Tartikelhaupt::RowsComplete() {
    pendingKeep_ = 0;
    if (currentId_ == 0 && list_.Count() > 0) SelectRow(0);
    ShowCount();
}

// Fills the detail fields from the current article, or empties and disables them when none is
// current.
void Tartikelhaupt::ShowDetails() {
    const int row = list_.RowOf(currentId_);
    const bool any = row >= 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{number_, name_, price1_, description_, price2_, purchase_,
                                         minimum_, group_, supplier_}) {
        w->setEnabled(any);
    }
    vat_->setEnabled(any && !VatRateLocked(ctx_.settings));
    const Article a = any ? list_.At(row) : Article{};
    const ArticleEdit e = EditOf(a);
    number_->setText(e.artikelnummer);
    name_->setText(e.artikelname);
    // With no article, the price fields stay empty instead of showing what EditOf makes of an
    // empty Article.
    price1_->setText(any ? e.preis : QString());
    vat_->setText(e.ve);
    description_->setPlainText(e.beschreibung);
    price2_->setText(any ? e.preis2 : QString());
    purchase_->setText(any ? e.ekpreis : QString());
    stock_->setText(a.da);
    minimum_->setText(e.mindest);
    // A group or supplier that was deleted since still shows as the article keeps it.
    if (any && group_->findText(e.warengruppe) < 0) group_->addItem(e.warengruppe);
    // Index -1 leaves the group combo blank when no article is current.
    group_->setCurrentIndex(any ? group_->findText(e.warengruppe) : -1);
    if (any && supplier_->findData(e.lieferant) < 0) {
        supplier_->addItem(QStringLiteral("(Lieferant ID %1)").arg(e.lieferant), e.lieferant);
    }
    supplier_->setCurrentIndex(any ? supplier_->findData(e.lieferant) : 0);
    calcPurchase_->setText(any ? FormatMoney(a.ekpreis) : QString());
    // What the fields show now is the baseline: only a real change is written back.
    shown_ = TypedEdit();
}

// Collects the raw text of every editable field; stock is not part of it, so SavePending never
// writes stock back.
ArticleEdit Tartikelhaupt::TypedEdit() const {
    ArticleEdit e;
    e.artikelnummer = number_->text();
    e.artikelname = name_->text();
    e.beschreibung = description_->toPlainText();
    e.ve = vat_->text();
    e.preis = price1_->text();
    e.preis2 = price2_->text();
    e.ekpreis = purchase_->text();
    e.mindest = minimum_->text();
    e.warengruppe = group_->currentText();
    e.lieferant = supplier_->currentData().toLongLong();
    return e;
}

// Returns true with no database work when nothing is current or nothing differs from shown_. On a
// refusal it returns false and leaves the typed values on screen.
bool Tartikelhaupt::SavePending() {
    if (currentId_ == 0) return true;
    const ArticleEdit typed = TypedEdit();
    if (typed == shown_) return true;
    bool saved = false;
    // saved stays false also when RunCommand reports an error, since the assignment never runs.
    Run(kCaption, [&] { saved = SaveArticleEdit(ctx_.db, ctx_.ui, currentId_, typed); });
    if (!saved) return false;
    // Rereads just this article and redisplays the list; the guard keeps the reset and reselection
    // from calling SelectRow again.
    list_.Refresh(ctx_.db, currentId_);
    // The saved values become the new baseline, so they are not written a second time.
    shown_ = typed;
    updatingSelection_ = true;
    model_->Reset();
    const int row = list_.RowOf(currentId_);
    if (row >= 0) table_->selectRow(row);
    updatingSelection_ = false;
    return true;
}

void Tartikelhaupt::SelectRow(int row) {
    // Rows outside the list are ignored, and so is the row of the article already current.
    if (row < 0 || row >= list_.Count()) return;
    const qint64 target = list_.At(row).id;
    if (target == currentId_) return;
    if (!SavePending()) {
        // The refused value stays on screen with its row so that it can be corrected.
        updatingSelection_ = true;
        const int back = list_.RowOf(currentId_);
        if (back >= 0) table_->selectRow(back);
        updatingSelection_ = false;
        return;
    }
    // The row is looked up again by id because SavePending may have reset the list and view in
    // between.
    const int now = list_.RowOf(target);
    if (now < 0) return;
    currentId_ = target;
    updatingSelection_ = true;
    table_->selectRow(now);
    updatingSelection_ = false;
    ShowDetails();
}

void Tartikelhaupt::AfterRowChange(qint64 id) {
    // Rereads one changed article and keeps it current.
    list_.Refresh(ctx_.db, id);
    ListChanged(id);
}

void Tartikelhaupt::Search(const QString& text) {
    if (!SavePending()) return;
    Run(kCaption, [&] {
        // StartSearch tells whether rows must be read. ListChanged then keeps the current article
        // if it is still listed, else picks the first row.
        if (list_.StartSearch(text)) ReadRows();
        ListChanged(currentId_);
    });
}

void Tartikelhaupt::ShowAllArticles() {
    if (!SavePending()) return;
    Run(kCaption, [&] {
        if (list_.StartShowAll()) ReadRows();
        ListChanged(currentId_);
    });
}

void Tartikelhaupt::FilterGroup(int groupRow) {
    QListWidgetItem* item = groups_->item(groupRow);
    if (!item || !SavePending()) return;
    // Filters the list itself, without passing the database; no reread is started here.
    list_.FilterGroup(item->data(Qt::UserRole).toString());
    ListChanged(currentId_);
}

void Tartikelhaupt::SortByColumn(int column) {
    if (!SavePending()) return;
    Run(kCaption, [&] {
        // Each header click flips direction_, which the supplier window shares through
        // SharedTitleClickDirection.
        if (list_.StartSortBy(column, direction_.Turn())) ReadRows();
        ListChanged(currentId_);
    });
}

void Tartikelhaupt::StockIntake() {
    if (currentId_ == 0 || !SavePending()) return;
    Run(QStringLiteral("Artikel einlagern"), [&] {
        // The article's row is reread only when the booking succeeded.
        if (BookStockIntake(ctx_.db, ctx_.ui, currentId_)) AfterRowChange(currentId_);
    });
}

void Tartikelhaupt::CalculatePrice() {
    if (currentId_ == 0 || !SavePending()) return;
    Run(QStringLiteral("Artikelpreisrechner"), [&] {
        if (!CalculateSalesPrice(ctx_.db, ctx_.ui, currentId_, margin_->text())) return;
        AfterRowChange(currentId_);
        // These run after AfterRowChange, so they replace what ShowDetails just put into both
        // calculator fields.
        calcPurchase_->setText(QStringLiteral("0,00"));
        margin_->setText(QStringLiteral("0,00"));
    });
}

void Tartikelhaupt::AddToReorder() {
    if (currentId_ == 0 || !SavePending()) return;
    Run(QStringLiteral("Artikel auf Bestellliste"),
        [&] { AddToReorderList(ctx_.db, ctx_.ui, currentId_); });
}

void Tartikelhaupt::AdjustVat() {
    if (!SavePending()) return;
    Run(QStringLiteral("Mehrwertsteueranpassung"), [&] {
        if (!AdjustVatRate(ctx_.db, ctx_.ui)) return;
        // The rates of all listed articles may have changed, so the whole list is reread rather
        // than one row.
        list_.Requery(ctx_.db);
        ListChanged(currentId_);
    });
}

void Tartikelhaupt::NewGroup() {
    if (!SavePending()) return;
    Run(QStringLiteral("Neue Warengruppe"), [&] {
        if (AddProductGroup(ctx_.db, ctx_.ui)) ReloadGroups();
        // ReloadGroups cleared the group combo, so ShowDetails restores the article's group and
        // the baseline with it.
        ShowDetails();
    });
}

void Tartikelhaupt::DeleteGroup() {
    // Acts on the group list's current item, which the right-click that opened the menu usually
    // sets.
    QListWidgetItem* item = groups_->currentItem();
    if (!item) return;
    if (!SavePending()) return;
    Run(QStringLiteral("Warengruppe löschen"), [&] {
        if (DeleteProductGroup(ctx_.db, ctx_.ui, item->data(Qt::UserRole).toString())) {
            ReloadGroups();
            ShowDetails();
        }
    });
}

// Does not call SavePending; typed changes to the article are dropped once currentId_ is cleared.
void Tartikelhaupt::DeleteCurrent() {
    if (currentId_ == 0) return;
    Run(QStringLiteral("Datensatz löschen"), [&] {
        const qint64 id = currentId_;
        if (!DeleteArticle(ctx_.db, ctx_.ui, id)) return;
        const int row = list_.RowOf(id);
        list_.Refresh(ctx_.db, id);
        currentId_ = 0;
        // Keeps the position. With five rows, deleting row 4 leaves a count of 4, so min(4, 3)
        // selects row 3. An emptied list gives -1 and thus no current article.
        const int next = std::min(row, list_.Count() - 1);
        ListChanged(next >= 0 ? list_.At(next).id : 0);
    });
}

void Tartikelhaupt::DeleteAll() {
    Run(QStringLiteral("Alle Artikel löschen"), [&] {
        // After deleting everything the list is reread and no article is kept.
        if (!DeleteAllArticles(ctx_.db, ctx_.ui)) return;
        currentId_ = 0;
        list_.Requery(ctx_.db);
        ListChanged(0);
    });
}

void Tartikelhaupt::ExportCsv() {
    if (!SavePending()) return;
    Run(QStringLiteral("Artikelliste (csv) speichern"), [&] {
        // An empty path means nothing was written, so nothing is opened.
        const QString path = ExportArticleCsv(ctx_.db, ctx_.ui, Desktop());
        if (!path.isEmpty() && SpreadsheetRegistered()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        }
    });
}

void Tartikelhaupt::ExportHtml() {
    if (!SavePending()) return;
    // Exports the rows the list holds now, with its filter and order.
    Run(QStringLiteral("Artikelliste exportieren (HTML)"),
        [&] { ExportArticleHtml(ctx_.ui, list_, ctx_.currencySymbol, Desktop()); });
}

void Tartikelhaupt::NewArticle() {
    if (!SavePending()) return;
    // Created once and reused on every later call.
    if (!newDialog_) newDialog_ = new Tform_artikelanlage(ctx_, this);
    newDialog_->exec();
    // The list is reread however the dialog ended, since it may have added an article.
    Run(kCaption, [&] {
        list_.Requery(ctx_.db);
        ListChanged(currentId_);
    });
}

void Tartikelhaupt::closeEvent(QCloseEvent* event) {
    if (!SavePending()) {
        // A refused value keeps the window open so it can be corrected.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tartikelhaupt::done(int result) {
    // Escape and every other way out save what was typed first.
    if (!SavePending()) return;
    // Cancelled after a successful save, so no rows of a running load reach the closed window.
    loader_->Cancel();
    QDialog::done(result);
}

}  // namespace quorvin::masterdata
