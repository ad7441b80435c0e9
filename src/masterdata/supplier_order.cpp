/*
 * Collects the data for a supplier's order document and prints it or exports it as PDF. OrderData
 * selects the supplier's reorder entries with bestellt = '0', joined with its sixteen l-columns,
 * and turns each kept row into one record of text values. It then adds the sender variables, the
 * customer number, a recipient block, the fixed texts and the order date. PrintSupplierOrder
 * returns false when no entry is left. Otherwise it passes the data and a job setup to
 * DocumentPrinter, either as a quiet PDF export whose path ExportedPath then returns, or as an
 * interactive print.
 */
#include "masterdata/supplier_order.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/text_utils.h"
#include "store/database.h"
#include "store/sender_data.h"

namespace quorvin::masterdata {

using invoicing::ReportValue;
using invoicing::ReportValues;
using report::VarType;

namespace {

// Converts UTF-8 literals so that the umlauts in the texts and variable names come through intact.
QString S(const char* text) { return QString::fromUtf8(text); }

}  // namespace

SupplierOrderPrinter::SupplierOrderPrinter(AppContext& ctx, QWidget* parentWindow)
    : ctx_(ctx), printer_(ctx, parentWindow) {}

invoicing::DocumentData SupplierOrderPrinter::OrderData(qint64 supplierId,
                                                        const std::vector<qint64>& onlyIds) {
    store::Database& db = ctx_.db;
    invoicing::DocumentData d;
    QStringList supplierColumns;
    // Builds "lieferanten.l1" up to "lieferanten.l16" for the select list.
    for (int i = 1; i <= 16; ++i) supplierColumns << S("lieferanten.l%1").arg(i);
    QSqlQuery q = db.Query(
        S("SELECT lieferanten.id AS lieferanten_id, bestellungen.id AS bestellungen_id, "
          "bestellungen.lieferant_id, bestellungen.datum, bestellungen.lieferant, "
          "bestellungen.artikel, bestellungen.menge, bestellungen.bestellt, %1 "
          "FROM lieferanten INNER JOIN bestellungen ON lieferanten.id = bestellungen.lieferant_id "
          "WHERE bestellungen.bestellt = '0' AND lieferanten.id = :id ORDER BY bestellungen.id")
            .arg(supplierColumns.join(S(", "))),
        {{S(":id"), supplierId}});
    const QStringList names = store::ColumnNames(q);
    d.recordColumns << names;
    QString customerNumber, recipient;
    while (q.next()) {
        // Column 1 is the entry's bestellungen id, which onlyIds is matched against; an empty
        // onlyIds keeps every open entry.
        const qint64 entry = q.value(1).toLongLong();
        if (!onlyIds.empty() && std::find(onlyIds.begin(), onlyIds.end(), entry) == onlyIds.end())
            continue;
        ReportValues record;
        for (int i = 0; i < names.size(); ++i) {
            const QString name = names[i];
            // The web-shop password stays out of every document.
            const bool secret = name == QLatin1String("l15");
            // Null values and the password column both become an empty text, so every value in a
            // record has the type Text.
            record.push_back({name,
                              secret || q.value(i).isNull() ? QVariant(QString()) : q.value(i),
                              VarType::Text});
        }
        // Customer number and recipient come from the first kept entry; the WHERE clause gives all
        // rows the same supplier. The recipient is l2, l3, l6 and l7 on four lines.
        if (d.records.empty()) {
            auto col = [&](const char* name) { return q.value(S(name)).toString(); };
            customerNumber = col("l13");
            recipient =
                QStringList{col("l2"), col("l3"), col("l6"), col("l7")}.join(QLatin1Char('\n'));
        }
        d.records.push_back(std::move(record));
    }

    const store::SenderData sender = store::LoadSenderData(db);
    for (ReportValue v : invoicing::CompanyVariables(sender, ctx_.folder)) {
        // In the sender line for the window envelope each " * " becomes one space, e.g. "Firma *
        // Weg 1 * Ort" becomes "Firma Weg 1 Ort".
        if (v.name == QLatin1String("Absender_Brieffenster"))
            v.value = v.value.toString().replace(S(" * "), S(" "));
        d.variables.push_back(v);
    }
    const bool logo = ctx_.settings.ReadSettingBool(S("Design"), S("Logo"));
    // The Logo setting is passed as the text "True" or "False" with the Boolean type.
    d.variables.push_back({S("Logodruck"), logo ? S("True") : S("False"), VarType::Boolean});
    d.variables.push_back({S("Kundennummer"), customerNumber, VarType::Text});
    d.variables.push_back({S("Rechnungsempfänger"), recipient, VarType::Text});
    // The barcode carries the supplier id, e.g. supplier 42 gives "42".
    d.variables.push_back({S("Barcode"), QString::number(supplierId), VarType::Barcode});
    d.variables.push_back(
        {S("Einleitungsstext"),
         S("Wir möchten heute eine Bestellung zu den vereinbarten Konditionen durchführen."),
         VarType::Text});
    d.variables.push_back({S("Abschlusstext"),
                           S("Bitte informieren Sie uns wenn die Bestellung nicht ausgeführt "
                             "werden kann!\n\nVielen Dank im Voraus!\n"),
                           VarType::Text});
    d.variables.push_back(
        {S("Bestelldatum"), GermanDate(today_ ? today_() : QDate::currentDate()), VarType::Text});
    return d;
}

bool SupplierOrderPrinter::PrintSupplierOrder(qint64 supplierId, bool asMail,
                                              const std::vector<qint64>& onlyIds) {
    // Cleared first, so a failed run or a plain print never leaves the path of an earlier export
    // behind.
    exportedPath_.clear();
    const invoicing::DocumentData data = OrderData(supplierId, onlyIds);
    // No open entry, or none of the requested ones still open, means no document and false.
    if (data.records.empty()) return false;
    QString first;
    for (const ReportValue& v : data.records.front())
        if (v.name == QLatin1String("bestellungen_id")) first = v.value.toString();

    invoicing::DocumentPrinter::JobSetup setup;
    setup.templatePath =
        ctx_.folder.File(S("Vorlagen/lieferant") + store::TemplateSuffix(ctx_.db) + S(".lst"));
    setup.jobName = S("Bestellung") + first;
    setup.jobTitle = S("Bestellung") + first;
    setup.progressText = S("Einen Moment bitte!\n\nGeneriere Dokument...");
    setup.startFailure = S("Fehler beim Start des Designers. Bitte beim Support melden!");
    setup.designerStep = ctx_.designerMode;
    if (asMail) {
        setup.exportMode = true;
        setup.pdfTitle = S("Bestellung");
        setup.exportFile = S("Bestellung") + first + S(".pdf");
        setup.exportFolder = printer_.PrivateTempFolder() + QLatin1Char('/');
    }
    if (!printer_.Run(data, setup)) return false;
    if (asMail) {
        exportedPath_ = printer_.ExportedPath();
        // As mail, the run counts as successful only when the printer reports a non-empty export
        // path.
        return !exportedPath_.isEmpty();
    }
    return true;
}

}  // namespace quorvin::masterdata
