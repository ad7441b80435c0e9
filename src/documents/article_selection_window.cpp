/*
 * The modal article-selection dialog wraps an ArticleSelection: its widgets forward user commands
 * to it, and after each command the window rebuilds its view from the selection's state.
 * SelectionTableModel shows the selection's visible rows by reading them through At(), and counts
 * only the rows it has announced, so chunks from the background ArticleLoader can be added as row
 * insertions. When a Start... command of the selection answers true, the window starts the loader
 * with the selection's Query() and feeds each chunk back through AddRows. Commands other than the
 * group filter run through store::RunCommand under the caption "Artikelauswahl", and the pick
 * table is read again from the database after every pick change.
 */
#include "documents/article_selection_window.h"

#include <QAbstractTableModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/money.h"
#include "masterdata/article_loader.h"
#include "store/run_command.h"

namespace quorvin::documents {

namespace {
// Caption of the error notices of this dialog's commands and of a failed background load.
const QString kCaption = QStringLiteral("Artikelauswahl");
}

// shown_ is the row count announced to the view. It lags Count() until Reset or RowsAdded
// announces the difference, so the view's row count always matches the begin/end notifications it
// received.
class SelectionTableModel : public QAbstractTableModel {
  public:
    SelectionTableModel(const ArticleSelection& s, QObject* parent)
        : QAbstractTableModel(parent), s_(s) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat table: only the invisible root has children.
        return parent.isValid() ? 0 : shown_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(ArticleSelection::Columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) {
            QString text = ArticleSelection::CellText(s_.At(index.row()), index.column());
            // Runs of CR and LF in column 2 collapse into one space so the text fits one table
            // line; for example "a\r\n\r\nb" becomes "a b".
            if (index.column() == 2) {
                text.replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" "));
            }
            return text;
        }
        // Columns 3 and above are right-aligned and vertically centred.
        if (role == Qt::TextAlignmentRole && index.column() >= 3) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole) {
            // section counts over the same Columns() vector as columnCount, so it stays in range.
            return ArticleSelection::Columns()[section].caption;
        }
        return QAbstractTableModel::headerData(section, o, role);
    }
    // Used after the list was rebuilt or refiltered: the view drops every row and takes the new
    // Count() as a whole.
    void Reset() {
        beginResetModel();
        shown_ = s_.Count();
        endResetModel();
    }
    // Rows arriving while a load runs are only ever added behind the visible ones.
    void RowsAdded() {
        // Nothing to insert when the filter let no new row through. For example, with shown_ at
        // 100 and Count() at 250, rows 100 to 249 are announced.
        if (s_.Count() <= shown_) return;
        beginInsertRows({}, shown_, s_.Count() - 1);
        shown_ = s_.Count();
        endInsertRows();
    }

  private:
    // Only the selection's const interface is used; rows are read on demand, not copied into the
    // model.
    const ArticleSelection& s_;
    int shown_ = 0;
};

