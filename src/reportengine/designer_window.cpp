/*
 * Builds the designer dialog, with the editor on the left and the scrollable preview on the right.
 * Each text change restarts a single-shot 500 ms timer whose timeout runs Refresh. Refresh passes
 * the text to the renderer and either keeps the laid-out document or shows the TemplateError's
 * message and marks its line. It then bounds the page spin box, and ShowPreviewPage paints the
 * chosen page. Save writes the file through QSaveFile.
 */
#include "reportengine/designer_window.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "reportengine/laid_out_document.h"
#include "reportengine/report_template.h"

namespace quorvin::report {

TemplateDesigner::TemplateDesigner(QString templatePath, DesignRenderer renderer, QWidget* parent)
    : QDialog(parent), path_(std::move(templatePath)), renderer_(std::move(renderer)) {
    setWindowTitle(QStringLiteral("Quorvin Rechnungen Vorlagendesigner – ") + path_);
    resize(1400, 900);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    auto* editorLabel = new QLabel(QStringLiteral("&Vorlage:"), left);
    editor_ = new QPlainTextEdit(left);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editorLabel->setBuddy(editor_);
    leftLayout->addWidget(editorLabel);
    leftLayout->addWidget(editor_, 1);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    auto* pageRow = new QHBoxLayout;
    auto* pageLabel = new QLabel(QStringLiteral("&Seite:"), right);
    page_ = new QSpinBox(right);
    page_->setMinimum(1);
    pageLabel->setBuddy(page_);
    pageRow->addWidget(pageLabel);
    pageRow->addWidget(page_);
    pageRow->addStretch();
    preview_ = new QLabel(right);
    preview_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    preview_->setAccessibleName(QStringLiteral("Vorschau"));
    auto* scroll = new QScrollArea(right);
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(preview_);
    rightLayout->addLayout(pageRow);
    rightLayout->addWidget(scroll, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({700, 700});

    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setAccessibleDescription(QStringLiteral("Fehler der Vorlage"));
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    error_->setPalette(red);

    auto* buttons = new QDialogButtonBox(this);
    auto* save = buttons->addButton(QStringLiteral("&Speichern"), QDialogButtonBox::ActionRole);
    auto* close = buttons->addButton(QStringLiteral("S&chließen"), QDialogButtonBox::AcceptRole);
    connect(save, &QPushButton::clicked, this, [this] {
        if (!Save())
            QMessageBox::warning(
                this, windowTitle(),
                QStringLiteral("Die Vorlage „%1“ konnte nicht gespeichert werden.").arg(path_));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    toError_ = new QPushButton(QStringLiteral("Zur &Fehlerzeile"), this);
    toError_->setVisible(false);
    connect(toError_, &QPushButton::clicked, this, [this] {
        if (errorLine_ <= 0) return;
        // errorLine_ is 1-based, while findBlockByNumber counts blocks from 0.
        editor_->setTextCursor(QTextCursor(editor_->document()->findBlockByNumber(errorLine_ - 1)));
        editor_->centerCursor();
        editor_->setFocus();
    });
    auto* errorRow = new QHBoxLayout;
    errorRow->addWidget(error_, 1);
    errorRow->addWidget(toError_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(errorRow);
    layout->addWidget(buttons);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &TemplateDesigner::Refresh);
    // Every keystroke restarts the timer, so Refresh runs only after 500 ms without typing.
    connect(editor_, &QPlainTextEdit::textChanged, timer_, qOverload<>(&QTimer::start));
    // Changing the page only repaints from the kept document; it does not render the template
    // again.
    connect(page_, &QSpinBox::valueChanged, this, &TemplateDesigner::ShowPreviewPage);

    QFile file(path_);
    // A missing or unreadable file leaves the editor empty. setPlainText starts the timer, but the
    // direct Refresh below stops it again.
    if (file.open(QIODevice::ReadOnly)) editor_->setPlainText(QString::fromUtf8(file.readAll()));
    Refresh();
}

QString TemplateDesigner::Text() const { return editor_->toPlainText(); }

void TemplateDesigner::SetText(const QString& text) { editor_->setPlainText(text); }

void TemplateDesigner::Refresh() {
    // Stopping the timer lets a direct call cancel a pending timed refresh, so the same text is
    // not rendered twice.
    timer_->stop();
    errorLine_ = 0;
    QList<QTextEdit::ExtraSelection> marks;
    try {
        // Only TemplateError is caught here. On that error document_ keeps the last good layout,
        // so the preview goes on showing it beside the error.
        document_ = renderer_(Text());
        error_->clear();
    } catch (const TemplateError& e) {
        error_->setText(e.Message());
        errorLine_ = e.Line();
        if (errorLine_ > 0) {
            QTextEdit::ExtraSelection mark;
            mark.format.setBackground(QColor(255, 200, 200));
            mark.format.setProperty(QTextFormat::FullWidthSelection, true);
            mark.cursor = QTextCursor(editor_->document()->findBlockByNumber(errorLine_ - 1));
            marks << mark;
        }
    }
    // An empty list removes the highlight of an earlier error.
    editor_->setExtraSelections(marks);
    toError_->setVisible(errorLine_ > 0);
    // The spin box minimum is 1, so the maximum never goes below it. Shrinking the maximum pulls
    // the current value down; for example, page 3 becomes page 2 when the new layout has 2 pages.
    page_->setMaximum(std::max(1, PreviewPages()));
    ShowPreviewPage();
}

void TemplateDesigner::ShowPreviewPage() {
    // With no document or no pages, the label is emptied and shrunk instead of showing a stale
    // page.
    if (!document_ || document_->PageCount() == 0) {
        preview_->clear();
        preview_->adjustSize();
        return;
    }
    // The spin box counts pages from 1, while RenderPage takes a 0-based index.
    preview_->setPixmap(QPixmap::fromImage(document_->RenderPage(page_->value() - 1, 66)));
    preview_->adjustSize();
}

bool TemplateDesigner::Save() {
    QSaveFile file(path_);
    // The caller shows a warning when this returns false.
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(Text().toUtf8());
    // QSaveFile writes to a temporary file and replaces the template only on a successful commit,
    // so a failed write leaves the old file intact.
    return file.commit();
}

QString TemplateDesigner::ErrorText() const { return error_->text(); }

int TemplateDesigner::PreviewPages() const { return document_ ? document_->PageCount() : 0; }

}  // namespace quorvin::report
