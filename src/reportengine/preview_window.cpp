/*
 * Implements a modal preview that shows one page of a laid-out document at a time as a rendered
 * image, with page navigation, a zoom choice, and print and save buttons. Every state change goes
 * through ShowPage or SetZoom into Render, which updates the page label, the button states and the
 * pixmap together. Zoom 0 means fit to width; it is recomputed on show and on resize because it
 * depends on the scroll area's real width. Saving copies an existing PDF file when one was given,
 * and otherwise writes the document anew.
 */
#include "reportengine/preview_window.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "reportengine/laid_out_document.h"

namespace quorvin::report {

namespace {
// Pixels per inch at zoom 1.0, used to convert the page width in millimetres to pixels and as the
// render resolution.
constexpr double kScreenDpi = 96.0;
}

PreviewWindow::PreviewWindow(std::shared_ptr<const LaidOutDocument> document, QString pdfFile,
                             const QString& allowedTargets, QString defaultSavePath,
                             const QString& title, QWidget* parent)
    : QDialog(parent),
      document_(std::move(document)),
      pdfFile_(std::move(pdfFile)),
      defaultSavePath_(std::move(defaultSavePath)),
      title_(title) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Vorschau")
                                   : QStringLiteral("Vorschau – ") + title);
    resize(900, 1000);

    auto* bar = new QHBoxLayout;
    auto makeButton = [&](const QString& text, const QString& accessible) {
        auto* b = new QPushButton(text, this);
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        bar->addWidget(b);
        return b;
    };
    first_ = makeButton(QStringLiteral("|◀"), QStringLiteral("Erste Seite"));
    previous_ = makeButton(QStringLiteral("◀"), QStringLiteral("Vorherige Seite"));
    pageLabel_ = new QLabel(this);
    bar->addWidget(pageLabel_);
    next_ = makeButton(QStringLiteral("▶"), QStringLiteral("Nächste Seite"));
    last_ = makeButton(QStringLiteral("▶|"), QStringLiteral("Letzte Seite"));
    bar->addSpacing(16);
    auto* zoomLabel = new QLabel(QStringLiteral("&Zoom:"), this);
    zoomBox_ = new QComboBox(this);
    zoomLabel->setBuddy(zoomBox_);
    // The item data is the zoom factor. 0.0 selects fit-to-width, and 125 % becomes 1.25.
    zoomBox_->addItem(QStringLiteral("Seitenbreite"), 0.0);
    for (int percent : {50, 75, 100, 125, 150, 200})
        zoomBox_->addItem(QStringLiteral("%1 %").arg(percent), percent / 100.0);
    // This happens before currentIndexChanged is connected, so it causes no render.
    zoomBox_->setCurrentIndex(0);
    bar->addWidget(zoomLabel);
    bar->addWidget(zoomBox_);
    bar->addStretch();
    // Entries must match exactly after splitting on ';'. Only PRN and PDF add buttons here.
    const QStringList targets = allowedTargets.split(QLatin1Char(';'));
    if (targets.contains(QLatin1String("PRN"))) {
        auto* print = new QPushButton(QStringLiteral("&Drucken"), this);
        bar->addWidget(print);
        connect(print, &QPushButton::clicked, this, &PreviewWindow::PrintDocument);
    }
    if (targets.contains(QLatin1String("PDF"))) {
        auto* save = new QPushButton(QStringLiteral("Als &PDF speichern"), this);
        bar->addWidget(save);
        connect(save, &QPushButton::clicked, this, &PreviewWindow::SaveAsPdf);
    }
    auto* close = new QPushButton(QStringLiteral("&Schließen"), this);
    bar->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    image_ = new QLabel(this);
    image_->setAlignment(Qt::AlignCenter);
    image_->setAccessibleName(QStringLiteral("Seite"));
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(image_);
    // Lets the label fill the viewport, so the centre alignment keeps a page narrower than the
    // window centred.
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Dark);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);

    // These lambdas may pass indexes outside the document, such as -1 on the first page. ShowPage
    // clamps them.
    connect(first_, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(previous_, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(last_, &QPushButton::clicked, this, [this] { ShowPage(document_->PageCount() - 1); });
    connect(zoomBox_, &QComboBox::currentIndexChanged, this,
            [this] { SetZoom(zoomBox_->currentData().toDouble()); });
    // At this point the dialog is not shown yet, so fit-to-width uses a provisional width.
    // showEvent renders again once the size is real.
    Render();
}

int PreviewWindow::PageCount() const { return document_->PageCount(); }

void PreviewWindow::ShowPage(int index) {
    // Example: with 5 pages, 7 becomes 4 and -1 becomes 0. With no pages, the upper bound max(0,
    // -1) keeps page_ at 0.
    page_ = std::clamp(index, 0, std::max(0, document_->PageCount() - 1));
    Render();
}

void PreviewWindow::SetZoom(double factor) {
    zoom_ = factor;
    Render();
}

void PreviewWindow::Render() {
    const int count = document_->PageCount();
    pageLabel_->setText(QStringLiteral("Seite %1 von %2").arg(page_ + 1).arg(count));
    first_->setEnabled(page_ > 0);
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < count);
    last_->setEnabled(page_ + 1 < count);
    double zoom = zoom_;
    if (zoom <= 0) {
        // The page as wide as the window, leaving room for the vertical scroll bar.
        const double available = scroll_->width() - 2 * scroll_->frameWidth() -
                                 scroll_->verticalScrollBar()->sizeHint().width() - 8;
        // Example: a 210 mm wide page is 210 / 25.4 × 96 ≈ 794 px. With 850 px available, zoom ≈
        // 1.07. The clamp keeps very narrow or very wide windows between 20 % and 400 %.
        const double pageWidth = document_->PageSizeMm().width() / 25.4 * kScreenDpi;
        zoom = std::clamp(available / pageWidth, 0.2, 4.0);
    }
    // The zoom is turned into a rendering resolution, so the page is rasterised at the shown size
    // instead of scaled afterwards.
    image_->setPixmap(QPixmap::fromImage(document_->RenderPage(page_, kScreenDpi * zoom)));
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (zoom_ <= 0) Render();
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Fixed zooms do not depend on the window size. Resizes before the dialog is visible are left
    // to showEvent.
    if (zoom_ <= 0 && isVisible()) Render();
}

