/*
 * The modal customer-selection dialog: a CustomerLoader reads customer rows in the background into
 * a CustomerListModel, and a CustomerFilterProxy between model and table filters them by company
 * or name text. Each showing clears the searches and starts a load limited to 50 rows; the
 * loader's Started, Chunk, Finished and Failed signals fill the model and drive the status bar.
 * Row reads go through the proxy's RowAt with proxy row numbers, and the chosen customer is the
 * proxy row at the table's current index, readable through ChosenCustomerId after "Kunden
 * übernehmen" accepted the dialog.
 */
#include "documents/customer_selection_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "masterdata/customer_list.h"

namespace quorvin::documents {

using masterdata::CustomerField;
using masterdata::CustomerListQuery;

TForm9::TForm9(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(QStringLiteral("Kundenauswahl"));
    setModal(true);

    loader_ = new masterdata::CustomerLoader(ctx_.db.Where(), this);
    // The seven columns in display order; FitColumns gives its seven weights in this same order.
    model_ = new masterdata::CustomerListModel({{CustomerField::K1, QStringLiteral("KdNr")},
                                                {CustomerField::K3, QStringLiteral("Firma")},
                                                {CustomerField::K4, QStringLiteral("Name")},
                                                {CustomerField::K5, QStringLiteral("Strasse")},
                                                {CustomerField::Plz, QStringLiteral("PLZ")},
                                                {CustomerField::K6, QStringLiteral("Ort")},
                                                {CustomerField::K7, QStringLiteral("Land")}},
                                               this);
    proxy_ = new masterdata::CustomerFilterProxy(this);
    proxy_->setSourceModel(model_);

    auto* hint = new QLabel(QStringLiteral(
        "Wenn Sie einen bestimmten Kunden suchen geben Sie bitte in eines der Felder Ihren "
        "Suchbegriff ein - Großschreibung muss nicht beachtet werden!"));
    hint->setWordWrap(true);

    rowCount_ = new QComboBox;
    // The combo box stays at least 20 characters wide whatever entry is shown.
    rowCount_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    rowCount_->setMinimumContentsLength(20);
    for (const RowCountChoice& choice : RowCountChoices()) {
        rowCount_->addItem(QString::fromUtf16(choice.caption));
    }
    companySearch_ = new QLineEdit;
    companySearch_->setClearButtonEnabled(true);
    nameSearch_ = new QLineEdit;
    nameSearch_->setClearButtonEnabled(true);
    numberSearch_ = new QLineEdit;
    numberSearch_->setClearButtonEnabled(true);
    auto* searchBox = new QGroupBox(QStringLiteral("Suche"));
    auto* search = new QFormLayout(searchBox);
    search->addRow(QStringLiteral("Anzahl der Datensätze"), rowCount_);
    search->addRow(QStringLiteral("Wildcard-Suche im Firmennamen"), companySearch_);
    search->addRow(QStringLiteral("Wildcard-Suche im (Vor)-Namen"), nameSearch_);
    search->addRow(QStringLiteral("Suche in Kundennummer"), numberSearch_);

    auto* selectedBox = new QGroupBox(QStringLiteral("Ausgewählter Kunde"));
    auto* selected = new QFormLayout(selectedBox);
    selectedNumber_ = new QLineEdit;
    selectedCompany_ = new QLineEdit;
    selectedName_ = new QLineEdit;
    for (QLineEdit* e : {selectedNumber_, selectedCompany_, selectedName_}) e->setReadOnly(true);
    selected->addRow(QStringLiteral("Kundennummer"), selectedNumber_);
    selected->addRow(QStringLiteral("Firmenname"), selectedCompany_);
    selected->addRow(QStringLiteral("Name"), selectedName_);
    takeOver_ = new QPushButton(QStringLiteral("Kunden übernehmen"));
    // As the default button it is pressed by Enter anywhere in the dialog, and its click accepts.
    takeOver_->setDefault(true);

    list_ = new QTableView;
    list_->setAccessibleName(QStringLiteral("Kundenliste"));
    list_->setModel(proxy_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setStretchLastSection(true);
    // Resizes of the viewport reach eventFilter, which shares the width among the columns anew.
    list_->viewport()->installEventFilter(this);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);

    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    countPanel_ = new QLabel;
    countPanel_->setMinimumWidth(120);
    progressPanel_ = new QLabel;
    progressPanel_->setAccessibleDescription(QStringLiteral("Ladezustand"));
    progress_ = new QProgressBar;
    progress_->setAccessibleName(QStringLiteral("Fortschritt"));
    progress_->setMaximumWidth(200);
    progress_->setTextVisible(false);
    status->addWidget(countPanel_);
    status->addWidget(progressPanel_, 1);
    status->addPermanentWidget(progress_);

    auto* side = new QVBoxLayout;
    side->addWidget(hint);
    side->addWidget(searchBox);
    side->addWidget(selectedBox);
    side->addStretch();
    side->addWidget(takeOver_);
    side->setContentsMargins(0, 0, 0, 0);
    auto* sidePanel = new QWidget;
    sidePanel->setLayout(side);
    sidePanel->setMaximumWidth(420);
    search->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    selected->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* body = new QHBoxLayout;
    body->addWidget(list_, 1);
    body->addWidget(sidePanel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(status);

    // activated fires only on a user choice, also when the same entry is chosen again, which loads
    // once more.
    connect(rowCount_, &QComboBox::activated, this, &TForm9::ChooseRowCount);
    // textChanged fires on programmatic changes too, which is why showEvent blocks these signals
    // while clearing.
    connect(companySearch_, &QLineEdit::textChanged, this,
            [this](const QString& t) { Search(CustomerField::K3, t); });
    connect(nameSearch_, &QLineEdit::textChanged, this,
            [this](const QString& t) { Search(CustomerField::K4, t); });
    connect(numberSearch_, &QLineEdit::textChanged, this, &TForm9::SearchNumber);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TForm9::ShowSelected);
    connect(list_, &QTableView::doubleClicked, this, &TForm9::RowDoubleClicked);
    connect(takeOver_, &QPushButton::clicked, this, &QDialog::accept);
    // As rows arrive or the filter rearranges them, a list without a current row gets row 0.
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, &TForm9::EnsureCurrentRow);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &TForm9::EnsureCurrentRow);

    connect(loader_, &masterdata::CustomerLoader::Started, this, [this](qint64 expected) {
        // The maximum is kept at least 1: with both bounds at 0 a QProgressBar shows a busy
        // indicator instead of progress.
        progress_->setMaximum(static_cast<int>(std::max<qint64>(expected, 1)));
        progress_->setValue(0);
        progressPanel_->setText(LoadProgressText(0, expected));
    });
    connect(loader_, &masterdata::CustomerLoader::Chunk, this,
            [this](const masterdata::CustomerRows& rows, qint64 arrived, qint64 expected) {
                model_->Append(rows);
                progressPanel_->setText(LoadProgressText(arrived, expected));
                progress_->setMaximum(static_cast<int>(std::max<qint64>(expected, 1)));
                progress_->setValue(static_cast<int>(arrived));
                // The count is the model's, so it counts every loaded customer, not only those the
                // filter shows.
                countPanel_->setText(QStringLiteral("%1 Kunden").arg(model_->rowCount()));
            });
    // Once loading ends the bar returns to empty, and a current row and its fields are ensured.
    connect(loader_, &masterdata::CustomerLoader::Finished, this, [this](qint64) {
        progressPanel_->setText(LoadCompleteText());
        progress_->setValue(0);
        countPanel_->setText(QStringLiteral("%1 Kunden").arg(model_->rowCount()));
        EnsureCurrentRow();
        ShowSelected();
    });
    connect(loader_, &masterdata::CustomerLoader::Failed, this, [this](const QString& error) {
        progressPanel_->clear();
        progress_->setValue(0);
        ctx_.ui.ShowErrorNotice(QStringLiteral("Kundenliste laden"), error);
    });
    resize(1100, 640);
}

