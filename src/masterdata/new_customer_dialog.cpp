/*
 * Builds the modal new-customer form on two tabs. One holds address, contact and invoice presets;
 * on the other, text from the clipboard is shown and selected parts are copied into fields through
 * a context menu. fields_ maps each TakeOverField to its line edit and is shared by the layout,
 * the take-over actions, the reset and Gather. Each showing clears the fields, reloads the three
 * lookup combos and enables the country and new-entry buttons. Saving gathers a Customer, hands it
 * to SaveNewCustomer and accepts the dialog only on success.
 */
#include "masterdata/new_customer_dialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "masterdata/customer_widgets.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

namespace {

// ResetFields selects index 2, the general salutation, on every showing, so the order of this list
// matters.
const QStringList kSalutations{QStringLiteral("Sehr geehrte Frau"),
                               QStringLiteral("Sehr geehrter Herr"),
                               QStringLiteral("Sehr geehrte Damen und Herren")};

// A maxLength of 0 leaves the line edit's own limit in place. The edit is created without a parent
// and takes one from the form's widget when added as a row.
QLineEdit* AddLine(QFormLayout* form, const QString& label, int maxLength = 0) {
    auto* edit = new QLineEdit;
    if (maxLength > 0) edit->setMaxLength(maxLength);
    form->addRow(label, edit);
    return edit;
}

}  // namespace

