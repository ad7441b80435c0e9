/*
 * The modal "Lieferantenverwaltung" window: a sortable supplier list, a record navigator, the
 * sixteen detail fields, and the open and done reorders of the current supplier. rows_ holds the
 * loaded suppliers and current_ the selected index; inserting_ marks a new, unsaved record. shown_
 * keeps what was last put into the fields, so SavePending can tell whether anything was typed.
 * Every move first calls SavePending and stays put when the save fails. PlaceOrder hands printing,
 * export, mail, the order sheet and the browser to PlaceSupplierOrder as callbacks.
 */
#include "masterdata/supplier_window.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/program_folder.h"
#include "common/ui.h"
#include "devices/mail_module.h"
#include "masterdata/article_window.h"
#include "masterdata/order_sheet_window.h"
#include "masterdata/supplier_order.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

const QString kCaption = QStringLiteral("Lieferantenverwaltung");
const QString kNoSupplier = QStringLiteral("Wählen Sie bitte erst einen Lieferanten aus!");

// The list's columns and the supplier column each shows.
struct ListColumn {
    const char* title;
    // The supplier column shown, numbered from 1 as Supplier::L takes it.
    int field;
};
// The salutation (5) and columns 13 to 16 are not listed. SortByColumn turns a clicked header
// index into "l" plus this field, e.g. header 4, "Strasse", sorts by l6.
constexpr ListColumn kColumns[] = {
    {"Nr.", 1},       {"Firma", 2},    {"Name", 3},     {"Ansprechpartner", 4},
    {"Strasse", 6},   {"Ort", 7},      {"Land", 8},     {"E-Mail", 9},
    {"Homepage", 10}, {"Telefon", 11}, {"Telefax", 12},
};

// The detail fields' captions, by column.
const char* const kFieldCaptions[] = {"Lieferantennummer",
                                      "Firmenname",
                                      "Vor- und Zuname",
                                      "Ansprechpartner",
                                      "Anrede",
                                      "Straße und Nummer",
                                      "PLZ und Ort",
                                      "Land",
                                      "Email",
                                      "Homepage",
                                      "Telefon",
                                      "Telefax",
                                      "Ihre Kundennummer",
                                      "Onlinebenutzername",
                                      "Onlinepasswort",
                                      "Wie führen Sie die Bestellungen durch?"};

// One read-only table of date, article and quantity that selects whole rows; the article column
// takes the spare width.
QTableWidget* OrderTable(QWidget* parent, const QString& name) {
    auto* t = new QTableWidget(0, 3, parent);
    t->setHorizontalHeaderLabels({S("Datum"), S("Artikel"), S("Menge")});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->setWordWrap(false);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    t->setAccessibleName(name);
    return t;
}

// Replaces all rows at once; an empty vector clears the table. The items are owned by the table.
void FillOrders(QTableWidget* table, const std::vector<ReorderEntry>& entries) {
    table->setRowCount(int(entries.size()));
    for (int i = 0; i < int(entries.size()); ++i) {
        const ReorderEntry& e = entries[size_t(i)];
        table->setItem(i, 0, new QTableWidgetItem(e.datum));
        table->setItem(i, 1, new QTableWidgetItem(e.artikel));
        table->setItem(i, 2, new QTableWidgetItem(e.menge));
    }
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(2);
}

}  // namespace

