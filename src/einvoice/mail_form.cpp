#include "einvoice/mail_form.h"

#include <QFile>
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
    if (!q.next()) return CustomerForm::None;
    const int column = q.record().indexOf(QStringLiteral("erechnung"));
    const QVariant chosen = column < 0 ? QVariant() : q.value(column);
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

std::function<bool(qint64, const QString&)> MailFormHook(AppContext& ctx) {
    return [&ctx](qint64 invoiceKey, const QString& pdf) {
        QSqlQuery q =
            ctx.db.Query(QStringLiteral("SELECT kunde, rn FROM rechnungen WHERE id = :id"),
                         {{QStringLiteral(":id"), invoiceKey}});
        if (!q.next() ||
            CustomerEInvoiceForm(ctx.db, q.value(0).toLongLong()) == CustomerForm::None)
            return true;
        // The XRechnung customer gets the ZUGFeRD PDF as well: its XML is EN 16931 too.
        const EInvoiceFile made =
            MakeEInvoice(ctx.db, ctx.settings, ctx.folder.DataFolder(), DocumentKind::Invoice,
                         q.value(1).toLongLong(), Form::FacturX,
                         [pdf]() -> std::optional<QString> { return pdf; });
        QSaveFile out(pdf);
        if (made.ok && out.open(QIODevice::WriteOnly) &&
            out.write(made.bytes) == made.bytes.size() && out.commit())
            return true;
        QFile::remove(pdf);
        ctx.ui.ShowNotice(
            (made.ok ? QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(pdf)
                     : made.message) +
            QStringLiteral("\n\nDie Rechnung wurde nicht versendet."));
        return false;
    };
}

}  // namespace quorvin::einvoice
