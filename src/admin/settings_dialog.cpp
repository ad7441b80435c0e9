/*
 * Builds the modal settings dialog TForm8. A tree on the left selects one of thirteen pages in a
 * QStackedWidget, and each tree item carries its page index in Qt::UserRole. Every showEvent calls
 * Load, which fills the controls from LoadSettingsValues, the protection status in the database
 * and the DatabasePage. done calls Save before closing, on accept and on reject alike, and Save
 * writes the controls back. Page buttons hand off to the logo, maintenance console, program reset,
 * import and remote support routines, then call ToFront so the dialog is on top again.
 */
#include "admin/settings_dialog.h"

#include "admin/database_page.h"
#include "admin/form_rows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/company_logo.h"
#include "admin/maintenance_console.h"
#include "admin/maintenance_console_window.h"
#include "admin/program_reset.h"
#include "admin/settings_values.h"
#include "admin/system_info.h"
#include "common/browser.h"
#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "masterdata/version7_import.h"
#include "store/run_command.h"
#include "update/remote_support.h"

namespace quorvin::admin {

namespace {

// Turns UTF-8 literals into QString so the umlauts in the German captions come through intact.
QString S(const char* text) { return QString::fromUtf8(text); }

// Indexes into pages_. These values must match the order of the addWidget calls in the
// constructor, because tree items and ShowPage switch pages by these numbers alone.
enum Page {
    kPicture = 0,
    kBasic = 1,
    kMail = 2,
    kDesignPage = 3,
    kTemplates = 4,
    kLogo = 5,
    kPayment = 6,
    kFees = 7,
    kOther = 8,
    kSupport = 9,
    kExtended = 10,
    kImport = 11,
    kDatabase = 12
};

// A word-wrapped label for the explaining text placed in a group box or a form row.
QLabel* Note(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Overloaded with Check(QButtonGroup*, int) below, which selects a radio button instead of
// creating a box.
QCheckBox* Check(const QString& caption, const char* name) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A check box under its explaining label.
QCheckBox* AddCheck(QVBoxLayout* page, const QString& heading, const QString& label,
                    const QString& caption, const char* name) {
    auto* group = new QGroupBox(heading);
    auto* layout = new QVBoxLayout(group);
    // An empty label adds no note, so the group then holds only the box, as the geolocation
    // setting does.
    if (!label.isEmpty()) layout->addWidget(Note(label));
    QCheckBox* box = Check(caption, name);
    layout->addWidget(box);
    page->addWidget(group);
    return box;
}

// Radio buttons with ids 0 … n-1 in a group box.
QButtonGroup* AddRadios(QVBoxLayout* page, QWidget* owner, const QString& title,
                        const QString& label, const QStringList& captions, const char* name) {
    auto* box = new QGroupBox(title);
    // The group box gets the name plus "Box", the QButtonGroup the bare name, and each radio the
    // name plus its index, for example "mailWay0" to "mailWay3".
    box->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    auto* layout = new QVBoxLayout(box);
    if (!label.isEmpty()) layout->addWidget(Note(label));
    // QButtonGroup is not a widget, so it cannot sit in the layout; it is parented to owner, which
    // ties its lifetime to the dialog.
    auto* group = new QButtonGroup(owner);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i]);
        radio->setObjectName(QString::fromLatin1(name) + QString::number(i));
        // The id is the caption's position, so a stored setting number is the radio index. For
        // example, id 2 of mailWay is the third caption, the Outlook way.
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    page->addWidget(box);
    return group;
}

// An id with no button, such as a stored value out of range, is ignored and the group keeps its
// previous selection.
void Check(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

// Creates an empty page and returns its vertical layout through the reference parameter, so every
// Build…Page starts by declaring a layout pointer and calling Page with it.
QWidget* Page(QVBoxLayout*& layout) {
    auto* page = new QWidget;
    layout = new QVBoxLayout(page);
    return page;
}

}  // namespace

// Only builds the widgets; no setting is read here, since Load fills the controls each time the
// dialog is shown.
TForm8::TForm8(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(S("Ihre Einstellungen"));
    setModal(true);
    resize(860, 620);

    // Pages must be added in the order of the Page enum, as the trailing numbers show; inserting
    // one in between shifts every later index used by the tree and ShowPage.
    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("pages"));
    // Page 0 is just a picture. It is shown for the group headings of the tree, which all point at
    // kPicture.
    auto* picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(128, 128));
    picture->setAccessibleName(S("Einstellungen"));
    pages_->addWidget(picture);              // 0
    pages_->addWidget(BuildBasicPage());     // 1
    pages_->addWidget(BuildMailPage());      // 2
    pages_->addWidget(BuildDesignPage());    // 3
    pages_->addWidget(BuildTemplatePage());  // 4
    pages_->addWidget(BuildLogoPage());      // 5
    pages_->addWidget(BuildPaymentPage());   // 6
    pages_->addWidget(BuildFeesPage());      // 7
    pages_->addWidget(BuildOtherPage());     // 8
    pages_->addWidget(BuildSupportPage());   // 9
    pages_->addWidget(BuildExtendedPage());  // 10
    pages_->addWidget(BuildImportPage());    // 11
    // Kept in a member because Load and Save forward to the page's own Load and Save.
    database_ = new DatabasePage(ctx_);
    database_->setObjectName(QStringLiteral("databasePage"));
    pages_->addWidget(database_);  // 12
    // Called only after pages_ is filled, since the tree's change handler switches pages_.
    BuildTree();

    auto* close = new QPushButton(S("Speichern und Schließen"));
    close->setObjectName(QStringLiteral("saveAndClose"));
    close->setDefault(true);
    // accept ends in done, which saves, so the button itself needs no saving logic.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Opens the data-protection register; the button itself is never shown.
    dsgvo_ = new QPushButton(S("Verarbeitungsverzeichnis"), this);
    dsgvo_->setObjectName(QStringLiteral("dsgvoButton"));
    dsgvo_->hide();
    connect(dsgvo_, &QPushButton::clicked, this,
            [this] { OpenRegistryWindow(QStringLiteral("Tfrm_dsgvo")); });
    // Ctrl+Shift+V clicks the hidden button, which opens the register through OpenRegistryWindow.
    auto* dsgvoKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+V")), this);
    connect(dsgvoKey, &QShortcut::activated, dsgvo_, &QPushButton::click);

    // The help key opens the local help page from the program folder as a file URL in the browser.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        OpenInBrowser(
            ctx_.ui,
            QUrl::fromLocalFile(ctx_.folder.File(QStringLiteral("help/einstellungen.html"))),
            S("die Hilfe"));
    });

    auto* body = new QHBoxLayout;
    body->addWidget(tree_);
    // Stretch factor 1 gives all extra width to the pages, while the tree keeps its fixed 220
    // pixels.
    body->addWidget(pages_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

void TForm8::BuildTree() {
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("pageTree"));
    tree_->setHeaderHidden(true);
    tree_->setAccessibleName(S("Seiten der Einstellungen"));
    tree_->setFixedWidth(220);
    // A null parent makes a top-level item. Each item stores its page number in UserRole of column
    // 0, which the change handler and ShowPage read back.
    const auto add = [this](QTreeWidgetItem* parent, const QString& caption, int page) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, caption);
        item->setData(0, Qt::UserRole, page);
        return item;
    };
    // The three group headings share kPicture, so several items carry the same page number.
    QTreeWidgetItem* settings = add(nullptr, S("Einstellungen"), kPicture);
    add(settings, S("Grundeinstellungen"), kBasic);
    add(settings, S("E-Mail-Modul"), kMail);
    add(settings, S("erweiterte Einstellungen"), kExtended);
    add(settings, S("Datenbank"), kDatabase);
    QTreeWidgetItem* look = add(nullptr, S("Aussehen"), kPicture);
    add(look, S("Design"), kDesignPage);
    add(look, S("Vorlagen"), kTemplates);
    add(look, S("Logo"), kLogo);
    QTreeWidgetItem* invoices = add(nullptr, S("Rechnungseinstellungen"), kPicture);
    add(invoices, S("Zahlungsziele"), kPayment);
    add(invoices, S("Mahngebühren"), kFees);
    add(invoices, S("sonstige Einstellungen"), kOther);
    // Support and import have no group; they are top-level items that lead straight to their
    // pages.
    add(nullptr, S("Supportseite"), kSupport);
    add(nullptr, S("Import aus Version 7"), kImport);
    // item is null when the current item is cleared; the shown page then stays as it was.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) pages_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    });
}