// Without a given mail module the window creates and owns a ConfiguredMailModule; mail_ points at
// whichever module is in use.
Tlieferanten::Tlieferanten(AppContext& ctx, devices::MailModule* mail, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      ownedMail_(mail ? nullptr
                      : std::make_unique<devices::ConfiguredMailModule>(ctx.settings, ctx.ui)),
      mail_(mail ? mail : ownedMail_.get()),
      printer_(std::make_unique<SupplierOrderPrinter>(ctx, this)) {
    setObjectName(QStringLiteral("Tlieferanten"));
    setWindowTitle(kCaption);
    setModal(true);
    // Passed to PlaceSupplierOrder as the channel that opens a supplier's web page.
    openUrl_ = [this](const QUrl& url) {
        return OpenInBrowser(ctx_.ui, url, S("die Internetseite des Lieferanten"));
    };

    auto* layout = new QVBoxLayout(this);
    auto* commands = new QHBoxLayout;
    const auto command = [&](const QString& text, void (Tlieferanten::*slot)()) {
        auto* b = new QPushButton(text, this);
        // Not auto-default, so Return in a detail field does not press one of the command buttons.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        commands->addWidget(b);
        return b;
    };
    command(S("Neuer Lieferant"), &Tlieferanten::NewSupplier);
    command(S("Offene Bestellungen löschen"), &Tlieferanten::DeleteOpenOrders);
    command(S("Bestellung durchführen"), &Tlieferanten::PlaceOrder);
    commands->addStretch();
    auto* close = new QPushButton(S("Schließen"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    commands->addWidget(close);
    layout->addLayout(commands);

    model_ = new QStandardItemModel(0, int(std::size(kColumns)), this);
    QStringList titles;
    for (const ListColumn& c : kColumns) titles << S(c.title);
    model_->setHorizontalHeaderLabels(titles);
    table_ = new QTableView(this);
    table_->setModel(model_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->setWordWrap(false);
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAccessibleName(S("Lieferanten"));
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tlieferanten::SortByColumn);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                if (!filling_ && now.isValid()) SelectRow(now.row());
            });

    // The record navigator.
    auto* navigator = new QHBoxLayout;
    const auto nav = [&](const QString& symbol, const QString& name, std::function<void()> slot) {
        auto* b = new QToolButton(this);
        b->setText(symbol);
        b->setToolTip(name);
        b->setAccessibleName(name);
        b->setMinimumWidth(34);
        // The slot is captured by value, so the lambda stays valid after the constructor returns.
        connect(b, &QToolButton::clicked, this, [slot] { slot(); });
        navigator->addWidget(b);
    };
    nav(S("|◀"), S("Erster Datensatz"), [this] { First(); });
    nav(S("◀"), S("Vorheriger Datensatz"), [this] { Prior(); });
    nav(S("▶"), S("Nächster Datensatz"), [this] { Next(); });
    nav(S("▶|"), S("Letzter Datensatz"), [this] { Last(); });
    nav(S("+"), S("Datensatz einfügen"), [this] { NewSupplier(); });
    nav(S("−"), S("Datensatz löschen"), [this] { DeleteCurrent(); });
    nav(S("✓"), S("Datensatz speichern"), [this] { SavePending(); });
    nav(S("↻"), S("Daten aktualisieren"), [this] { Refresh(); });
    navigator->addStretch();

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(table_);
    topLayout->addLayout(navigator);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    // Details and order lists share the bottom part 3 to 2; the splitter below gives list and
    // details 2 to 3.
    bottomLayout->addWidget(BuildDetails(), 3);
    bottomLayout->addWidget(BuildOrders(), 2);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    // One order sheet is created here and reused for every order.
    sheet_ = new Tform_telefon(ctx_, this);
    resize(1180, 820);
}

Tlieferanten::~Tlieferanten() = default;

QWidget* Tlieferanten::BuildDetails() {
    auto* box = new QGroupBox(S("Lieferant"), this);
    auto* outer = new QVBoxLayout(box);
    auto* columns = new QHBoxLayout;
    // l1 … l8 left, l9 … l15 right, the order method across below them.
    QFormLayout* forms[3] = {new QFormLayout, new QFormLayout, new QFormLayout};
    // Sixteen slots indexed by n - 1. Slots 4 and 15 stay null because salutation and order method
    // are combo boxes, and Typed and ShowDetails read those through salutation_ and method_
    // instead.
    fields_.assign(16, nullptr);
    for (int n = 1; n <= 16; ++n) {
        // Fields 1 to 8 go to the left form, 9 to 15 to the right, 16 to the form below, e.g. n =
        // 12 goes to forms[1].
        QFormLayout* form = forms[n <= 8 ? 0 : n <= 15 ? 1 : 2];
        auto* label = new QLabel(S(kFieldCaptions[n - 1]), box);
        QWidget* editor = nullptr;
        if (n == 5) {
            salutation_ = new QComboBox(box);
            salutation_->setEditable(true);
            salutation_->addItems(kSupplierSalutations);
            editor = salutation_;
        } else if (n == 16) {
            method_ = new QComboBox(box);
            // A leading empty item, so a supplier without an order method shows no method chosen.
            method_->addItem(QString());
            method_->addItems(kOrderMethods);
            editor = method_;
        } else {
            auto* edit = new QLineEdit(box);
            // Each line field takes at most 50 characters.
            edit->setMaxLength(50);
            if (n == 15) edit->setEchoMode(QLineEdit::Password);
            fields_[size_t(n - 1)] = edit;
            editor = edit;
        }
        editor->setObjectName(QStringLiteral("l%1").arg(n));
        label->setBuddy(editor);
        form->addRow(label, editor);
    }
    columns->addLayout(forms[0]);
    columns->addLayout(forms[1]);
    outer->addLayout(columns);
    outer->addLayout(forms[2]);
    outer->addStretch();
    return box;
}

QWidget* Tlieferanten::BuildOrders() {
    auto* box = new QGroupBox(S("Bestellliste"), this);
    auto* layout = new QVBoxLayout(box);
    auto* openLabel = new QLabel(S("offene Bestellungen"), box);
    open_ = OrderTable(box, S("offene Bestellungen"));
    openLabel->setBuddy(open_);
    auto* doneLabel = new QLabel(S("erledigte Bestellungen"), box);
    done_ = OrderTable(box, S("erledigte Bestellungen"));
    doneLabel->setBuddy(done_);
    layout->addWidget(openLabel);
    layout->addWidget(open_, 1);
    layout->addWidget(doneLabel);
    layout->addWidget(done_, 1);
    return box;
}

QLineEdit* Tlieferanten::Field(int n) const {
    // For the salutation, the editable combo box's line edit is returned.
    if (n == 5) return salutation_->lineEdit();
    return fields_.at(size_t(n - 1));
}

qint64 Tlieferanten::CurrentId() const {
    // 0 stands for "no saved supplier": while a new record is typed, or without a valid selection.
    if (inserting_ || current_ < 0 || current_ >= int(rows_.size())) return 0;
    return rows_[size_t(current_)].id;
}

bool Tlieferanten::Run(const QString& context, const std::function<void()>& command) {
    return store::RunCommand(ctx_.ui, context, command);
}

TitleClickDirection& Tlieferanten::Direction() {
    // One flag with the article window, so that the two alternate together.
    if (ctx_.windows) {
        if (auto* articles = qobject_cast<Tartikelhaupt*>(ctx_.windows->Find(S("Tartikelhaupt"))))
            return articles->SharedTitleClickDirection();
    }
    // Without a registry or an open article window, this window's own flag is used.
    return ownDirection_;
}

void Tlieferanten::FillTable() {
    filling_ = true;
    model_->removeRows(0, model_->rowCount());
    for (const Supplier& s : rows_) {
        QList<QStandardItem*> items;
        for (const ListColumn& c : kColumns) items << new QStandardItem(s.L(c.field));
        model_->appendRow(items);
    }
    table_->resizeColumnsToContents();
    // With current_ at -1 (empty list or new record) no row stays selected.
    if (current_ >= 0 && current_ < model_->rowCount()) {
        table_->selectRow(current_);
        table_->setCurrentIndex(model_->index(current_, 0));
    } else {
        table_->clearSelection();
    }
    filling_ = false;
}

void Tlieferanten::Reload(qint64 keepId) {
    // Reload drops typed changes and ends an insertion, which is why callers save first or drop on
    // purpose. The row whose id equals keepId becomes current, else the first row, or -1 for an
    // empty list; e.g. keepId 7 at index 3 gives current_ = 3.
    Run(kCaption, [&] {
        rows_ = LoadSuppliers(ctx_.db, sortColumn_, sortAscending_);
        inserting_ = false;
        current_ = rows_.empty() ? -1 : 0;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].id == keepId) current_ = int(i);
        FillTable();
        ShowDetails();
        ShowOrders();
    });
}

