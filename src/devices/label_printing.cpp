/*
 * Turns articles into printed labels. BarcodeProblem checks that an article number can be drawn as
 * a Code 128 barcode, and LoadLabelArticle reads the number and name of one article row.
 * WriteLabelPdf renders a label template into a PDF through a report job, and PrintLabels runs it
 * inside a temporary folder before handing the PDF to LabelQueue::Submit. The "Standard Drucker"
 * path is separate. RunArticleLabelJob has DefineArticleLabelVariables turn the whole article row
 * into job variables, vets its artikelnummer with BarcodeProblem, and only then drives one job
 * from Start through Print and PrintFieldsEnd to End.
 */
#include "devices/label_printing.h"

#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "reportengine/barcode.h"
#include "reportengine/report_job.h"
#include "store/database.h"

namespace quorvin::devices {

const QString kStandardLabelTitle = QStringLiteral(
    "Etikettenformat: Avery Zweckform Nr.3421 Uni, 70 x 25,4mm (Sigel LA121, Herma "
    "4455)\nBitte ändern Sie die Voreinstellungen auf Ihre Wünsche ab!");

// Two checks in turn: a cheap scan of the characters, then a trial render. Only when both pass is
// the text accepted.
std::optional<QString> BarcodeProblem(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text) {
        // Only 0x20 through 0x7e pass: "AB-12/3" is accepted, while "Müller" stops at "ü" (0xfc)
        // and the message names that character.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return QStringLiteral(
                       "Die Artikelnummer „%1“ enthält das Zeichen „%2“, das als "
                       "Barcode (Code 128) nicht sicher lesbar ist. Erlaubt sind "
                       "Buchstaben ohne Umlaute, Ziffern und die üblichen Satzzeichen.")
                .arg(text, QString(c));
        }
    }
    // The image is only a scratch surface so that PaintBarcode can report what the character scan
    // cannot foresee; its pixels are thrown away. toLatin1 loses nothing here because every
    // character is already ASCII.
    QImage probe(400, 100, QImage::Format_RGB32);
    QPainter painter(&probe);
    QString why;
    if (!report::PaintBarcode(painter, QRectF(0, 0, 400, 100), report::Symbology::Code128,
                              text.toLatin1(), &why)) {
        return QStringLiteral("Die Artikelnummer „%1“ lässt sich nicht als Barcode drucken: %2")
            .arg(text, why);
    }
    return std::nullopt;
}

