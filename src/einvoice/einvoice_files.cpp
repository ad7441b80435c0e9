#include "einvoice/einvoice_files.h"

#include <QFile>

#include "common/app_context.h"
#include "common/program_folder.h"
#include "einvoice/cii_writer.h"
#include "einvoice/zugferd_pdf.h"
#include "invoicing/document_printing.h"
#include "store/database.h"

namespace quorvin::einvoice {

QString MissingItemsMessage(const QStringList& missing) {
    QString text = QStringLiteral("Die E-Rechnung kann nicht erstellt werden, es fehlen Angaben:");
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
        out.notFound = true;
        return out;
    }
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
    const std::optional<QString> pdf = plainPdf ? plainPdf() : std::nullopt;
    if (!pdf) {
        out.message = QStringLiteral("Das PDF der Rechnung konnte nicht erstellt werden.");
        return out;
    }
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

}  // namespace quorvin::einvoice
