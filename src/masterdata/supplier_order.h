#pragma once

#include <QDate>
#include <functional>
#include <vector>

#include "common/app_context.h"
#include "invoicing/document_printing.h"

namespace quorvin::masterdata {

// The order document of a supplier's open reorder entries through the report engine
// (Vorlagen/lieferant.lst or lieferant_1.lst): a DIN 5008 letter with one line per entry.
class SupplierOrderPrinter {
  public:
    explicit SupplierOrderPrinter(AppContext& ctx, QWidget* parentWindow = nullptr);

    // Prints the open entries of the supplier: as mail the quiet PDF export into this run's
    // private temporary folder (ExportedPath()), else the interactive print. With `onlyIds` the
    // document holds only those of the open entries. True when a document was produced.
    bool PrintSupplierOrder(qint64 supplierId, bool asMail,
                            const std::vector<qint64>& onlyIds = {});
    QString ExportedPath() const { return exportedPath_; }

    invoicing::DocumentData OrderData(qint64 supplierId, const std::vector<qint64>& onlyIds);
    void SetToday(std::function<QDate()> today) { today_ = std::move(today); }
    // The underlying document printer: its hooks and the values of the last job.
    invoicing::DocumentPrinter& Printer() { return printer_; }

  private:
    AppContext& ctx_;
    invoicing::DocumentPrinter printer_;
    QString exportedPath_;
    std::function<QDate()> today_;
};

}  // namespace quorvin::masterdata