std::optional<LabelArticle> LoadLabelArticle(store::Database& db, qint64 id) {
    QSqlQuery q = db.Query(
        QStringLiteral("SELECT ID, artikelnummer, artikelname FROM artikel WHERE ID = :id"),
        {{QStringLiteral(":id"), id}});
    // No matching row gives nullopt; only the first row is read.
    if (!q.next()) return std::nullopt;
    // The indexes follow the column order of the SELECT above.
    return LabelArticle{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

bool WriteLabelPdf(const QString& templatePath, const QString& templateText,
                   const QHash<QString, QString>& fields, int copies, const QString& pdfFile,
                   QString* error) {
    // The fields are defined once here before Start and again before every copy below.
    report::ReportJob job;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        job.DefineField(it.key(), it.value());
    job.SetParameter(QStringLiteral("Export.File"), pdfFile);
    job.SetParameter(QStringLiteral("Export.Quiet"), QStringLiteral("1"));
    job.SetParameter(QStringLiteral("PDF.Title"), QStringLiteral("Etikett"));
    // An empty templateText means the template is loaded from templatePath; otherwise the given
    // text is used and templatePath is passed along with it.
    const int started =
        templateText.isEmpty()
            ? job.Start(templatePath, report::Target::Pdf, report::ProgressBox::None, {})
            : job.StartWithText(templateText, templatePath, report::Target::Pdf);
    if (started != report::kOk) {
        if (error) *error = job.ErrorMessage();
        return false;
    }
    job.Print();
    // Each copy redefines every field and emits one record. While PrintFields answers kPageFull,
    // Print is called and the record is tried again. copies = 3 gives three records; zero or a
    // negative count gives none, and the job still runs to its end.
    for (int i = 0; i < copies; ++i) {
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            job.DefineField(it.key(), it.value());
        }
        while (job.PrintFields() == report::kPageFull) job.Print();
    }
    while (job.PrintFieldsEnd() == report::kPageFull) job.Print();
    // A failing End still returns false with the job's message, even though every record went out.
    if (job.End() != report::kOk) {
        if (error) *error = job.ErrorMessage();
        return false;
    }
    return true;
}

int PrintLabels(LabelQueue& queue, const QString& queueName, const QString& templatePath,
                const QString& templateText, const QHash<QString, QString>& fields, int copies,
                const QString& title, QString* error) {
    // An empty name, or one the queue no longer lists, stops the run before any PDF is written.
    if (queueName.isEmpty() || !queue.Queues().contains(queueName)) {
        if (error) *error = kNoLabelPrinter;
        return 0;
    }
    // A private folder (mode 0700): the label file is nobody else's to read or swap.
    QTemporaryDir folder;
    // The folder and the PDF inside it are deleted when `folder` goes out of scope at return.
    if (!folder.isValid()) {
        if (error) *error = folder.errorString();
        return 0;
    }
    const QString pdf = folder.filePath(QStringLiteral("etikett.pdf"));
    // WriteLabelPdf has already filled `error` when it fails.
    if (!WriteLabelPdf(templatePath, templateText, fields, copies, pdf, error)) return 0;
    // CUPS has its own copy of the file once the job is accepted.
    return queue.Submit(queueName, pdf, title, error);
}

bool DefineArticleLabelVariables(store::Database& db, qint64 articleId, const QString& currency,
                                 report::ReportJob& job) {
    // SELECT * makes every column of the row a variable, named as the database reports it.
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM artikel WHERE ID = :id"),
                           {{QStringLiteral(":id"), articleId}});
    if (!q.next()) return false;
    const QStringList names = store::ColumnNames(q);
    for (int i = 0; i < names.size(); ++i) {
        const QVariant v = q.value(i);
        // NULL columns become empty strings, so each column is defined as text even when the row
        // holds no value.
        job.DefineVariable(names[i], v.isNull() ? QVariant(QString()) : v);
    }
    job.DefineVariable(QStringLiteral("Währung"), currency);
    return true;
}

int RunArticleLabelJob(report::ReportJob& job, store::Database& db, const QString& templatePath,
                       qint64 articleId, const QString& currency, report::Target target,
                       QString* error) {
    // A missing article returns kCancelled and leaves `error` untouched.
    if (!DefineArticleLabelVariables(db, articleId, currency, job)) return report::kCancelled;
    // A missing variable reads as an empty number. BarcodeProblem accepts an empty number, so the
    // label is printed without a barcode.
    const QString number = job.VariableText(QStringLiteral("artikelnummer")).value_or(QString());
    if (const auto problem = BarcodeProblem(number)) {
        if (error) *error = *problem;
        return report::kOutputFailed;
    }
    // Only preview and printer are offered as targets to the job.
    job.SetAllowedTargets(QStringLiteral("PRV;PRN"));
    job.SetJobName(QStringLiteral("Etiketten"));
    const int started = job.Start(templatePath, target, report::ProgressBox::WithoutCancel,
                                  QStringLiteral("Etiketten"));
    if (started == report::kOk) {
        job.Print();
        while (job.PrintFieldsEnd() == report::kPageFull) job.Print();
    }
    // When Start fails, its code is returned as is and End is not called.
    const int result = started == report::kOk ? job.End() : started;
    if (result != report::kOk && error) *error = job.ErrorMessage();
    return result;
}

}  // namespace quorvin::devices
