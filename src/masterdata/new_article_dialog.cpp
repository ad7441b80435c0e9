/*
 * Builds the modal new-article form and connects it to SaveNewArticle. Every showing reloads the
 * group and supplier lists and puts the defaults back. Input turns the widgets into a
 * NewArticleInput and SetInput does the reverse, with no combo choice mapped to an empty group or
 * supplier 0. Saving runs inside store::RunCommand and closes the dialog only when the article was
 * stored. Enter in the single-line fields moves focus instead of pressing a button.
 */
#include "masterdata/new_article_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "masterdata/articles.h"
#include "masterdata/new_article.h"
#include "store/run_command.h"

namespace quorvin::masterdata {

namespace {

// kNumberFieldCharacters is placed inside a regex character class, so adding ']', '^', '-' or a
// backslash to it would change what the field accepts.
QLineEdit* NumberField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // Only the characters of a German number without thousands points.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1]*").arg(kNumberFieldCharacters)), edit));
    return edit;
}

}  // namespace

Tform_artikelanlage::Tform_artikelanlage(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tform_artikelanlage"));
    setWindowTitle(QStringLiteral("Neuen Artikel anlegen"));
    setModal(true);

    number_ = new QLineEdit(this);
    name_ = new QLineEdit(this);
    name_->setMaxLength(50);
    description_ = new QPlainTextEdit(this);
    description_->setTabChangesFocus(true);
    description_->setMinimumHeight(90);
    vat_ = NumberField(this);
    price1_ = NumberField(this);
    price2_ = NumberField(this);
    purchase_ = NumberField(this);
    stock_ = NumberField(this);
    minimum_ = NumberField(this);
    group_ = new QComboBox(this);
    // The placeholder shows while the index is -1. Input reports that as an empty group, which
    // SaveNewArticle replaces with kDefaultGroup.
    group_->setPlaceholderText(QStringLiteral("Allgemein"));
    supplier_ = new QComboBox(this);
    supplier_->setPlaceholderText(QStringLiteral("(kein Lieferant)"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Artikelnummer"), number_);
    form->addRow(QStringLiteral("Artikel&bezeichnung"), name_);
    // This label has no '&' shortcut, so the field's accessible name is set separately below.
    form->addRow(QStringLiteral("Beschreibung *"), description_);
    form->addRow(QStringLiteral("&Steuersatz"), vat_);
    form->addRow(QStringLiteral("Einzelpreis (Kundengruppe &1)"), price1_);
    form->addRow(QStringLiteral("Einzelpreis (Kundengruppe &2)"), price2_);
    form->addRow(QStringLiteral("&Einkaufspreis"), purchase_);
    form->addRow(QStringLiteral("&Lagerbestand"), stock_);
    form->addRow(QStringLiteral("&Mindestlagerbestand"), minimum_);
    form->addRow(QStringLiteral("&Warengruppe"), group_);
    form->addRow(QStringLiteral("Lie&ferant"), supplier_);
    description_->setAccessibleName(QStringLiteral("Beschreibung"));

    auto* hint = new QLabel(QStringLiteral("* optionale Angabe (kann freigelassen und erst bei der "
                                           "Rechnungslegung aktuell eingegeben werden!"),
                            this);
    hint->setWordWrap(true);

    auto* clear = new QPushButton(QStringLiteral("Alle Felder leeren"), this);
    auto* save = new QPushButton(QStringLiteral("Speichern && Schließen"), this);
    auto* cancel = new QPushButton(QStringLiteral("Schließen ohne Speichern"), this);
    // No button becomes the dialog's default, so Enter never saves or closes; the event filter
    // turns it into a focus move instead.
    for (QPushButton* b : {clear, save, cancel}) b->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &Tform_artikelanlage::ResetFields);
    connect(save, &QPushButton::clicked, this, &Tform_artikelanlage::SaveAndClose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    // The description box is left out: Enter there inserts a line break, and Tab leaves it because
    // of setTabChangesFocus.
    for (QLineEdit* e : {number_, name_, vat_, price1_, price2_, purchase_, stock_, minimum_}) {
        e->installEventFilter(this);
    }
    resize(520, 520);
}

// Resetting here rather than in the constructor makes every showing start from fresh lists and
// default values.
void Tform_artikelanlage::showEvent(QShowEvent* event) {
    ResetFields();
    QDialog::showEvent(event);
}

bool Tform_artikelanlage::eventFilter(QObject* watched, QEvent* event) {
    // Enter moves on to the next field, as in a paper form.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            // Returning true consumes the key, so neither the field nor the dialog sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tform_artikelanlage::ResetFields() {
    // The database reads run inside RunCommand. SetInput runs afterwards, once the combos hold the
    // new lists.
    store::RunCommand(ctx_.ui, QStringLiteral("Neuen Artikel anlegen"), [&] {
        vat_->setEnabled(!VatRateLocked(ctx_.settings));
        group_->clear();
        group_->addItems(LoadProductGroupNames(ctx_.db));
        group_->setCurrentIndex(-1);
        supplier_->clear();
        for (const SupplierChoice& s : LoadSupplierChoices(ctx_.db, true)) {
            supplier_->addItem(s.text, s.id);
        }
        supplier_->setCurrentIndex(-1);
    });
    SetInput(NewArticleDefaults());
    number_->setFocus();
}

void Tform_artikelanlage::SetInput(const NewArticleInput& in) {
    number_->setText(in.artikelnummer);
    name_->setText(in.artikelname);
    description_->setPlainText(in.beschreibung);
    vat_->setText(in.ve);
    price1_->setText(in.preis);
    price2_->setText(in.preis2);
    purchase_->setText(in.ekpreis);
    stock_->setText(in.da);
    minimum_->setText(in.mindest);
    // findText and findData return -1 for a value not in the list, so an unknown group or supplier
    // also ends with no choice.
    group_->setCurrentIndex(in.warengruppe.isEmpty() ? -1 : group_->findText(in.warengruppe));
    supplier_->setCurrentIndex(in.lieferant == 0 ? -1 : supplier_->findData(in.lieferant));
}

NewArticleInput Tform_artikelanlage::Input() const {
    NewArticleInput in;
    in.artikelnummer = number_->text();
    in.artikelname = name_->text();
    in.beschreibung = description_->toPlainText();
    in.ve = vat_->text();
    in.preis = price1_->text();
    in.preis2 = price2_->text();
    in.ekpreis = purchase_->text();
    in.da = stock_->text();
    in.mindest = minimum_->text();
    in.warengruppe = group_->currentIndex() < 0 ? QString() : group_->currentText();
    // Supplier ids are read back from the item data set in ResetFields. No choice gives 0,
    // matching the struct's 'none chosen' value.
    in.lieferant = supplier_->currentIndex() < 0 ? 0 : supplier_->currentData().toLongLong();
    return in;
}

void Tform_artikelanlage::SaveAndClose() {
    store::RunCommand(ctx_.ui, QStringLiteral("Neuen Artikel anlegen"), [&] {
        // NothingToSave and KeptOpen return here with the typed content untouched; only a saved
        // article clears the fields and closes with accept.
        if (SaveNewArticle(ctx_.db, ctx_.ui, Input()) != NewArticleResult::Saved) return;
        SetInput(NewArticleDefaults());
        accept();
    });
}

}  // namespace quorvin::masterdata