QWidget* TForm8::BuildBasicPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    // The last argument becomes the box's object name; the returned box is kept in a member that
    // Load sets and Save reads.
    kleinunternehmer_ = AddCheck(
        l, S("Kleinunternehmer"),
        S("Unterliegen Sie der Kleinunternehmerregelung? Dann markieren Sie bitte unten das "
          "Kästchen!"),
        S("Kleinunternehmer nach § 19 UStG"), "Kleinunternehmer");
    sub_ = AddCheck(l, S("Subunternehmer"),
                    S("Erstellen Sie Rechnungen als Subunternehmer nach § 13 USTG? Dann markieren "
                      "Sie bitte unten das Kästchen!"),
                    S("Subunternehmer nach § 13 UStG"), "Sub");
    geoloc_ = AddCheck(l, S("Geolocation im Kundenbereich"), {},
                       S("GoogleMaps Integration aktivieren / deaktivieren"), "GEOLOC");
    anzeige_ = AddCheck(l, S("Privatsphäre"),
                        S("Hier können Sie die Betriebskennzahlen im Startbildschirm temporär\n"
                          "deaktivieren!"),
                        S("Anzeige der Betriebsdaten deaktivieren!"), "Anzeige");
    auto* access = new QGroupBox(S("geschützten Passwortzugang zum Programm aktivieren"));
    auto* accessLayout = new QHBoxLayout(access);
    entry_ = Check(S("geschützter Zugang per Passwort"), "Entry");
    auto* password = new QPushButton(S("Passwortverwaltung"));
    password->setObjectName(QStringLiteral("passwordButton"));
    password->setToolTip(S("Klicken Sie hier um Ihr Passwort zu ändern!"));
    connect(password, &QPushButton::clicked, this,
            [this] { OpenRegistryWindow(QStringLiteral("Tfrm_passwort")); });
    accessLayout->addWidget(entry_);
    accessLayout->addStretch();
    accessLayout->addWidget(password);
    l->addWidget(access);
    // Protection without a password would lock the door with no key: ask for one at once.
    connect(entry_, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        bool has = false;
        // If the lookup throws, has keeps false, so the user is led to the password window rather
        // than enabling protection unchecked.
        store::RunCommand(ctx_.ui, S("Passwortzugang"), [&] { has = HasAccessPassword(ctx_.db); });
        if (has) return;
        ctx_.ui.ShowNotice(
            S("Für den geschützten Zugang wird ein Passwort benötigt. Bitte legen "
              "Sie es jetzt in der Passwortverwaltung fest."));
        OpenRegistryWindow(QStringLiteral("Tfrm_passwort"));
        store::RunCommand(ctx_.ui, S("Passwortzugang"), [&] { has = HasAccessPassword(ctx_.db); });
        if (!has) {
            // setChecked does not emit clicked, so unchecking here does not run this handler
            // again.
            entry_->setChecked(false);
            ctx_.ui.ShowNotice(
                S("Es wurde kein Passwort festgelegt - der geschützte Zugang "
                  "bleibt ausgeschaltet."));
        }
    });
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildMailPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    // Ids 0 to 3 follow the caption order; Save stores the checked id as mailWay, and the same
    // number is handed to ctx_.mailMode.
    mailWay_ = AddRadios(l, this, S("Emailmodul"),
                         S("Wählen Sie hier die Versandmethode der Emails aus.\nInformationen "
                           "finden Sie in der Hilfe (F1)"),
                         {S("Emails über E-Mailprogramm (Offline-Betrieb)"),
                          S("Emails über SMTP-Modul (Online-Betrieb)"),
                          S("Emails über Outlook-Connect (nur MS Outlook)"),
                          S("Emails über SMTP (TLS/SSL Standardports - Onlinebetrieb)")},
                         "mailWay");
    auto* server = new QGroupBox(S("Zugangsdaten"));
    auto* form = new QFormLayout(server);
    smtp_ = AddLine(form, S("Postausgangsserver"), "smtp");
    pop3_ = AddLine(form, S("Posteingangsserver"), "pop3");
    user_ = AddLine(form, S("Benutzername"), "user");
    pass_ = AddLine(form, S("Passwort"), "pass");
    // The echo mode only hides the text on screen; the field is loaded and saved like the others.
    pass_->setEchoMode(QLineEdit::Password);
    sender_ = AddLine(form, S("Absendername"), "sender");
    sendermail_ = AddLine(form, S("Absenderemail"), "sendermail");
    port_ = AddLine(form, S("Port"), "port");
    popbefore_ = Check(S("PopBefore initiieren"), "popbefore");
    // An empty label puts the box in the field column, under the text fields.
    form->addRow(QString(), popbefore_);
    l->addWidget(server);
    l->addStretch();
    // Only a choice of the user proposes a port, not the loading of the stored way.
    connect(mailWay_, &QButtonGroup::idClicked, this,
            [this](int way) { port_->setText(PortForMailWay(way)); });
    return page;
}