void Tlieferanten::SelectRow(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    // Choosing the row already shown does nothing, unless a new record is being typed.
    if (row == current_ && !inserting_) return;
    if (!SavePending()) {
        FillTable();  // back to the row whose edit was refused
        return;
    }
    current_ = row;
    inserting_ = false;
    FillTable();
    ShowDetails();
    ShowOrders();
}

void Tlieferanten::First() { SelectRow(0); }
// While inserting, current_ is -1, so Prior goes to the last row instead of asking for index -2.
void Tlieferanten::Prior() { SelectRow(inserting_ ? int(rows_.size()) - 1 : current_ - 1); }
// Next past the last row and Prior from row 0 are ignored by SelectRow's range check.
void Tlieferanten::Next() { SelectRow(current_ + 1); }
void Tlieferanten::Last() { SelectRow(int(rows_.size()) - 1); }

void Tlieferanten::NewSupplier() {
    if (!SavePending()) return;
    inserting_ = true;
    // With current_ at -1 the list loses its selection, ShowDetails clears and enables the fields,
    // and ShowOrders empties both order lists.
    current_ = -1;
    FillTable();
    ShowDetails();
    ShowOrders();
    // fields_[0] is the supplier number field.
    fields_[0]->setFocus();
}

void Tlieferanten::DeleteCurrent() {
    if (inserting_) {  // a new row not saved yet is simply dropped
        Reload(0);
        return;
    }
    const qint64 id = CurrentId();
    if (id == 0) return;
    if (!ctx_.ui.AskYesNo(S("Datensatz löschen?"))) return;
    Run(S("Datensatz löschen"), [&] {
        DeleteSupplier(ctx_.db, id);
        shown_ = Supplier{};
    });
    // Keeps the old index, so the row that moved up into it is selected after reloading. E.g.
    // deleting index 3 of 5 selects the former fifth row; deleting the last one leaves Reload's
    // first row selected.
    const int row = current_;
    Reload(0);
    if (row < int(rows_.size())) SelectRow(row);
}

