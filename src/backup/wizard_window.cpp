/*
 * Builds the first-start wizard: eight pages whose input widgets are kept as members, so that Data
 * and SetData can map them to and from FirstStartData. Every exit goes through done, which saves
 * the pages through SaveFirstStartData unless the backup window has taken over. Its result code
 * tells the caller whether to restart: Accepted after a normal save, Rejected when the program is
 * ending, or kWizardLeftToBackup. The flags leftToBackup_ and programEnding_ are reset in
 * showEvent and set by RestoreBackup and closeEvent before done reads them. Two custom buttons
 * open the help and the backup window, and the logo and import pages act at once through the
 * shared context.
 */
#include "backup/wizard_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "admin/company_logo.h"
#include "common/program_folder.h"
#include "masterdata/version7_import.h"
#include "store/run_command.h"

namespace quorvin::backup {

namespace {

// UTF-8 decoding keeps the umlauts in the literals intact.
QString S(const char* text) { return QString::fromUtf8(text); }

// The index into this array is the design_ radio index, which is also the value stored as
// FirstStartData::design (0..2).
const char* const kDesigns[] = {"Design 1 - Standardrechnungsdesign mit Kundeninfobereich",
                                "Design 2 - minimalistisches Design mit einfacher Kundeninfozeile",
                                "Design 3 - Vorlage für Rechnungspapier mit integriertem Etikett"};

// A page whose Next button may be refused.
class CheckedPage : public QWizardPage {
  public:
    // An empty check lets the page pass.
    std::function<bool()> check;
    // QWizard calls this on Next or Finish, and false keeps the wizard on this page.
    bool validatePage() override { return !check || check(); }
};

// The label is created without a parent and is reparented when a layout adds it to its page.
QLabel* TextLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

Twizard_form::Twizard_form(AppContext& ctx, QWidget* parent) : QWizard(parent), ctx_(ctx) {
    setObjectName(S("Twizard_form"));
    setWindowTitle(S("Quorvin Startassistent"));
    // No close box: the wizard is left through its own buttons, which always save.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::HaveCustomButton1);
    setOption(QWizard::HaveCustomButton2);
    setButtonText(QWizard::CustomButton1, S("&Hilfe"));
    setButtonText(QWizard::CustomButton2, S("&Sicherung einlesen"));
    setButtonText(QWizard::BackButton, S("< &Zurück"));
    setButtonText(QWizard::NextButton, S("&Weiter >"));
    setButtonText(QWizard::CancelButton, S("Abbrechen"));
    setButtonText(QWizard::FinishButton, S("&Fertigstellen"));
    // Restore and help sit at the left, and the stretch pushes the navigation buttons to the
    // right.
    setButtonLayout({QWizard::CustomButton2, QWizard::CustomButton1, QWizard::Stretch,
                     QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                     QWizard::CancelButton});
    // One handler serves both custom buttons, dispatching on which one was pressed.
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        if (which == QWizard::CustomButton1) ShowHelp();
        if (which == QWizard::CustomButton2) RestoreBackup();
    });

    // All pages are built here, so Data can read every field even for pages the user never opened.
    addPage(StartPage());
    addPage(AddressPage());
    addPage(BankPage());
    addPage(DesignPage());
    addPage(LogoPage());
    addPage(RestPage());
    addPage(ImportPage());
    addPage(EndPage());
    resize(720, 560);
}

QWizardPage* Twizard_form::StartPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("start"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        TextLabel(S("Herzlich Willkommen bei Startassistenten von Quorvin!\n\nDieser Assistent "
                    "soll Ihnen bei ersten "
                    "Einrichten des Programmes helfen und Ihnen so\neinen schnellen Start mit "
                    "Quorvin garantieren!\n\n"
                    "Bitte brechen Sie den Assistenten nicht ab da sonst wichtige Einträge in der "
                    "Datenbank verloren "
                    "gehen!")));
    layout->addStretch();
    return page;
}

