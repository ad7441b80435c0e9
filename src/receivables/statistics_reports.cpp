/*
 * Turns query results into ReportRows and prints them through the report engine. The three row
 * builders run the queries, with SalesJournalRows reusing SalesJournal. StatisticsReports::Run
 * defines the shared variables and the first record, opens the template designer with an in-memory
 * preview in designer mode, and then starts the real job, either on the preview or quietly as a
 * PDF. Run then feeds every record through PrintAll. Run needs at least one row, which each Print
 * method checks before calling it, and Run clears WrittenFile at every call.
 */
#include "receivables/statistics_reports.h"

#include <QDate>
#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

#include "common/program_folder.h"
#include "common/text_utils.h"
#include "receivables/statistics.h"
#include "reportengine/designer_window.h"
#include "reportengine/report_job.h"

namespace quorvin::receivables {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Reads every row into memory; each row gets exactly as many values as there are column names.
ReportRows RowsOf(QSqlQuery q) {
    ReportRows r;
    r.columns = store::ColumnNames(q);
    while (q.next()) {
        QVariantList row;
        row.reserve(r.columns.size());
        for (int c = 0; c < r.columns.size(); ++c) row << q.value(c);
        r.rows.push_back(std::move(row));
    }
    return r;
}

void DefineRecord(report::ReportJob& job, const ReportRows& data, size_t i) {
    for (int c = 0; c < data.columns.size(); ++c) {
        const QVariant& v = data.rows[i][c];
        // NULL values are defined as empty text, so report fields never receive a null variant.
        job.DefineField(data.columns[c], v.isNull() ? QVariant(QString()) : v);
    }
}

// Defines the variables and the first record, prints every record and the rows after the table.
int PrintAll(report::ReportJob& job, const ReportRows& data, bool withBox) {
    int rc = job.Print();
    const size_t count = data.rows.size();
    // The loop stops at the first code other than kOk; the progress percent is (i + 1) / count, so
    // record 3 of 4 shows 75.
    for (size_t i = 0; rc == report::kOk && i < count; ++i) {
        DefineRecord(job, data, i);
        // kPageFull means the record did not fit: Print starts a new page and the same record is
        // tried again; any other code ends the retry.
        while ((rc = job.PrintFields()) == report::kPageFull && (rc = job.Print()) == report::kOk) {
        }
        if (withBox)
            job.SetBoxText(S("Einen Moment bitte!"), int(std::lround(double(i + 1) / count * 100)));
    }
    while (rc == report::kOk && (rc = job.PrintFieldsEnd()) == report::kPageFull) rc = job.Print();
    return rc;
}

}  // namespace

ReportRows OpenItemRows(store::Database& db) {
    return RowsOf(db.Query(S("SELECT * FROM rechnungen WHERE (r4 = 0) ORDER by id DESC")));
}

ReportRows YearlyInvoiceRows(store::Database& db, int year) {
    return RowsOf(db.Query(S("SELECT * FROM rechnungen WHERE (r1 >= :von) AND (r1 < :bis) "
                             "ORDER BY r1, rn"),
                           {{S(":von"), QDate(year, 1, 1)}, {S(":bis"), QDate(year + 1, 1, 1)}}));
}

ReportRows SalesJournalRows(store::Database& db, int year) {
    ReportRows r;
    r.columns = QStringList{
        S("datum"),  S("zahlungseingang"), S("rechnungen.id"), S("steuer.id"), S("renr"),
        S("kdnr"),   S("kunde"),           S("betrag"),        S("mahngeb"),   S("nettobetrag"),
        S("status"), S("satz1"),           S("satz2"),         S("StatusText")};
    // Field names with a point are no names to the expressions: the keys go without it.
    r.columns[2] = S("rechnungen_id");
    r.columns[3] = S("steuer_id");
    // Values are pushed in the order of `columns`, so a new field must go at the same position in
    // both lists; StatusText carries the state as text.
    for (const JournalRow& j : SalesJournal(db, year)) {
        r.rows.push_back({j.date, j.bookingText, j.invoiceKey, j.journalKey, j.number,
                          j.customerNumber, j.customer, j.gross, j.fees, j.net, j.state, j.vat1,
                          j.vat2, JournalStateText(j.state)});
    }
    return r;
}

StatisticsReports::StatisticsReports(AppContext& ctx, QWidget* parent)
    : ctx_(ctx), parent_(parent) {}

