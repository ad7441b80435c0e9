#pragma once

#include <QDialog>

#include "common/app_context.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvin::backup {

// "Datenbankpflege": writes the program folder into an archive, or restores one and restarts.
class Tbackupform : public QDialog {
    Q_OBJECT
  public:
    explicit Tbackupform(AppContext& ctx, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CreateBackupCommand();
    void RestoreCommand();
    void SetBusy(bool busy);
    void ShowProgress(double done);

    AppContext& ctx_;
    QLabel* passwordNote_;
    QPushButton* create_;
    QPushButton* restore_;
    QPushButton* close_;
    QPushButton* password_;
    QProgressBar* progress_;
};

// Set on the application while a restore waits for this program to end: its shutdown then asks
// nothing more and touches no file.
inline constexpr char kRestorePendingProperty[] = "quorvinRestorePending";

// The restore started by "Sicherung einlesen" in a process of its own: waits until every program
// on the folder has ended, restores, tells the result and starts the program again.
int RunRestoreProcess(const QString& archive);

}  // namespace quorvin::backup