QWizardPage* Twizard_form::AddressPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("adresse"));
    page->setTitle(S("Allgemeine Adressdaten"));
    page->setSubTitle(S("Geben Sie nun Ihre Adressdaten an: (* = Pflichtfelder)"));
    auto* form = new QFormLayout(page);
    // The lambda creates the edit, stores it into the member passed by reference and adds a
    // labelled row.
    auto field = [&](const char* caption, QLineEdit*& edit) {
        edit = new QLineEdit;
        form->addRow(S(caption), edit);
    };
    field("Firmenname (*)", company_);
    field("Vorname", firstName_);
    field("Name", name_);
    field("Straße und Nr. (*)", street_);
    field("PLZ und Ort (*)", postcodeTown_);
    field("Telefon", phone_);
    field("Telefax", fax_);
    field("Homepage", homepage_);
    field("Emailadresse", email_);
    field("Steuernummer", taxNumber_);
    field("Ust. ID - Nr.", vatId_);
    smallBusiness_ = new QCheckBox(S("Kleinunternehmer nach §19 USTG"));
    subcontractor_ = new QCheckBox(S("(Bau-)Sub-Unternehmer nach § 13 USTG"));
    form->addRow(smallBusiness_);
    form->addRow(subcontractor_);
    return page;
}

QWizardPage* Twizard_form::BankPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("bankdaten"));
    page->setTitle(S("Bankdaten"));
    page->setSubTitle(S("Geben Sie nun Ihre Bankdaten ein:"));
    auto* form = new QFormLayout(page);
    auto field = [&](const char* caption, QLineEdit*& edit) {
        edit = new QLineEdit;
        form->addRow(S(caption), edit);
    };
    field("Bankname", bankName_);
    field("IBAN", iban_);
    field("SWIFT / BIC", bic_);
    field("Bankname 2", bankName2_);
    field("IBAN 2", iban2_);
    field("SWIFT / BIC 2", bic2_);
    return page;
}

QWizardPage* Twizard_form::DesignPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("design"));
    auto* layout = new QVBoxLayout(page);
    auto* designs = new QGroupBox(S("Designeinstellungen"));
    auto* designLayout = new QVBoxLayout(designs);
    // Radio buttons that share a parent are mutually exclusive, so design and logo form two
    // independent groups in their separate group boxes.
    for (int i = 0; i < 3; ++i) {
        design_[i] = new QRadioButton(S(kDesigns[i]));
        designLayout->addWidget(design_[i]);
    }
    // Design 2 (index 1) and "Logo anzeigen" match the defaults design = 1 and logo = 1 in
    // FirstStartData.
    design_[1]->setChecked(true);
    auto* logos = new QGroupBox(S("Logoeinstellungen"));
    auto* logoLayout = new QVBoxLayout(logos);
    logo_[0] = new QRadioButton(S("Kein Logo anzeigen"));
    logo_[1] = new QRadioButton(S("Logo anzeigen"));
    logo_[1]->setChecked(true);
    logoLayout->addWidget(logo_[0]);
    logoLayout->addWidget(logo_[1]);
    layout->addWidget(designs);
    layout->addWidget(logos);
    layout->addWidget(
        TextLabel(S("Die Designs können jederzeit gewechselt werden und bei Bedarf auf Ihre "
                    "Bedürfnisse abgestimmt. Wenden Sie sich dazu einfach an unseren Support!")));
    layout->addStretch();
    return page;
}

QWizardPage* Twizard_form::LogoPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("logo"));
    page->setTitle(S("Firmenlogo"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        TextLabel(S("Idealerweise sollte das Logo folgende Merkmale haben:\n\nBreite : maximal 700 "
                    "Pixel\nHöhe : maximal 400 Pixel\n\nFormat JPG (andere werden nicht "
                    "akzeptiert!)")));
    auto* choose = new QPushButton(S("Logo auswählen"));
    connect(choose, &QPushButton::clicked, this, &Twizard_form::ChooseLogo);
    auto* row = new QHBoxLayout;
    row->addWidget(choose);
    row->addStretch();
    layout->addLayout(row);
    logoPreview_ = new QLabel;
    logoPreview_->setObjectName(S("logoPreview"));
    logoPreview_->setAlignment(Qt::AlignCenter);
    // The minimum height matches the 350x200 box that ShowLogo scales the preview into.
    logoPreview_->setMinimumHeight(200);
    logoPreview_->setAccessibleDescription(S("Vorschau des Firmenlogos"));
    layout->addWidget(logoPreview_, 1);
    return page;
}

