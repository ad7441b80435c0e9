#pragma once

#include <QDateTime>
#include <functional>

#include "common/app_context.h"
#include "invoicing/document_printing.h"
#include "receivables/dunning.h"

namespace quorvin::receivables {

// The dunning letter through the report engine (Vorlagen/Mahnung.lst or Mahnung_1.lst): the
// invoice's company and customer variables, the letter's figures after this step and the
// GiroCode for the open amount.
class DunningLetterPrinter final : public DunningLetterOutput {
  public:
    explicit DunningLetterPrinter(AppContext& ctx, QWidget* parentWindow = nullptr);

    bool Print(const DunningLetter& letter) override;
    std::optional<QString> Export(const DunningLetter& letter) override;

    // The folder of the mail PDFs (the temporary folder unless set).
    void SetExportFolder(const QString& folder) { exportFolder_ = folder; }
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    // The underlying document printer: its hooks and the values of the last job.
    invoicing::DocumentPrinter& Printer() { return printer_; }

    invoicing::DocumentData LetterData(const DunningLetter& letter, bool mailMode);

  private:
    invoicing::DocumentPrinter::JobSetup Setup(const DunningLetter& letter) const;
    QDateTime Now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

    AppContext& ctx_;
    invoicing::DocumentPrinter printer_;
    QString exportFolder_;
    std::function<QDateTime()> now_;
};

}  // namespace quorvin::receivables
