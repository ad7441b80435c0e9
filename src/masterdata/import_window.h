#pragma once

#include <QDialog>

#include "common/app_context.h"
#include "masterdata/data_import.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvin::masterdata {

// The progress window shown while a file is imported.
class Tstatus : public QDialog {
    Q_OBJECT
  public:
    explicit Tstatus(AppContext& ctx, QWidget* parent = nullptr);

    // Shows the gauge at 0 of `maximum`.
    void Start(int maximum);
    void Advance(int done, int maximum);
    QProgressBar* gauge() const { return gauge_; }

  private:
    QProgressBar* gauge_;
};

// "Importe von Kunden- und Artikeldaten": reads a ";"-separated file of articles or customers.
// Opened modally; the calling window requeries its lists when it returns.
class TForm4 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm4(AppContext& ctx, QWidget* parent = nullptr);

    // Runs one import: file dialog, progress, notice; closes the window afterwards. The result
    // of the import (imported == 0 and ok when no file was chosen).
    ImportResult RunImport(ImportKind kind);

    QPushButton* articleButton() const { return articles_; }
    QPushButton* customerButton() const { return customers_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ShowHelp();

    AppContext& ctx_;
    QPushButton* articles_;
    QPushButton* customers_;
    bool running_ = false;
};

}  // namespace quorvin::masterdata
