/*
 * Shows the import dialog with the column formats for articles and customers and runs an import
 * behind a progress window. RunImport hides the dialog and reuses a Tstatus window found under
 * that name, or makes its own. It lets the user choose a file and gives ImportFile a callback that
 * moves the gauge and lets the window repaint roughly every 50 ms. It then shows the error or the
 * count and closes the dialog. F1 opens the local help page.
 */
#include "masterdata/import_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/browser.h"
#include "common/program_folder.h"
#include "common/ui.h"

namespace quorvin::masterdata {

namespace {

// Literals are UTF-8, so umlauts show correctly.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// The window's texts keep their Windows line breaks; a label shows each as one break.
QString Shown(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QLabel* Text(const QString& text, QWidget* parent) {
    auto* label = new QLabel(Shown(text), parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

Tstatus::Tstatus(AppContext&, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Tstatus"));
    setWindowTitle(S("Bitte warten ...."));
    // Without a close button, the user cannot close the window while the import runs.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    gauge_ = new QProgressBar(this);
    gauge_->setAccessibleName(S("Fortschritt"));
    gauge_->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gauge_);
}

void Tstatus::Start(int maximum) {
    // Start(0) gives a 0..1 range; the first Advance sets the real total.
    gauge_->setRange(0, qMax(1, maximum));
    gauge_->setValue(0);
    show();
    raise();
    QApplication::processEvents();
}

void Tstatus::Advance(int done, int maximum) {
    // Runs for every line, so the maximum is reset only when it changes.
    if (gauge_->maximum() != qMax(1, maximum)) gauge_->setMaximum(qMax(1, maximum));
    gauge_->setValue(done);
}

TForm4::TForm4(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(S("Importe von Kunden- und Artikeldaten"));

    auto* intro = Text(
        S("Hier können Sie Ihre vorhandenen Daten die sie z. Beispiel in Excel oder anderen "
          "Tabellenkalkulationsprogrammen erstellt haben \r\nimportieren!\r\n\r\nLesen Sie vor "
          "Nutzung unbedingt die Onlinehilfe! Zum benutzen der Onlinehilfe drücken Sie einfach F1 "
          "!"),
        this);
    auto* articleFormat = Text(
        S("Format der Spalten\r\n\r\nArtikelnummer | Name | Beschreibung | Steuersatz | Preis "
          "|\r\nPreis 2 | Lagerbestand | Warengruppe | Mindestbestand | \r\nLieferant\r\n\r\nDie "
          "Tabelle darf keine Überschrift und keine leeren Zeilen\r\nenthalten!"),
        this);
    auto* customerFormat = Text(
        S("Format der Spalten\r\n\r\nKdnr. | Anrede | Firma | Name | Str. | PLZ | Ort | Land "
          "|\r\nSkonto | Emailadresse | Bemerkung | Lieferadresse |\r\nHomepage | Telefon | Fax | "
          "UST-ID | Freifeld | Preisgruppe\r\n\r\nDie Tabelle darf keine Überschrift und keine "
          "leeren Zeilen\r\nenthalten! \r\nWichtig - Anrede muss folgende Werte enthalten: "
          "\r\n\r\nSehr geehrter Herr, Frau oder Damen und Herren !!"),
        this);
    for (QLabel* l : {articleFormat, customerFormat}) {
        l->setFrameShape(QFrame::StyledPanel);
        l->setMargin(8);
        l->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    }

    articles_ = new QPushButton(S("Import Artikel starten"), this);
    customers_ = new QPushButton(S("Import Kundendaten"), this);
    connect(articles_, &QPushButton::clicked, this, [this] { RunImport(ImportKind::Articles); });
    connect(customers_, &QPushButton::clicked, this, [this] { RunImport(ImportKind::Customers); });

    auto* grid = new QGridLayout;
    grid->addWidget(articleFormat, 0, 0);
    grid->addWidget(customerFormat, 0, 1);
    grid->addWidget(articles_, 1, 0);
    grid->addWidget(customers_, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid, 1);
    resize(900, 440);
}

ImportResult TForm4::RunImport(ImportKind kind) {
    ImportResult result;
    // A second call while one runs returns the default result at once, without a message.
    if (running_) return result;
    running_ = true;
    hide();
    Tstatus* status = nullptr;
    std::unique_ptr<Tstatus> own;
    // Without a window registry, or with no window under that name, a private status window is
    // made and destroyed on return.
    if (ctx_.windows)
        status = qobject_cast<Tstatus*>(ctx_.windows->Find(QStringLiteral("Tstatus")));
    if (!status) {
        own = std::make_unique<Tstatus>(ctx_);
        status = own.get();
    }
    // Shown before the file dialog, with an empty gauge.
    status->Start(0);

    const auto chosen = ctx_.ui.ChooseOpenFile(
        kind == ImportKind::Articles ? S("Artikeldaten importieren") : S("Kundendaten importieren"),
        S("CSV Dateien (*.csv)"), QDir::homePath());
    // A cancelled or empty choice keeps the default result, so the notice reports 0 records.
    if (chosen && !chosen->isEmpty()) {
        QElapsedTimer repaint;
        repaint.start();
        result = ImportFile(ctx_.db, kind, *chosen, [&](int done, int total) {
            status->Advance(done, total);
            // A large file keeps the gauge moving without repainting for every line.
            if (done == total || repaint.elapsed() > 50) {
                // User input is excluded, so clicks cannot reach the dialog while the transaction
                // is open.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                repaint.restart();
            }
        });
    }
    status->hide();
    if (!result.ok) {
        ctx_.ui.Message(result.message, S("Import"), MessageKind::Error);
    } else {
        ctx_.ui.ShowNotice(ImportCountNotice(result.imported));
    }
    running_ = false;
    // Closes the dialog whatever the outcome.
    accept();
    return result;
}

void TForm4::ShowHelp() {
    // The help page is looked up in the program folder and opened as a local file.
    OpenInBrowser(ctx_.ui, QUrl::fromLocalFile(ctx_.folder.File(S("help/import.html"))),
                  S("die Hilfe"));
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    // F1 is handled here; every other key goes to QDialog, where Escape closes the dialog.
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace quorvin::masterdata