QWidget* TForm8::BuildDesignPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    // The view ids 0 to 3 follow the caption order and are saved as ansicht.
    ansicht_ =
        AddRadios(l, this, S(" Design"),
                  S("Wählen Sie hier bitte das gewünschte Design der Rechnungen \nund "
                    "Angebote aus!"),
                  {S("nur Kopfbereich wird angezeigt"), S("Kopf- und Fußzeile werden angezeigt"),
                   S("nur Fußzeile wird angezeigt"), S("ohne Fuß- und Kopfzeile")},
                  "Ansicht");
    // Id 0 is no logo and id 1 is show logo; Save stores the id as logo.
    logoChoice_ = AddRadios(l, this, S("Logoeinstellungen"), {},
                            {S("Kein Logo anzeigen"), S("Logo anzeigen")}, "Logo");
    anrede_ = AddCheck(l, S("Anrede"),
                       S("Wenn Sie die Anrede vorm Einleitungstext benötigen so aktivieren Sie das "
                         "Kästchen!"),
                       S("Anrede anzeigen"), "Anrede");
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildTemplatePage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    // The template ids 0 to 2 are stored as design.
    design_ = AddRadios(l, this, S("Vorlagen"),
                        S("Die Designs können jederzeit gewechselt werden und bei Bedarf auf Ihre "
                          "Bedürfnisse abgestimmt. Wenden Sie sich dazu einfach an unseren "
                          "Support!"),
                        {S("Design 1 - Standardrechnungsdesign mit Kundeninfobereich"),
                         S("Design 2 - minimalistisches Design mit einfacher Kundeninfozeile"),
                         S("Design 3 - Vorlage für Rechnungspapier mit integriertem Etikett")},
                        "DesignSetting");
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildLogoPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    auto* caption = new QLabel(S("Aktuelles Logo"));
    l->addWidget(caption);
    logo_ = new QLabel;
    logo_->setObjectName(QStringLiteral("logo"));
    // The minimum 360×220 is also the smallest box ShowLogo scales an image into.
    logo_->setMinimumSize(360, 220);
    logo_->setAlignment(Qt::AlignCenter);
    logo_->setFrameShape(QFrame::StyledPanel);
    logo_->setAccessibleName(S("Aktuelles Logo"));
    caption->setBuddy(logo_);
    l->addWidget(logo_, 1);
    auto* change = new QPushButton(S("Logo ändern"));
    change->setObjectName(QStringLiteral("changeLogo"));
    // The change goes through ChangeLogo, which stores the file and refreshes this label.
    connect(change, &QPushButton::clicked, this, &TForm8::ChangeLogo);
    auto* row = new QHBoxLayout;
    row->addWidget(change);
    row->addStretch();
    l->addLayout(row);
    return page;
}

