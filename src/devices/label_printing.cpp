#include "devices/label_printing.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "reportengine/report_job.h"
#include "store/database.h"

namespace quorvin::devices {

const QString kStandardLabelTitle = QStringLiteral(
    "Etikettenformat: Avery Zweckform Nr.3421 Uni, 70 x 25,4mm (Sigel LA121, Herma "
    "4455)\nBitte ändern Sie die Voreinstellungen auf Ihre Wünsche ab!");

std::optional<LabelArticle> LoadLabelArticle(store::Database& db, qint64 id) {
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT ID, artikelnummer, artikelname FROM artikel WHERE ID = :id"),
        {{QStringLiteral(":id"), id}});
    if (!q.next()) return std::nullopt;
    return LabelArticle{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

bool WriteLabelPdf(const QString& templatePath, const QString& templateText,
                   const QHash<QString, QString>& fields, int copies, const QString& pdfFile,
                   QString* error) {
    report::ReportJob job;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        job.DefineField(it.key(), it.value());
    job.SetParameter(QStringLiteral("Export.File"), pdfFile);
    job.SetParameter(QStringLiteral("Export.Quiet"), QStringLiteral("1"));
    job.SetParameter(QStringLiteral("PDF.Title"), QStringLiteral("Etikett"));
    const int started =
        templateText.isEmpty()
            ? job.Start(templatePath, report::Target::Pdf, report::ProgressBox::None, {})
            : job.StartWithText(templateText, templatePath, report::Target::Pdf);
    if (started != report::kOk) {
        if (error) *error = job.ErrorMessage();
        return false;
    }
    job.Print();
    for (int i = 0; i < copies; ++i) {
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            job.DefineField(it.key(), it.value());
        }
        while (job.PrintFields() == report::kPageFull) job.Print();
    }
    while (job.PrintFieldsEnd() == report::kPageFull) job.Print();
    if (job.End() != report::kOk) {
        if (error) *error = job.ErrorMessage();
        return false;
    }
    return true;
}

int PrintLabels(LabelQueue& queue, const QString& queueName, const QString& templatePath,
                const QString& templateText, const QHash<QString, QString>& fields, int copies,
                const QString& title, QString* error) {
    if (queueName.isEmpty() || !queue.Queues().contains(queueName)) {
        if (error) *error = kNoLabelPrinter;
        return 0;
    }
    // A private folder (mode 0700): the label file is nobody else's to read or swap.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        if (error) *error = folder.errorString();
        return 0;
    }
    const QString pdf = folder.filePath(QStringLiteral("etikett.pdf"));
    if (!WriteLabelPdf(templatePath, templateText, fields, copies, pdf, error)) return 0;
    // CUPS has its own copy of the file once the job is accepted.
    return queue.Submit(queueName, pdf, title, error);
}

bool DefineArticleLabelVariables(store::Database& db, qint64 articleId, const QString& currency,
                                 report::ReportJob& job) {
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM artikel WHERE ID = :id"),
                           {{QStringLiteral(":id"), articleId}});
    if (!q.next()) return false;
    const QSqlRecord row = q.record();
    for (int i = 0; i < row.count(); ++i) {
        const QVariant v = q.value(i);
        job.DefineVariable(row.fieldName(i), v.isNull() ? QVariant(QString()) : v);
    }
    job.DefineVariable(QStringLiteral("Währung"), currency);
    return true;
}

int RunArticleLabelJob(report::ReportJob& job, store::Database& db, const QString& templatePath,
                       qint64 articleId, const QString& currency, report::Target target) {
    if (!DefineArticleLabelVariables(db, articleId, currency, job)) return report::kCancelled;
    job.SetAllowedTargets(QStringLiteral("PRV;PRN"));
    job.SetJobName(QStringLiteral("Etiketten"));
    const int started = job.Start(templatePath, target, report::ProgressBox::WithoutCancel,
                                  QStringLiteral("Etiketten"));
    if (started != report::kOk) return started;
    job.Print();
    while (job.PrintFieldsEnd() == report::kPageFull) job.Print();
    return job.End();
}

}  // namespace quorvin::devices
