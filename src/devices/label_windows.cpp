/*
 * Holds the dialogs for printing an article's label. TForm10 lets the user choose a route: it
 * opens the DYMO or Seiko window modally for its article, or runs the "Standard Drucker" report
 * job itself. Tdymoform feeds text commands to a DymoLabelProgram, and Tseiko_modul builds the
 * label through SlpLabelLibrary calls. Each of these two owns its own CUPS queue and a ReadyWatch
 * that polls on a timer until the printing is finished or the time limit passes. Both reload their
 * article on each programmatic show, so SetArticle must come before the window is shown.
 */
#include "devices/label_windows.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "reportengine/report_job.h"
#include "store/run_command.h"

namespace quorvin::devices {

namespace {

// A sunken, read-only panel whose text can still be selected and copied.
QLabel* StatusPanel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QComboBox* Choices(const QString& accessibleName, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(accessibleName);
    return box;
}

// The placeholder shows only while the box is empty. In that case currentText() is empty, which
// the PrintLabels methods treat as having no printer.
void FillQueues(QComboBox* box, LabelQueue& queue, const QStringList& hints) {
    box->clear();
    box->addItems(queue.Queues());
    const QString preferred = PreferredQueue(queue, hints);
    if (!preferred.isEmpty()) box->setCurrentText(preferred);
    box->setPlaceholderText(QStringLiteral("(kein Drucker eingerichtet)"));
}

const QString kNoArticle = QStringLiteral(
    "Es ist kein Artikel gewählt. Bitte wählen Sie in der Artikelverwaltung den "
    "Artikel, dessen Etikett gedruckt werden soll.");

QString ArticleCaption(const std::optional<LabelArticle>& article) {
    if (!article) return QStringLiteral("Kein Artikel gewählt");
    return QStringLiteral("Artikel %1 – %2").arg(article->number, article->name);
}

}  // namespace

// Each tick calls ask_. A non-empty answer stops the timer and reports it with timedOut false.
// Otherwise the watch ends once ticks × interval reaches limitMs_; with 1000 ms and a 5000 ms
// limit, the fifth empty answer ends it.
ReadyWatch::ReadyWatch(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] {
        ++asked_;
        const QString answer = ask_();
        if (!answer.isEmpty()) {
            timer_->stop();
            emit Finished(answer, false);
        } else if (asked_ * timer_->interval() >= limitMs_) {
            timer_->stop();
            emit Finished(QStringLiteral("Der Etikettendrucker hat sich nach %1 Sekunden nicht "
                                         "zurückgemeldet – bitte prüfen Sie den Drucker.")
                              .arg(kLimitSeconds),
                          true);
        }
    });
}

// Replaces the question and resets the tick count, so calling Start while running begins a fresh
// count.
void ReadyWatch::Start(std::function<QString()> ask) {
    ask_ = std::move(ask);
    asked_ = 0;
    timer_->start();
}

bool ReadyWatch::Running() const { return timer_->isActive(); }

// The limit is compared against ticks × interval, so both values together decide how many
// questions are asked.
void ReadyWatch::SetTiming(int intervalMs, int limitMs) {
    timer_->setInterval(intervalMs);
    limitMs_ = limitMs;
}

// ---------------------------------------------------------------------------------------------