QWidget* TForm8::BuildPaymentPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    auto* box = new QGroupBox(S("Zahlungsziele"));
    auto* form = new QFormLayout(box);
    // Every payment-term box shares the range kMinPaymentDays to kMaxPaymentDays. QSpinBox clamps
    // a stored value outside it when Load sets it, and Save then writes the clamped value.
    const auto spin = [form](const QString& caption, const char* name) {
        auto* s = new QSpinBox;
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(kMinPaymentDays, kMaxPaymentDays);
        s->setSuffix(S(" Tage"));
        auto* label = new QLabel(caption);
        label->setBuddy(s);
        form->addRow(label, s);
        return s;
    };
    re_ = spin(S("Zahlungsziel der Rechnung"), "RE");
    ze_ = spin(S("Zahlungsziel der Zahlungserinnerung"), "ZE");
    m1_ = spin(S("Zahlungsziel der 1. Mahnung"), "M1");
    m2_ = spin(S("Zahlungsziel der letzten Mahnung"), "M2");
    l->addWidget(box);
    auto* terms = new QPushButton(S("Zahlungsbedingungen ändern"));
    terms->setObjectName(QStringLiteral("paymentTerms"));
    connect(terms, &QPushButton::clicked, this,
            [this] { OpenRegistryWindow(QStringLiteral("Tfrm_zahlbedingungen")); });
    auto* row = new QHBoxLayout;
    row->addWidget(terms);
    row->addStretch();
    l->addLayout(row);
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildFeesPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    // Id 0 is a fixed amount and id 1 a percentage; Save turns this into feePercent, with no
    // selection counting as fixed.
    feeKind_ = AddRadios(l, this, S("Art der Mahngebühr"), {},
                         {S("fester Satz"), S("prozentualer Satz")}, "MGTYP");
    auto* box = new QGroupBox(S("Mahngebühren"));
    auto* form = new QFormLayout(box);
    // Amounts with the decimal comma and at most two decimals, stored as typed.
    auto* amount = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,9}(,\\d{0,2})?")), this);
    mgze_ = AddLine(form, S("Zahlungserinnerung"), "MGZE");
    mg1m_ = AddLine(form, S("1. Mahnung"), "MG1M");
    mg2m_ = AddLine(form, S("2. Mahnung"), "MG2M");
    // One validator is shared by the three fields; it is parented to the dialog, not to any single
    // edit.
    for (QLineEdit* e : {mgze_, mg1m_, mg2m_}) e->setValidator(amount);
    l->addWidget(box);
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildOtherPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    auto* box = new QGroupBox(S("sonstige Einstellungen"));
    auto* form = new QFormLayout(box);
    // Up to five digits, or nothing; the values stay text in SettingsValues.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), this);
    angebot_ = AddLine(form, S("Grundeinstellung Gültigkeitsdauer \nAngebot in Tagen"), "Angebot");
    wv_ = AddLine(form, S("Grundeinstellung Wiedervorlage \nin Tagen"), "WV");
    angebot_->setValidator(digits);
    wv_->setValidator(digits);

    // Index 0 uses the current year as prefix and index 1 the user's own text; Save stores this as
    // ownPrefix.
    prefixKind_ = new QComboBox;
    prefixKind_->setObjectName(QStringLiteral("ZusatzArt"));
    prefixKind_->addItems({S("Aktuelles Jahr"), S("Eigener Zusatz")});
    prefix_ = new QLineEdit;
    prefix_->setObjectName(QStringLiteral("Zusatz"));
    prefix_->setAccessibleName(S("Eigener Zusatz"));
    auto* prefixRow = new QHBoxLayout;
    prefixRow->addWidget(prefixKind_);
    prefixRow->addWidget(prefix_, 1);
    auto* prefixLabel = new QLabel(S("Zusatz zur \nRechnungsnummer"));
    prefixLabel->setBuddy(prefixKind_);
    form->addRow(prefixLabel, prefixRow);
    form->addRow(QString(), Note(S("Der Zusatz wird vor jede Rechnungsnummer gesetzt und ist frei "
                                   "wählbar. Er wird nur für die Ausgabe der Rechnungen genutzt "
                                   "und nicht fürs Interna!")));
    // Only index 1 needs the text field, so any other choice hides it.
    connect(prefixKind_, &QComboBox::currentIndexChanged, this,
            [this](int index) { prefix_->setVisible(index == 1); });

    // Index 0 means net prices and index 1 gross prices; Save stores the index as bruttopreise.
    bruttopreise_ = new QComboBox;
    bruttopreise_->setObjectName(QStringLiteral("Bruttopreise"));
    bruttopreise_->addItems(
        {S("Preise zuzüglich Steuer (Nettopreise)"), S("Preise inklusive Steuer (Bruttopreise)")});
    auto* priceLabel = new QLabel(S("Preisformat bei Posten"));
    priceLabel->setBuddy(bruttopreise_);
    form->addRow(priceLabel, bruttopreise_);
    rgText_ = AddLine(form, S("Kennzeichnung Steuerbefreiung Rechnung"), "RGText");
    l->addWidget(box);
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildSupportPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    auto* label =
        new QLabel(S("Diese Angaben sind für einen eventuellen Problemfall nötig um\nden "
                     "Support alle wichtigen Angaben zu Ihrem System zu geben!"));
    l->addWidget(label);
    systemInfo_ = new QPlainTextEdit;
    systemInfo_->setObjectName(QStringLiteral("systemInfo"));
    systemInfo_->setReadOnly(true);
    systemInfo_->setAccessibleName(S("Systeminformationen"));
    label->setBuddy(systemInfo_);
    l->addWidget(systemInfo_, 1);
    auto* row = new QHBoxLayout;
    auto* remote = new QPushButton(S("Fernwartung starten"));
    remote->setObjectName(QStringLiteral("remoteSupport"));
    // The button is captured so that StartRemoteSupport can disable it while support is running.
    connect(remote, &QPushButton::clicked, this, [this, remote] { StartRemoteSupport(remote); });
    auto* maintenance = new QPushButton(S("Wartung"));
    maintenance->setObjectName(QStringLiteral("maintenance"));
    connect(maintenance, &QPushButton::clicked, this, &TForm8::OpenMaintenance);
    auto* reset = new QPushButton(S("Programm rücksetzen"));
    reset->setObjectName(QStringLiteral("reset"));
    // This is the dialog's ResetProgram member, which wraps admin::ResetProgram.
    connect(reset, &QPushButton::clicked, this, &TForm8::ResetProgram);
    row->addWidget(remote);
    row->addWidget(maintenance);
    row->addWidget(reset);
    row->addStretch();
    l->addLayout(row);
    return page;
}

