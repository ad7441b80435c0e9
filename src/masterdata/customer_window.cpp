/*
 * Shows the customer master data window: a customer list on top and, below it, tabs with the
 * current customer's fields, account, invoices and article statistics. The list runs from model
 * through filter proxy to view. It is filled at once for a limited query, or chunk by chunk from
 * the background loader for the full list, which every search needs. Edits set dirty_ unless
 * filling_ says the program itself is writing the fields. SavePending writes them before anything
 * that changes, reloads or closes the current customer; when saving fails, that action is
 * abandoned so nothing typed is lost.
 */
#include "masterdata/customer_window.h"


#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>

#include "devices/map_link.h"
#include "common/money.h"
#include "common/text_utils.h"
#include "masterdata/customer_export.h"
#include "masterdata/customer_list.h"
#include "masterdata/customer_loader.h"
#include "masterdata/customer_widgets.h"
#include "masterdata/new_customer_dialog.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

namespace {

// Tooltip for commands whose window or function is not offered yet.
const QString kLater = QStringLiteral("Diese Funktion folgt in einer späteren Programmversion.");

// This order fixes the view's sections, the sort indicator in Load and the HTML export headers;
// the Id field has no column.
std::vector<CustomerColumn> ListColumns() {
    return {{CustomerField::K1, QStringLiteral("Kundennummer")},
            {CustomerField::K3, QStringLiteral("Firmenname")},
            {CustomerField::K4, QStringLiteral("Name")},
            {CustomerField::K5, QStringLiteral("Anschrift")},
            {CustomerField::Plz, QStringLiteral("PLZ")},
            {CustomerField::K6, QStringLiteral("Ort")},
            {CustomerField::K7, QStringLiteral("Land")},
            {CustomerField::K9, QStringLiteral("E-Mail")},
            {CustomerField::Fon, QStringLiteral("Telefon")}};
}

// Read-only grid with whole-row single selection and columns stretched to the width, used for
// every detail table.
QTableWidget* MakeGrid(const QStringList& headers, const QString& name) {
    auto* grid = new QTableWidget(0, static_cast<int>(headers.size()));
    grid->setObjectName(name);
    grid->setAccessibleName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    return grid;
}

// Amounts and numbers pass right = true to align right.
QTableWidgetItem* Cell(const QString& text, bool right = false) {
    auto* item = new QTableWidgetItem(text);
    if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// An invalid date shows as an empty cell.
QString DateText(const QDate& d) { return d.isValid() ? GermanDate(d) : QString(); }

QLineEdit* AddLine(QFormLayout* form, const QString& label, const QString& name, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    form->addRow(label, edit);
    return edit;
}

// In a dialog a push button is auto-default unless told otherwise and then takes the Return key
// whenever it has focus; these buttons never do.
QPushButton* Button(const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

Tkundenhaupt::Tkundenhaupt(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tkundenhaupt"));
    setWindowTitle(QStringLiteral("Kundenverwaltung"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    // Model, loader and proxy are children of the window and are deleted with it.
    model_ = new CustomerListModel(ListColumns(), this);
    loader_ = new CustomerLoader(ctx_.db.Where(), this);
    // The arrived and expected counts go unused; each chunk is appended as soon as it comes.
    connect(loader_, &CustomerLoader::Chunk, this,
            [this](const CustomerRows& rows, qint64, qint64) { RowsArrived(rows); });
    connect(loader_, &CustomerLoader::Finished, this, [this](qint64) { RowsComplete(); });
    // After a failed load the rows that did arrive stay, and RowsComplete settles the selection
    // and the count as it does after a finished load.
    connect(loader_, &CustomerLoader::Failed, this, [this](const QString& error) {
        ctx_.ui.ShowErrorNotice(QStringLiteral("Kundenliste laden"), error);
        RowsComplete();
    });
    proxy_ = new CustomerFilterProxy(this);
    proxy_->setSourceModel(model_);

    list_ = new QTableView;
    list_->setObjectName(QStringLiteral("Kundenliste"));
    list_->setAccessibleName(QStringLiteral("Kundenliste"));
    list_->setModel(proxy_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list_->horizontalHeader()->setSectionsClickable(true);
    list_->horizontalHeader()->setSortIndicatorShown(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(22);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The window filters the list's key presses to turn Delete into deleting the current customer.
    list_->installEventFilter(this);
    // A header click starts a new sorted query on the file; the view itself never sorts and only
    // shows the indicator.
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tkundenhaupt::SortByColumn);
    // Every change of the current row goes through CurrentRowChanged, which saves pending edits
    // before the next customer is shown.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Tkundenhaupt::CurrentRowChanged);
    connect(list_, &QTableView::customContextMenuRequested, this, &Tkundenhaupt::ShowListMenu);

    details_ = new QTabWidget;
    details_->addTab(BuildMasterPage(), QStringLiteral("Stammdaten"));
    details_->addTab(BuildAccountPage(), QStringLiteral("Kundenkonto / Zahlungen"));
    details_->addTab(BuildInvoicePage(), QStringLiteral("Rechnungen"));
    details_->addTab(BuildStatisticsPage(), QStringLiteral("Artikelstatistik / Umsatz"));

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(list_);
    split->addWidget(details_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({300, 480});

    status_ = new QStatusBar;
    status_->setSizeGripEnabled(false);
    progress_ = new QProgressBar;
    progress_->setMaximumWidth(220);
    progress_->setAccessibleName(QStringLiteral("Fortschritt"));
    progress_->hide();
    status_->addPermanentWidget(progress_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildRibbon());
    layout->addWidget(split, 1);
    layout->addWidget(status_);

    // Screens narrower than 1280 pixels get a window 1000 pixels wide, others 1240.
    const QScreen* screen = this->screen();
    const bool narrow = screen && screen->availableGeometry().width() < 1280;
    resize(narrow ? 1000 : 1240, 820);
}

Tkundenhaupt::~Tkundenhaupt() = default;

QWidget* Tkundenhaupt::BuildRibbon() {
    auto* ribbon = new QTabWidget;
    ribbon->setObjectName(QStringLiteral("Menüband"));

    auto* searchPage = new QWidget;
    auto* search = new QHBoxLayout(searchPage);
    auto* newCustomer = Button(QStringLiteral("Neuen Kunden anlegen"));
    connect(newCustomer, &QPushButton::clicked, this, &Tkundenhaupt::NewCustomer);
    auto* fields = new QFormLayout;
    nameSearch_ = new QLineEdit;
    nameSearch_->setObjectName(QStringLiteral("NameSuche"));
    nameSearch_->setClearButtonEnabled(true);
    companySearch_ = new QLineEdit;
    companySearch_->setObjectName(QStringLiteral("FirmaSuche"));
    companySearch_->setClearButtonEnabled(true);
    fields->addRow(QStringLiteral("Wildcard-Suche im (Vor)-Namen"), nameSearch_);
    fields->addRow(QStringLiteral("Wildcard-Suche im Firmennamen"), companySearch_);
    connect(nameSearch_, &QLineEdit::textChanged, this,
            [this](const QString& t) { Search(CustomerField::K4, t); });
    connect(companySearch_, &QLineEdit::textChanged, this,
            [this](const QString& t) { Search(CustomerField::K3, t); });
    auto* route = Button(QStringLiteral("Routenplanung"));
    route->setToolTip(QStringLiteral("Öffnet die Route zum Kunden im Browser (Einstellung "
                                     "„GoogleMaps Integration“)."));
    connect(route, &QPushButton::clicked, this, &Tkundenhaupt::PlanRoute);
    search->addWidget(newCustomer);
    search->addLayout(fields, 1);
    search->addWidget(route);
    ribbon->addTab(searchPage, QStringLiteral("Suche im Kundenstamm"));

    auto* exportPage = new QWidget;
    auto* exports = new QHBoxLayout(exportPage);
    importButton_ = Button(QStringLiteral("Kunden importieren"));
    connect(importButton_, &QPushButton::clicked, this, [this] {
        // Pending edits are saved before the import window opens; if saving fails, it does not
        // open.
        if (!SavePending()) return;
        // QDialog::hide() would end this window's own modal run; step aside without it.
        QWidget::setVisible(false);
        // Without a registry the window just hides and shows again.
        if (ctx_.windows) ctx_.windows->OpenModal(QStringLiteral("TForm4"));
        show();
    });
    auto* csv = Button(QStringLiteral("Kundenliste (csv) speichern und an Excel senden"));
    connect(csv, &QPushButton::clicked, this, &Tkundenhaupt::ExportCsv);
    auto* html = Button(QStringLiteral("Kundenliste exportieren (HTML)"));
    connect(html, &QPushButton::clicked, this, &Tkundenhaupt::ExportHtml);
    exports->addWidget(importButton_);
    exports->addWidget(csv);
    exports->addWidget(html);
    exports->addStretch();
    ribbon->addTab(exportPage, QStringLiteral("Kundenimport und -Export"));

    auto* extrasPage = new QWidget;
    auto* extras = new QHBoxLayout(extrasPage);
    auto* deleteAll = Button(QStringLiteral("Alle Kunden löschen"));
    connect(deleteAll, &QPushButton::clicked, this, [this] {
        if (!SavePending()) return;
        store::RunCommand(ctx_.ui, QStringLiteral("Alle Kunden löschen"), [&] {
            // The list is reloaded only when the deletion reports success.
            if (DeleteAllCustomers(ctx_.db, ctx_.ui)) ReloadList();
        });
    });
    auto* deleteStats = Button(QStringLiteral("Artikelstatistik löschen"));
    connect(deleteStats, &QPushButton::clicked, this, [this] {
        store::RunCommand(ctx_.ui, QStringLiteral("Artikelstatistik löschen"), [&] {
            // The details are refreshed only while a customer is on display.
            if (DeleteArticleStatistics(ctx_.db, ctx_.ui) && current_) ShowDetails(current_->id);
        });
    });
    extras->addWidget(deleteAll);
    extras->addWidget(deleteStats);
    extras->addStretch();
    ribbon->addTab(extrasPage, QStringLiteral("Extras"));

    // The ribbon never grows taller than its content needs; the splitter takes the rest.
    ribbon->setMaximumHeight(ribbon->sizeHint().height());
    return ribbon;
}

QWidget* Tkundenhaupt::BuildMasterPage() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);

    auto* addressBox = new QGroupBox(QStringLiteral("Anschrift"));
    auto* address = new QFormLayout(addressBox);
    number_ = AddLine(address, QStringLiteral("Kundennummer"), QStringLiteral("k1"), 100);
    // The customer number is shown but never edited; SavePending keeps the value from the loaded
    // record.
    number_->setEnabled(false);
    salutation_ = new QComboBox;
    salutation_->setObjectName(QStringLiteral("k2"));
    // Editable, so any salutation can be typed besides the three offered.
    salutation_->setEditable(true);
    salutation_->addItems({QStringLiteral("Sehr geehrte Frau"),
                           QStringLiteral("Sehr geehrter Herr"),
                           QStringLiteral("Sehr geehrte Damen und Herren")});
    address->addRow(QStringLiteral("Anrede"), salutation_);
    company_ = AddLine(address, QStringLiteral("Firmenname"), QStringLiteral("k3"), 150);
    name_ = AddLine(address, QStringLiteral("Name"), QStringLiteral("k4"), 150);
    free_ = AddLine(address, QStringLiteral("Freitext"), QStringLiteral("frei"), 180);
    street_ = AddLine(address, QStringLiteral("Straße"), QStringLiteral("k5"), 200);
    postcode_ = AddLine(address, QStringLiteral("PLZ"), QStringLiteral("PLZ"), 12);
    town_ = AddLine(address, QStringLiteral("Ort"), QStringLiteral("k6"), 160);
    country_ = new QLineEdit;
    country_->setObjectName(QStringLiteral("k7"));
    country_->setMaxLength(100);
    countryButton_ = Button(QStringLiteral("Land auswählen"));
    countryButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* countryRow = new QHBoxLayout;
    countryRow->addWidget(country_);
    countryRow->addWidget(countryButton_);
    auto* countryLabel = new QLabel(QStringLiteral("Land"));
    countryLabel->setBuddy(country_);
    address->addRow(countryLabel, countryRow);

    auto* contactBox = new QGroupBox(QStringLiteral("Kontakt"));
    auto* contact = new QFormLayout(contactBox);
    email_ = AddLine(contact, QStringLiteral("Email"), QStringLiteral("k9"), 120);
    web_ = AddLine(contact, QStringLiteral("Web"), QStringLiteral("web"), 100);
    phone_ = AddLine(contact, QStringLiteral("Telefon"), QStringLiteral("fon"), 100);
    fax_ = AddLine(contact, QStringLiteral("Telefax"), QStringLiteral("fax"), 100);
    vatId_ = new QLineEdit;
    vatId_->setObjectName(QStringLiteral("ust"));
    vatId_->setMaxLength(100);
    auto* vatInfo = Button(QStringLiteral("?"));
    vatInfo->setAccessibleName(QStringLiteral("Hinweis zur UST-ID-Nummer"));
    vatInfo->setMaximumWidth(32);
    auto* vatRow = new QHBoxLayout;
    vatRow->addWidget(vatId_);
    vatRow->addWidget(vatInfo);
    auto* vatLabel = new QLabel(QStringLiteral("UST-ID Nummer"));
    vatLabel->setBuddy(vatId_);
    contact->addRow(vatLabel, vatRow);
    auto* mail = Button(QStringLiteral("Email schreiben"));
    mail->setToolTip(QStringLiteral("Eine Email an den Kunden schreiben"));
    auto* homepage = Button(QStringLiteral("Homepage besuchen"));
    homepage->setToolTip(QStringLiteral("Die Homepage des Kunden besuchen"));
    auto* contactButtons = new QHBoxLayout;
    contactButtons->addWidget(mail);
    contactButtons->addWidget(homepage);
    contact->addRow(contactButtons);
    delivery_ = new QPlainTextEdit;
    delivery_->setObjectName(QStringLiteral("liefer"));
    delivery_->setTabChangesFocus(true);
    auto* deliveryLabel = new QLabel(QStringLiteral("abweichende Lieferadresse"));
    deliveryLabel->setBuddy(delivery_);
    contact->addRow(deliveryLabel);
    contact->addRow(delivery_);

    auto* invoiceBox = new QGroupBox(QStringLiteral("Rechnungsdaten und Vorbelegungen"));
    auto* invoice = new QFormLayout(invoiceBox);
    cashDiscount_ = AddLine(invoice, QStringLiteral("Skonto ohne %"), QStringLiteral("k8"), 20);
    // Up to three digits, optionally followed by a comma and up to four decimals, e.g. 12,5 or
    // 3,25; a dot or a fourth whole digit is refused.
    cashDiscount_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,3}(,[0-9]{0,4})?")), cashDiscount_));
    paymentTerm_ = new QComboBox;
    paymentTerm_->setObjectName(QStringLiteral("zahlung_id"));
    invoice->addRow(QStringLiteral("Zahlungsbedingungen"), paymentTerm_);
    editTerms_ = Button(QStringLiteral("Zahlungsbedingungen bearbeiten"));
    invoice->addRow(editTerms_);
    textBefore_ = new QComboBox;
    textBefore_->setObjectName(QStringLiteral("text_vor_id"));
    invoice->addRow(QStringLiteral("Rechnungstext vor Postenliste"), textBefore_);
    closingText_ = new QComboBox;
    closingText_->setObjectName(QStringLiteral("text_nach_id"));
    invoice->addRow(QStringLiteral("abschliessender Rechnungstext"), closingText_);
    priceGroup_ = new QComboBox;
    priceGroup_->setObjectName(QStringLiteral("preisgruppe"));
    priceGroup_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    invoice->addRow(QStringLiteral("Zuordnung Artikelpreis <-> Kundengruppe"), priceGroup_);
    eInvoiceForm_ = new QComboBox;
    eInvoiceForm_->setObjectName(QStringLiteral("erechnung"));
    // The first entry carries no data, so SavePending stores no value for it; the others store 0,
    // 1 or 2. ShowCustomer falls back to the first entry when a stored value is not in the box.
    eInvoiceForm_->addItem(QStringLiteral("Standard (ZUGFeRD für Firmenkunden)"), QVariant());
    eInvoiceForm_->addItem(QStringLiteral("keine E-Rechnung"), 0);
    eInvoiceForm_->addItem(QStringLiteral("ZUGFeRD-PDF"), 1);
    eInvoiceForm_->addItem(QStringLiteral("XRechnung (XML)"), 2);
    invoice->addRow(QStringLiteral("E-Rechnung"), eInvoiceForm_);
    leitwegId_ = new QLineEdit;
    leitwegId_->setObjectName(QStringLiteral("leitweg_id"));
    leitwegId_->setMaxLength(50);
    leitwegId_->setToolTip(
        QStringLiteral("Die Leitweg-ID öffentlicher Auftraggeber, Pflicht für die XRechnung"));
    invoice->addRow(QStringLiteral("Leitweg-ID"), leitwegId_);
    // Each lookup box is sized for 20 characters instead of its longest entry, so long entries do
    // not widen the form.
    for (QComboBox* box : {paymentTerm_, textBefore_, closingText_}) {
        box->setMinimumContentsLength(20);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    balance_ = new QLabel;
    balance_->setObjectName(QStringLiteral("konto"));
    balance_->setAccessibleDescription(QStringLiteral("aktueller Kontostand"));
    invoice->addRow(QStringLiteral("aktueller Kontostand:"), balance_);

    auto* notesBox = new QGroupBox(QStringLiteral("Bemerkungen / Notizen"));
    auto* notesLayout = new QVBoxLayout(notesBox);
    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("bemerkung"));
    notes_->setAccessibleName(QStringLiteral("Bemerkungen / Notizen"));
    notes_->setTabChangesFocus(true);
    auto* addNote = Button(QStringLiteral("Kundennotiz hinterlegen"));
    notesLayout->addWidget(notes_);
    notesLayout->addWidget(addNote);

    for (QFormLayout* form : {address, contact, invoice}) {
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    }
    columns->addWidget(addressBox, 3);
    columns->addWidget(contactBox, 3);
    auto* right = new QVBoxLayout;
    right->addWidget(invoiceBox);
    right->addWidget(notesBox, 1);
    columns->addLayout(right, 4);

    // textEdited fires only for typing, not for setText, so filling the fields never marks them
    // dirty; the postcode has its own handler.
    for (QLineEdit* edit : {company_, name_, free_, street_, town_, country_, cashDiscount_, email_,
                            web_, phone_, fax_, vatId_, leitwegId_}) {
        connect(edit, &QLineEdit::textEdited, this, &Tkundenhaupt::MarkDirty);
    }
    connect(postcode_, &QLineEdit::textEdited, this, &Tkundenhaupt::PostcodeEdited);
    // Memo and combo box signals also fire when the program sets the text, which is why MarkDirty
    // checks filling_.
    for (QPlainTextEdit* memo : {delivery_, notes_}) {
        connect(memo, &QPlainTextEdit::textChanged, this, &Tkundenhaupt::MarkDirty);
    }
    connect(salutation_, &QComboBox::currentTextChanged, this, &Tkundenhaupt::MarkDirty);
    for (QComboBox* box : {paymentTerm_, textBefore_, closingText_, priceGroup_, eInvoiceForm_}) {
        connect(box, &QComboBox::currentIndexChanged, this, &Tkundenhaupt::MarkDirty);
    }
    connect(countryButton_, &QPushButton::clicked, this, &Tkundenhaupt::PickCountry);
    connect(vatInfo, &QPushButton::clicked, this,
            [this] { ctx_.ui.ShowNotice(QString::fromUtf16(kVatIdNotice)); });
    connect(mail, &QPushButton::clicked, this, &Tkundenhaupt::OpenMail);
    connect(homepage, &QPushButton::clicked, this, &Tkundenhaupt::OpenWeb);
    connect(addNote, &QPushButton::clicked, this, &Tkundenhaupt::AddNote);
    connect(editTerms_, &QPushButton::clicked, this, &Tkundenhaupt::EditPaymentTerms);
    // These widgets, the whole master page among them, are enabled only while a customer is on
    // display.
    customerCommands_ = {countryButton_, vatInfo, mail, homepage, addNote, page};
    return page;
}

QWidget* Tkundenhaupt::BuildAccountPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    movements_ = MakeGrid(
        {QStringLiteral("Buchungsvermerk"), QStringLiteral("Datum"), QStringLiteral("Betrag")},
        QStringLiteral("Kontobewegungen"));
    payments_ = MakeGrid({QStringLiteral("Buchungsdatum"), QStringLiteral("Buchungsbetrag"),
                          QStringLiteral("Zahlungsart"), QStringLiteral("Grund der Buchung")},
                         QStringLiteral("Zahlungen"));
    auto* left = new QGroupBox(QStringLiteral("Kontobewegungen"));
    (new QVBoxLayout(left))->addWidget(movements_);
    auto* right = new QGroupBox(QStringLiteral("Zahlungen"));
    (new QVBoxLayout(right))->addWidget(payments_);
    layout->addWidget(left);
    layout->addWidget(right);
    return page;
}

QWidget* Tkundenhaupt::BuildInvoicePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    invoices_ =
        MakeGrid({QStringLiteral("Status"), QStringLiteral("RGNR"), QStringLiteral("RG-Datum"),
                  QStringLiteral("Zahlungsziel"), QStringLiteral("Betrag"),
                  QStringLiteral("Teilz."), QStringLiteral("Mahngeb.")},
                 QStringLiteral("Rechnungen"));
    openInvoice_ = Button(QStringLiteral("Öffnen der ausgewählten Rechnung"));
    openInvoice_->setEnabled(false);
    openInvoice_->setToolTip(kLater);
    // The invoice id sits in the first cell's UserRole; clicking a row without one keeps the id
    // from the previous click.
    connect(invoices_, &QTableWidget::cellClicked, this, [this](int row, int) {
        const QVariant id = invoices_->item(row, 0)->data(Qt::UserRole);
        if (id.isValid()) lastInvoiceId_ = id.toLongLong();
        // Opening needs both a reprint callback and a clicked invoice.
        openInvoice_->setEnabled(reprint_ && lastInvoiceId_);
    });
    connect(openInvoice_, &QPushButton::clicked, this, &Tkundenhaupt::OpenSelectedInvoice);
    layout->addWidget(invoices_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openInvoice_);
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

void Tkundenhaupt::SetInvoiceReprint(InvoiceReprint reprint) {
    reprint_ = std::move(reprint);
    // With an empty callback the button shows the kLater note and stays disabled.
    openInvoice_->setToolTip(reprint_ ? QString() : kLater);
    openInvoice_->setEnabled(reprint_ && lastInvoiceId_);
}

void Tkundenhaupt::OpenSelectedInvoice() {
    if (!reprint_ || !lastInvoiceId_) return;
    const qint64 key = *lastInvoiceId_;
    store::RunCommand(ctx_.ui, QStringLiteral("Öffnen der ausgewählten Rechnung"),
                      [&] { reprint_(key); });
}

QWidget* Tkundenhaupt::BuildStatisticsPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    turnover_ = new QLabel;
    turnover_->setObjectName(QStringLiteral("Jahresumsatz"));
    total_ = new QLabel;
    total_->setObjectName(QStringLiteral("Gesamtumsatz"));
    statistics_ = MakeGrid({QStringLiteral("Datum"), QStringLiteral("RG"),
                            QStringLiteral("Artikel"), QStringLiteral("Betrag")},
                           QStringLiteral("Artikelstatistik"));
    statistics_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    auto* exportStats = Button(QStringLiteral("Kundenstatistik exportieren"));
    connect(exportStats, &QPushButton::clicked, this, &Tkundenhaupt::ExportStatistics);
    left->addWidget(turnover_);
    left->addWidget(total_);
    left->addWidget(statistics_, 1);
    left->addWidget(exportStats, 0, Qt::AlignLeft);

    auto* right = new QVBoxLayout;
    auto* chart = new QChart;
    // The chart is created once; ShowYearComparison and ShowDetails replace its series and axes.
    chart->setTitle(QStringLiteral("Jahresvergleich"));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart_ = new QChartView(chart);
    chart_->setObjectName(QStringLiteral("Jahresvergleich"));
    chart_->setAccessibleName(QStringLiteral("Jahresvergleich"));
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumWidth(360);
    auto* print = Button(QStringLiteral("Jahresvergleich drucken"));
    connect(print, &QPushButton::clicked, this, &Tkundenhaupt::PrintChart);
    right->addWidget(chart_, 1);
    right->addWidget(print, 0, Qt::AlignLeft);

    layout->addLayout(left, 1);
    layout->addLayout(right, 1);
    return page;
}

void Tkundenhaupt::showEvent(QShowEvent* event) {
    {
        // The search fields are cleared with their signals blocked, so no search runs for either;
        // the filter is cleared once below.
        const QSignalBlocker a(nameSearch_);
        const QSignalBlocker b(companySearch_);
        nameSearch_->clear();
        companySearch_->clear();
    }
    proxy_->ClearContainsFilter();
    // An invoice clicked while the window was last open can no longer be opened.
    lastInvoiceId_.reset();
    openInvoice_->setEnabled(false);
    // The lookup boxes are filled before the list loads, so the first customer shown finds its
    // entries there.
    ReloadLookups();
    EnableForWindow(ctx_, countryButton_, QString::fromUtf16(kCountryPickerClass),
                    QStringLiteral("Die Länderauswahl ist in dieser Programmversion noch nicht "
                                   "verfügbar."));
    EnableForWindow(ctx_, editTerms_, QString::fromUtf16(kPaymentTermsClass),
                    QStringLiteral("Die Zahlungsbedingungen können in dieser Programmversion "
                                   "noch nicht bearbeitet werden."));
    EnableForWindow(ctx_, importButton_, QStringLiteral("TForm4"), kLater);
    // Each opening reads the 500 customers with the highest ids, newest first, at once; only a
    // sort or a search reads the full list.
    Load(CustomerListQuery{500, CustomerField::Id, true});
    QDialog::showEvent(event);
}

void Tkundenhaupt::done(int result) {
    if (!SavePending()) return;  // the window stays open with what was typed
    // The loader is stopped so no chunk arrives after the window has closed.
    loader_->Cancel();
    QDialog::done(result);
}

void Tkundenhaupt::ReloadLookups() {
    store::RunCommand(ctx_.ui, QStringLiteral("Vorbelegungen laden"), [&] {
        // The previous value of filling_ is restored afterwards, so a caller that was already
        // filling stays guarded.
        const bool wasFilling = filling_;
        filling_ = true;
        // Each box selects the current customer's stored entry again, or none while no customer is
        // shown.
        FillLookup(paymentTerm_, LoadPaymentTerms(ctx_.db),
                   current_ ? current_->zahlungId : std::nullopt);
        FillLookup(textBefore_, LoadTextsBefore(ctx_.db),
                   current_ ? current_->textVorId : std::nullopt);
        FillLookup(closingText_, LoadClosingTexts(ctx_.db),
                   current_ ? current_->textNachId : std::nullopt);
        filling_ = wasFilling;
    });
}

void Tkundenhaupt::Load(const CustomerListQuery& query, bool refresh) {
    // Unsaved edits that cannot be written stop the reload and leave the list and fields as they
    // are.
    if (!SavePending()) return;
    // The customer to select again: the one on display, else the current list row, else 0 for
    // none.
    const qint64 keep = current_ ? current_->id : CurrentCustomerId();
    loader_->Cancel();
    pendingKeep_.reset();
    query_ = query;
    // The section of the column sorted by, or -1 when the order field has no column, as for Id;
    // with -1 the header shows no indicator.
    const int section = [&] {
        const auto& cols = model_->Columns();
        for (size_t i = 0; i < cols.size(); ++i) {
            if (cols[i].field == query_.order) return static_cast<int>(i);
        }
        return -1;
    }();
    list_->horizontalHeader()->setSortIndicator(
        section, query_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);

    if (!query.limit) {
        // Every customer: read in the background, so that the window never waits for the file.
        if (keep) pendingKeep_ = keep;
        // refreshKept_ tells RowsArrived whether to read the kept customer again from the file.
        refreshKept_ = refresh;
        // The list empties at once; the rows come back chunk by chunk.
        model_->Reset({});
        status_->showMessage(QStringLiteral("Kunden werden eingelesen ..."));
        loader_->Start(query);
        return;
    }
    current_.reset();  // the reloaded row is read again
    store::RunCommand(ctx_.ui, QStringLiteral("Kundenliste laden"),
                      [&] { model_->Reset(LoadCustomerList(ctx_.db, query)); });
    // The kept customer is selected if it is still loaded and passes the filter; otherwise the
    // first visible row becomes current.
    if (!(keep && SelectCustomer(keep)) && proxy_->rowCount() > 0) {
        list_->setCurrentIndex(proxy_->index(0, 0));
    }
    // With no visible rows nothing becomes current, so the fields are cleared explicitly.
    if (proxy_->rowCount() == 0) ShowCustomer(std::nullopt);
    ShowCount();
}

void Tkundenhaupt::RowsArrived(const CustomerRows& rows) {
    model_->Append(rows);
    if (pendingKeep_) {
        const qint64 keep = *pendingKeep_;
        // While a kept id is awaited, chunks without it only add rows and leave the selection
        // alone.
        const bool here = std::any_of(rows.begin(), rows.end(),
                                      [keep](const CustomerListRow& r) { return r.id == keep; });
        if (!here) return;
        pendingKeep_.reset();
        // For a refresh the stored record is forgotten so CurrentRowChanged reads it again; if
        // pending edits cannot be saved, it is kept.
        if (refreshKept_ && SavePending()) current_.reset();
        // When the kept customer is filtered out, the first visible row is taken instead.
        if (SelectCustomer(keep)) return;
    }
    // Without a kept id, the first chunk makes its first visible row current, so a customer shows
    // while the rest loads.
    if (!list_->currentIndex().isValid() && proxy_->rowCount() > 0) {
        list_->setCurrentIndex(proxy_->index(0, 0));
    }
}

void Tkundenhaupt::RowsComplete() {
    // A kept id that arrived in no chunk is given up here.
    pendingKeep_.reset();
    if (!list_->currentIndex().isValid()) {
        if (proxy_->rowCount() > 0) {
            list_->setCurrentIndex(proxy_->index(0, 0));
        } else {
            ShowCustomer(std::nullopt);
        }
    }
    ShowCount();
}

void Tkundenhaupt::ShowCount() {
    status_->showMessage(QStringLiteral("%1 Kunden angezeigt").arg(proxy_->rowCount()));
}

bool Tkundenhaupt::Loading() const { return loader_->Running(); }

void Tkundenhaupt::ReloadList() { Load(query_, true); }

void Tkundenhaupt::SortByColumn(int section) {
    const auto& cols = model_->Columns();
    if (section < 0 || section >= static_cast<int>(cols.size())) return;
    // Each click flips the direction for the next click, whichever column it is on, and the full
    // list is read in that order.
    const bool descending = sortDescending_;
    sortDescending_ = !sortDescending_;
    Load(CustomerListQuery{std::nullopt, cols[static_cast<size_t>(section)].field, descending});
}

void Tkundenhaupt::Search(CustomerField field, const QString& text) {
    // The search covers every customer: the list is read in full once (in the background) and
    // filtered in memory at every key stroke, rows still arriving included.
    if (!text.isEmpty() &&
        (query_.limit || query_.order != CustomerField::Id || !query_.descending)) {
        Load(CustomerListQuery{std::nullopt, CustomerField::Id, true});
    }
    proxy_->SetContainsFilter(field, text);
    // The filter resets the list: the customer on display stays current while it passes.
    const bool kept = current_ && SelectCustomer(current_->id);
    if (Loading()) return;  // the arriving rows settle the current row
    // A customer that no longer passes gives way to the first visible row, or to an empty form
    // when no row passes.
    if (!kept) {
        if (proxy_->rowCount() > 0) {
            list_->setCurrentIndex(proxy_->index(0, 0));
        } else {
            ShowCustomer(std::nullopt);
        }
    }
    ShowCount();
}

bool Tkundenhaupt::SelectCustomer(qint64 id) {
    const int row = model_->RowOfId(id);
    if (row < 0) return false;
    // A row hidden by the filter maps to an invalid index, so false also means filtered out.
    const QModelIndex index = proxy_->mapFromSource(model_->index(row, 0));
    if (!index.isValid()) return false;
    // Making the row current sets off CurrentRowChanged, which loads and shows the customer.
    list_->setCurrentIndex(index);
    list_->scrollTo(index);
    return true;
}

qint64 Tkundenhaupt::CurrentCustomerId() const {
    const CustomerListRow* row = proxy_->RowAt(list_->currentIndex().row());
    // 0 stands for no customer throughout the window; an invalid current index has no source row.
    return row ? row->id : 0;
}

void Tkundenhaupt::CurrentRowChanged() {
    // Set while the row is moved back below, so that move does not try to save again.
    if (reselecting_) return;
    if (!SavePending()) {
        // The edit could not be written: stay on its customer so nothing typed is lost.
        reselecting_ = true;
        // current_ is set here, since SavePending reports failure only while a customer is on
        // display.
        SelectCustomer(current_->id);
        reselecting_ = false;
        return;
    }
    const qint64 id = CurrentCustomerId();
    // For the customer already on display nothing is reloaded, which is why reloads reset current_
    // first.
    if (current_ && current_->id == id) return;
    std::optional<Customer> c;
    store::RunCommand(ctx_.ui, QStringLiteral("Kunden laden"),
                      [&] { c = id ? LoadCustomer(ctx_.db, id) : std::nullopt; });
    ShowCustomer(c);
}

void Tkundenhaupt::ShowCustomer(const std::optional<Customer>& c) {
    // filling_ stays set while the fields are written, so their change signals do not mark the new
    // customer dirty.
    filling_ = true;
    current_ = c;
    dirty_ = false;
    const Customer empty;
    // A default Customer is used when there is none, so every field is cleared the same way.
    const Customer& v = c ? *c : empty;
    number_->setText(v.k1);
    salutation_->setCurrentText(v.k2);
    company_->setText(v.k3);
    name_->setText(v.k4);
    free_->setText(v.frei);
    street_->setText(v.k5);
    postcode_->setText(v.plz);
    town_->setText(v.k6);
    country_->setText(v.k7);
    // The discount stays blank without a customer.
    cashDiscount_->setText(c ? FormatGeneral(v.k8) : QString());
    email_->setText(v.k9);
    web_->setText(v.web);
    phone_->setText(v.fon);
    fax_->setText(v.fax);
    vatId_->setText(v.ust);
    delivery_->setPlainText(v.liefer);
    notes_->setPlainText(v.bemerkung);
    paymentTerm_->setCurrentIndex(v.zahlungId ? paymentTerm_->findData(*v.zahlungId) : -1);
    textBefore_->setCurrentIndex(v.textVorId ? textBefore_->findData(*v.textVorId) : -1);
    closingText_->setCurrentIndex(v.textNachId ? closingText_->findData(*v.textNachId) : -1);
    // Only the stored text 2 selects the second group; anything else, empty included, shows the
    // first.
    priceGroup_->setCurrentIndex(v.preisgruppe == QLatin1String("2") ? 1 : 0);
    // A stored value missing from the box gives -1 from findData and falls back to the first
    // entry.
    eInvoiceForm_->setCurrentIndex(v.erechnung ? std::max(0, eInvoiceForm_->findData(*v.erechnung))
                                               : 0);
    leitwegId_->setText(v.leitwegId);
    balance_->setText(c ? FormatMoney(v.konto) + QLatin1Char(' ') + ctx_.currencySymbol
                        : QString());
    // The loop enables the country button with the rest, so its window check is made again
    // afterwards.
    for (QWidget* w : std::as_const(customerCommands_)) w->setEnabled(c.has_value());
    if (c) {
        EnableForWindow(ctx_, countryButton_, QString::fromUtf16(kCountryPickerClass),
                        QStringLiteral("Die Länderauswahl ist in dieser Programmversion noch "
                                       "nicht verfügbar."));
    }
    filling_ = false;
    // Details follow the fields; id 0 clears them.
    ShowDetails(c ? c->id : 0);
}

void Tkundenhaupt::ShowDetails(qint64 id) {
    // Grids are emptied first, so nothing of the previous customer remains when loading the new
    // details fails.
    movements_->setRowCount(0);
    payments_->setRowCount(0);
    invoices_->setRowCount(0);
    statistics_->setRowCount(0);
    lastInvoiceId_.reset();
    openInvoice_->setEnabled(false);
    if (!id) {
        turnover_->clear();
        total_->clear();
        chart_->chart()->removeAllSeries();
        // Removing the series leaves the axes on the chart, so they are removed one by one.
        for (QAbstractAxis* axis : chart_->chart()->axes()) chart_->chart()->removeAxis(axis);
        return;
    }
    store::RunCommand(ctx_.ui, QStringLiteral("Kundendetails laden"), [&] {
        // Every amount is followed by a space and the currency symbol.
        const QString money = QStringLiteral(" ") + ctx_.currencySymbol;
        const auto moves = LoadAccountMovements(ctx_.db, id);
        movements_->setRowCount(static_cast<int>(moves.size()));
        for (int i = 0; i < static_cast<int>(moves.size()); ++i) {
            const AccountMovement& m = moves[static_cast<size_t>(i)];
            auto* word = Cell(AccountMovementWord(m.status));
            word->setIcon(style()->standardIcon(
                m.status == QLatin1String("2") ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight));
            movements_->setItem(i, 0, word);
            movements_->setItem(i, 1, Cell(DateText(m.datum)));
            movements_->setItem(i, 2, Cell(FormatMoney(m.betrag) + money, true));
        }
        const auto pays = LoadPayments(ctx_.db, id);
        payments_->setRowCount(static_cast<int>(pays.size()));
        for (int i = 0; i < static_cast<int>(pays.size()); ++i) {
            const CustomerPayment& p = pays[static_cast<size_t>(i)];
            payments_->setItem(i, 0, Cell(DateText(p.datum)));
            payments_->setItem(i, 1, Cell(FormatMoney(p.betrag) + money, true));
            payments_->setItem(i, 2, Cell(p.zahlungsart));
            payments_->setItem(i, 3, Cell(p.status));
        }
        const auto invoices = LoadInvoices(ctx_.db, id);
        invoices_->setRowCount(static_cast<int>(invoices.size()));
        for (int i = 0; i < static_cast<int>(invoices.size()); ++i) {
            const CustomerInvoice& r = invoices[static_cast<size_t>(i)];
            auto* state = Cell(InvoiceStateWord(r.r4));
            // The invoice id is kept in the status cell for the click handler.
            state->setData(Qt::UserRole, r.id);
            state->setIcon(style()->standardIcon(r.r4 == 2   ? QStyle::SP_DialogApplyButton
                                                 : r.r4 == 1 ? QStyle::SP_DialogCancelButton
                                                             : QStyle::SP_MessageBoxInformation));
            invoices_->setItem(i, 0, state);
            invoices_->setItem(i, 1, Cell(QString::number(r.rn), true));
            invoices_->setItem(i, 2, Cell(DateText(r.r1)));
            invoices_->setItem(i, 3, Cell(DateText(r.r6)));
            invoices_->setItem(i, 4, Cell(FormatMoney(r.r5) + money, true));
            invoices_->setItem(i, 5, Cell(FormatMoney(r.teil) + money, true));
            invoices_->setItem(i, 6, Cell(FormatMoney(r.mahn) + money, true));
        }
        const auto stats = LoadArticleStatistics(ctx_.db, id);
        statistics_->setRowCount(static_cast<int>(stats.size()));
        for (int i = 0; i < static_cast<int>(stats.size()); ++i) {
            const StatisticsRow& s = stats[static_cast<size_t>(i)];
            statistics_->setItem(i, 0, Cell(DateText(s.datum)));
            statistics_->setItem(i, 1, Cell(s.rgnr));
            statistics_->setItem(i, 2, Cell(s.artikel));
            statistics_->setItem(i, 3, Cell(FormatMoney(s.betrag) + money, true));
        }
        // Turnover and the comparison are taken for the current calendar year.
        const int year = QDate::currentDate().year();
        turnover_->setText(
            TurnoverLabel(year, TurnoverInYear(ctx_.db, id, year), ctx_.currencySymbol));
        ShowYearComparison(BuildYearComparison(ctx_.db, id, year, ctx_.currencySymbol));
    });
}

void Tkundenhaupt::ShowYearComparison(const YearComparison& comparison) {
    QChart* chart = chart_->chart();
    // The previous customer's bars and axes go before the new ones are added.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis);
    auto* set = new QBarSet(QStringLiteral("Umsatz"));
    set->setColor(QColor(0x3a, 0x7b, 0xc8));
    QStringList labels;
    double maximum = 0;
    for (const YearBar& bar : comparison.bars) {
        *set << bar.sum;
        labels << bar.label;
        maximum = std::max(maximum, bar.sum);
    }
    auto* series = new QHorizontalBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* years = new QBarCategoryAxis;
    years->append(labels);
    chart->addAxis(years, Qt::AlignLeft);
    series->attachAxis(years);
    auto* values = new QValueAxis;
    // The value axis reaches 10% past the largest bar: 2,000 gives 2,200 before nice numbers round
    // it. With no positive bar it spans 0 to 1.
    values->setRange(0, maximum > 0 ? maximum * 1.1 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(values, Qt::AlignBottom);
    series->attachAxis(values);
    total_->setText(comparison.totalLabel);
}

void Tkundenhaupt::MarkDirty() {
    // Only user edits on a displayed customer count; filling and the empty form never do.
    if (!filling_ && current_) dirty_ = true;
}

bool Tkundenhaupt::SavePending() {
    if (!dirty_ || !current_) return true;
    // The record starts from the loaded customer, so values without an edit control, the customer
    // number among them, keep their stored values.
    Customer c = *current_;
    c.k2 = salutation_->currentText();
    c.k3 = company_->text();
    c.k4 = name_->text();
    c.frei = free_->text();
    c.k5 = street_->text();
    c.plz = postcode_->text();
    c.k6 = town_->text();
    c.k7 = country_->text();
    // An empty discount saves 0; text that does not parse keeps the stored value.
    if (cashDiscount_->text().isEmpty()) {
        c.k8 = 0;
    } else if (const auto k8 = ParseGermanNumber(cashDiscount_->text())) {
        c.k8 = *k8;
    }
    c.k9 = email_->text();
    c.web = web_->text();
    c.fon = phone_->text();
    c.fax = fax_->text();
    c.ust = vatId_->text();
    c.liefer = delivery_->toPlainText();
    c.bemerkung = notes_->toPlainText();
    c.zahlungId = LookupId(paymentTerm_);
    c.textVorId = LookupId(textBefore_);
    c.textNachId = LookupId(closingText_);
    c.preisgruppe = priceGroup_->currentText();
    const QVariant form = eInvoiceForm_->currentData();
    c.erechnung = form.isValid() ? std::optional<int>(form.toInt()) : std::nullopt;
    c.leitwegId = leitwegId_->text();
    const bool ok = store::RunCommand(ctx_.ui, QStringLiteral("Kunden speichern"),
                                      [&] { UpdateCustomer(ctx_.db, c); });
    if (!ok) return false;  // the typed values stay in the fields for another try
    dirty_ = false;
    current_ = c;
    // The list row and its cached search texts take the saved values, so the filter sees the
    // change at once.
    model_->UpdateRow({c.id, c.k1, c.k3, c.k4, c.k5, c.plz, c.k6, c.k7, c.k9, c.fon});
    return true;
}

void Tkundenhaupt::PostcodeEdited(const QString& text) {
    MarkDirty();
    store::RunCommand(ctx_.ui, QStringLiteral("Ort zur PLZ suchen"), [&] {
        // The town is looked up for the typed postcode and the country, and filled in only when
        // the lookup yields one.
        if (const auto town = TownAfterPostcodeChange(ctx_.db, text, country_->text())) {
            town_->setText(*town);
        }
    });
    // A postcode of five or more digits is saved at once: 8033 waits, 80331 is written.
    if (text.size() > 4 && IsDigitsOnly(text)) SavePending();
}

void Tkundenhaupt::PickCountry() {
    if (!current_) return;
    if (const auto country = masterdata::PickCountry(ctx_)) {
        country_->setText(*country);
        // setText does not fire textEdited, so the change is marked by hand and saved immediately.
        dirty_ = true;
        SavePending();
    }
}

void Tkundenhaupt::AddNote() {
    // Pending edits are written first; if that fails, no note is added.
    if (!current_ || !SavePending()) return;
    store::RunCommand(ctx_.ui, QStringLiteral("Kundennotiz hinterlegen"), [&] {
        if (!AddCustomerNote(ctx_.db, ctx_.ui, current_->id, QDateTime::currentDateTime())) return;
        if (const auto c = LoadCustomer(ctx_.db, current_->id)) {
            // Only the notes are refreshed from the file, with filling_ set so the reload does not
            // mark the customer dirty.
            filling_ = true;
            current_->bemerkung = c->bemerkung;
            notes_->setPlainText(c->bemerkung);
            filling_ = false;
        }
    });
}

void Tkundenhaupt::OpenMail() {
    // The address is taken from the field as shown, saved or not.
    if (current_ && !email_->text().isEmpty()) {
        QDesktopServices::openUrl(QUrl(MailToUrl(email_->text())));
    }
}

void Tkundenhaupt::OpenWeb() {
    if (current_ && !web_->text().isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromUserInput(web_->text()));
    }
}

void Tkundenhaupt::PlanRoute() {
    if (!current_) return;
    store::RunCommand(ctx_.ui, QStringLiteral("Routenplanung"), [&] {
        const QString link = devices::RoutePlanningLink(ctx_.db, ctx_.settings, street_->text(),
                                                        postcode_->text(), town_->text());
        // An empty link opens nothing.
        if (!link.isEmpty()) QDesktopServices::openUrl(QUrl::fromEncoded(link.toLatin1()));
    });
}

void Tkundenhaupt::EditPaymentTerms() {
    // Without the window in the registry the click does nothing.
    if (!ctx_.windows || !FindWindow(ctx_, QString::fromUtf16(kPaymentTermsClass))) return;
    if (!SavePending()) return;
    ctx_.windows->OpenModal(QString::fromUtf16(kPaymentTermsClass));
    // The boxes are refilled so terms created or changed in that window appear, with the current
    // customer's choice selected again.
    ReloadLookups();
}

void Tkundenhaupt::PrintChart() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintYearComparison(printer);
}

void Tkundenhaupt::PrintYearComparison(QPrinter& printer) {
    // The orientation is set again here, so a printer passed in directly also prints in landscape.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer)) {
        ctx_.ui.ShowNotice(QStringLiteral("Der Drucker kann nicht angesprochen werden."));
        return;
    }
    chart_->render(&painter);
    painter.end();
}