QWizardPage* Twizard_form::RestPage() {
    auto* page = new CheckedPage;
    page->setObjectName(S("rest"));
    page->setTitle(S("Andere Angaben"));
    auto* form = new QFormLayout(page);

    // The default 1000 matches FirstStartData. The validator admits only digits or nothing, and
    // the range is checked by the page check below.
    startNumber_ = new QLineEdit(S("1000"));
    startNumber_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(S("[0-9]*")), startNumber_));
    auto* help = new QPushButton(S("Hilfe"));
    connect(help, &QPushButton::clicked, this,
            [this] { ctx_.ui.ShowNotice(StartNumberHelpText()); });
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(startNumber_);
    numberRow->addWidget(help);
    auto* numberLabel = new QLabel(S("Startnummer der Rechnungen"));
    numberLabel->setBuddy(startNumber_);
    form->addRow(numberLabel, numberRow);

    prefixKind_ = new QComboBox;
    prefixKind_->addItems({S("Aktuelles Jahr"), S("Eigener Zusatz")});
    prefix_ = new QLineEdit;
    prefix_->setAccessibleName(S("Eigener Zusatz"));
    // The own-prefix edit shows only while the combo box is at index 1.
    prefix_->setVisible(false);
    connect(prefixKind_, &QComboBox::currentIndexChanged, this,
            [this](int i) { prefix_->setVisible(i == 1); });
    auto* prefixRow = new QHBoxLayout;
    prefixRow->addWidget(prefixKind_);
    prefixRow->addWidget(prefix_);
    auto* prefixLabel = new QLabel(S("Zusatz zur Rechnungsnummer"));
    prefixLabel->setBuddy(prefixKind_);
    form->addRow(prefixLabel, prefixRow);

    priceFormat_ = new QComboBox;
    priceFormat_->addItems(
        {S("Preise zuzüglich Steuer (Nettopreise)"), S("Preise inklusive Steuer (Bruttopreise)")});
    form->addRow(S("Preisformat bei Posten"), priceFormat_);

    auto* geo = new QGroupBox(
        S("Geolocation im Kundenbereich (Google-Maps und Routenplanung im Kundenbereich)"));
    auto* geoLayout = new QVBoxLayout(geo);
    geolocation_ = new QCheckBox(S("Geolocation einschalten"));
    geoLayout->addWidget(geolocation_);
    form->addRow(geo);

    // On Next the typed number is checked against the current year, and an unusable one is
    // reported while the page stays open.
    page->check = [this] {
        if (StartNumberUsable(startNumber_->text(), QDate::currentDate().year())) return true;
        ctx_.ui.ShowNotice(InvalidStartNumberText(startNumber_->text()));
        return false;
    };
    return page;
}

