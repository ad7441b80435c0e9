#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "reportengine/laid_out_document.h"
#include "reportengine/report_template.h"

class QProgressDialog;
class QWidget;

namespace quorvin::report {

// Type codes of variables and fields, as the documents hand them over.
enum class VarType : quint32 {
    Text = 0x10000000,
    Boolean = 0x2000000,   // "True" / "False"
    Rtf = 0x1000000,       // formatted text: RTF of older data or our HTML
    Picture = 0x20000000,  // path of a picture file
    Barcode = 0x4000000c,
};

enum class Target { Preview, Printer, Pdf, Memory };

// Answers of the printing calls.
constexpr int kOk = 0;
constexpr int kPageFull = -998;
constexpr int kCancelled = -99;
constexpr int kTemplateBroken = -27;  // ErrorMessage() tells the file, line and reason
constexpr int kOutputFailed = -1;

enum class ProgressBox { None, WithoutCancel, WithCancel };

// One print job: define the data, start on a template, print the records (page full and cancel
// answers as a list printer gives them), end, and show the preview when that was the target.
class ReportJob {
  public:
    explicit ReportJob(QWidget* parent = nullptr);
    ~ReportJob();
    ReportJob(const ReportJob&) = delete;
    ReportJob& operator=(const ReportJob&) = delete;

    void DefineVariable(const QString& name, const QVariant& value, VarType type = VarType::Text);
    void DefineField(const QString& name, const QVariant& value, VarType type = VarType::Text);
    std::optional<QString> VariableText(const QString& name) const;
    std::optional<VarType> VariableType(const QString& name) const;
    QStringList VariableNames() const;

    void SetJobName(const QString& name) { jobName_ = name; }
    const QString& JobName() const { return jobName_; }
    // PDF settings: "PDF.Title", "PDF.Author", "Export.File", "Export.Path", "Export.Quiet".
    void SetParameter(const QString& key, const QString& value);
    QString Parameter(const QString& key) const { return parameters_.value(key); }
    // Targets the user may choose, "PRV;PDF;PRN", and the folder and name proposed when saving.
    void SetAllowedTargets(const QString& targets) { allowedTargets_ = targets; }
    void SetDefaultSavePath(const QString& path) { defaultSavePath_ = path; }
    const QString& DefaultSavePath() const { return defaultSavePath_; }

    // Loads the template and checks every name it reads against the variables and fields defined
    // so far. kOk, or kTemplateBroken with ErrorMessage() and Error() set.
    int Start(const QString& templatePath, Target target, ProgressBox box, const QString& title);
    // The same with a template given as text (the designer's live preview).
    int StartWithText(const QString& templateText, const QString& path, Target target);

    // "PRV", "PRN" or "PDF".
    QString ChosenTarget() const;
    // Starts the next page; kOk.
    int Print();
    // The current fields as one record of the table: kOk, kPageFull, kCancelled.
    int PrintFields();
    // After the last record: the rows after the table. kOk, kPageFull, kCancelled.
    int PrintFieldsEnd();
    void SetBoxText(const QString& text, int percent);
    // Finishes the job: writes the PDF, prints, or prepares the preview. `keep` false (a cancelled
    // job) discards everything. kOk, kTemplateBroken (an expression of a band fails) or
    // kOutputFailed with ErrorMessage().
    int End(bool keep = true);

    // Shows the preview window modally; then PreviewDeleteFiles removes its file.
    void PreviewDisplay(QWidget* parent);
    void PreviewDeleteFiles();
    QString PreviewFile() const { return previewFile_; }

    QString ErrorMessage() const { return errorMessage_; }
    const std::optional<TemplateError>& Error() const { return error_; }
    // The file written by a PDF job.
    QString WrittenFile() const { return writtenFile_; }
    std::shared_ptr<const LaidOutDocument> Document() const { return document_; }
    // The progress box while the job runs (tests press its cancel button).
    QProgressDialog* Box() const;

  private:
    int Begin(ReportTemplate tmpl, Target target);
    int Fail(const TemplateError& e);
    bool Cancelled();

    QWidget* parent_;
    ValueMap variables_;
    ValueMap fields_;
    QHash<QString, VarType> types_;
    QHash<QString, QString> parameters_;
    QString jobName_;
    QString allowedTargets_ = QStringLiteral("PRV;PDF;PRN");
    QString defaultSavePath_;
    Target target_ = Target::Preview;
    std::shared_ptr<LaidOutDocument> document_;
    QPointer<QProgressDialog> box_;
    QString errorMessage_;
    std::optional<TemplateError> error_;
    QString writtenFile_;
    QString previewFile_;
    bool cancelled_ = false;
};

}  // namespace quorvin::report