QWidget* TForm8::BuildExtendedPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    designEdit_ = AddCheck(l, S("Vorlagen bearbeiten"),
                           S("Ist der Modus eingeschaltet, können Sie beim Öffnen oder Erstellen "
                             "einer Rechnung, eines Angebots, eines Lieferscheins oder eines "
                             "Mahnschreibens dessen Vorlage bearbeiten."),
                           S("Modus für editieren der Vorlagen aktivieren / deaktivieren"), "Edit");
    deliveryNote_ = AddCheck(l, S("Lieferschein"),
                             S("Wenn Sie bei Rechnungslegung zusätzlich zur Rechnung gleich einen "
                               "Lieferschein generiert haben möchten Sie markieren Sie bitte das "
                               "Kästchen."),
                             S("Generien des Lieferschein bei Rechnungslegung"), "LS");
    invoiceCopy_ = AddCheck(l, S("Rechnungskopie"),
                            S("Wenn Sie bei Rechnungslegung die Rechnung gleich per E-Mail "
                              "versenden wollen, aber eine Kopie für Ihre Unterlagen benötigen so "
                              "markieren Sie bitte das Kästchen."),
                            S("Generieren einer zusätzlichen Rechnung"), "RG_Kopie");
    directPositions_ = AddCheck(l, S("Postenauswahl"),
                                S("In der Postenauswahl wird standardmäßig nach Datum, Rabatt & "
                                  "Menge gefragt. Wenn Sie dies nicht möchten so markieren Sie das "
                                  "Kästchen."),
                                S("Posten direkt in die Liste einfügen"), "Postenauswahl");
    l->addStretch();
    return page;
}

