#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "common/app_context.h"
#include "invoicing/invoice_output.h"
#include "reportengine/report_job.h"
#include "store/sender_data.h"

class QWidget;

namespace quorvin::invoicing {

// One variable or field as handed to the report engine.
struct ReportValue {
    QString name;
    QVariant value;
    report::VarType type = report::VarType::Text;
};
using ReportValues = std::vector<ReportValue>;

// The company variables every printed document carries.
ReportValues CompanyVariables(const store::SenderData& sender, const ProgramFolder& folder);
// "Sehr geehrte Damen und Herren," or "Herr Meier,".
QString SalutationLine(const QString& k2, const QString& k4);
// "RG_Zusatz": the year of the invoice date and "-" for "Year", else the prefix text itself.
QString NumberPrefix(const QString& zusatz, const QDate& invoiceDate);
// The current time as "ddmmyyyyhhmm" for job titles and file names.
QString TimeStamp(const QDateTime& now);
// The EPC QR payload of a SEPA credit transfer (version 002, UTF-8); empty when there is no IBAN
// or nothing to pay.
QString GiroCodePayload(const store::SenderData& sender, double amount, const QString& number);

// Everything one document print hands over, read from the database.
struct DocumentData {
    ReportValues variables;
    ReportValues rowFields;             // the document row's columns
    std::vector<ReportValues> records;  // one per position
    QStringList recordColumns;          // names of the position columns
};

// Invoice and delivery-note printing through the report engine.
class DocumentPrinter : public InvoicePrinter, public OfferPrinter {
  public:
    explicit DocumentPrinter(AppContext& ctx, QWidget* parentWindow = nullptr);

    bool PrintInvoice(qint64 invoiceKey, PrintMode mode) override;
    bool PrintDeliveryNote(qint64 invoiceKey) override;
    // The reprint of a booked invoice from the customer window: the interactive print with the
    // booked figures, the offer key of the invoice row and no default save path.
    bool ReprintInvoice(qint64 invoiceKey);
    // An offer (angebot.ANGKEY): the interactive print, or the quiet PDF export into this run's
    // private temporary folder for mailing (ExportedPath()).
    bool PrintOffer(qint64 offerKey, PrintMode mode) override;
    QString ExportedPath() const override { return exportedPath_; }

    QStringList ExportedFiles() const override;

    // Runs after each quiet export of an invoice with its key and the PDF; it may add files that
    // go with the PDF to `more`. False withdraws the export (the hook has told the user and
    // removed what it made). The mail commands make the e-invoice form here.
    using ExportHook =
        std::function<bool(qint64 invoiceKey, const QString& pdf, QStringList& more)>;
    void SetExportHook(ExportHook hook) { exportHook_ = std::move(hook); }

    // What the editor knows about the invoice it just booked: its date (the year of the file
    // names) and the offer it was made from. Without it the invoice row's values are used.
    void SetEditorState(const QDate& invoiceDate, const QString& offerKey);

    // For tests and tools: a fixed clock, a look at the started job (the progress box is open
    // then), and the values of the last print.
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    void OnJobStarted(std::function<void(report::ReportJob&)> hook) {
        onStarted_ = std::move(hook);
    }
    std::optional<QString> LastVariable(const QString& name) const;
    std::optional<report::VarType> LastVariableType(const QString& name) const;
    const QString& LastJobTitle() const { return lastJobTitle_; }
    const QString& LastJobName() const { return lastJobName_; }
    const QString& LastPdfTitle() const { return lastPdfTitle_; }
    const QString& LastDefaultSavePath() const { return lastSavePath_; }
    const QString& LastTemplate() const { return lastTemplate_; }

    // The data of one invoice as the invoice or the delivery note hands it over.
    DocumentData ReadInvoice(qint64 invoiceKey, bool deliveryNote);
    DocumentData ReadOffer(qint64 offerKey);

    // One report job over data already read: other documents (dunning letters, credit notes)
    // print through the same sequence with their own template and names.
    struct JobSetup {
        QString templatePath;
        QString jobName;
        QString pdfTitle;
        QString jobTitle;
        QString savePath;
        QString exportFile;
        QString exportFolder;
        QString progressText;
        QString startFailure;  // the message when the job cannot start
        bool exportMode = false;
        bool designerStep = false;
    };
    bool Run(const DocumentData& data, const JobSetup& setup);
    // This printer's private temporary folder for mail PDFs: created on first use, mode 0700;
    // kept after the run, since a desktop mail program may read an attachment only when its user
    // presses Send.
    QString PrivateTempFolder();

  private:
    static void Define(report::ReportJob& job, const DocumentData& data);
    static void DefineRecord(report::ReportJob& job, const ReportValues& record);
    QString TemplatePath(const QString& name) const;
    JobSetup InvoiceJob(const QString& rn, bool year) const;
    QDateTime Now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

    AppContext& ctx_;
    QWidget* parent_;
    QString exportedPath_;
    QString privateTemp_;
    std::optional<QDate> editorDate_;
    std::optional<QString> editorOfferKey_;
    std::function<QDateTime()> now_;
    std::function<void(report::ReportJob&)> onStarted_;
    ExportHook exportHook_;
    QStringList exportedMore_;
    QHash<QString, std::pair<QString, report::VarType>> lastVariables_;
    QString lastJobTitle_, lastJobName_, lastPdfTitle_, lastSavePath_, lastTemplate_;
};

}  // namespace quorvin::invoicing