TForm9::~TForm9() = default;

std::optional<qint64> TForm9::ChosenCustomerId() const {
    // nullopt when RowAt finds no row for the current proxy row.
    const masterdata::CustomerListRow* row = proxy_->RowAt(list_->currentIndex().row());
    if (!row) return std::nullopt;
    return row->id;
}

bool TForm9::Loading() const { return loader_->Running(); }

QString TForm9::ProgressText() const { return progressPanel_->text(); }

// The blockers live only in this block: the fields empty without starting a Search, which could
// otherwise start a full load. Because of this the proxy's filter must be cleared by hand.
void TForm9::showEvent(QShowEvent* event) {
    {
        const QSignalBlocker a(companySearch_);
        const QSignalBlocker b(nameSearch_);
        const QSignalBlocker c(numberSearch_);
        companySearch_->clear();
        nameSearch_->clear();
        numberSearch_->clear();
    }
    proxy_->ClearContainsFilter();
    // Each showing loads the first 50 rows anew.
    Load(CustomerListQuery{50, CustomerField::Id, true});
    list_->setFocus();
    QDialog::showEvent(event);
}

// As in the article selection, every way of closing cancels the loader first.
void TForm9::done(int result) {
    loader_->Cancel();
    QDialog::done(result);
}

void TForm9::Load(const CustomerListQuery& query) {
    // Search reads this to know whether all rows are loaded; the model and the fields of the
    // chosen customer are emptied before the new load starts.
    loadLimit_ = query.limit;
    model_->Reset({});
    ShowSelected();
    countPanel_->clear();
    loader_->Start(query);
}