QWidget* TForm8::BuildImportPage() {
    QVBoxLayout* l;
    QWidget* page = Page(l);
    l->addWidget(new QLabel(S("Importieren der Artikel- und Kundendaten aus der alten Version 7")));
    importProgress_ = new QProgressBar;
    importProgress_->setObjectName(QStringLiteral("importProgress"));
    // The range is a percentage; the import callback maps rows onto it.
    importProgress_->setRange(0, 100);
    importProgress_->setValue(0);
    importProgress_->setTextVisible(true);
    importProgress_->setAccessibleName(S("Fortschritt des Imports"));
    l->addWidget(importProgress_);
    importLog_ = new QPlainTextEdit;
    importLog_->setObjectName(QStringLiteral("importLog"));
    importLog_->setReadOnly(true);
    importLog_->setAccessibleName(S("Verlauf des Imports"));
    l->addWidget(importLog_, 1);
    auto* start = new QPushButton(S("Import starten"));
    start->setObjectName(QStringLiteral("importStart"));
    connect(start, &QPushButton::clicked, this, &TForm8::ImportVersion7);
    auto* row = new QHBoxLayout;
    row->addWidget(start);
    row->addStretch();
    l->addLayout(row);
    return page;
}

// Prefers selecting the tree item so tree and stack stay in step, and the first item carrying the
// number wins. kPicture is skipped because several headings share it; for kPicture, or for a
// number no item carries, the stack is switched directly.
void TForm8::ShowPage(int page) {
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == page && page != kPicture) {
            tree_->setCurrentItem(*it);
            return;
        }
    }
    pages_->setCurrentIndex(page);
}

// Load runs on every showing, so reopening the dialog re-reads the stored values and discards
// unsaved edits.
void TForm8::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Load();
}

void TForm8::Load() {
    tree_->expandAll();
    // The basic page is chosen only while no item is current; later showings keep whatever page
    // was last selected.
    if (!tree_->currentItem()) ShowPage(kBasic);
    systemInfo_->setPlainText(SystemInformation(ctx_.folder, S("Quorvin Rechnungsprogramm"),
                                                QCoreApplication::applicationVersion()));
    database_->Load();
    const SettingsValues v = LoadSettingsValues(ctx_.settings);
    kleinunternehmer_->setChecked(v.kleinunternehmer);
    sub_->setChecked(v.sub);
    geoloc_->setChecked(v.geoloc);
    anzeige_->setChecked(v.anzeige);
    // The stored value is the fallback: if reading the status from the database throws,
    // protectionShown_ keeps it.
    protectionShown_ = v.entry;
    store::RunCommand(ctx_.ui, S("Einstellungen laden"),
                      [&] { protectionShown_ = ReadProtectionStatus(ctx_.db); });
    // protectionShown_ records what the user was shown, so Save can tell a change by the user from
    // the loaded state.
    entry_->setChecked(protectionShown_);

    // A stored way with no matching radio leaves the group as it was.
    Check(mailWay_, v.mailWay);
    smtp_->setText(v.smtp);
    pop3_->setText(v.pop3);
    user_->setText(v.user);
    pass_->setText(v.pass);
    sender_->setText(v.sender);
    sendermail_->setText(v.sendermail);
    port_->setText(v.port);
    popbefore_->setChecked(v.popbefore);

    designEdit_->setChecked(v.designEdit);
    deliveryNote_->setChecked(v.deliveryNote);
    invoiceCopy_->setChecked(v.invoiceCopy);
    directPositions_->setChecked(v.directPositions);

    Check(ansicht_, v.ansicht);
    Check(logoChoice_, v.logo);
    anrede_->setChecked(v.anrede);
    Check(design_, v.design);

    re_->setValue(v.re);
    ze_->setValue(v.ze);
    m1_->setValue(v.m1);
    m2_->setValue(v.m2);

    Check(feeKind_, v.feePercent ? 1 : 0);
    mgze_->setText(v.mgze);
    mg1m_->setText(v.mg1m);
    mg2m_->setText(v.mg2m);

    angebot_->setText(v.angebot);
    wv_->setText(v.wv);
    prefixKind_->setCurrentIndex(v.ownPrefix ? 1 : 0);
    prefix_->setText(v.prefix);
    // Set directly because setCurrentIndex emits currentIndexChanged only when the index changes,
    // so the connected handler may not run on load.
    prefix_->setVisible(v.ownPrefix);
    bruttopreise_->setCurrentIndex(v.bruttopreise);
    rgText_->setText(v.rgText);
    // Runs last, once the label has its size, because ShowLogo scales to the label's current size.
    ShowLogo();
}

