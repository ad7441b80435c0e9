/*
 * Drives one report job. The caller defines variables and fields; Start loads the template, checks
 * every name it reads and builds the laid-out document. Print, PrintFields and PrintFieldsEnd feed
 * pages and records, and End turns the result into a PDF file, a printout or a preview file. Fail
 * records errors in error_ and errorMessage_, and Cancelled records cancellation in cancelled_ by
 * polling the progress box. Any printing call made before a successful Start, or after End, finds
 * no document and returns kOutputFailed.
 */
#include "reportengine/report_job.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryFile>

#include "reportengine/preview_window.h"

namespace quorvin::report {

ReportJob::ReportJob(QWidget* parent) : parent_(parent) {}

// The progress box is deleted later rather than immediately, since it may still be inside its own
// event processing. Any preview file is removed with the job.
ReportJob::~ReportJob() {
    if (box_) box_->deleteLater();
    PreviewDeleteFiles();
}

void ReportJob::DefineVariable(const QString& name, const QVariant& value, VarType type) {
    // types_ is shared by variables and fields. A name defined as both keeps the type given last,
    // and redefining a name replaces its value.
    variables_.insert(name, Value::FromVariant(value));
    types_.insert(name, type);
}

void ReportJob::DefineField(const QString& name, const QVariant& value, VarType type) {
    fields_.insert(name, Value::FromVariant(value));
    types_.insert(name, type);
}

std::optional<QString> ReportJob::VariableText(const QString& name) const {
    auto it = variables_.constFind(name);
    if (it == variables_.constEnd()) return std::nullopt;
    return it->ToText();
}

// Reports a type only for names defined as variables. A name that is only a field gives nullopt.
std::optional<VarType> ReportJob::VariableType(const QString& name) const {
    if (!variables_.contains(name)) return std::nullopt;
    return types_.value(name);
}

QStringList ReportJob::VariableNames() const { return variables_.keys(); }

void ReportJob::SetParameter(const QString& key, const QString& value) {
    parameters_.insert(key, value);
}

// Returns kTemplateBroken so callers can write `return Fail(...)`.
int ReportJob::Fail(const TemplateError& e) {
    error_ = e;
    errorMessage_ = e.Message();
    return kTemplateBroken;
}

int ReportJob::Begin(ReportTemplate tmpl, Target target) {
    // Every name must be known before the first page: a misspelt variable is a broken template,
    // not an empty space on the paper.
    const QStringList sums = tmpl.SumNames();
    // The first name that is neither a variable, a field nor a sum fails the start. The error
    // reports the template line where that name is read.
    for (const auto& [name, line] : tmpl.Names()) {
        if (!variables_.contains(name) && !fields_.contains(name) && !sums.contains(name))
            return Fail(TemplateError(tmpl.path, line,
                                      QStringLiteral("unbekannte Variable „%1“").arg(name)));
    }
    target_ = target;
    // The template moves into a shared read-only object owned by the document, which is built with
    // the variables defined so far.
    document_ = std::make_shared<LaidOutDocument>(
        std::make_shared<const ReportTemplate>(std::move(tmpl)), variables_);
    return kOk;
}

int ReportJob::Start(const QString& templatePath, Target target, ProgressBox box,
                     const QString& title) {
    // Clears the previous job's error and cancel state, so a new start does not inherit them.
    error_.reset();
    errorMessage_.clear();
    cancelled_ = false;
    try {
        // LoadTemplate throws for a missing, unreadable or invalid file. Begin returns
        // kTemplateBroken for unknown names.
        const int rc = Begin(LoadTemplate(templatePath), target);
        if (rc != kOk) return rc;
    } catch (const TemplateError& e) {
        return Fail(e);
    }
    if (box != ProgressBox::None) {
        box_ = new QProgressDialog(parent_);
        box_->setWindowTitle(title);
        // A minimum duration of 0 shows the box at once. Without autoClose and autoReset, reaching
        // 100 % neither hides nor resets it; only End removes it.
        box_->setMinimumDuration(0);
        box_->setRange(0, 100);
        box_->setAutoClose(false);
        box_->setAutoReset(false);
        if (box == ProgressBox::WithCancel) {
            box_->setCancelButtonText(QStringLiteral("Abbrechen"));
        } else {
            box_->setCancelButton(nullptr);
        }
        box_->setLabelText(title);
        box_->show();
        // Lets the box paint before the caller starts its printing loop.
        QCoreApplication::processEvents();
    }
    return kOk;
}

int ReportJob::StartWithText(const QString& templateText, const QString& path, Target target) {
    error_.reset();
    errorMessage_.clear();
    try {
        return Begin(ParseTemplate(templateText, path), target);
    } catch (const TemplateError& e) {
        return Fail(e);
    }
}

QString ReportJob::ChosenTarget() const {
    switch (target_) {
        case Target::Preview:
            return QStringLiteral("PRV");
        case Target::Printer:
            return QStringLiteral("PRN");
        case Target::Pdf:
            return QStringLiteral("PDF");
        case Target::Memory:
            return QStringLiteral("MEM");
    }
    return {};
}

QProgressDialog* ReportJob::Box() const { return box_.data(); }

// Processing events delivers a click on the cancel button. box_ is checked again because, as a
// QPointer, it becomes null if the dialog is destroyed meanwhile. Once set, cancelled_ stays true
// until the next Start.
bool ReportJob::Cancelled() {
    if (box_) {
        QCoreApplication::processEvents();
        if (box_ && box_->wasCanceled()) cancelled_ = true;
    }
    return cancelled_;
}

int ReportJob::Print() {
    if (!document_) return kOutputFailed;
    if (Cancelled()) return kCancelled;
    try {
        document_->NewPage(fields_);
    } catch (const ExpressionError& e) {
        // Expression errors raised while laying out are reported as template errors, with the
        // template's path and the failing expression's line.
        return Fail(TemplateError(document_->Template().path, e.Line(), e.Reason()));
    }
    return kOk;
}

int ReportJob::PrintFields() {
    if (!document_) return kOutputFailed;
    if (Cancelled()) return kCancelled;
    try {
        // Any fit result other than Ok is answered as kPageFull.
        return document_->PlaceRecord(fields_) == LaidOutDocument::Fit::Ok ? kOk : kPageFull;
    } catch (const ExpressionError& e) {
        return Fail(TemplateError(document_->Template().path, e.Line(), e.Reason()));
    }
}

int ReportJob::PrintFieldsEnd() {
    if (!document_) return kOutputFailed;
    if (Cancelled()) return kCancelled;
    try {
        return document_->PlaceRest(fields_) == LaidOutDocument::Fit::Ok ? kOk : kPageFull;
    } catch (const ExpressionError& e) {
        return Fail(TemplateError(document_->Template().path, e.Line(), e.Reason()));
    }
}

void ReportJob::SetBoxText(const QString& text, int percent) {
    if (!box_) return;
    box_->setLabelText(text);
    // Example: 150 is shown as 100 and -5 as 0.
    box_->setValue(std::clamp(percent, 0, 100));
    QCoreApplication::processEvents();
}

int ReportJob::End(bool keep) {
    // The box goes away whatever the outcome, including a failure further down.
    if (box_) {
        box_->hide();
        box_->deleteLater();
        box_ = nullptr;
    }
    // A discarded, cancelled or never-started job drops its document and still answers kOk.
    if (!keep || cancelled_ || !document_) {
        document_.reset();
        return kOk;
    }
    try {
        document_->CheckBands();
    } catch (const ExpressionError& e) {
        return Fail(TemplateError(document_->Template().path, e.Line(), e.Reason()));
    }
    // The job name is the fallback title for the PDF, the printer's document name and the preview
    // window.
    const QString title = parameters_.value(QStringLiteral("PDF.Title"), jobName_);
    const QString author = parameters_.value(QStringLiteral("PDF.Author"));
    switch (target_) {
        case Target::Memory:
            return kOk;
        case Target::Pdf: {
            const QString folder = parameters_.value(QStringLiteral("Export.Path"));
            const QString file = parameters_.value(QStringLiteral("Export.File"));
            // With no Export.Path, Export.File is used as given, relative to the current directory
            // if it is relative.
            const QString path = folder.isEmpty() ? file : QDir(folder).filePath(file);
            QString why;
            if (!document_->WritePdf(path, title, author, &why)) {
                errorMessage_ = why;
                return kOutputFailed;
            }
            // WrittenFile is set only after a successful write.
            writtenFile_ = path;
            return kOk;
        }
        case Target::Printer: {
            QPrinter printer(QPrinter::HighResolution);
            printer.setDocName(title);
            QPrintDialog dialog(&printer, parent_);
            // A cancelled print dialog is not an error.
            if (dialog.exec() != QDialog::Accepted) return kOk;
            document_->PaintAll(printer);
            return kOk;
        }
        case Target::Preview: {
            // QTemporaryFile replaces XXXXXX with a unique part. Auto-removal is off so the file
            // outlives `tmp`; PreviewDeleteFiles removes it later. The file is closed before
            // WritePdf writes to the same path.
            QTemporaryFile tmp(
                QDir::temp().filePath(QStringLiteral("quorvin-vorschau-XXXXXX.pdf")));
            tmp.setAutoRemove(false);
            if (!tmp.open()) {
                errorMessage_ = tmp.errorString();
                return kOutputFailed;
            }
            previewFile_ = tmp.fileName();
            tmp.close();
            QString why;
            if (!document_->WritePdf(previewFile_, title, author, &why)) {
                errorMessage_ = why;
                return kOutputFailed;
            }
            return kOk;
        }
    }
    return kOk;
}

// Needs the document kept by End. The window receives the preview file so that saving copies it
// instead of rendering again.
void ReportJob::PreviewDisplay(QWidget* parent) {
    if (!document_) return;
    PreviewWindow window(document_, previewFile_, allowedTargets_, defaultSavePath_,
                         parameters_.value(QStringLiteral("PDF.Title"), jobName_), parent);
    window.exec();
}

void ReportJob::PreviewDeleteFiles() {
    if (!previewFile_.isEmpty()) {
        // The path is cleared after removal, so later calls, including the one in the destructor,
        // do nothing.
        QFile::remove(previewFile_);
        previewFile_.clear();
    }
}

}  // namespace quorvin::report