void Tkundenhaupt::DeleteCurrent(bool ask) {
    const qint64 id = CurrentCustomerId();
    // No current row, or edits that cannot be saved, end the deletion before it starts.
    if (!id || !SavePending()) return;
    store::RunCommand(ctx_.ui, QStringLiteral("Datensatz löschen"), [&] {
        // ask is passed on: the context menu passes true, the Delete key false.
        if (!DeleteCustomer(ctx_.db, ctx_.ui, id, ask)) return;
        // current_ and dirty_ are cleared before the reload, so SavePending has nothing left to
        // write for the deleted customer.
        current_.reset();
        dirty_ = false;
        ReloadList();
    });
}

void Tkundenhaupt::ShowListMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Datensatz löschen"));
    // Deletion is offered only while a row is current.
    remove->setEnabled(CurrentCustomerId() != 0);
    QAction* refresh = menu.addAction(QStringLiteral("Anzeige aktualisieren"));
    QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(pos));
    if (chosen == remove) DeleteCurrent(true);
    if (chosen == refresh) ReloadList();
}

bool Tkundenhaupt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteCurrent(false);
        // The key press is consumed, so the view does not handle Delete itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tkundenhaupt::NewCustomer() {
    if (!SavePending()) return;
    // The registry's new-customer dialog is used when present; otherwise the window creates its
    // own once and reuses it.
    auto* dialog =
        qobject_cast<Tform_kundenanlage*>(FindWindow(ctx_, QStringLiteral("Tform_kundenanlage")));
    if (!dialog) {
        if (!ownNewCustomerDialog_) ownNewCustomerDialog_ = new Tform_kundenanlage(ctx_, this);
        dialog = ownNewCustomerDialog_;
    }
    dialog->ProposeNumber(true);
    dialog->exec();
    // The list is reloaded whatever the dialog's result.
    ReloadList();
}

