#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorvin::test {

// A CUPS server of its own in a temporary folder, listening on a local socket, for as long as
// the object lives; libcups talks to it meanwhile. Its queues print through a test backend that
// keeps each job's document as out/job-N.pdf (the label printer's stand-in).
class ScratchCups {
  public:
    ScratchCups();
    ~ScratchCups();

    bool Running() const { return running_; }
    QString Error() const { return error_; }
    // Adds an enabled queue; false when lpadmin refused.
    bool AddQueue(const QString& name);
    // Stops a queue: its jobs wait.
    bool StopQueue(const QString& name);
    // The document of job `id`, once the backend has written it.
    QString JobFile(int id) const;
    // Waits until the job's document is there (at most `ms`).
    bool WaitForJobFile(int id, int ms = 10000) const;
    // The server's error log, to tell why a job did not print.
    QString Log() const;

  private:
    bool Admin(const QStringList& args);

    // Right under /tmp: the backend runs as the lp user and must reach the folder.
    QTemporaryDir dir_{QStringLiteral("/tmp/quorvin-cups-XXXXXX")};
    QProcess cupsd_;
    bool running_ = false;
    QString error_;
};

// Runs a program and returns its standard output (empty when it failed).
QByteArray RunTool(const QString& program, const QStringList& args);
// Page count and size in mm of a PDF, through pdfinfo.
struct PdfPages {
    int count = 0;
    double widthMm = 0, heightMm = 0;
};
PdfPages PdfPageInfo(const QString& pdf);
// The PDF/A-1b validator's report on the files; empty when they all pass.
QString PdfaProblems(const QStringList& pdfs);
// The codes zbarimg reads on the first page of a PDF, rendered at 300 dpi.
QStringList DecodeBarcodes(const QString& pdf);

}  // namespace quorvin::test
