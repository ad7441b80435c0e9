/*
 * Builds e-invoice files for booked invoices and credit notes, and saves them where the user
 * chooses. MakeEInvoice loads the document and refuses with a list of missing items if data is
 * incomplete. Otherwise it writes the CII XML and either returns it as is for XRechnung or, for
 * Factur-X, embeds it into the PDF that the PlainPdf callback exports. InvoicePdf supplies such a
 * callback by printing the invoice in export mode. SaveEInvoice proposes a name and file type from
 * the customer's form, lets the picked file type decide the form, and writes the bytes atomically.
 */
#include "einvoice/einvoice_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>

#include "common/app_context.h"
#include "common/program_folder.h"
#include "common/ui.h"
#include "einvoice/cii_writer.h"
#include "einvoice/mail_form.h"
#include "einvoice/zugferd_pdf.h"
#include "invoicing/document_printing.h"
#include "store/database.h"

namespace quorvin::einvoice {

QString MissingItemsMessage(const QStringList& missing) {
    QString text = QStringLiteral("Die E-Rechnung kann nicht erstellt werden, es fehlen Angaben:");
    // Each item goes on its own dashed line, so {"IBAN", "Leitweg-ID"} gives the heading followed
    // by two lines.
    for (const QString& m : missing) text += QStringLiteral("\n– ") + m;
    return text;
}

EInvoiceFile MakeEInvoice(store::Database& db, const Settings& settings, const QString& dataFolder,
                          DocumentKind kind, qint64 number, Form form, const PlainPdf& plainPdf) {
    EInvoiceFile out;
    const Loaded loaded = kind == DocumentKind::Invoice
                              ? LoadInvoice(db, settings, dataFolder, number)
                              : LoadCreditNote(db, settings, dataFolder, number);
    if (!loaded.error.isEmpty()) {
        out.message = loaded.error;
        // notFound is set for any load error, so callers can tell it apart from incomplete data,
        // which leaves it false.
        out.notFound = true;
        return out;
    }
    // The check runs before any XML or PDF is made, so incomplete data never triggers the PDF
    // export.
    const QStringList missing = MissingItems(loaded.document, form);
    if (!missing.isEmpty()) {
        out.message = MissingItemsMessage(missing);
        return out;
    }
    const QByteArray xml = WriteCii(loaded.document, form);
    const QString base =
        (kind == DocumentKind::Invoice ? QStringLiteral("Rechnung_")
                                       : QStringLiteral("Gutschrift_")) +
        QString(loaded.document.number).replace(QLatin1Char('/'), QLatin1Char('-'));
    if (form == Form::XRechnung) {
        out.bytes = xml;
        out.fileName = base + QStringLiteral(".xml");
        out.ok = true;
        return out;
    }
    // An empty callback counts as a failed export; the callback is called only for Factur-X and
    // only after all checks pass.
    const std::optional<QString> pdf = plainPdf ? plainPdf() : std::nullopt;
    if (!pdf) {
        out.message = QStringLiteral("Das PDF der Rechnung konnte nicht erstellt werden.");
        return out;
    }
    // The ZUGFeRD PDF goes to a sibling file, is read into memory and then deleted; the exported
    // plain PDF stays where the callback put it.
    const QString target = *pdf + QStringLiteral(".zugferd");
    QString error;
    if (!MakeZugferdPdf(*pdf, xml, target, &error)) {
        out.message = error;
        return out;
    }
    QFile f(target);
    if (!f.open(QIODevice::ReadOnly)) {
        out.message = QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(target);
        return out;
    }
    out.bytes = f.readAll();
    f.close();
    QFile::remove(target);
    out.fileName = base + QStringLiteral(".pdf");
    out.ok = true;
    return out;
}

PlainPdf InvoicePdf(AppContext& ctx, qint64 invoiceNumber) {
    // The lambda holds a reference to ctx, which must outlive it; the invoice number is mapped to
    // its row id only when the callback runs, and an unknown number yields nullopt.
    return [&ctx, invoiceNumber]() -> std::optional<QString> {
        const QVariant key =
            ctx.db.Scalar(QStringLiteral("SELECT id FROM rechnungen WHERE rn = :rn"),
                          {{QStringLiteral(":rn"), invoiceNumber}});
        if (!key.isValid()) return std::nullopt;
        invoicing::DocumentPrinter printer(ctx);
        if (!printer.PrintInvoice(key.toLongLong(), invoicing::PrintMode::Export))
            return std::nullopt;
        return printer.ExportedPath();
    };
}

bool SaveEInvoice(AppContext& ctx, DocumentKind kind, qint64 number, const PlainPdf& plainPdf) {
    const Loaded loaded =
        kind == DocumentKind::Invoice
            ? LoadInvoice(ctx.db, ctx.settings, ctx.folder.DataFolder(), number)
            : LoadCreditNote(ctx.db, ctx.settings, ctx.folder.DataFolder(), number);
    if (!loaded.error.isEmpty()) {
        ctx.ui.ShowNotice(loaded.error);
        return false;
    }
    const QVariant customer =
        kind == DocumentKind::Invoice
            ? ctx.db.Scalar(QStringLiteral("SELECT kunde FROM rechnungen WHERE rn = :n"),
                            {{QStringLiteral(":n"), number}})
            : ctx.db.Scalar(QStringLiteral("SELECT kdid FROM gutschriften WHERE gutschr_nr = :n"),
                            {{QStringLiteral(":n"), number}});
    const bool xml = CustomerEInvoiceForm(ctx.db, customer.toLongLong()) == CustomerForm::XRechnung;
    const QString name =
        (kind == DocumentKind::Invoice ? QStringLiteral("Rechnung_")
                                       : QStringLiteral("Gutschrift_")) +
        QString(loaded.document.number).replace(QLatin1Char('/'), QLatin1Char('-')) +
        (xml ? QStringLiteral(".xml") : QStringLiteral(".pdf"));
    const QString pdfFilter = QStringLiteral("ZUGFeRD-Rechnung (PDF mit XML) (*.pdf)");
    const QString xmlFilter = QStringLiteral("XRechnung (XML) (*.xml)");
    const auto path = ctx.ui.ChooseSaveFile(
        QStringLiteral("E-Rechnung speichern"),
        xml ? xmlFilter + QStringLiteral(";;") + pdfFilter
            : pdfFilter + QStringLiteral(";;") + xmlFilter,
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name));
    if (!path || path->isEmpty()) return false;
    // The path's extension, not the chosen filter, decides the form: any path not ending in .xml,
    // case ignored, gives Factur-X.
    const Form form = path->endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? Form::XRechnung
                                                                                 : Form::FacturX;
    const EInvoiceFile made =
        MakeEInvoice(ctx.db, ctx.settings, ctx.folder.DataFolder(), kind, number, form, plainPdf);
    if (!made.ok) {
        ctx.ui.ShowNotice(made.message);
        return false;
    }
    // QSaveFile replaces the target only on commit, so a failed or short write leaves an existing
    // file as it was.
    QSaveFile out(*path);
    if (!out.open(QIODevice::WriteOnly) || out.write(made.bytes) != made.bytes.size() ||
        !out.commit()) {
        ctx.ui.ShowNotice(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                              .arg(QDir::toNativeSeparators(*path), out.errorString()));
        return false;
    }
    return true;
}

}  // namespace quorvin::einvoice