QString Tkundenhaupt::AskSavePath(const QString& title, const QString& filter, const QString& name,
                                  const QString& extension) {
    // The file name is proposed inside the folder of the last export, once there is one.
    const QString proposal = saveFolder_.isEmpty() ? name : QDir(saveFolder_).filePath(name);
    const auto path = ctx_.ui.ChooseSaveFile(title, filter, proposal);
    // Cancelling, or an empty choice, gives an empty path, which callers treat as no export.
    if (!path || path->isEmpty()) return {};
    return WithExtension(*path, extension);
}

void Tkundenhaupt::ExportCsv() {
    // Pending edits are written so the file holds them; a failed save does not stop the export.
    SavePending();
    const QString path = AskSavePath(QStringLiteral("Bitte Speicherort für die Datei angeben!"),
                                     QStringLiteral("Tabellen (*.csv)"),
                                     QStringLiteral("Quorvin_Kundenliste"), QStringLiteral(".csv"));
    if (path.isEmpty()) return;
    store::RunCommand(ctx_.ui, QStringLiteral("Kundenliste speichern"), [&] {
        progress_->setValue(0);
        progress_->show();
        // The bar is hidden on every way out of the command, a thrown error included.
        struct Hide {
            QProgressBar* bar;
            ~Hide() { bar->hide(); }
        } hide{progress_};
        ExportCustomersCsv(ctx_.db, path, [this](int position, int maximum) {
            // The bar moves at the first row, at every 500th and at the last: 1,234 customers
            // update it at 1, 500, 1,000 and 1,234.
            if (position == 1 || position % 500 == 0 || position == maximum) {
                progress_->setMaximum(maximum);
                progress_->setValue(position);
            }
        });
        status_->showMessage(QStringLiteral("Kundenliste gespeichert: %1").arg(path));
        // Hand the file to a spreadsheet program when one is installed.
        for (const char* program : {"libreoffice", "localc", "soffice", "gnumeric"}) {
            if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
                break;
            }
        }
    });
}

