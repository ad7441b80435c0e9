#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace quorvin::devices {

// What the label printers say about a job they were handed.
enum class LabelJobState { Waiting, Printing, Done, Failed };

struct LabelJobStatus {
    LabelJobState state = LabelJobState::Waiting;
    QString text;  // the printer's reason, when it gives one
};

// The printer queues of the system that labels go to.
class LabelQueue {
  public:
    virtual ~LabelQueue() = default;
    // False when the print service does not answer at all.
    virtual bool Reachable() = 0;
    virtual QStringList Queues() = 0;
    // The system's default queue, or empty.
    virtual QString DefaultQueue() = 0;
    // Hands a PDF file to the queue; the job id, or 0 with `error` set.
    virtual int Submit(const QString& queue, const QString& pdfFile, const QString& title,
                       QString* error) = 0;
    virtual LabelJobStatus Status(const QString& queue, int job) = 0;
};

// The queues of the CUPS server (the one $CUPS_SERVER names, else the system's).
std::unique_ptr<LabelQueue> MakeCupsLabelQueue();

// The queue to offer first: one whose name holds one of `hints` (case ignored), else the
// default queue, else the first.
QString PreferredQueue(LabelQueue& queue, const QStringList& hints);

// Shown when a label is to be printed and no printer queue is there.
extern const QString kNoLabelPrinter;

}  // namespace quorvin::devices
