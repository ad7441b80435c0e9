#pragma once

#include <QDialog>

#include "common/app_context.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

namespace quorvin::admin {

struct SettingsValues;

// "Ihre Einstellungen": the settings of config.ini on pages chosen from a tree, and the support
// commands. Every showing reads the settings anew; every closing writes them (there is no
// cancel). The access-protection box shows this company file's own protection and changes it
// only when the user changed the box.
class TForm8 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm8(AppContext& ctx, QWidget* parent = nullptr);

    void done(int result) override;
    // Shows the page with that index (0 … 11) and selects its tree entry.
    Q_INVOKABLE void ShowPage(int page);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* BuildBasicPage();
    QWidget* BuildMailPage();
    QWidget* BuildDesignPage();
    QWidget* BuildTemplatePage();
    QWidget* BuildLogoPage();
    QWidget* BuildPaymentPage();
    QWidget* BuildFeesPage();
    QWidget* BuildOtherPage();
    QWidget* BuildSupportPage();
    QWidget* BuildExtendedPage();
    QWidget* BuildImportPage();
    void BuildTree();

    void Load();
    void Save();
    void ShowLogo();
    void ChangeLogo();
    void OpenMaintenance();
    void ResetProgram();
    void ImportVersion7();
    void StartRemoteSupport(QPushButton* button);
    void OpenRegistryWindow(const QString& className);
    void ToFront();

    AppContext& ctx_;
    QTreeWidget* tree_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    bool saving_ = false;

    QCheckBox *kleinunternehmer_ = nullptr, *sub_ = nullptr, *geoloc_ = nullptr,
              *anzeige_ = nullptr, *entry_ = nullptr;
    bool protectionShown_ = false;
    QButtonGroup* mailWay_ = nullptr;
    QLineEdit *smtp_ = nullptr, *pop3_ = nullptr, *user_ = nullptr, *pass_ = nullptr,
              *sender_ = nullptr, *sendermail_ = nullptr, *port_ = nullptr;
    QCheckBox* popbefore_ = nullptr;
    QCheckBox *designEdit_ = nullptr, *deliveryNote_ = nullptr, *invoiceCopy_ = nullptr,
              *directPositions_ = nullptr;
    QButtonGroup *ansicht_ = nullptr, *logoChoice_ = nullptr, *design_ = nullptr;
    QCheckBox* anrede_ = nullptr;
    QLabel* logo_ = nullptr;
    QSpinBox *re_ = nullptr, *ze_ = nullptr, *m1_ = nullptr, *m2_ = nullptr;
    QButtonGroup* feeKind_ = nullptr;
    QLineEdit *mgze_ = nullptr, *mg1m_ = nullptr, *mg2m_ = nullptr;
    QLineEdit *angebot_ = nullptr, *wv_ = nullptr, *prefix_ = nullptr, *rgText_ = nullptr;
    QComboBox *prefixKind_ = nullptr, *bruttopreise_ = nullptr;
    QPlainTextEdit* systemInfo_ = nullptr;
    QProgressBar* importProgress_ = nullptr;
    QPlainTextEdit* importLog_ = nullptr;
    class DatabasePage* database_ = nullptr;
    QPushButton* dsgvo_ = nullptr;
};

}  // namespace quorvin::admin
