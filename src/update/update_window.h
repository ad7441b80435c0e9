#pragma once

#include <QDialog>
#include <memory>

#include "common/app_context.h"
#include "update/update_check.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvin::update {

// The page of the update information, shown as text without scripts or anything fetched.
class UpdateInformationDialog : public QDialog {
    Q_OBJECT
  public:
    UpdateInformationDialog(const QString& page, QWidget* parent = nullptr);
    QCheckBox* KeepShowing() const { return keepShowing_; }

  private:
    QCheckBox* keepShowing_ = nullptr;
};

// "Internet-Update": the program's and the server's versions and the download. A verified
// package ends the dialog with kInstallerReadyResult and waits in TakePackage().
class Tform_MainWindow : public QDialog, private UpdateView {
    Q_OBJECT
  public:
    explicit Tform_MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~Tform_MainWindow() override;

    // Tests point the check at their own server, certificate and key.
    void SetConfig(const UpdateConfig& config) { config_ = config; }
    std::unique_ptr<DownloadedPackage> TakePackage() { return std::move(package_); }
    bool Checking() const { return checking_; }

    QPushButton* StartButton() const { return start_; }
    QProgressBar* Progress() const { return progress_; }
    QLabel* Value(int row) const { return values_[row]; }

  public slots:
    void reject() override;

  private:
    void RunCheck();
    void ShowDetails(const QString& product, const QString& email, const QString& available,
                     const QString& yours) override;
    void ShowProgress(int percent) override;
    void BringToFront() override;
    void CloseWindow() override;
    bool ShowInformation(const QString& page) override;

    AppContext& ctx_;
    UpdateConfig config_;
    std::unique_ptr<DownloadedPackage> package_;
    bool checking_ = false;
    bool closeAfterCheck_ = false;
    QLabel* values_[4] = {};
    QProgressBar* progress_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* quit_ = nullptr;
};

}  // namespace quorvin::update
