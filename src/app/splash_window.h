#pragma once

#include <QWidget>

#include "common/ui.h"

class QLabel;
class QProgressBar;

namespace quorvin::app {

// The splash shown while the program starts; its progress bar follows the long upgrade steps.
class TfrmSplash : public QWidget, public ProgressReporter {
    Q_OBJECT
  public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    static QString VersionText();

    void ProgressShow(int maximum) override;
    void ProgressAdvance() override;
    void ProgressHide() override;

  private:
    QLabel* progressCaption_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace quorvin::app