Supplier Tlieferanten::Typed() const {
    Supplier s;
    s.id = CurrentId();
    // Taken from the shown record, since no field holds this flag.
    s.unreadablePassword = shown_.unreadablePassword;
    for (int n = 1; n <= 16; ++n) {
        if (n == 5)
            s.L(n) = salutation_->currentText();
        else if (n == 16)
            s.L(n) = method_->currentText();
        else
            s.L(n) = fields_[size_t(n - 1)]->text();
    }
    return s;
}

bool Tlieferanten::SavePending() {
    // With nothing selected and no new record there is nothing to save.
    if (current_ < 0 && !inserting_) return true;
    Supplier typed = Typed();
    // Field texts equal to what ShowDetails put in mean nothing was typed, so moving through
    // untouched records never writes.
    if (typed.l == shown_.l) return true;
    // A new record left entirely empty is dropped without saving.
    if (inserting_ && typed.IsEmpty()) return true;
    const bool saved =
        Run(S("Lieferant speichern"), [&] { typed.id = SaveSupplier(ctx_.db, typed); });
    if (!saved) return false;
    shown_ = typed;
    if (inserting_) {
        inserting_ = false;
        // A new record goes to the end of rows_ whatever the sort order, until the next Reload
        // sorts it in.
        rows_.push_back(typed);
        current_ = int(rows_.size()) - 1;
    } else {
        // current_ is valid here, because the first check returned when current_ < 0 without an
        // insertion.
        rows_[size_t(current_)] = typed;
    }
    FillTable();
    return true;
}

void Tlieferanten::Refresh() {
    if (!SavePending()) return;
    Reload(CurrentId());
}