TForm10::TForm10(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle(QStringLiteral("Barcode-Druck"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Wählen Sie, womit das Etikett des Artikels gedruckt werden soll:"), this);
    layout->addWidget(intro);
    // Builds one full-height button per route, wires it to the given member slot and adds it to
    // the column.
    const auto button = [&](const QString& caption, void (TForm10::*slot)()) {
        auto* b = new QPushButton(caption, this);
        b->setMinimumHeight(36);
        connect(b, &QPushButton::clicked, this, slot);
        layout->addWidget(b);
        return b;
    };
    button(QStringLiteral("Dymo-Labelwriter"), &TForm10::OpenDymo);
    button(QStringLiteral("Seiko Smart Label"), &TForm10::OpenSeiko);
    button(QStringLiteral("Standard Drucker"), &TForm10::PrintStandard);
    layout->addSpacing(8);
    auto* close = new QPushButton(QStringLiteral("Schliessen"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
}

// Returns quietly when there is no window registry or the window class is not found. The article
// check runs as a store command, and a missing article gets the notice instead.
void TForm10::OpenLabelWindow(const QString& className) {
    if (!ctx_.windows) return;
    bool known = false;
    store::RunCommand(ctx_.ui, windowTitle(),
                      [&] { known = LoadLabelArticle(ctx_.db, articleId_).has_value(); });
    if (!known) {
        ctx_.ui.ShowNotice(kNoArticle);
        return;
    }
    QWidget* window = ctx_.windows->Find(className);
    if (!window) return;
    // SetArticle is looked up by name through the meta-object system, so the target class must
    // declare it invokable. It is called before OpenModal so that the target's showEvent loads
    // this article.
    QMetaObject::invokeMethod(window, "SetArticle", Q_ARG(qint64, articleId_));
    // QDialog::hide() would end this window's own modal run; step aside without it.
    QWidget::setVisible(false);
    // This chooser is shown again once OpenModal returns.
    ctx_.windows->OpenModal(className);
    show();
}

void TForm10::OpenDymo() { OpenLabelWindow(QStringLiteral("Tdymoform")); }

void TForm10::OpenSeiko() { OpenLabelWindow(QStringLiteral("Tseiko_modul")); }

// Preview is preselected; cancelling the options dialog prints nothing.
void TForm10::PrintStandard() {
    // The print options: where the label goes.
    QDialog options(this);
    options.setWindowTitle(QStringLiteral("Etiketten drucken"));
    auto* layout = new QVBoxLayout(&options);
    layout->addWidget(new QLabel(kStandardLabelTitle, &options));
    auto* preview = new QRadioButton(QStringLiteral("Vorschau"), &options);
    auto* printer = new QRadioButton(QStringLiteral("Drucker"), &options);
    preview->setChecked(true);
    layout->addWidget(preview);
    layout->addWidget(printer);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &options);
    connect(buttons, &QDialogButtonBox::accepted, &options, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &options, &QDialog::reject);
    layout->addWidget(buttons);
    if (options.exec() != QDialog::Accepted) return;
    const auto target = preview->isChecked() ? report::Target::Preview : report::Target::Printer;

    // The job lives only for this command. A preview is displayed, and its files are deleted once
    // the display returns.
    store::RunCommand(ctx_.ui, QStringLiteral("Standard Drucker"), [&] {
        report::ReportJob job(this);
        QString why;
        const int result = RunArticleLabelJob(
            job, ctx_.db, ctx_.folder.File(QStringLiteral("Vorlagen/Etiketten.lbl")), articleId_,
            ctx_.currencySymbol, target, &why);
        // kCancelled shows the missing-article notice, whichever step returned it.
        if (result == report::kCancelled) {
            ctx_.ui.ShowNotice(kNoArticle);
        } else if (result != report::kOk) {
            ctx_.ui.ShowNotice(
                QStringLiteral("Das Etikett konnte nicht gedruckt werden:\n%1").arg(why));
        } else if (target == report::Target::Preview) {
            job.PreviewDisplay(this);
            job.PreviewDeleteFiles();
        }
    });
}

// ---------------------------------------------------------------------------------------------

Tdymoform::Tdymoform(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      queue_(MakeCupsLabelQueue()),
      program_(std::make_unique<DymoLabelProgram>(*queue_)),
      watch_(new ReadyWatch(this)) {
    setWindowTitle(QStringLiteral("Dymo-Modul @ Quorvin"));
    auto* layout = new QVBoxLayout(this);
    articleText_ = new QLabel(this);
    layout->addWidget(articleText_);

    auto* sizes = new QGroupBox(QStringLiteral("Größe Labels"), this);
    auto* sizeLayout = new QVBoxLayout(sizes);
    // Button ids are the indexes into DymoLabelTypes, which lets OpenLabel use checkedId() as an
    // index.
    types_ = new QButtonGroup(this);
    int id = 0;
    for (const DymoLabelType& type : DymoLabelTypes()) {
        auto* radio = new QRadioButton(type.caption, sizes);
        types_->addButton(radio, id++);
        sizeLayout->addWidget(radio);
    }
    types_->button(0)->setChecked(true);
    // Choosing another size reopens the label and fills in the article's fields again.
    connect(types_, &QButtonGroup::idClicked, this, [this] { OpenLabel(); });
    layout->addWidget(sizes);

    auto* form = new QFormLayout;
    printer_ = Choices(QStringLiteral("Etikettendrucker"), this);
    form->addRow(QStringLiteral("Etikettendrucker"), printer_);
    copies_ = new QSpinBox(this);
    copies_->setRange(1, 50);
    copies_->setValue(1);
    form->addRow(QStringLiteral("Anzahl Labels"), copies_);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    print_ = new QPushButton(QStringLiteral("&Labels drucken"), this);
    connect(print_, &QPushButton::clicked, this, &Tdymoform::PrintLabels);
    auto* close = new QPushButton(QStringLiteral("&Beenden"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    auto* statusBar = new QHBoxLayout;
    status_ = StatusPanel(this);
    status_->setAccessibleDescription(QStringLiteral("Status"));
    date_ = StatusPanel(this);
    date_->setAccessibleDescription(QStringLiteral("Datum"));
    statusBar->addWidget(status_, 1);
    statusBar->addWidget(date_);
    layout->addLayout(statusBar);

    // A timeout shows the watch's own text. Otherwise the status comes from LASTERROR, or shows
    // "Bereit" when there was no error.
    connect(watch_, &ReadyWatch::Finished, this, [this](const QString& text, bool timedOut) {
        print_->setEnabled(true);
        if (timedOut) {
            status_->setText(text);
            return;
        }
        ShowLastError();
    });
}

Tdymoform::~Tdymoform() = default;

QString Tdymoform::StatusText() const { return status_->text(); }
QString Tdymoform::DateText() const { return date_->text(); }

void Tdymoform::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore by the window system, keep the current state. Only
    // shows from the program reload the article and the queues.
    if (event->spontaneous()) return;
    article_ = LoadLabelArticle(ctx_.db, articleId_);
    articleText_->setText(ArticleCaption(article_));
    // The notice is posted with a zero-delay timer, so it appears after showEvent returns; the
    // dialog is then rejected.
    if (!queue_->Reachable()) {
        status_->setText(QStringLiteral("Kein Verbindungsaufbau zu DYMO möglich!"));
        print_->setEnabled(false);
        QTimer::singleShot(0, this, [this] {
            ctx_.ui.ShowNotice(QStringLiteral("Kein Verbindungsaufbau zu DYMO möglich!"));
            reject();
        });
        return;
    }
    FillQueues(printer_, *queue_, {QStringLiteral("dymo"), QStringLiteral("label")});
    print_->setEnabled(true);
    ShowLastError();
    OpenLabel();
}

void Tdymoform::ShowLastError() {
    const QString error = program_->Request(QStringLiteral("LASTERROR"));
    status_->setText(error.isEmpty() ? QStringLiteral("Bereit") : error);
}

// Runs one command, then checks whether the program is still working on it.
void Tdymoform::Command(const QString& command) {
    program_->Execute(command);
    // Only printing keeps the label program busy; every other command is done at once.
    if (program_->Request(QStringLiteral("status"))
            .contains(QLatin1String("READY"), Qt::CaseInsensitive)) {
        ShowLastError();
        return;
    }
    // Print stays disabled until the watch finishes. The watch's question answers non-empty only
    // once the status holds READY.
    print_->setEnabled(false);
    status_->setText(QStringLiteral("Etikett wird gedruckt …"));
    watch_->Start([this]() -> QString {
        const QString status = program_->Request(QStringLiteral("status"));
        return status.contains(QLatin1String("READY"), Qt::CaseInsensitive) ? status : QString();
    });
}

void Tdymoform::OpenLabel() {
    // checkedId() is -1 when no button is checked; that value is raised to 0, the first type.
    const DymoLabelType& type = DymoLabelTypes().at(std::max(0, types_->checkedId()));
    program_->Execute(QStringLiteral("Open(") + ctx_.folder.File(type.file) + QLatin1Char(')'));
    // When the file cannot be opened, the fields are left unset and the error is shown.
    if (!program_->Request(QStringLiteral("LASTERROR")).isEmpty()) {
        ShowLastError();
        return;
    }
    // Without an article, both objects get empty text.
    program_->Execute(QStringLiteral("SetObjectText(Barcode,") +
                      (article_ ? article_->number : QString()) + QLatin1Char(')'));
    program_->Execute(QStringLiteral("SetObjectText(TEXT,") +
                      (article_ ? article_->name : QString()) + QLatin1Char(')'));
    ShowLastError();
    date_->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

void Tdymoform::PrintLabels() {
    // Clicks are ignored while a print is still being watched.
    if (watch_->Running()) return;
    if (printer_->currentText().isEmpty()) {
        status_->setText(kNoLabelPrinter);
        ctx_.ui.ShowNotice(kNoLabelPrinter);
        return;
    }
    program_->SetPrinterQueue(printer_->currentText());
    // Copies must come before Print so that the count applies to this print. A Print that fails at
    // once leaves the status READY and shows its error right away.
    Command(QStringLiteral("Copies(%1)").arg(copies_->value()));
    Command(QStringLiteral("Print"));
    const QString error = program_->Request(QStringLiteral("LASTERROR"));
    // Only the missing-printer error gets an extra notice; other errors appear in the status panel
    // only.
    if (error == kNoLabelPrinter) ctx_.ui.ShowNotice(kNoLabelPrinter);
}

// ---------------------------------------------------------------------------------------------

Tseiko_modul::Tseiko_modul(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), queue_(MakeCupsLabelQueue()), watch_(new ReadyWatch(this)) {
    setWindowTitle(QStringLiteral("Seiko-Modul @ Quorvin"));
    auto* layout = new QVBoxLayout(this);
    articleText_ = new QLabel(this);
    layout->addWidget(articleText_);

    auto* form = new QFormLayout;
    model_ = Choices(QStringLiteral("Label-Printer-Modell"), this);
    // Each item carries its code as data, which PrintLabels reads back with currentData().toInt().
    for (const SeikoChoice& m : SeikoModels()) model_->addItem(m.caption, m.code);
    form->addRow(QStringLiteral("Label-Printer-Modell"), model_);
    labelType_ = Choices(QStringLiteral("Label-Typ"), this);
    for (const SeikoChoice& t : SeikoLabelTypes()) labelType_->addItem(t.caption, t.code);
    form->addRow(QStringLiteral("Label-Typ"), labelType_);
    port_ = Choices(QStringLiteral("Drucker-Anschluß"), this);
    form->addRow(QStringLiteral("Drucker-Anschluß"), port_);
    copies_ = new QSpinBox(this);
    copies_->setRange(1, 50);
    copies_->setValue(1);
    form->addRow(QStringLiteral("Anzahl Labels"), copies_);
    layout->addLayout(form);

    // Carriage returns are removed from the note so that it shows with plain line breaks.
    auto* note = new QLabel(QString(kSeikoNote).remove(QLatin1Char('\r')), this);
    note->setStyleSheet(QStringLiteral("color: #a00000"));
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    print_ = new QPushButton(QStringLiteral("Labels drucken"), this);
    connect(print_, &QPushButton::clicked, this, &Tseiko_modul::PrintLabels);
    auto* close = new QPushButton(QStringLiteral("Beenden"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    status_ = StatusPanel(this);
    status_->setAccessibleDescription(QStringLiteral("Status"));
    layout->addWidget(status_);

    // Whether the watch timed out or not, its text goes straight into the status panel.
    connect(watch_, &ReadyWatch::Finished, this, [this](const QString& text, bool) {
        print_->setEnabled(true);
        status_->setText(text);
    });
}

Tseiko_modul::~Tseiko_modul() = default;

QString Tseiko_modul::StatusText() const { return status_->text(); }

void Tseiko_modul::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    article_ = LoadLabelArticle(ctx_.db, articleId_);
    articleText_->setText(ArticleCaption(article_));
    // Seiko-style names are tried first, then "label", then the default queue.
    FillQueues(port_, *queue_,
               {QStringLiteral("seiko"), QStringLiteral("slp"), QStringLiteral("label")});
    status_->setText(QStringLiteral("Bereit"));
    print_->setEnabled(true);
}

void Tseiko_modul::PrintLabels() {
    if (watch_->Running()) return;
    if (port_->currentText().isEmpty()) {
        status_->setText(kNoLabelPrinter);
        ctx_.ui.ShowNotice(kNoLabelPrinter);
        return;
    }
    const QString number = article_ ? article_->number : QString();
    const QString name = article_ ? article_->name : QString();
    SlpLabelLibrary slp(*queue_);
    // The && chain stops at the first call that fails, and everything after it is skipped.
    bool ok = slp.SLPSETPRINTER(model_->currentData().toInt(), port_->currentText()) &&
              slp.SLPSETLABELTYPE(labelType_->currentData().toInt(), 0) &&
              slp.SLPSETBARCODESTYLE(12, 100) && slp.SLPDRAWBARCODEXY(-1, 10, number);
    int job = 0;
    if (ok) {
        const int font = slp.SLPCREATEFONT(QStringLiteral("Liberation Sans"), 20, 1);
        // A font handle of 0 counts as failure. The font is deleted before SLPPRINTLABEL, and only
        // a successful delete lets printing go ahead.
        ok = font != 0 && slp.SLPDRAWTEXTXY(-1, 150, font, name) && slp.SLPDELETEFONT(font);
        if (ok) job = slp.SLPPRINTLABEL(copies_->value());
    }
    // A job id of 0 comes either from a failed step or from SLPPRINTLABEL. The library's own error
    // goes into the status, while the notice is either kNoLabelPrinter or the general Seiko
    // message.
    if (job == 0) {
        status_->setText(slp.LastError());
        ctx_.ui.ShowNotice(slp.LastError() == kNoLabelPrinter ? kNoLabelPrinter : kSeikoError);
        return;
    }
    print_->setEnabled(false);
    status_->setText(QStringLiteral("Etikett wird gedruckt …"));
    // The queue name is captured by value, so changing the port box later does not redirect the
    // watch.
    const QString queueName = port_->currentText();
    watch_->Start([this, queueName, job]() -> QString {
        const LabelJobStatus s = queue_->Status(queueName, job);
        // Waiting and Printing keep the watch polling. Done ends it with "Etikett gedruckt", and
        // Failed ends it with the reason from Status.
        if (s.state == LabelJobState::Waiting || s.state == LabelJobState::Printing) return {};
        return s.state == LabelJobState::Done ? QStringLiteral("Etikett gedruckt") : s.text;
    });
}

}  // namespace quorvin::devices