void TForm9::ChooseRowCount(int index) {
    // Out-of-range indexes are ignored; a call not from the combo box also moves its current
    // entry.
    if (index < 0 || index >= static_cast<int>(RowCountChoices().size())) return;
    if (rowCount_->currentIndex() != index) rowCount_->setCurrentIndex(index);
    Load(CustomerListQuery{RowCountChoices()[static_cast<size_t>(index)].limit, CustomerField::Id,
                           true});
}

void TForm9::Search(CustomerField field, const QString& text) {
    // Searching covers every customer: the full list is read once, in the background, and the
    // filter applies to the rows as they arrive.
    if (!text.isEmpty() && loadLimit_)
        Load(CustomerListQuery{std::nullopt, CustomerField::Id, true});
    // Taken before the filter changes, since the new filter may move or drop the current row.
    const std::optional<qint64> chosen = ChosenCustomerId();
    proxy_->SetContainsFilter(field, text);
    // The new filter resets the list: the chosen customer stays chosen while it passes.
    if (chosen) {
        const int row = model_->RowOfId(*chosen);
        const QModelIndex index =
            row < 0 ? QModelIndex() : proxy_->mapFromSource(model_->index(row, 0));
        if (index.isValid()) list_->setCurrentIndex(index);
    }
    EnsureCurrentRow();
    ShowSelected();
}

void TForm9::SearchNumber(const QString& text) {
    // A linear scan over the filtered rows only; the first match becomes current and is scrolled
    // into view, and with no match the current row stays.
    for (int r = 0; r < proxy_->rowCount(); ++r) {
        if (NumberStartsWith(*proxy_->RowAt(r), text)) {
            list_->setCurrentIndex(proxy_->index(r, 0));
            list_->scrollTo(proxy_->index(r, 0));
            return;
        }
    }
}

void TForm9::EnsureCurrentRow() {
    // Sets no row when a current row exists or the list is empty.
    if (!list_->currentIndex().isValid() && proxy_->rowCount() > 0) {
        list_->setCurrentIndex(proxy_->index(0, 0));
    }
}

void TForm9::ShowSelected() {
    const masterdata::CustomerListRow* row = proxy_->RowAt(list_->currentIndex().row());
    selectedNumber_->setText(row ? row->k1 : QString());
    selectedCompany_->setText(row ? row->k3 : QString());
    selectedName_->setText(row ? row->k4 : QString());
}

void TForm9::RowDoubleClicked() {
    if (!ChosenCustomerId()) return;
    // The click on takeOver_ accepts the dialog through its connection, as a click of the user
    // would.
    if (ctx_.ui.AskYesNo(QStringLiteral("Wollen Sie den ausgewählten Kunden übernehmen!?"))) {
        takeOver_->click();
    }
}

// The list's width goes to the columns by what they hold: company, name and street get the most,
// number and postcode little. The user may still drag a column; resizing shares anew.
void TForm9::FitColumns() {
    // The weights add up to 26. With a viewport 800 wide, column 0 gets 800*2/26 = 61, column 1
    // gets 153; the last column takes the rest, 96, so the truncated pixels land there and the
    // columns always fill the width.
    static constexpr int kWeights[] = {2, 5, 5, 5, 2, 4, 3};
    const int columns = std::min<int>(model_->columnCount(), std::size(kWeights));
    int total = 0;
    for (int c = 0; c < columns; ++c) total += kWeights[c];
    const int width = list_->viewport()->width();
    int used = 0;
    for (int c = 0; c + 1 < columns; ++c) {
        const int w = width * kWeights[c] / total;
        list_->setColumnWidth(c, w);
        used += w;
    }
    if (columns > 0) list_->setColumnWidth(columns - 1, width - used);
}

bool TForm9::eventFilter(QObject* watched, QEvent* event) {
    // The base class's answer is returned, so the resize still reaches the viewport.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) FitColumns();
    return QDialog::eventFilter(watched, event);
}

}  // namespace quorvin::documents