void Tlieferanten::ShowDetails() {
    // The fields are enabled only while a record is shown or being entered; with an empty list
    // they stay disabled.
    const bool any = inserting_ || current_ >= 0;
    shown_ = (!inserting_ && current_ >= 0) ? rows_[size_t(current_)] : Supplier{};
    for (int n = 1; n <= 16; ++n) {
        if (n == 5) {
            salutation_->setCurrentText(shown_.L(n));
            salutation_->setEnabled(any);
        } else if (n == 16) {
            int i = method_->findText(shown_.L(n));
            if (i < 0 && !shown_.L(n).isEmpty()) {
                method_->addItem(shown_.L(n));  // an older file's own text stays visible
                i = method_->count() - 1;
            }
            // Index 0 is the leading empty item, which an empty method text selects.
            method_->setCurrentIndex(std::max(i, 0));
            method_->setEnabled(any);
        } else {
            fields_[size_t(n - 1)]->setText(shown_.L(n));
            fields_[size_t(n - 1)]->setEnabled(any);
        }
    }
    // The combo boxes normalise what they show; what they show is what counts as unchanged.
    shown_.L(5) = salutation_->currentText();
    shown_.L(16) = method_->currentText();
}

void Tlieferanten::ShowOrders() {
    const qint64 id = CurrentId();
    Run(kCaption, [&] {
        // Without a saved supplier (id 0) both lists are emptied without a query; false loads the
        // open list and true the done list.
        FillOrders(open_, id ? LoadReorders(ctx_.db, id, false) : std::vector<ReorderEntry>{});
        FillOrders(done_, id ? LoadReorders(ctx_.db, id, true) : std::vector<ReorderEntry>{});
    });
}

void Tlieferanten::SortByColumn(int column) {
    // Clicks outside the listed columns are ignored.
    if (column < 0 || column >= int(std::size(kColumns))) return;
    if (!SavePending()) return;
    // The ascending flag comes from Turn on the direction shared with the article window;
    // Reload(CurrentId()) then keeps the current supplier selected in the new order.
    sortAscending_ = Direction().Turn();
    sortColumn_ = QStringLiteral("l%1").arg(kColumns[column].field);
    Reload(CurrentId());
}

void Tlieferanten::DeleteOpenOrders() {
    if (!SavePending()) return;
    Run(S("Offene Bestellungen löschen"), [&] {
        // The order lists are refreshed only when DeleteOpenReorders returns true.
        if (DeleteOpenReorders(ctx_.db, ctx_.ui, CurrentId())) ShowOrders();
    });
}

void Tlieferanten::PlaceOrder() {
    if (!SavePending()) return;
    const qint64 id = CurrentId();
    Run(S("Bestellung durchführen"), [&] {
        OrderChannels channels;
        channels.exportPdf = [this](qint64 supplier,
                                    const std::vector<qint64>& ids) -> std::optional<QString> {
            if (!printer_->PrintSupplierOrder(supplier, true, ids)) return std::nullopt;
            return printer_->ExportedPath();
        };
        channels.print = [this](qint64 supplier, const std::vector<qint64>& ids) {
            return printer_->PrintSupplierOrder(supplier, false, ids);
        };
        channels.mail = mail_;
        channels.showSheet = [this](const OrderSheet& sheet) { return sheet_->ShowSheet(sheet); };
        channels.openUrl = openUrl_;
        PlaceSupplierOrder(ctx_.db, ctx_.ui, id, channels, QDate::currentDate());
    });
    // Runs whether or not the command succeeded, so the lists show the entries as they are now.
    ShowOrders();
}

void Tlieferanten::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show from the program reloads, not a spontaneous one from the window system;
    // Reload(0) starts at the first row.
    if (!event->spontaneous()) Reload(0);
}

void Tlieferanten::closeEvent(QCloseEvent* event) {
    if (!SavePending()) {
        // Ignoring the event keeps the window open with the refused text still in the fields.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tlieferanten::done(int result) {
    // Escape and every other way out save what was typed first.
    if (!SavePending()) return;
    QDialog::done(result);
}

void Tlieferanten::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        // F1 opens the local help page in the browser; every other key goes to QDialog.
        OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(S("help/lieferanten.html"))),
                      S("die Hilfe"));
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quorvin::masterdata