QWizardPage* Twizard_form::ImportPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("Import"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        TextLabel(S("Importieren der Artikel- und Kundendaten aus der alten Version 7")));
    importProgress_ = new QProgressBar;
    importProgress_->setTextVisible(true);
    importProgress_->setValue(0);
    importProgress_->setAccessibleName(S("Fortschritt des Imports"));
    layout->addWidget(importProgress_);
    auto* start = new QPushButton(S("Import starten"));
    connect(start, &QPushButton::clicked, this, &Twizard_form::StartImport);
    auto* row = new QHBoxLayout;
    row->addWidget(start);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWizardPage* Twizard_form::EndPage() {
    auto* page = new QWizardPage;
    page->setObjectName(S("Ende"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        TextLabel(S("Herzlichen Glückwunsch - Nun ist es geschafft!!\n\nJetzt können Sie mit "
                    "Quorvin Ihre erste Rechnung "
                    "schreiben! Bitte vergessen\nSie nicht, Ihre Texte zu konfigurieren sowie alle "
                    "wichtige Fristen und "
                    "Gebühren\nin den Einstellungen anzugeben!\n\nViel Spaß wünscht Ihnen das Team "
                    "von Tessmark!")));
    layout->addStretch();
    return page;
}

// A design stays at the default 1 if no radio is checked. If several were checked, the last one
// would win.
FirstStartData Twizard_form::Data() const {
    FirstStartData d;
    d.company = company_->text();
    d.firstName = firstName_->text();
    d.name = name_->text();
    d.street = street_->text();
    d.postcodeTown = postcodeTown_->text();
    d.phone = phone_->text();
    d.fax = fax_->text();
    d.homepage = homepage_->text();
    d.email = email_->text();
    d.taxNumber = taxNumber_->text();
    d.vatId = vatId_->text();
    d.smallBusiness = smallBusiness_->isChecked();
    d.subcontractor = subcontractor_->isChecked();
    d.bankName = bankName_->text();
    d.iban = iban_->text();
    d.bic = bic_->text();
    d.bankName2 = bankName2_->text();
    d.iban2 = iban2_->text();
    d.bic2 = bic2_->text();
    for (int i = 0; i < 3; ++i)
        if (design_[i]->isChecked()) d.design = i;
    // The logo is 0 only when "Kein Logo anzeigen" is checked, and 1 otherwise.
    d.logo = logo_[0]->isChecked() ? 0 : 1;
    d.startNumber = startNumber_->text();
    d.ownPrefix = prefixKind_->currentIndex() == 1;
    d.prefix = prefix_->text();
    d.priceFormat = priceFormat_->currentIndex();
    d.geolocation = geolocation_->isChecked();
    return d;
}

// Out-of-range values are clamped or folded. A design of 5 gives 2 and -1 gives 0, any nonzero
// logo gives 1, and any priceFormat other than 1 gives 0. A changed prefixKind index emits
// currentIndexChanged, which shows or hides prefix_.
void Twizard_form::SetData(const FirstStartData& d) {
    company_->setText(d.company);
    firstName_->setText(d.firstName);
    name_->setText(d.name);
    street_->setText(d.street);
    postcodeTown_->setText(d.postcodeTown);
    phone_->setText(d.phone);
    fax_->setText(d.fax);
    homepage_->setText(d.homepage);
    email_->setText(d.email);
    taxNumber_->setText(d.taxNumber);
    vatId_->setText(d.vatId);
    smallBusiness_->setChecked(d.smallBusiness);
    subcontractor_->setChecked(d.subcontractor);
    bankName_->setText(d.bankName);
    iban_->setText(d.iban);
    bic_->setText(d.bic);
    bankName2_->setText(d.bankName2);
    iban2_->setText(d.iban2);
    bic2_->setText(d.bic2);
    design_[qBound(0, d.design, 2)]->setChecked(true);
    logo_[d.logo == 0 ? 0 : 1]->setChecked(true);
    startNumber_->setText(d.startNumber);
    prefixKind_->setCurrentIndex(d.ownPrefix ? 1 : 0);
    prefix_->setText(d.prefix);
    priceFormat_->setCurrentIndex(d.priceFormat == 1 ? 1 : 0);
    geolocation_->setChecked(d.geolocation);
}

// Only a show requested by the program resets the state, not one the window system triggers, for
// example after minimising. The flags are cleared, the wizard returns to the first page and the
// import bar and logo preview are refreshed. The field contents stay as they were.
void Twizard_form::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        leftToBackup_ = false;
        programEnding_ = false;
        restart();
        importProgress_->setValue(0);
        ShowLogo();
    }
    QWizard::showEvent(event);
}

void Twizard_form::done(int result) {
    // Finish, Cancel and Escape all end here, and all of them save; after the backup window took
    // over, the restored (or saved) data stays as it is.
    if (!leftToBackup_) {
        store::RunCommand(ctx_.ui, S("Speichern der Angaben des Startassistenten"), [&] {
            SaveFirstStartData(ctx_.db, ctx_.settings, ctx_.ui, Data(), ctx_.currencySymbol,
                               QDate::currentDate().year());
        });
    }
    // Both ways out count as accepted, since both saved: the caller restarts only then (a program
    // ended by a signal while the wizard shows must not start again). QWizard's own done() would
    // check the current page again and could keep the wizard open after it saved.
    (void)result;
    // leftToBackup_ takes precedence, and programEnding_ decides between Rejected and Accepted
    // only after a save.
    if (leftToBackup_)
        QDialog::done(kWizardLeftToBackup);
    else
        QDialog::done(programEnding_ ? int(QDialog::Rejected) : int(QDialog::Accepted));
}

