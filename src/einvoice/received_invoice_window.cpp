/*
 * Builds the dialog that shows a received e-invoice. The top row holds the open button and the
 * file label, the middle holds the read-only description in a fixed-width font, and the bottom row
 * holds the sum verdict and the close button. OpenFile asks for a path and passes it to ShowFile,
 * which reads the file and fills all three widgets from one ReadResult. When reading fails,
 * ShowFile leaves the widgets as they were. ShownText and SumState return what the widgets
 * currently show.
 */
#include "einvoice/received_invoice_window.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/app_context.h"
#include "common/ui.h"
#include "einvoice/received_invoice.h"

namespace quorvin::einvoice {

Terechnung_anzeigen::Terechnung_anzeigen(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("Terechnung_anzeigen"));
    setWindowTitle(QStringLiteral("E-Rechnung anzeigen"));
    resize(760, 640);
    auto* open = new QPushButton(QStringLiteral("E-Rechnung öffnen …"));
    open->setToolTip(QStringLiteral("Eine XRechnung oder ZUGFeRD-Rechnung (XML oder PDF) öffnen"));
    auto* close = new QPushButton(QStringLiteral("Schließen"));
    file_ = new QLabel(QStringLiteral("Keine Datei geöffnet."));
    file_->setObjectName(QStringLiteral("datei"));
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sums_ = new QLabel;
    sums_->setObjectName(QStringLiteral("summen"));
    sums_->setAccessibleDescription(QStringLiteral("Prüfung der Summen"));
    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("rechnung"));
    text_->setAccessibleName(QStringLiteral("Inhalt der E-Rechnung"));
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* top = new QHBoxLayout;
    top->addWidget(open);
    // Stretch factor 1 gives the file label all the spare width, so the open button keeps its
    // natural size; the same holds for the sum label in the bottom row.
    top->addWidget(file_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(sums_, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(text_, 1);
    layout->addLayout(bottom);
    connect(open, &QPushButton::clicked, this, &Terechnung_anzeigen::OpenFile);
    // Close only accepts the dialog, because the dialog has no result to hand back.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void Terechnung_anzeigen::OpenFile() {
    const auto path = ctx_.ui.ChooseOpenFile(
        QStringLiteral("E-Rechnung öffnen"),
        QStringLiteral("E-Rechnungen (*.xml *.pdf);;Alle Dateien (*)"), QDir::homePath());
    // A cancelled chooser (nullopt) or an empty path does nothing, so the invoice shown before
    // stays on screen.
    if (path && !path->isEmpty()) ShowFile(*path);
}

bool Terechnung_anzeigen::ShowFile(const QString& path) {
    const ReadResult r = ReadEInvoiceFile(path);
    // On failure the reader's German reason is shown as a notice, and the file label, text and
    // verdict still show the previous invoice.
    if (!r.ok) {
        ctx_.ui.ShowNotice(r.error);
        return false;
    }
    file_->setText(QDir::toNativeSeparators(path));
    text_->setPlainText(DescribeReceivedInvoice(r.invoice));
    // The label only tells whether sumProblems is empty; it does not list the individual
    // sentences.
    sums_->setText(r.invoice.sumProblems.isEmpty()
                       ? QStringLiteral("Die Summen der Rechnung gehen auf.")
                       : QStringLiteral("Achtung: Die Summen der Rechnung gehen nicht auf!"));
    // An empty style sheet takes back the red of an earlier invoice whose sums did not add up.
    sums_->setStyleSheet(r.invoice.sumProblems.isEmpty() ? QString()
                                                         : QStringLiteral("color: #b00020;"));
    return true;
}

// Both accessors return exactly what the widgets show, including the placeholder text before any
// file is opened.
QString Terechnung_anzeigen::ShownText() const { return text_->toPlainText(); }
QString Terechnung_anzeigen::SumState() const { return sums_->text(); }

}  // namespace quorvin::einvoice
