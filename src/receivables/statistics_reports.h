#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

#include "common/app_context.h"

class QWidget;

namespace quorvin::report {
class ReportJob;
}

namespace quorvin::receivables {

// Rows handed to a report: the columns are its fields, each row one record.
struct ReportRows {
    QStringList columns;
    std::vector<QVariantList> rows;
};

ReportRows OpenItemRows(store::Database& db);
ReportRows YearlyInvoiceRows(store::Database& db, int year);
ReportRows SalesJournalRows(store::Database& db, int year);

// The open-items list, the yearly invoice report and the sales journal through the report
// engine: in the preview, or (for unattended runs) quietly as a PDF file.
class StatisticsReports {
  public:
    StatisticsReports(AppContext& ctx, QWidget* parent);

    // Each shows its message and returns false when there is nothing to print.
    bool PrintOpenItems();
    bool PrintYearlyInvoices(int year);
    bool PrintSalesJournal(int year);

    // Writes PDF files into `folder` instead of opening the preview.
    void ExportPdfTo(const QString& folder) { pdfFolder_ = folder; }
    QString WrittenFile() const { return writtenFile_; }
    // A look at the started job (tests).
    void OnJobStarted(std::function<void(report::ReportJob&)> hook) {
        onStarted_ = std::move(hook);
    }

  private:
    bool Run(const ReportRows& data, const QString& templateName, const QString& jobTitle,
             const QString& year);

    AppContext& ctx_;
    QWidget* parent_;
    QString pdfFolder_;
    QString writtenFile_;
    std::function<void(report::ReportJob&)> onStarted_;
};

}  // namespace quorvin::receivables