// Page navigation keys map to the same clamped ShowPage calls as the buttons. Any other key, such
// as Escape, goes to QDialog.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageDown:
            ShowPage(page_ + 1);
            return;
        case Qt::Key_PageUp:
            ShowPage(page_ - 1);
            return;
        case Qt::Key_Home:
            ShowPage(0);
            return;
        case Qt::Key_End:
            ShowPage(document_->PageCount() - 1);
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void PreviewWindow::PrintDocument() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title_);
    QPrintDialog dialog(&printer, this);
    // A cancelled print dialog returns without printing.
    if (dialog.exec() != QDialog::Accepted) return;
    document_->PaintAll(printer);
}

bool PreviewWindow::SaveAs(const QString& path) {
    // QFile::copy does not overwrite an existing file, so any old file at the target is removed
    // first.
    if (QFile::exists(path)) QFile::remove(path);
    // Prefers the existing PDF file. If there is none or the copy fails, it writes the document
    // again with a fixed author, and the failure reason is discarded.
    if (!pdfFile_.isEmpty() && QFile::copy(pdfFile_, path)) return true;
    QString why;
    return document_->WritePdf(path, title_, QStringLiteral("Quorvin Rechnungsprogramm"), &why);
}

void PreviewWindow::SaveAsPdf() {
    QString proposal = defaultSavePath_;
    // Appends .pdf unless the proposal already ends with it in any letter case.
    if (!proposal.isEmpty() && !proposal.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        proposal += QStringLiteral(".pdf");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Als PDF speichern"), proposal, QStringLiteral("PDF-Dateien (*.pdf)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) return;
    if (!SaveAs(path))
        QMessageBox::warning(
            this, QStringLiteral("Als PDF speichern"),
            QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
}

}  // namespace quorvin::report
