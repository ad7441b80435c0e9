/*
 * Implements LabelQueue on the CUPS client library. The class sits in an anonymous namespace and
 * is reached only through MakeCupsLabelQueue. Every method makes its own request on the default
 * CUPS connection and keeps no state between calls, so queue lists and job states are always read
 * fresh. PreferredQueue works on any LabelQueue and picks which of its queues to offer first.
 */
#include "devices/label_queue.h"

#include <cups/cups.h>

#include <QFile>

namespace quorvin::devices {

const QString kNoLabelPrinter = QStringLiteral(
    "Es ist kein Etikettendrucker eingerichtet. Bitte richten Sie den Drucker in der "
    "Druckerverwaltung des Systems (CUPS) ein und versuchen Sie es erneut.");

namespace {

class CupsLabelQueue final : public LabelQueue {
  public:
    // Opens a blocking connection to the server and port that the CUPS configuration names, with a
    // 5000 ms timeout, and closes it at once. Only whether something answers is tested.
    bool Reachable() override {
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, 5000, nullptr);
        if (!http) return false;
        httpClose(http);
        return true;
    }

    // Destinations with an instance are skipped, so each printer appears under its base name only;
    // removeDuplicates drops any name that still repeats.
    QStringList Queues() override {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        QStringList names;
        for (int i = 0; i < count; ++i) {
            if (dests[i].instance) continue;
            names << QString::fromUtf8(dests[i].name);
        }
        // The list is freed only after every name has been copied into a QString.
        cupsFreeDests(count, dests);
        names.removeDuplicates();
        return names;
    }

    QString DefaultQueue() override {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        QString name;
        // A null name asks cupsGetDest for the default destination within the list; with no
        // default the result stays empty.
        if (cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, dests))
            name = QString::fromUtf8(d->name);
        cupsFreeDests(count, dests);
        return name;
    }

    int Submit(const QString& queue, const QString& pdfFile, const QString& title,
               QString* error) override {
        cups_option_t* options = nullptr;
        // States the format outright, so CUPS does not have to detect that the file is a PDF.
        int count = cupsAddOption("document-format", "application/pdf", 0, &options);
        // The file path is encoded for the local file system; the queue name and title are passed
        // as UTF-8.
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(),
                                       QFile::encodeName(pdfFile).constData(),
                                       title.toUtf8().constData(), count, options);
        cupsFreeOptions(count, options);
        // CUPS answers 0 on failure. Any result of 0 or below becomes 0, and `error` gets the last
        // CUPS message.
        if (job <= 0 && error) *error = QString::fromUtf8(cupsLastErrorString());
        return job > 0 ? job : 0;
    }

    // Asks for all jobs of the queue, finished ones included, so a completed job can still be
    // found. A job id missing from that list stays Failed with the "no longer known" text.
    LabelJobStatus Status(const QString& queue, int job) override {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0,
                                       CUPS_WHICHJOBS_ALL);
        LabelJobStatus status{
            LabelJobState::Failed,
            QStringLiteral("Der Druckauftrag %1 ist nicht mehr bekannt.").arg(job)};
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id != job) continue;
            // Held jobs count as waiting. Stopped, canceled and aborted jobs all count as failed,
            // each with its own text.
            switch (jobs[i].state) {
                case IPP_JSTATE_PENDING:
                case IPP_JSTATE_HELD:
                    status = {LabelJobState::Waiting, QStringLiteral("wartet auf den Drucker")};
                    break;
                case IPP_JSTATE_PROCESSING:
                    status = {LabelJobState::Printing, QStringLiteral("wird gedruckt")};
                    break;
                case IPP_JSTATE_COMPLETED:
                    status = {LabelJobState::Done, QStringLiteral("gedruckt")};
                    break;
                case IPP_JSTATE_STOPPED:
                    status = {LabelJobState::Failed, QStringLiteral("Der Drucker ist angehalten.")};
                    break;
                case IPP_JSTATE_CANCELED:
                    status = {LabelJobState::Failed,
                              QStringLiteral("Der Druckauftrag wurde abgebrochen.")};
                    break;
                case IPP_JSTATE_ABORTED:
                    status = {LabelJobState::Failed,
                              QStringLiteral("Der Drucker hat den Auftrag nicht ausgeführt.")};
                    break;
            }
        }
        cupsFreeJobs(count, jobs);
        return status;
    }
};

}  // namespace

std::unique_ptr<LabelQueue> MakeCupsLabelQueue() { return std::make_unique<CupsLabelQueue>(); }

// Hints are tried in order, and an earlier hint wins even if a later one matches an earlier queue
// name. With hints {"dymo", "label"} and queues {"Label_Office", "DYMO_450"}, the result is
// "DYMO_450". The default queue is used only if it is listed; with no queues at all the result is
// empty.
QString PreferredQueue(LabelQueue& queue, const QStringList& hints) {
    const QStringList names = queue.Queues();
    for (const QString& hint : hints) {
        for (const QString& name : names) {
            if (name.contains(hint, Qt::CaseInsensitive)) return name;
        }
    }
    const QString fallback = queue.DefaultQueue();
    if (!fallback.isEmpty() && names.contains(fallback)) return fallback;
    return names.isEmpty() ? QString() : names.first();
}

}  // namespace quorvin::devices