void Twizard_form::closeEvent(QCloseEvent* event) {
    // The window manager's close box comes from the user; a close that the program sends ends the
    // whole program (a termination signal, the session ending): the pages are still saved, but
    // nothing may start again.
    if (!event->spontaneous()) programEnding_ = true;
    // QDialog's close handling calls reject(), which reaches done with programEnding_ already set.
    QWizard::closeEvent(event);
}

// The message only gives information and changes nothing.
void Twizard_form::ShowHelp() {
    ctx_.ui.Message(
        S("Im Startassistenten können Sie schnell und komfortabel alle wichtigen Informationen zum "
          "Einrichten der Software eingeben.\n\nBitte beachten Sie das nur im Startassistent der "
          "Import aus der alten Version möglich ist!\n\nBei Fragen oder Problemen nutzen Sie bitte "
          "die Hilfe oder fragen den Support!"),
        S("Quorvin Rechnungsprogramm"), MessageKind::Information);
}

// A cancelled or empty choice returns without touching the preview. A logo that PrepareLogo
// rejects shows its error and is not stored. A logo that had to be scaled is announced before it
// is stored.
void Twizard_form::ChooseLogo() {
    const auto path =
        ctx_.ui.ChooseOpenFile(S("Logo auswählen"), S("Bilddateien (*.jpg)"), QDir::homePath());
    if (!path || path->isEmpty()) return;
    store::RunCommand(ctx_.ui, S("Logo auswählen"), [&] {
        const admin::PreparedLogo logo = admin::PrepareLogo(*path);
        if (!logo.Ok()) {
            ctx_.ui.ShowNotice(logo.error);
            return;
        }
        if (logo.scaled)
            ctx_.ui.Message(S("Das gewählte Logo ist zu groß - es wird jetzt angepasst!"),
                            S("Quorvin Rechnungsprogramm"), MessageKind::Information);
        admin::StoreLogo(ctx_.db, ctx_.folder, logo.jpeg);
    });
    // The preview is reloaded from the file after every choice, whether the store succeeded or
    // not.
    ShowLogo();
    // The wizard is brought back to the front, since the file dialog and messages may have left
    // another window in front of it.
    BackToFront();
}

// A missing or unreadable file gives a null pixmap, and the label then shows text instead of a
// picture. The scaling keeps the aspect ratio inside 350x200, so 700x400 gives 350x200 and 700x200
// gives 350x100.
void Twizard_form::ShowLogo() {
    const QPixmap logo(ctx_.folder.File(S("data/Firmenlogo.jpg")));
    if (logo.isNull()) {
        // The previous picture is cleared before the text is set, so no old logo remains in the
        // label.
        logoPreview_->setPixmap({});
        logoPreview_->setText(S("Kein Logo gespeichert"));
        return;
    }
    logoPreview_->setPixmap(
        logo.scaled(QSize(350, 200), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Each callback sets the bar's maximum to count and its value to row, so row 40 of 200 shows 20%.
// Events are pumped without user input to keep the bar painted during the import.
void Twizard_form::StartImport() {
    masterdata::RunVersion7Import(
        ctx_.db, ctx_.settings, ctx_.ui, {.withPurchasePrice = true},
        [this](const QString&, int row, int count) {
            importProgress_->setMaximum(count);
            importProgress_->setValue(row);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    BackToFront();
}

// Without a window registry, or with no backup window registered in it, the button does nothing.
void Twizard_form::RestoreBackup() {
    if (!ctx_.windows || !ctx_.windows->Find(S("Tbackupform"))) return;
    // The backup window ends in a restart of its own when it made a backup or restores one.
    if (ctx_.windows->OpenModal(S("Tbackupform")) == QDialog::Accepted) {
        // leftToBackup_ is set before done, so done skips the save and returns
        // kWizardLeftToBackup. The argument passed to done is ignored there.
        leftToBackup_ = true;
        done(kWizardLeftToBackup);
        return;
    }
    // A backup window that was not accepted leaves the wizard open, and it is raised again.
    BackToFront();
}

// raise() brings the wizard to the top of its window stack and activateWindow() gives it keyboard
// focus.
void Twizard_form::BackToFront() {
    raise();
    activateWindow();
}

}  // namespace quorvin::backup
