/*
 * Shows the register as a list of all records loaded from vvz, with a panel below holding the
 * current record's fields and a ten-button navigator. records_ holds the last load and row_ the
 * list index the fields show. mode_ says whether the fields are browsed, edited or hold a new
 * entry, and loading_ is raised while code fills widgets so their change signals do not start
 * editing. Post stores the fields through SaveProcessingRecord and reloads the list; moving,
 * refreshing, inserting or closing posts a pending change first. Clicking a prompt or pressing F1
 * in a field shows that field's help text.
 */
#include "admin/processing_register_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui.h"
#include "store/run_command.h"

namespace quorvin::admin {

namespace {

// Used as the window title and as the caption of this window's messages.
const QString kCaption = QStringLiteral("Verarbeitungsverzeichnis");

// Indexes into navigator_; the order must match the buttons table in BuildFields.
enum Nav { kFirst, kPrior, kNext, kLast, kInsert, kDelete, kEdit, kPost, kCancel, kRefresh };

QPlainTextEdit* Memo(const QString& name) {
    auto* m = new QPlainTextEdit;
    m->setObjectName(name);
    // Tab leaves the memo instead of inserting a tab, so the form can be walked by keyboard.
    m->setTabChangesFocus(true);
    return m;
}

}  // namespace

Tfrm_dsgvo::Tfrm_dsgvo(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Tfrm_dsgvo"));
    setWindowTitle(kCaption);
    setModal(true);
    // Only a title and a close button; no minimize, maximize or context-help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(1077, 689);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Verarbeitungsverzeichnis nach Artikel 30 DSGVO"));
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    title->setFont(bold);
    layout->addWidget(title);

    list_ = new QTableWidget(0, 5);
    list_->setObjectName(QStringLiteral("register"));
    list_->setAccessibleName(kCaption);
    list_->setHorizontalHeaderLabels({QStringLiteral("Datensatz"), QStringLiteral("Zweck"),
                                      QStringLiteral("Empfänger"), QStringLiteral("Grundlage"),
                                      QStringLiteral("Verarbeitung")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_->setWordWrap(false);
    // Only the new row is used; OnRowChanged ignores the signal while the list is being filled.
    connect(list_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { OnRowChanged(row); });
    layout->addWidget(list_, 2);

    auto* panel = new QWidget;
    BuildFields(panel);
    layout->addWidget(panel, 3);

    // Id 0 matches no stored record, so the first row, the one with the highest id, becomes
    // current.
    Reload(0);
}

void Tfrm_dsgvo::BuildFields(QWidget* panel) {
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QHBoxLayout;
    struct NavButton {
        const char* name;
        const char* hint;
        QStyle::StandardPixmap icon;
        void (Tfrm_dsgvo::*command)();
    };
    // Post returns bool and so does not fit the void member pointer; its entry is null and gets a
    // lambda below.
    const NavButton buttons[] = {
        {"first", "Erster Datensatz", QStyle::SP_MediaSkipBackward, &Tfrm_dsgvo::First},
        {"prior", "Vorheriger Datensatz", QStyle::SP_MediaSeekBackward, &Tfrm_dsgvo::Prior},
        {"next", "Nächster Datensatz", QStyle::SP_MediaSeekForward, &Tfrm_dsgvo::Next},
        {"last", "Letzter Datensatz", QStyle::SP_MediaSkipForward, &Tfrm_dsgvo::Last},
        {"insert", "Datensatz einfügen", QStyle::SP_FileDialogNewFolder, &Tfrm_dsgvo::Insert},
        {"delete", "Datensatz löschen", QStyle::SP_TrashIcon, &Tfrm_dsgvo::Delete},
        {"edit", "Datensatz bearbeiten", QStyle::SP_FileDialogDetailedView, &Tfrm_dsgvo::Edit},
        {"post", "Datensatz speichern", QStyle::SP_DialogSaveButton, nullptr},
        {"cancel", "Bearbeitung abbrechen", QStyle::SP_DialogCancelButton, &Tfrm_dsgvo::Cancel},
        {"refresh", "Daten aktualisieren", QStyle::SP_BrowserReload, &Tfrm_dsgvo::Refresh},
    };
    // Ten matches both this table and navigator_, whose slots are addressed through Nav.
    for (int i = 0; i < 10; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(buttons[i].name));
        b->setIcon(style()->standardIcon(buttons[i].icon));
        b->setToolTip(QString::fromUtf8(buttons[i].hint));
        b->setAccessibleName(QString::fromUtf8(buttons[i].hint));
        b->setAutoRaise(true);
        if (buttons[i].command) {
            connect(b, &QToolButton::clicked, this, buttons[i].command);
        } else {
            connect(b, &QToolButton::clicked, this, [this] { Post(); });
        }
        navigator_[i] = b;
        bar->addWidget(b);
    }
    bar->addStretch();
    auto* close = new QPushButton(QStringLiteral("Beenden"));
    // Without auto-default, Return pressed in the dialog does not trigger this button as the
    // default one.
    close->setAutoDefault(false);
    // close() goes through the dialog's close event to reject(), which asks about a pending
    // change.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bar->addWidget(close);
    grid->addLayout(bar, 0, 0, 1, 3);

    standard_ = new QCheckBox(QStringLiteral("Standardverarbeitung"));
    standard_->setObjectName(QStringLiteral("ISTSTANDARD"));
    connect(standard_, &QCheckBox::toggled, this, [this] { OnFieldChanged(); });
    grid->addWidget(standard_, 1, 0, 1, 3);

    responsible_ = Memo(QStringLiteral("VERANTWORTLICH"));
    purpose_ = Memo(QStringLiteral("ZWECK"));
    basis_ = Memo(QStringLiteral("GRUNDLAGE"));
    deletion_ = Memo(QStringLiteral("LOESCHUNG"));
    category_ = new QLineEdit;
    category_->setObjectName(QStringLiteral("KATEGORIE"));
    // Matches the length SaveProcessingRecord enforces, so typing stops at 200 characters.
    category_->setMaxLength(kCategoryLength);
    dataKinds_ = Memo(QStringLiteral("KAT-DATEN"));
    recipients_ = Memo(QStringLiteral("EMPF"));
    safeguards_ = Memo(QStringLiteral("SICHERUNG"));

    struct Place {
        QWidget* field;
        const char* prompt;
        const char* help;
        int row, column, span;
    };
    // Each prompt is placed one grid row above its field: rows 2 and 3, 4 and 5, 6 and 7, 8 and 9,
    // with the checkbox on row 1 and the navigator on row 0.
    const Place places[] = {
        {responsible_, "Namen & Kontaktdaten des Verantwortlichen und ggf. weitere Personen",
         "Wer sind die Ansprechpartner beim Verantwortlichen, wer kann über die Verarbeitung "
         "Auskunft geben? ",
         3, 0, 3},
        {purpose_, "Zweck des Geschäftsverhältnisses",
         "Was wird wozu verarbeitet, was soll damit erreicht werden?", 5, 0, 1},
        {basis_, "Grundlage des Geschäftsverhältnisses",
         "Auf welcher Basis besteht das Geschäftsverhältniss, was war der Auslöser dafür? ", 5, 1,
         1},
        {deletion_, "Wie lang werden die Daten aufbewahrt?",
         "Welche Fristen sind konkret einschlägig? Das sind zumeist die Aufbewahrungsfristen aus "
         "dem HGB und der Abgabenordnung, aber auch noch viele weitere aus spezifischen "
         "Fachgesetzen und Anwendungsgebieten. Wie gewährleisten Sie die Löschung? Die "
         "gesetzlichen Aufbewahrungspflichten stellen einen Rechtfertigungsgrund nach Art. 6 I "
         "lit. c DSGVO dar – allerdings nur zum Zwecke Erfüllung dieser Pflichten, nicht zu "
         "weiteren Verarbeitungszwecken!",
         5, 2, 1},
        {category_, "Beschreibung der Kategorien betroffener Personen", "Kunde", 7, 0, 1},
        {dataKinds_, "Welche personenbezogene Daten werden gespeichert?",
         "Kunden-Kontaktdaten wie Anschrift, Telefon, E-Mail", 9, 0, 1},
        {recipients_, "Empfänger der Daten",
         "Wer bekommt die personenbezogenen Daten, in welcher Funktion und wo sitzt derjenige?", 9,
         1, 1},
        {safeguards_, "Wie werden die Daten regelmäßig gesichert?",
         "Eine allgemeine Beschreibung der technischen und organisatorischen Maßnahmen gemäß "
         "Artikel 32 Absatz 1. Wie haben Sie Ihre TOM-Pflichten erfüllt und dokumentiert? Hier "
         "reicht zumeist ein Verweis auf die allgemein einschlägigen TOM, sofern keine "
         "spezielleren Maßnahmen getroffen werden müssen.",
         9, 2, 1},
    };
    for (const Place& p : places) {
        grid->addWidget(Prompt(QString::fromUtf8(p.prompt), p.field), p.row - 1, p.column, 1,
                        p.span);
        grid->addWidget(p.field, p.row, p.column, 1, p.span);
        help_.emplace_back(p.field, QString::fromUtf8(p.help));
        p.field->installEventFilter(this);  // F1 shows the help text as a click on the prompt
        // textChanged also fires on setPlainText, which is why OnFieldChanged checks loading_.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(p.field)) {
            connect(memo, &QPlainTextEdit::textChanged, this, [this] { OnFieldChanged(); });
        }
    }
    // The single-line category needs its own connection; textEdited fires only on typing, not on
    // setText.
    connect(category_, &QLineEdit::textEdited, this, [this] { OnFieldChanged(); });
    // Rows 3, 5 and 9 hold memos and share the extra height, while the category row keeps its
    // natural height.
    for (int r : {3, 5, 9}) grid->setRowStretch(r, 1);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
}

QLabel* Tfrm_dsgvo::Prompt(const QString& text, QWidget* field) {
    // A label with a buddy reads "&" as a shortcut mark; the prompt shows it as written.
    auto* label = new QLabel(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    label->setBuddy(field);
    label->setCursor(Qt::WhatsThisCursor);
    label->setToolTip(QStringLiteral("Klicken (oder F1 im Feld) zeigt eine Erläuterung"));
    label->installEventFilter(this);
    // Pairs the label with its field so eventFilter can find the field from a clicked label.
    prompts_.emplace_back(label, field);
    return label;
}

bool Tfrm_dsgvo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // A click released on a prompt label shows the help of its field, and the event is
        // consumed.
        for (const auto& [label, field] : prompts_) {
            if (watched == label) {
                ShowHelp(field);
                return true;
            }
        }
    }
    // F1 is handled only for the registered fields; every other event goes on to the base class.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        for (const auto& [field, text] : help_) {
            if (watched == field) {
                ShowHelp(field);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_dsgvo::ShowHelp(QWidget* field) {
    for (const auto& [f, text] : help_) {
        if (f == field) ctx_.ui.Message(text, {}, MessageKind::Information);
    }
}

qint64 Tfrm_dsgvo::CurrentId() const {
    // Insert mode reports 0 so that SaveProcessingRecord inserts rather than updating the record
    // row_ still points at.
    if (mode_ == Mode::Insert || row_ < 0 || row_ >= int(records_.size())) return 0;
    return records_[row_].id;
}

void Tfrm_dsgvo::Reload(qint64 keepId) {
    // records_ is assigned only if LoadRegister returns; the list below is then rebuilt from
    // whatever records_ holds.
    store::RunCommand(ctx_.ui, kCaption, [&] { records_ = LoadRegister(ctx_.db); });
    loading_ = true;
    list_->setRowCount(int(records_.size()));
    // Falls back to the first row when keepId is not found, for example 0 or an id deleted
    // elsewhere, and to -1 for an empty register.
    int keep = records_.empty() ? -1 : 0;
    for (int i = 0; i < int(records_.size()); ++i) {
        const ProcessingRecord& r = records_[i];
        if (r.id == keepId) keep = i;
        const QString cells[] = {QString::number(r.id), r.purpose, r.recipients, r.basis,
                                 r.processing};
        for (int c = 0; c < 5; ++c) {
            // One line per record: a memo's line breaks would make the row tall.
            auto* item = new QTableWidgetItem(QString(cells[c]).replace(QLatin1Char('\n'), u' '));
            // The tooltip keeps the full text with its line breaks.
            item->setToolTip(cells[c]);
            list_->setItem(i, c, item);
        }
    }
    loading_ = false;
    ShowRecord(keep);
}

void Tfrm_dsgvo::ShowRecord(int row) {
    // The setters below emit change signals; with loading_ set, OnFieldChanged and OnRowChanged
    // ignore them.
    loading_ = true;
    row_ = row;
    mode_ = Mode::Browse;
    // A row out of range, such as -1, fills the fields from an empty record.
    const ProcessingRecord r =
        row >= 0 && row < int(records_.size()) ? records_[row] : ProcessingRecord{};
    standard_->setChecked(r.standard);
    responsible_->setPlainText(r.responsible);
    purpose_->setPlainText(r.purpose);
    basis_->setPlainText(r.basis);
    deletion_->setPlainText(r.deletion);
    category_->setText(r.category);
    dataKinds_->setPlainText(r.dataKinds);
    recipients_->setPlainText(r.recipients);
    safeguards_->setPlainText(r.safeguards);
    if (row >= 0) {
        list_->setCurrentCell(row, 0);
        list_->selectRow(row);
    } else {
        list_->setCurrentCell(-1, -1);
        list_->clearSelection();
    }
    loading_ = false;
    UpdateNavigator();
}

bool Tfrm_dsgvo::Pending() const { return mode_ != Mode::Browse; }

void Tfrm_dsgvo::OnFieldChanged() {
    if (loading_) return;
    // Typing into a record's fields starts its editing, as the navigator's edit button does.
    if (mode_ == Mode::Browse) {
        // With no current record, typing can only begin a new one.
        if (row_ < 0) {
            mode_ = Mode::Insert;
        } else {
            mode_ = Mode::Edit;
        }
        UpdateNavigator();
    }
}

void Tfrm_dsgvo::OnRowChanged(int row) {
    // A row equal to row_ needs no move, for instance after ShowRecord's own setCurrentCell.
    if (loading_ || row == row_) return;
    MoveTo(row);
}

void Tfrm_dsgvo::MoveTo(int row) {
    // On an empty list First and Last pass 0 and -1, and both are rejected here.
    if (row < 0 || row >= int(records_.size())) return;
    if (Pending()) {
        // Remembered by id because Post reloads and a saved new record enters at the top, shifting
        // indexes: a target at row 2 sits at row 3 afterwards.
        const qint64 target = records_[row].id;
        if (!Post()) {
            // The change stays in the fields; the list keeps pointing at its record.
            loading_ = true;
            if (row_ >= 0)
                list_->selectRow(row_);
            else
                list_->clearSelection();
            loading_ = false;
            return;
        }
        for (int i = 0; i < int(records_.size()); ++i) {
            if (records_[i].id == target) row = i;
        }
    }
    ShowRecord(row);
}

void Tfrm_dsgvo::First() { MoveTo(0); }
// At row 0 this stays at 0, which just shows the current record again.
void Tfrm_dsgvo::Prior() { MoveTo(std::max(0, row_ - 1)); }
// With no records, min gives -1, which MoveTo rejects.
void Tfrm_dsgvo::Next() { MoveTo(std::min(int(records_.size()) - 1, row_ + 1)); }
void Tfrm_dsgvo::Last() { MoveTo(int(records_.size()) - 1); }

void Tfrm_dsgvo::Insert() {
    if (Pending() && !Post()) return;
    // row_ is kept, so Cancel returns to the record shown before inserting.
    loading_ = true;
    mode_ = Mode::Insert;
    list_->clearSelection();
    for (QPlainTextEdit* m :
         {responsible_, purpose_, basis_, deletion_, dataKinds_, recipients_, safeguards_}) {
        m->clear();
    }
    category_->clear();
    standard_->setChecked(false);
    loading_ = false;
    UpdateNavigator();
    responsible_->setFocus();
}

void Tfrm_dsgvo::Edit() {
    // Only a shown record can be edited; typing reaches the same mode through OnFieldChanged.
    if (mode_ == Mode::Browse && row_ >= 0) {
        mode_ = Mode::Edit;
        UpdateNavigator();
    }
}

ProcessingRecord Tfrm_dsgvo::FromFields() const {
    ProcessingRecord r;
    r.id = CurrentId();
    r.standard = standard_->isChecked();
    r.responsible = responsible_->toPlainText();
    r.purpose = purpose_->toPlainText();
    r.basis = basis_->toPlainText();
    r.deletion = deletion_->toPlainText();
    r.category = category_->text();
    r.dataKinds = dataKinds_->toPlainText();
    r.recipients = recipients_->toPlainText();
    r.safeguards = safeguards_->toPlainText();
    return r;
}

bool Tfrm_dsgvo::Post() {
    if (!Pending()) return true;
    const ProcessingRecord r = FromFields();
    // An edit that changed nothing stores nothing (and so takes no mark from another record).
    if (mode_ == Mode::Edit && r.SameEditableFields(records_[row_])) {
        // Showing the row again leaves edit mode and puts back the stored values.
        ShowRecord(row_);
        return true;
    }
    qint64 id = 0;
    const bool saved = store::RunCommand(ctx_.ui, QStringLiteral("Datensatz speichern"),
                                         [&] { id = SaveProcessingRecord(ctx_.db, r); });
    if (!saved) return false;  // the record stays in editing with what the user typed
    // Reload(id) selects the stored record, so a new one becomes current at its place at the top
    // of the list.
    Reload(id);
    return true;
}

void Tfrm_dsgvo::Cancel() {
    if (!Pending()) return;
    // Clamps a row_ past the end to the last row, for example row_ 3 with 3 records shows row 2;
    // row_ -1 shows empty fields.
    ShowRecord(row_ < int(records_.size()) ? row_ : int(records_.size()) - 1);
}

void Tfrm_dsgvo::Delete() {
    // A new entry not stored yet is discarded without asking.
    if (mode_ == Mode::Insert) {
        Cancel();
        return;
    }
    const qint64 id = CurrentId();
    if (id == 0) return;
    if (!ctx_.ui.AskYesNo(QStringLiteral("Datensatz löschen?"), kCaption)) return;
    // The neighbour is taken from records_ before Reload replaces it.
    const int row = row_;
    if (!store::RunCommand(ctx_.ui, QStringLiteral("Datensatz löschen"),
                           [&] { DeleteProcessingRecord(ctx_.db, id); })) {
        return;
    }
    // The record that took its place in the list becomes current.
    const qint64 neighbour = row + 1 < int(records_.size()) ? records_[row + 1].id
                             : row > 0                      ? records_[row - 1].id
                                                            : 0;
    // Deleting row 2 of 5 makes the old row 3 current; deleting the last of 5 picks old row 3;
    // deleting the only record passes 0, leaving no selection.
    Reload(neighbour);
}

void Tfrm_dsgvo::Refresh() {
    // A failed post keeps the change in the fields and skips the reload that would overwrite it.
    if (Pending() && !Post()) return;
    Reload(CurrentId());
}

void Tfrm_dsgvo::UpdateNavigator() {
    const bool browsing = mode_ == Mode::Browse;
    const bool any = !records_.empty();
    // First and Prior need a row above the current one, Next and Last a row below; with row_ at -1
    // all four are off.
    navigator_[kFirst]->setEnabled(any && row_ > 0);
    navigator_[kPrior]->setEnabled(any && row_ > 0);
    navigator_[kNext]->setEnabled(any && row_ >= 0 && row_ + 1 < int(records_.size()));
    navigator_[kLast]->setEnabled(any && row_ >= 0 && row_ + 1 < int(records_.size()));
    navigator_[kInsert]->setEnabled(true);
    // In insert mode this button discards the new entry.
    navigator_[kDelete]->setEnabled(mode_ == Mode::Insert || row_ >= 0);
    navigator_[kEdit]->setEnabled(browsing && row_ >= 0);
    navigator_[kPost]->setEnabled(!browsing);
    navigator_[kCancel]->setEnabled(!browsing);
    navigator_[kRefresh]->setEnabled(true);
    // With no record there is nothing to type into until one is inserted.
    const bool editable = mode_ == Mode::Insert || row_ >= 0;
    for (QWidget* w :
         std::initializer_list<QWidget*>{standard_, responsible_, purpose_, basis_, deletion_,
                                         category_, dataKinds_, recipients_, safeguards_}) {
        w->setEnabled(editable);
    }
}

void Tfrm_dsgvo::reject() {
    if (Pending()) {
        // Yes closes only if storing works; No discards the change; Cancel or Escape keep the
        // dialog open with the change.
        QMessageBox box(QMessageBox::Question, kCaption, QStringLiteral("Änderungen speichern?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Nein"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        switch (box.exec()) {
            case QMessageBox::Yes:
                if (!Post()) return;
                break;
            case QMessageBox::No:
                Cancel();
                break;
            default:
                return;
        }
    }
    QDialog::reject();
}

void Tfrm_dsgvo::showEvent(QShowEvent* event) {
    // Another workstation may have changed the register since it was last shown.
    if (!Pending()) Reload(CurrentId());
    QDialog::showEvent(event);
    // When another window is active, the dialog is centred on that window's frame.
    if (QWidget* over = QApplication::activeWindow(); over && over != this) {
        move(over->frameGeometry().center() - rect().center());
    }
}

}  // namespace quorvin::admin
