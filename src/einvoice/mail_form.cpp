/*
 * Decides per customer which e-invoice form their mail carries, and turns the exported PDF of a
 * booked document into it. CustomerEInvoiceForm reads the explicit choice or falls back on a
 * non-empty k3 column, and CustomerGetsXRechnung adds the leitweg_id rule. MakeMailForm writes the
 * XRechnung XML beside the PDF, replaces the PDF with its ZUGFeRD version, and removes both on
 * failure. MailFormHook adapts it to the printer's export hook by looking up customer and number
 * from the invoice row id.
 */
#include "einvoice/mail_form.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/app_context.h"
#include "common/program_folder.h"
#include "common/ui.h"
#include "einvoice/einvoice_files.h"
#include "store/database.h"

namespace quorvin::einvoice {

CustomerForm CustomerEInvoiceForm(store::Database& db, qint64 customerKey) {
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM kunden WHERE id = :id"),
                           {{QStringLiteral(":id"), customerKey}});
    // An unknown customer gets no e-invoice, so its mail keeps the plain PDF.
    if (!q.next()) return CustomerForm::None;
    // Looking the column up by name lets a table without erechnung fall through to the k3 rule.
    const int column = q.record().indexOf(QStringLiteral("erechnung"));
    const QVariant chosen = column < 0 ? QVariant() : q.value(column);
    // Null or blank means no choice; other values are read with toInt, so anything but 1 or 2,
    // including non-numeric text read as 0, gives None.
    if (!chosen.isNull() && !chosen.toString().trimmed().isEmpty()) {
        switch (chosen.toInt()) {
            case 1:
                return CustomerForm::Zugferd;
            case 2:
                return CustomerForm::XRechnung;
            default:
                return CustomerForm::None;
        }
    }
    const bool business =
        !q.value(q.record().indexOf(QStringLiteral("k3"))).toString().trimmed().isEmpty();
    return business ? CustomerForm::Zugferd : CustomerForm::None;
}

bool CustomerGetsXRechnung(store::Database& db, qint64 customerKey) {
    const CustomerForm form = CustomerEInvoiceForm(db, customerKey);
    if (form == CustomerForm::XRechnung) return true;
    // A Zugferd customer with a non-empty leitweg_id still gets the XML; the row is read again
    // because CustomerEInvoiceForm does not return it.
    if (form == CustomerForm::None) return false;
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM kunden WHERE id = :id"),
                           {{QStringLiteral(":id"), customerKey}});
    if (!q.next()) return false;
    const int column = q.record().indexOf(QStringLiteral("leitweg_id"));
    return column >= 0 && !q.value(column).toString().trimmed().isEmpty();
}

namespace {

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    // True only if opening, a complete write and the commit all succeed; otherwise the target
    // keeps its previous content.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

}  // namespace

bool MakeMailForm(AppContext& ctx, DocumentKind kind, qint64 number, qint64 customerKey,
                  const QString& pdf, QStringList& more) {
    // True with nothing done lets the mail go out with the plain PDF.
    if (CustomerEInvoiceForm(ctx.db, customerKey) == CustomerForm::None) return true;
    const QString notSent = kind == DocumentKind::Invoice
                                ? QStringLiteral("\n\nDie Rechnung wurde nicht versendet.")
                                : QStringLiteral("\n\nDie Gutschrift wurde nicht versendet.");
    const QString folder = ctx.folder.DataFolder();
    QString failure;
    QString xmlPath;
    // The XML first: its rules ask for more (the Leitweg-ID), and it needs no PDF.
    if (CustomerGetsXRechnung(ctx.db, customerKey)) {
        const EInvoiceFile xml =
            MakeEInvoice(ctx.db, ctx.settings, folder, kind, number, Form::XRechnung, {});
        // Named like the PDF it goes with, so that two mails never share one file.
        const QString path = QFileInfo(pdf).path() + QLatin1Char('/') +
                             QFileInfo(pdf).completeBaseName() + QStringLiteral(".xml");
        if (!xml.ok)
            failure = xml.message;
        else if (!WriteAll(path, xml.bytes))
            failure = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path);
        else
            xmlPath = path;
    }
    if (failure.isEmpty()) {
        // The XRechnung customer gets the ZUGFeRD PDF as well: its XML is EN 16931 too.
        const EInvoiceFile made =
            MakeEInvoice(ctx.db, ctx.settings, folder, kind, number, Form::FacturX,
                         [pdf]() -> std::optional<QString> { return pdf; });
        if (!made.ok)
            failure = made.message;
        else if (!WriteAll(pdf, made.bytes))
            failure = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(pdf);
    }
    if (failure.isEmpty()) {
        if (!xmlPath.isEmpty()) more << xmlPath;
        return true;
    }
    // The PDF and any XML already written are deleted so the caller finds nothing to send.
    QFile::remove(pdf);
    if (!xmlPath.isEmpty()) QFile::remove(xmlPath);
    ctx.ui.ShowNotice(failure + notSent);
    return false;
}

std::function<bool(qint64, const QString&, QStringList&)> MailFormHook(AppContext& ctx) {
    return [&ctx](qint64 invoiceKey, const QString& pdf, QStringList& more) {
        QSqlQuery q =
            ctx.db.Query(QStringLiteral("SELECT kunde, rn FROM rechnungen WHERE id = :id"),
                         {{QStringLiteral(":id"), invoiceKey}});
        if (!q.next()) return true;
        // Column 0 is kunde, the customer key, and column 1 is rn, the invoice number.
        return MakeMailForm(ctx, DocumentKind::Invoice, q.value(1).toLongLong(),
                            q.value(0).toLongLong(), pdf, more);
    };
}

}  // namespace quorvin::einvoice