Tform_kundenanlage::Tform_kundenanlage(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tform_kundenanlage"));
    setWindowTitle(QStringLiteral("Neuen Kunden anlegen"));
    setModal(true);

    pages_ = new QTabWidget;
    auto* entryPage = new QWidget;
    auto* columns = new QHBoxLayout(entryPage);

    auto* addressBox = new QGroupBox(QStringLiteral("Anschrift"));
    auto* address = new QFormLayout(addressBox);
    number_ = AddLine(address, QStringLiteral("Kundennummer"), 100);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), number_));
    salutation_ = new QComboBox;
    salutation_->setEditable(true);
    salutation_->setMinimumContentsLength(28);
    address->addRow(QStringLiteral("Anrede"), salutation_);
    fields_[TakeOverField::Company] = AddLine(address, QStringLiteral("Firmenname"), 150);
    fields_[TakeOverField::Name] = AddLine(address, QStringLiteral("Name"), 150);
    fields_[TakeOverField::FreeText] = AddLine(address, QStringLiteral("Freitext"), 180);
    fields_[TakeOverField::Street] = AddLine(address, QStringLiteral("Straße"), 200);
    fields_[TakeOverField::Postcode] = AddLine(address, QStringLiteral("PLZ"), 12);
    fields_[TakeOverField::Town] = AddLine(address, QStringLiteral("Ort"), 160);
    // The country field is built by hand because it shares its row with the picker button. The
    // label's buddy ties the label to the field rather than to the row layout.
    auto* countryRow = new QHBoxLayout;
    fields_[TakeOverField::Country] = new QLineEdit;
    fields_[TakeOverField::Country]->setMaxLength(100);
    countryButton_ = new QPushButton(QStringLiteral("->"));
    countryButton_->setAccessibleName(QStringLiteral("Land auswählen"));
    countryButton_->setMaximumWidth(40);
    countryRow->addWidget(fields_[TakeOverField::Country]);
    countryRow->addWidget(countryButton_);
    auto* countryLabel = new QLabel(QStringLiteral("Land"));
    countryLabel->setBuddy(fields_[TakeOverField::Country]);
    address->addRow(countryLabel, countryRow);

    auto* contactBox = new QGroupBox(QStringLiteral("Kontakt"));
    auto* contact = new QFormLayout(contactBox);
    fields_[TakeOverField::Email] = AddLine(contact, QStringLiteral("Email"), 120);
    fields_[TakeOverField::Web] = AddLine(contact, QStringLiteral("Web"), 100);
    fields_[TakeOverField::Phone] = AddLine(contact, QStringLiteral("Telefon"), 100);
    fields_[TakeOverField::Fax] = AddLine(contact, QStringLiteral("Telefax"), 100);
    fields_[TakeOverField::VatId] = AddLine(contact, QStringLiteral("UST-ID Nummer"), 100);
    delivery_ = new QPlainTextEdit;
    delivery_->setTabChangesFocus(true);
    auto* deliveryLabel = new QLabel(QStringLiteral("abweichende Lieferadresse"));
    deliveryLabel->setBuddy(delivery_);
    contact->addRow(deliveryLabel);
    contact->addRow(delivery_);

    auto* presetBox = new QGroupBox(QStringLiteral("Rechnungsdaten"));
    auto* presets = new QFormLayout(presetBox);
    // Three characters of digits only, so the cash discount rate ranges from empty up to 999.
    cashDiscount_ = AddLine(presets, QStringLiteral("Skontosatz (ohne %)"), 3);
    cashDiscount_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), cashDiscount_));
    // Each lookup row pairs a combo with a button that opens the entry window for its list. The
    // pair is recorded in newEntryButtons_ so that showEvent can enable each button.
    const auto lookupRow = [&](const QString& caption, EntryList list) {
        auto* box = new QComboBox;
        auto* label = new QLabel(caption);
        label->setBuddy(box);
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        QPushButton* create = NewEntryButton(list, this);
        row->addWidget(create);
        presets->addRow(label, row);
        connect(create, &QPushButton::clicked, this, [this, list] { CreateEntry(list); });
        newEntryButtons_.push_back({create, list});
        return box;
    };
    paymentTerm_ = lookupRow(QStringLiteral("Zahlungsbedingungen"), EntryList::PaymentTerms);
    textBefore_ =
        lookupRow(QStringLiteral("Rechnungstext vor Postenliste"), EntryList::OpeningTexts);
    closingText_ =
        lookupRow(QStringLiteral("abschliessender Rechnungstext"), EntryList::ClosingTexts);
    priceGroup_ = new QComboBox;
    // Gather reads the price group back as its text, "1" or "2".
    priceGroup_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    presets->addRow(QStringLiteral("Zuordnung Artikelpreis <-> Kundengruppe"), priceGroup_);
    for (QComboBox* box : {paymentTerm_, textBefore_, closingText_}) {
        box->setMinimumContentsLength(24);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(addressBox);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(contactBox);
    right->addWidget(presetBox);
    for (QFormLayout* form : {address, contact, presets}) {
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    }
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    pages_->addTab(entryPage, QStringLiteral("Kundenanlage"));

    auto* clipboardPage = new QWidget;
    auto* clipboardLayout = new QVBoxLayout(clipboardPage);
    auto* readClipboard = new QPushButton(QStringLiteral("Daten aus Zwischenablage einlesen"));
    clipboardBox_ = new QTextEdit;
    clipboardBox_->setAccessibleName(QStringLiteral("Text aus der Zwischenablage"));
    clipboardBox_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* hint = new QLabel(QStringLiteral(
        "Markieren Sie einen Teil des Textes und wählen Sie im Kontextmenü, in welches Feld er "
        "übernommen wird."));
    hint->setWordWrap(true);
    clipboardLayout->addWidget(readClipboard);
    clipboardLayout->addWidget(hint);
    clipboardLayout->addWidget(clipboardBox_);
    pages_->addTab(clipboardPage, QStringLiteral("Übernahme aus ZA"));
    // One checkable action is created per take-over command and kept in takeOverActions_. Every
    // context menu reuses these actions, so the check mark on a field already filled stays until
    // ResetFields clears it.
    for (const TakeOverCommand& command : TakeOverCommands()) {
        auto* action = new QAction(QString::fromUtf16(command.caption), this);
        action->setCheckable(true);
        const TakeOverField field = command.field;
        connect(action, &QAction::triggered, this, [this, field] { ApplyTakeOver(field); });
        takeOverActions_[field] = action;
    }

    auto* save = new QPushButton(QStringLiteral("Datensatz speichern"));
    auto* close = new QPushButton(QStringLiteral("Schliessen"));
    save->setAutoDefault(false);
    close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);

    // Ctrl+Shift+F2 anywhere in the window splits the clipboard text straight into the address
    // fields, without using the text box.
    auto* clipboardLines = new QAction(QStringLiteral("ZA"), this);
    clipboardLines->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2));
    clipboardLines->setShortcutContext(Qt::WindowShortcut);
    addAction(clipboardLines);
    connect(clipboardLines, &QAction::triggered, this, [this] { TakeOverClipboardLines(); });

    connect(save, &QPushButton::clicked, this, [this] { SaveRecord(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // This fires on every keystroke and on programmatic setText, including the clipboard
    // take-over; ResetFields blocks it while clearing.
    connect(fields_[TakeOverField::Postcode], &QLineEdit::textChanged, this,
            &Tform_kundenanlage::PostcodeChanged);
    connect(countryButton_, &QPushButton::clicked, this, [this] {
        if (const auto country = PickCountry(ctx_))
            fields_[TakeOverField::Country]->setText(*country);
    });
    connect(readClipboard, &QPushButton::clicked, this, [this] {
        clipboardBox_->clear();
        clipboardBox_->setPlainText(QApplication::clipboard()->text());
    });
    connect(clipboardBox_, &QTextEdit::customContextMenuRequested, this,
            &Tform_kundenanlage::ShowTakeOverMenu);

    // Enter moves on to the next field, as in a paper form.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
    // This must come after the layout is set, because the widgets are created without parents and
    // only become children of the dialog through it. findChildren also reaches the line edit
    // inside the editable salutation combo. The clipboard box and the delivery box are not line
    // edits, so Enter still breaks lines there.
    for (QComboBox* box : findChildren<QComboBox*>()) box->installEventFilter(this);
    resize(900, 560);
}

// value returns null for a field not in fields_, such as DeliveryAddress, which is held in a
// plain-text box instead.
QLineEdit* Tform_kundenanlage::Field(TakeOverField field) const { return fields_.value(field); }

QAction* Tform_kundenanlage::TakeOverAction(TakeOverField field) const {
    return takeOverActions_.value(field);
}

// The proposal is computed from the current number text and replaces it; emptyTableGivesFirst is
// passed on unchanged.
void Tform_kundenanlage::ProposeNumber(bool emptyTableGivesFirst) {
    store::RunCommand(ctx_.ui, QStringLiteral("Kundennummer vorschlagen"), [&] {
        number_->setText(ProposeCustomerNumber(ctx_.db, number_->text(), emptyTableGivesFirst));
    });
}

// Fields are cleared before the lookups are reloaded, and the first tab is selected, so every
// showing starts on the entry page.
void Tform_kundenanlage::showEvent(QShowEvent* event) {
    ResetFields();
    ReloadLookups();
    EnableForWindow(ctx_, countryButton_, QString::fromUtf16(kCountryPickerClass),
                    QStringLiteral("Die Länderauswahl ist in dieser Programmversion noch nicht "
                                   "verfügbar."));
    for (const auto& [button, list] : newEntryButtons_) EnableNewEntryButton(ctx_, button, list);
    pages_->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void Tform_kundenanlage::ResetFields() {
    // Signals are blocked so clearing the postcode does not start a town lookup.
    for (QLineEdit* edit : std::as_const(fields_)) {
        const QSignalBlocker block(edit);
        edit->clear();
    }
    delivery_->clear();
    cashDiscount_->setText(QStringLiteral("0"));
    // Refilling the salutation list drops any text typed into the editable combo the last time.
    salutation_->clear();
    salutation_->addItems(kSalutations);
    salutation_->setCurrentIndex(2);
    clipboardBox_->clear();
    for (QAction* action : std::as_const(takeOverActions_)) action->setChecked(false);
}

void Tform_kundenanlage::ReloadLookups() {
    store::RunCommand(ctx_.ui, QStringLiteral("Vorbelegungen laden"), [&] {
        // Each box's current id is passed along with the freshly loaded list.
        FillLookup(paymentTerm_, LoadPaymentTerms(ctx_.db), LookupId(paymentTerm_));
        FillLookup(textBefore_, LoadTextsBefore(ctx_.db), LookupId(textBefore_));
        FillLookup(closingText_, LoadClosingTexts(ctx_.db), LookupId(closingText_));
    });
    for (QComboBox* box : {paymentTerm_, textBefore_, closingText_}) HintWhenEmpty(box);
}

void Tform_kundenanlage::CreateEntry(EntryList list) {
    // Any list other than payment terms and opening texts maps to the closing-text combo.
    QComboBox* box = list == EntryList::PaymentTerms   ? paymentTerm_
                     : list == EntryList::OpeningTexts ? textBefore_
                                                       : closingText_;
    const auto ids = [box] {
        std::vector<qint64> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemData(i).toLongLong());
        return out;
    };
    // The ids and the current choice are taken before the entry window opens, so
    // EntryAfterCreating can compare them with the ids after the reload.
    const std::vector<qint64> before = ids();
    const std::optional<int> chosen = LookupId(box);
    // A false return from OpenEntryWindow leaves the lists and the choice untouched.
    if (!OpenEntryWindow(ctx_, list)) return;
    // Only the lists are read again: the fields keep what was typed.
    ReloadLookups();
    const auto select = EntryAfterCreating(chosen, before, ids());
    // When no entry is proposed, the combo is left with no choice (-1).
    box->setCurrentIndex(select ? box->findData(static_cast<int>(*select)) : -1);
}

void Tform_kundenanlage::PostcodeChanged(const QString& text) {
    store::RunCommand(ctx_.ui, QStringLiteral("Ort zur PLZ suchen"), [&] {
        // The town is replaced only when TownAfterPostcodeChange returns one; the country text is
        // passed along with the postcode.
        if (const auto town =
                TownAfterPostcodeChange(ctx_.db, text, fields_[TakeOverField::Country]->text())) {
            fields_[TakeOverField::Town]->setText(*town);
        }
    });
}

Customer Tform_kundenanlage::Gather() const {
    Customer c;
    c.k1 = number_->text();
    // The salutation combo is editable, so currentText also returns freely typed text.
    c.k2 = salutation_->currentText();
    c.k3 = fields_[TakeOverField::Company]->text();
    c.k4 = fields_[TakeOverField::Name]->text();
    c.frei = fields_[TakeOverField::FreeText]->text();
    c.k5 = fields_[TakeOverField::Street]->text();
    c.plz = fields_[TakeOverField::Postcode]->text();
    c.k6 = fields_[TakeOverField::Town]->text();
    c.k7 = fields_[TakeOverField::Country]->text();
    c.k9 = fields_[TakeOverField::Email]->text();
    c.web = fields_[TakeOverField::Web]->text();
    c.fon = fields_[TakeOverField::Phone]->text();
    c.fax = fields_[TakeOverField::Fax]->text();
    c.ust = fields_[TakeOverField::VatId]->text();
    c.liefer = delivery_->toPlainText();
    // The three lookup ids come from LookupId, not from the visible texts.
    c.zahlungId = LookupId(paymentTerm_);
    c.textVorId = LookupId(textBefore_);
    c.textNachId = LookupId(closingText_);
    c.preisgruppe = priceGroup_->currentText();
    return c;
}

bool Tform_kundenanlage::SaveRecord() {
    // saved starts false and becomes true only when SaveNewCustomer returns true inside the
    // command. accept runs after RunCommand has returned.
    bool saved = false;
    store::RunCommand(ctx_.ui, QStringLiteral("Datensatz speichern"), [&] {
        saved = SaveNewCustomer(ctx_.db, ctx_.ui, Gather(), cashDiscount_->text());
    });
    if (saved) accept();
    return saved;
}

void Tform_kundenanlage::TakeOverClipboardLines() {
    // Reads the system clipboard, not the text box, and overwrites only six fields. Setting the
    // postcode fires PostcodeChanged, so the town may be filled as well. No take-over action is
    // checked.
    const ClipboardAddress a = SplitClipboardAddress(QApplication::clipboard()->text());
    fields_[TakeOverField::Company]->setText(a.company);
    fields_[TakeOverField::Name]->setText(a.name);
    fields_[TakeOverField::Street]->setText(a.street);
    fields_[TakeOverField::Postcode]->setText(a.postcode);
    fields_[TakeOverField::Email]->setText(a.email);
    fields_[TakeOverField::Phone]->setText(a.phone);
}

void Tform_kundenanlage::ApplyTakeOver(TakeOverField field) {
    QTextCursor cursor = clipboardBox_->textCursor();
    // A selection across lines holds paragraph separators; fields get ordinary line breaks.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // An empty selection sets the target field to empty text.
    if (field == TakeOverField::DeliveryAddress) {
        delivery_->setPlainText(text);
    } else {
        fields_[field]->setText(text);
    }
    // The copied text is struck through in green in the box and the action is checked, which marks
    // what has already been used.
    QTextCharFormat done;
    done.setForeground(QColor(0, 128, 0));
    done.setFontStrikeOut(true);
    cursor.mergeCharFormat(done);
    takeOverActions_[field]->setChecked(true);
}

void Tform_kundenanlage::ShowTakeOverMenu(const QPoint& pos) {
    QMenu menu(this);
    for (const TakeOverCommand& command : TakeOverCommands()) {
        // The shared actions are added, so the menu shows each command's check mark.
        menu.addAction(takeOverActions_[command.field]);
    }
    // pos is in viewport coordinates; exec blocks until the menu closes.
    menu.exec(clipboardBox_->viewport()->mapToGlobal(pos));
}

bool Tform_kundenanlage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Enter moves focus; with Shift or another modifier the key goes on to the
        // widget.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace quorvin::masterdata