void TForm8::Save() {
    // The database page saves its own part first, separately from the SettingsValues written
    // below.
    database_->Save();
    SettingsValues v;
    v.kleinunternehmer = kleinunternehmer_->isChecked();
    v.sub = sub_->isChecked();
    v.geoloc = geoloc_->isChecked();
    v.anzeige = anzeige_->isChecked();
    v.entry = entry_->isChecked();
    // checkedId is -1 when no radio is checked; max turns that into 0, the first choice. The same
    // applies to ansicht, logo and design.
    v.mailWay = std::max(0, mailWay_->checkedId());
    v.smtp = smtp_->text();
    v.pop3 = pop3_->text();
    v.user = user_->text();
    v.pass = pass_->text();
    v.sender = sender_->text();
    v.sendermail = sendermail_->text();
    v.port = port_->text();
    v.popbefore = popbefore_->isChecked();
    v.designEdit = designEdit_->isChecked();
    v.deliveryNote = deliveryNote_->isChecked();
    v.invoiceCopy = invoiceCopy_->isChecked();
    v.directPositions = directPositions_->isChecked();
    v.ansicht = std::max(0, ansicht_->checkedId());
    v.logo = std::max(0, logoChoice_->checkedId());
    v.anrede = anrede_->isChecked();
    v.design = std::max(0, design_->checkedId());
    v.re = re_->value();
    v.ze = ze_->value();
    v.m1 = m1_->value();
    v.m2 = m2_->value();
    // With no radio checked the id is -1, so this counts as a fixed fee.
    v.feePercent = feeKind_->checkedId() == 1;
    v.mgze = mgze_->text();
    v.mg1m = mg1m_->text();
    v.mg2m = mg2m_->text();
    v.angebot = angebot_->text();
    v.wv = wv_->text();
    v.ownPrefix = prefixKind_->currentIndex() == 1;
    v.prefix = prefix_->text();
    v.bruttopreise = bruttopreise_->currentIndex();
    v.rgText = rgText_->text();
    // Settings and the protection status are written in one RunCommand call. If SaveSettingsValues
    // throws, the protection write in the same lambda is skipped.
    store::RunCommand(ctx_.ui, S("Einstellungen speichern"), [&] {
        SaveSettingsValues(ctx_.settings, v);
        // Only a change by the user touches the protection of this company file.
        if (v.entry != protectionShown_) {
            WriteProtectionStatus(ctx_.db, v.entry);
            protectionShown_ = v.entry;
        }
    });
    // These two are read once per run elsewhere: hand them over now instead of at the next start.
    ctx_.mailMode = QString::number(v.mailWay);
    ctx_.designerMode = v.designEdit;
}

// Accept, reject, Escape and closing the window all end in done, so the settings are saved even
// when the dialog is cancelled. saving_ guards against re-entry: a second done reached from inside
// Save skips Save and only closes.
void TForm8::done(int result) {
    if (!saving_) {
        saving_ = true;
        Save();
        saving_ = false;
    }
    QDialog::done(result);
}

void TForm8::ShowLogo() {
    // The logo is always read from this one file in the program folder, which StoreLogo is
    // expected to fill.
    const QString path = ctx_.folder.File(QStringLiteral("data/Firmenlogo.jpg"));
    QImageReader reader(path);
    const QImage image = reader.read();
    // A missing or unreadable file gives a null image, so the label shows a text instead of a
    // stale picture.
    if (image.isNull()) {
        logo_->setPixmap({});
        logo_->setText(S("Kein Logo hinterlegt"));
        return;
    }
    // The box is the label size, but at least 360×220. A 700×400 logo in a 360×220 box is scaled
    // to 360×205, keeping its 7:4 ratio, while smaller images are shown unscaled and never
    // enlarged.
    const QSize box = logo_->size().expandedTo(QSize(360, 220));
    logo_->setPixmap(
        QPixmap::fromImage(image.width() > box.width() || image.height() > box.height()
                               ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : image));
}

