#pragma once

#include <QHash>
#include <QString>

#include "devices/label_queue.h"

namespace quorvin::devices {

// The DYMO label program's commands and answers, carried out by us: the label file is one of
// our label templates (objects "Barcode" and "TEXT" are its fields), printed through the chosen
// printer queue. "status" holds "READY" when idle and "BUSY …" while the printer works on the
// last label; "LASTERROR" the text of the last error, empty when there was none.
class DymoLabelProgram {
  public:
    explicit DymoLabelProgram(LabelQueue& queue) : queue_(queue) {}

    void SetPrinterQueue(const QString& name) { queueName_ = name; }
    const QString& PrinterQueue() const { return queueName_; }

    // One macro command: "Open(file)", "SetObjectText(Barcode,text)", "SetObjectText(TEXT,text)",
    // "Copies(n)", "Print", "Hide", "Show, Restore", "Exit". False with LASTERROR set when it
    // failed.
    bool Execute(const QString& command);
    QString Request(const QString& item);

    int LastJob() const { return job_; }

  private:
    bool Fail(const QString& why);

    LabelQueue& queue_;
    QString queueName_;
    QString file_;
    QHash<QString, QString> objects_;
    int copies_ = 1;
    int job_ = 0;
    bool jobOpen_ = false;
    QString lastError_;
};

// The DYMO label types: caption, label file in data/.
struct DymoLabelType {
    QString caption;
    QString file;
};
const std::vector<DymoLabelType>& DymoLabelTypes();

}  // namespace quorvin::devices
