#pragma once

#include <QHash>
#include <QSizeF>
#include <QString>
#include <optional>

#include "devices/label_queue.h"
#include "reportengine/report_job.h"

namespace quorvin::store {
class Database;
}

namespace quorvin::devices {

// The article a label carries: the barcode holds `artikelnummer`, the text line `artikelname`.
struct LabelArticle {
    qint64 id = 0;
    QString number;
    QString name;
};

// Why `text` cannot go on a label as a Code 128 barcode, or nullopt when it can (an empty text
// leaves the barcode out). Only printable ASCII: scanners type what they read as keystrokes, and
// umlauts would come out differently from one scanner to the next.
std::optional<QString> BarcodeProblem(const QString& text);

std::optional<LabelArticle> LoadLabelArticle(store::Database& db, qint64 id);

// Writes `copies` labels of a label template (our report template format, one label per page)
// into a PDF at the label's size. Each copy is one record with these fields.
bool WriteLabelPdf(const QString& templatePath, const QString& templateText,
                   const QHash<QString, QString>& fields, int copies, const QString& pdfFile,
                   QString* error);

// Writes the labels into a private temporary PDF and hands it to the queue. The job id, or 0
// with `error` set (kNoLabelPrinter when there is no queue).
int PrintLabels(LabelQueue& queue, const QString& queueName, const QString& templatePath,
                const QString& templateText, const QHash<QString, QString>& fields, int copies,
                const QString& title, QString* error);

// "Standard Drucker": the article row as variables, one per column as the label template reads
// them, and "Währung". False when the article is gone.
bool DefineArticleLabelVariables(store::Database& db, qint64 articleId, const QString& currency,
                                 report::ReportJob& job);

// Runs the "Standard Drucker" job on the label template up to its end: the target is the
// preview, the printer or (for a quiet export) a PDF file. kOk, or the job's error code with
// `error` set; kCancelled when the article is gone.
int RunArticleLabelJob(report::ReportJob& job, store::Database& db, const QString& templatePath,
                       qint64 articleId, const QString& currency, report::Target target,
                       QString* error);

extern const QString kStandardLabelTitle;

}  // namespace quorvin::devices