// Shows the size hints first, then asks for a JPEG. PrepareLogo checks the file and may shrink it,
// and only a usable result is stored and shown.
void TForm8::ChangeLogo() {
    ctx_.ui.ShowNotice(
        S("Idealerweise sollte das Logo folgende Merkmale haben:\n\nBreite : maximal 700 "
          "Pixel\nHöhe : maximal 400 Pixel\n\nFormat JPG (andere werden nicht akzeptiert!)"));
    const std::optional<QString> file = ctx_.ui.ChooseOpenFile(
        S("Logo auswählen"), S("Bilddateien (*.jpg *.jpeg *.JPG *.JPEG)"), QString());
    if (file) {
        store::RunCommand(ctx_.ui, S("Logo ändern"), [&] {
            const PreparedLogo logo = PrepareLogo(*file);
            // A file PrepareLogo rejects shows its error as a warning and stores nothing.
            if (!logo.Ok()) {
                ctx_.ui.Message(logo.error, S("Logo ändern"), MessageKind::Warning);
                return;
            }
            // scaled tells the user the picture was shrunk before storing; the logo is still
            // stored.
            if (logo.scaled) {
                ctx_.ui.Message(S("Das gewählte Logo ist zu groß - es wird jetzt angepasst!"),
                                windowTitle(), MessageKind::Information);
            }
            StoreLogo(ctx_.db, ctx_.folder, logo.jpeg);
            ShowLogo();
        });
    }
    // Called whether or not a file was chosen, because the notice and the file chooser may have
    // left another window in front.
    ToFront();
}

// On first use a maintenance code is set: SupportCodeProblem checks it and it must be typed twice
// alike. Later uses ask for it, and a cancel or a wrong code returns without a message.
void TForm8::OpenMaintenance() {
    Ui& ui = ctx_.ui;
    if (!HasSupportCode(ctx_.settings)) {
        const std::optional<QString> code =
            ui.AskText(S("Wartungsmodus"),
                       S("Für den Wartungszugang ist noch kein Wartungscode festgelegt.\nBitte "
                         "legen Sie jetzt einen fest (mindestens 8 Zeichen):"),
                       {}, true);
        if (!code) return;
        if (const QString problem = SupportCodeProblem(*code); !problem.isEmpty()) {
            ui.ShowNotice(problem);
            return;
        }
        const std::optional<QString> again =
            ui.AskText(S("Wartungsmodus"), S("Bitte den Wartungscode wiederholen:"), {}, true);
        if (!again) return;
        if (*again != *code) {
            ui.ShowNotice(
                S("Die beiden Eingaben stimmen nicht überein. Der Wartungscode wurde "
                  "nicht festgelegt."));
            return;
        }
        // If storing the code fails, the console is not opened.
        if (!store::RunCommand(ui, S("Wartungscode festlegen"),
                               [&] { SetSupportCode(ctx_.settings, *code); }))
            return;
    } else {
        const std::optional<QString> typed =
            ui.AskText(S("Wartungsmodus"), S("Passwort"), {}, true);
        if (!typed || !SupportCodeMatches(ctx_.settings, *typed)) return;
    }
    // The console runs modally on the same database until closed, then the dialog is brought back
    // to the front.
    MaintenanceConsole console(ctx_.db, this);
    console.exec();
    ToFront();
}

void TForm8::ResetProgram() {
    // The current calendar year is passed for the start number. The outcome is not used here,
    // since admin::ResetProgram shows its own notices.
    store::RunCommand(ctx_.ui, S("Programm rücksetzen"),
                      [&] { admin::ResetProgram(ctx_.db, ctx_.ui, QDate::currentDate().year()); });
    ToFront();
}

void TForm8::ImportVersion7() {
    importProgress_->setValue(0);
    importLog_->clear();
    // The callback runs per row. Row 1 logs the table once, and the bar shows row*100/count, so
    // row 50 of 200 gives 25; a count of 0 shows 100.
    const masterdata::Version7ImportResult r = masterdata::RunVersion7Import(
        ctx_.db, ctx_.settings, ctx_.ui, {}, [this](const QString& table, int row, int count) {
            if (row == 1) importLog_->appendPlainText(S("%1: %2 Zeilen").arg(table).arg(count));
            importProgress_->setValue(count > 0 ? row * 100 / count : 100);
            // Repaints only: the import's transaction is open.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    // Only a finished import sets the bar to 100 and logs the totals; otherwise the log keeps what
    // was reached.
    if (r.done) {
        importProgress_->setValue(100);
        importLog_->appendPlainText(S("%1 Artikel, %2 Kunden und %3 Warengruppen importiert.")
                                        .arg(r.articles)
                                        .arg(r.customers)
                                        .arg(r.groups));
    }
    ToFront();
}

void TForm8::StartRemoteSupport(QPushButton* button) {
    // The callback disables the button while support is running and enables it again once it
    // stops.
    update::StartRemoteSupport(ctx_.settings, ctx_.ui,
                               [button](bool running) { button->setEnabled(!running); });
    ToFront();
}

void TForm8::OpenRegistryWindow(const QString& className) {
    // Without a window registry, or for a class it does not know, nothing opens and no message is
    // shown.
    if (!ctx_.windows || !ctx_.windows->Find(className)) return;
    ctx_.windows->OpenModal(className);
    ToFront();
}

// raise alone only restacks the dialog; activateWindow also gives it keyboard focus again after a
// child window or message.
void TForm8::ToFront() {
    raise();
    activateWindow();
}

}  // namespace quorvin::admin