bool StatisticsReports::PrintOpenItems() {
    const ReportRows data = OpenItemRows(ctx_.db);
    if (data.rows.empty()) {
        ctx_.ui.ShowNotice(S("Keine Daten zum anzeigen vorhanden! Alle Rechnungen sind bezahlt!"));
        return false;
    }
    return Run(data, S("Offene_Posten.lst"), S("Offene Posten Liste"), {});
}

bool StatisticsReports::PrintYearlyInvoices(int year) {
    const ReportRows data = YearlyInvoiceRows(ctx_.db, year);
    if (data.rows.empty()) {
        ctx_.ui.ShowNotice(QString::fromUtf16(kNoDataYear));
        return false;
    }
    return Run(data, S("Statistik_Jahr.lst"), S("Jahresstatistik"), QString::number(year));
}

bool StatisticsReports::PrintSalesJournal(int year) {
    const ReportRows data = SalesJournalRows(ctx_.db, year);
    if (data.rows.empty()) {
        ctx_.ui.ShowNotice(
            S("Keine Daten zum Anzeigen vorhanden! Wählen Sie bitte ein anderes Jahr!"));
        return false;
    }
    return Run(data, S("RAB.lst"), S("RAB Quorvin"), QString::number(year));
}

bool StatisticsReports::Run(const ReportRows& data, const QString& templateName,
                            const QString& jobTitle, const QString& year) {
    // Cleared first, so a failed or cancelled run reports no file.
    writtenFile_.clear();
    const QString path = ctx_.folder.File(S("Vorlagen/") + templateName);
    // Used for both the designer preview and the real job; DefineRecord with index 0 requires at
    // least one row.
    auto define = [&](report::ReportJob& job) {
        job.DefineVariable(S("Jahr"), year);
        job.DefineVariable(S("Währung"), ctx_.currencySymbol);
        job.DefineVariable(S("Druckdatum"), GermanDate(QDate::currentDate()));
        job.DefineVariable(S("Titel"), jobTitle);
        DefineRecord(job, data, 0);
    };

    // The designer only opens for interactive runs; with a PDF folder set it is skipped even in
    // designer mode.
    if (ctx_.designerMode && pdfFolder_.isEmpty()) {
        report::TemplateDesigner designer(
            path,
            [&](const QString& text) -> std::shared_ptr<const report::LaidOutDocument> {
                report::ReportJob preview;
                define(preview);
                if (preview.StartWithText(text, path, report::Target::Memory) != report::kOk)
                    throw *preview.Error();
                if (PrintAll(preview, data, false) != report::kOk || preview.End() != report::kOk)
                    throw *preview.Error();
                return preview.Document();
            },
            parent_);
        designer.setWindowTitle(S("Bearbeitung Vorlage"));
        designer.exec();
    }

    report::ReportJob job(parent_);
    define(job);
    job.SetJobName(jobTitle);
    job.SetParameter(S("PDF.Title"), jobTitle);
    job.SetParameter(S("PDF.Author"), S("Quorvin"));
    const bool toPdf = !pdfFolder_.isEmpty();
    if (toPdf) {
        // Example: "Statistik_Jahr.lst" gives "Statistik_Jahr.pdf"; everything from the first
        // point on is replaced.
        job.SetParameter(S("Export.File"),
                         templateName.section(QLatin1Char('.'), 0, 0) + S(".pdf"));
        job.SetParameter(S("Export.Path"), pdfFolder_ + QLatin1Char('/'));
        job.SetParameter(S("Export.Quiet"), S("1"));
    }
    // PDF runs start without a progress box and preview runs with a cancelable one, matching the
    // withBox argument passed to PrintAll below.
    const int started =
        toPdf ? job.Start(path, report::Target::Pdf, report::ProgressBox::None, jobTitle)
              : job.Start(path, report::Target::Preview, report::ProgressBox::WithCancel, jobTitle);
    if (started != report::kOk) {
        ctx_.ui.ShowNotice(job.ErrorMessage());
        return false;
    }
    if (onStarted_) onStarted_(job);
    const int rc = PrintAll(job, data, !toPdf);
    if (rc != report::kOk) {
        // End(false) closes the failed job; a cancel by the user ends without a notice.
        job.End(false);
        if (rc != report::kCancelled) ctx_.ui.ShowNotice(job.ErrorMessage());
        return false;
    }
    if (job.End() != report::kOk) {
        ctx_.ui.ShowNotice(job.ErrorMessage());
        return false;
    }
    if (toPdf) {
        writtenFile_ = job.WrittenFile();
    } else {
        job.PreviewDisplay(parent_);
        // The preview's files are removed once it has been displayed.
        job.PreviewDeleteFiles();
    }
    return true;
}

}  // namespace quorvin::receivables