// Wires the loader first: each chunk goes to RowsArrived, and a failure becomes an error notice
// under kCaption.
TFormel9::TFormel9(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), selection_(std::make_unique<ArticleSelection>(ctx.db)) {
    setObjectName(QStringLiteral("TFormel9"));
    setWindowTitle(QStringLiteral("Artikelauswahl [mittels Doppelklick auf Posten / Artikel]"));
    setModal(true);
    loader_ = new masterdata::ArticleLoader(ctx_.db.Where(), this);
    connect(loader_, &masterdata::ArticleLoader::Chunk, this, &TFormel9::RowsArrived);
    connect(loader_, &masterdata::ArticleLoader::Failed, this,
            [this](const QString& error) { ctx_.ui.ShowErrorNotice(kCaption, error); });

    // Search fields.
    nameSearch_ = new QLineEdit(this);
    numberSearch_ = new QLineEdit(this);
    for (QLineEdit* e : {nameSearch_, numberSearch_}) e->setClearButtonEnabled(true);
    // textEdited fires only on user edits, not on clear(), so Reset can empty these fields without
    // starting a search.
    connect(nameSearch_, &QLineEdit::textEdited, this, &TFormel9::SearchNameOrDescription);
    connect(numberSearch_, &QLineEdit::textEdited, this, &TFormel9::SearchNumber);
    auto* searchForm = new QFormLayout;
    searchForm->addRow(QStringLiteral("Wildcard-Suche Artikel&name / Beschreibung"), nameSearch_);
    searchForm->addRow(QStringLiteral("Wildcard-Suche in Artikel&nummer"), numberSearch_);
    auto* hint = new QLabel(
        QStringLiteral(
            "Wenn Sie einen bestimmten Artikel suchen geben Sie bitte in eines der Felder Ihren "
            "Suchbegriff ein - Großschreibung muss nicht beachtet werden!"),
        this);
    hint->setWordWrap(true);

    // Product groups.
    groups_ = new QListWidget(this);
    groups_->setAccessibleName(QStringLiteral("Warengruppe"));
    // The clicked item is passed as its row; FilterGroup looks the item up again and does nothing
    // for a row without an item.
    connect(groups_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FilterGroup(groups_->row(item)); });
    auto* all = new QPushButton(QStringLiteral("Alle Artikel"), this);
    // Without auto-default this button would become the dialog's default when focused, and Enter
    // would press it.
    all->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, &TFormel9::ShowAllArticles);
    auto* groupBox = new QGroupBox(QStringLiteral("Warengruppe"), this);
    auto* groupLayout = new QVBoxLayout(groupBox);
    groupLayout->addWidget(groups_);
    groupLayout->addWidget(all);

    // Articles.
    model_ = new SelectionTableModel(*selection_, this);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setAccessibleName(QStringLiteral("Artikel"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows take the font height plus 6 pixels; with Fixed mode the view never measures a row's
    // contents.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // Fixed widths: sizing columns to their contents would read every row of a large list.
    const int widths[] = {110, 170, 0, 55, 80, 80, 60, 60};
    // The loop covers the eight entries of widths; the 0 leaves column 2 without a fixed width,
    // and it stretches instead.
    for (int c = 0; c < 8; ++c) {
        if (widths[c] > 0) table_->setColumnWidth(c, widths[c]);
    }
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table_->horizontalHeader()->setHighlightSections(false);
    // A header click passes the section index to SortByColumn.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFormel9::SortByColumn);
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { PickAt(index.row(), index.column()); });
    // The keyboard picks with Enter what the mouse picks with a double click.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // As a WidgetShortcut it fires only while the table itself has focus, so Return and the
        // keypad Enter keep their normal meaning elsewhere.
        auto* pick = new QShortcut(QKeySequence(key), table_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(pick, &QShortcut::activated, this, [this] {
            const QModelIndex at = table_->currentIndex();
            if (at.isValid()) PickAt(at.row(), at.column());
        });
    }
    // Every move of the current index refreshes the fields of the chosen article.
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShowCurrent(); });

    // The chosen article.
    shownNumber_ = new QLineEdit(this);
    shownName_ = new QLineEdit(this);
    shownPrice_ = new QLineEdit(this);
    shownDescription_ = new QPlainTextEdit(this);
    for (QLineEdit* e : {shownNumber_, shownName_, shownPrice_}) e->setReadOnly(true);
    shownDescription_->setReadOnly(true);
    // Tab moves focus on instead of being typed into the read-only text.
    shownDescription_->setTabChangesFocus(true);
    auto* shownBox = new QGroupBox(QStringLiteral("Ausgewählter Artikel"), this);
    auto* shownForm = new QFormLayout(shownBox);
    shownForm->addRow(QStringLiteral("Artikelnummer"), shownNumber_);
    shownForm->addRow(QStringLiteral("Artikelname"), shownName_);
    shownForm->addRow(QStringLiteral("Einzelpreis"), shownPrice_);
    shownForm->addRow(QStringLiteral("Beschreibung"), shownDescription_);

    // The picks.
    picks_ = new QTableWidget(0, 2, this);
    picks_->setAccessibleName(QStringLiteral("ausgewählte Posten / Artikel zur Übernahme"));
    picks_->setHorizontalHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Artikel / Posten")});
    picks_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    picks_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    picks_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    picks_->verticalHeader()->hide();
    picks_->verticalHeader()->setDefaultSectionSize(picks_->fontMetrics().height() + 6);
    picks_->setSelectionBehavior(QAbstractItemView::SelectRows);
    picks_->setSelectionMode(QAbstractItemView::SingleSelection);
    picks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    picks_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu's one action deletes the current pick; exec blocks until the menu closes, so the
    // stack-based menu lives long enough.
    connect(picks_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Artikel / Posten löschen"), this,
                       &TFormel9::DeleteCurrentPick);
        menu.exec(picks_->viewport()->mapToGlobal(at));
    });
    auto* unpick =
        new QShortcut(QKeySequence::Delete, picks_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(unpick, &QShortcut::activated, this, &TFormel9::DeleteCurrentPick);
    auto* picksBox =
        new QGroupBox(QStringLiteral("ausgewählte Posten / Artikel zur Übernahme"), this);
    auto* picksLayout = new QVBoxLayout(picksBox);
    picksLayout->addWidget(picks_);
    auto* deletePick = new QPushButton(QStringLiteral("Artikel / Posten löschen"), picksBox);
    deletePick->setAutoDefault(false);
    connect(deletePick, &QPushButton::clicked, this, &TFormel9::DeleteCurrentPick);
    picksLayout->addWidget(deletePick, 0, Qt::AlignLeft);

    auto* take = new QPushButton(QStringLiteral("Alle Artikel übernehmen"), this);
    take->setAutoDefault(false);
    connect(take, &QPushButton::clicked, this, &TFormel9::TakeAll);

    auto* side = new QVBoxLayout;
    side->addWidget(shownBox, 1);
    side->addWidget(picksBox, 1);
    side->addWidget(take);

    auto* centre = new QVBoxLayout;
    centre->addLayout(searchForm);
    centre->addWidget(hint);
    centre->addWidget(table_, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(groupBox, 1);
    layout->addLayout(centre, 5);
    layout->addLayout(side, 2);
    resize(1200, 720);
}

TFormel9::~TFormel9() = default;

// Accept, reject and Escape all end in done, so the loader is cancelled on every way of closing,
// before the base class ends the dialog.
void TFormel9::done(int result) {
    loader_->Cancel();
    QDialog::done(result);
}

// Returns RunCommand's result; the callers in this dialog ignore it.
bool TFormel9::Run(const QString& context, const std::function<void()>& command) {
    return store::RunCommand(ctx_.ui, context, command);
}

std::vector<Pick> TFormel9::Picks() const { return ReadPicks(ctx_.db); }

void TFormel9::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only the application's own show resets, so each opening starts afresh while
    // re-exposing keeps the state.
    if (!event->spontaneous()) Reset();
}