void Tkundenhaupt::ExportHtml() {
    // The export takes the rows in the list, which are incomplete while the loader runs.
    if (Loading()) {
        ctx_.ui.ShowNotice(
            QStringLiteral("Die Kundenliste wird noch eingelesen. Bitte versuchen "
                           "Sie es gleich noch einmal."));
        return;
    }
    SavePending();
    const QString path = AskSavePath(QStringLiteral("Bitte Speicherort für die Datei angeben!"),
                                     QStringLiteral("HTML-Dateien (*.html)"),
                                     QStringLiteral("Quorvin-Export"), QStringLiteral(".html"));
    if (path.isEmpty()) return;
    store::RunCommand(ctx_.ui, QStringLiteral("Kundenliste exportieren"), [&] {
        QStringList headers;
        for (const CustomerColumn& c : model_->Columns()) headers << c.header;
        std::vector<QStringList> rows;
        rows.reserve(static_cast<size_t>(proxy_->rowCount()));
        // Rows and cells come from the proxy, so only customers passing the search are written, in
        // the list's order and as displayed.
        for (int r = 0; r < proxy_->rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < proxy_->columnCount(); ++c) {
                values << proxy_->index(r, c).data().toString();
            }
            rows.push_back(values);
        }
        ExportHtmlTable(path, QStringLiteral("Kundenliste"), headers, rows);
        // After a completed export the desktop becomes the proposed folder.
        saveFolder_ = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    });
}

void Tkundenhaupt::ExportStatistics() {
    // The proposed file name is the one last used for this export.
    const QString path = AskSavePath(QStringLiteral("Bitte Speicherort für die Datei angeben!"),
                                     QStringLiteral("Tabellen (*.csv)"), lastStatisticsName_,
                                     QStringLiteral(".csv"));
    if (path.isEmpty()) return;
    store::RunCommand(ctx_.ui, QStringLiteral("Kundenstatistik exportieren"), [&] {
        QStringList headers;
        for (int c = 0; c < statistics_->columnCount(); ++c) {
            headers << statistics_->horizontalHeaderItem(c)->text();
        }
        std::vector<QStringList> rows;
        for (int r = 0; r < statistics_->rowCount(); ++r) {
            QStringList values;
            for (int c = 0; c < statistics_->columnCount(); ++c) {
                // Cells without an item are written empty.
                values << (statistics_->item(r, c) ? statistics_->item(r, c)->text() : QString());
            }
            rows.push_back(values);
        }
        ExportCsvTable(path, headers, rows);
        lastStatisticsName_ = QFileInfo(path).completeBaseName();
        saveFolder_ = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    });
}

}  // namespace quorvin::masterdata
