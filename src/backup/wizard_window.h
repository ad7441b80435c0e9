/*
 * A setup wizard window that collects first-start data (company, address, tax, bank, design, logo,
 * numbering and import settings) across pages built by the private page methods. Each field lives
 * in one of the widget members below. Data() reads those widgets into a FirstStartData, and
 * SetData() fills them from one. The window overrides done(), showEvent() and closeEvent() to hook
 * its own handling into opening and closing.
 */
#pragma once

#include <QWizard>

#include "backup/first_start.h"
#include "common/app_context.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace quorvin::backup {

// "Quorvin Startassistent": the data a new installation needs, saved whenever it closes.
class Twizard_form : public QWizard {
    Q_OBJECT
  public:
    // ctx is held by reference, so the AppContext must outlive the wizard.
    explicit Twizard_form(AppContext& ctx, QWidget* parent = nullptr);

    // The pages' contents, and filling them (tests, and the next showing of the same run).
    FirstStartData Data() const;
    void SetData(const FirstStartData& data);

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWizardPage* StartPage();
    QWizardPage* AddressPage();
    QWizardPage* BankPage();
    QWizardPage* DesignPage();
    QWizardPage* LogoPage();
    QWizardPage* RestPage();
    QWizardPage* ImportPage();
    QWizardPage* EndPage();
    void ShowHelp();
    void ChooseLogo();
    void StartImport();
    void RestoreBackup();
    void ShowLogo();
    void BackToFront();

    AppContext& ctx_;
    bool leftToBackup_ = false;
    bool programEnding_ = false;

    QLineEdit *company_, *firstName_, *name_, *street_, *postcodeTown_, *phone_, *fax_, *homepage_,
        *email_, *taxNumber_, *vatId_;
    QCheckBox *smallBusiness_, *subcontractor_;
    QLineEdit *bankName_, *iban_, *bic_, *bankName2_, *iban2_, *bic2_;
    // One radio button per design choice, three in all, in a fixed array.
    QRadioButton* design_[3];
    // Two radio buttons for the logo choice; logoPreview_ shows the picked image.
    QRadioButton* logo_[2];
    QLabel* logoPreview_;
    QLineEdit* startNumber_;
    QComboBox* prefixKind_;
    QLineEdit* prefix_;
    QComboBox* priceFormat_;
    QCheckBox* geolocation_;
    QProgressBar* importProgress_;
};

}  // namespace quorvin::backup