// The search fields are cleared and a running load cancelled before Show() reloads, since chunks
// of the old query do not belong to the new list. The product groups are read again on each
// showing.
void TFormel9::Reset() {
    Run(kCaption, [&] {
        nameSearch_->clear();
        numberSearch_->clear();
        loader_->Cancel();
        selection_->Show();
        groups_->clear();
        groups_->addItems(selection_->ProductGroups());
        ListChanged();
        RefreshPicks();
    });
    // Focus is set outside Run, so it happens even when the command failed.
    table_->setFocus();
}

void TFormel9::ShowAllArticles() {
    Run(kCaption, [&] {
        // Cancelled for the same reason as in Reset: the reload replaces the rows the running load
        // was adding to.
        loader_->Cancel();
        selection_->ShowAllArticles();
        ListChanged();
    });
}

// Filters only the rows already in memory, so no read and no RunCommand are involved.
void TFormel9::FilterGroup(int groupRow) {
    if (QListWidgetItem* item = groups_->item(groupRow)) {
        selection_->FilterGroup(item->text());
        ListChanged();
    }
}

void TFormel9::SearchNameOrDescription(const QString& text) {
    Run(kCaption, [&] {
        // True means the selection emptied its list and the rows of Query() must be read;
        // ListChanged then shows the empty list at once and chunks fill it. False means filtering
        // in memory was enough.
        if (selection_->StartSearchNameOrDescription(text)) ReadRows();
        ListChanged();
    });
}

void TFormel9::SearchNumber(const QString& text) {
    Run(kCaption, [&] {
        if (selection_->StartSearchNumber(text)) ReadRows();
        ListChanged();
    });
}

void TFormel9::SortByColumn(int column) {
    Run(kCaption, [&] {
        // Sorting orders all articles, so it too may empty the list and start a read of the new
        // Query().
        if (selection_->StartSortByColumn(column)) ReadRows();
        ListChanged();
    });
}

void TFormel9::PickAt(int row, int column) {
    Run(kCaption, [&] {
        // Pick answers false for an empty cell; the pick table is reread only when a pick was
        // added.
        if (selection_->Pick(row, column)) RefreshPicks();
    });
}

void TFormel9::DeleteCurrentPick() {
    // The pick's id sits under Qt::UserRole in column 0, where RefreshPicks put it; without a
    // current row nothing is deleted.
    const int row = picks_->currentRow();
    if (row < 0) return;
    const qint64 id = picks_->item(row, 0)->data(Qt::UserRole).toLongLong();
    Run(kCaption, [&] {
        selection_->DeletePick(id);
        RefreshPicks();
    });
}

void TFormel9::TakeAll() {
    bool close = false;
    // TakeAll itself tells the user when there are no picks; the dialog is accepted only after Run
    // returned and only when TakeAll allowed closing.
    Run(kCaption, [&] { close = selection_->TakeAll(ctx_.ui); });
    if (close) accept();
}

void TFormel9::ListChanged() {
    // The view first takes the new row count, and only then is row 0 made current.
    model_->Reset();
    if (selection_->Count() > 0) {
        // The row is current, no column is.
        table_->selectionModel()->setCurrentIndex(model_->index(0, 1),
                                                  QItemSelectionModel::NoUpdate);
        table_->selectRow(0);
    }
    // Also called for an empty list, where it empties the fields of the chosen article.
    ShowCurrent();
}

void TFormel9::ReadRows() {
    // All articles are read in the background: the first rows show at once, the rest follow.
    loader_->Start(selection_->Query());
}

void TFormel9::RowsArrived(const std::vector<SelectionArticle>& rows) {
    // AddRows applies the filter, so Count() may grow by fewer rows than arrived, or by none.
    const bool wasEmpty = selection_->Count() == 0;
    selection_->AddRows(rows);
    model_->RowsAdded();
    // Only the first chunk that makes the list non-empty makes row 0 current and fills the article
    // fields; later chunks leave the user's current row alone.
    if (wasEmpty && selection_->Count() > 0) ListChanged();
}

void TFormel9::ShowCurrent() {
    const int row = table_->currentIndex().row();
    // A row of -1 or beyond Count() shows a default-constructed article, so every field ends up
    // empty; the price is left empty rather than formatting a default value.
    const bool any = row >= 0 && row < selection_->Count();
    const SelectionArticle a = any ? selection_->At(row) : SelectionArticle{};
    shownNumber_->setText(a.artikelnummer);
    shownName_->setText(a.artikelname);
    shownPrice_->setText(any ? FormatMoney(a.preis) : QString());
    shownDescription_->setPlainText(a.beschreibung);
}

// Rebuilds the whole pick table from the database: rows are numbered 1 to n in pick order, and
// setRowCount drops surplus rows after a deletion.
void TFormel9::RefreshPicks() {
    const auto picks = selection_->Picks();
    picks_->setRowCount(static_cast<int>(picks.size()));
    for (int r = 0; r < static_cast<int>(picks.size()); ++r) {
        auto* number = new QTableWidgetItem(QString::number(r + 1));
        number->setData(Qt::UserRole, picks[r].id);
        picks_->setItem(r, 0, number);
        picks_->setItem(r, 1, new QTableWidgetItem(picks[r].artName));
    }
    // The newest pick, the last row, is selected.
    if (!picks.empty()) picks_->selectRow(static_cast<int>(picks.size()) - 1);
}

}  // namespace quorvin::documents
