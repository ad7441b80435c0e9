/*
 * Builds the two update dialogs and lets the update check drive the main one.
 * UpdateInformationDialog shows the page as rich text with OK and Cancel. Tform_MainWindow shows
 * product, support address and both versions with a progress bar, and implements UpdateView so
 * RunUpdateCheck fills it in. The check runs synchronously inside the start button's click
 * handler; `checking_` blocks a second start and closing meanwhile, and the outcome decides
 * whether the dialog ends with kInstallerReadyResult holding the package for TakePackage, ends as
 * Accepted after CloseWindow, or stays open.
 */
#include "update/update_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "common/ui.h"

namespace quorvin::update {

namespace {

// Shows the text and nothing else: no image, style sheet or page is loaded from anywhere.
class TextOnlyBrowser : public QTextBrowser {
  public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

UpdateInformationDialog::UpdateInformationDialog(const QString& page, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("UpdateInformation"));
    setWindowTitle(QStringLiteral("Update-Informationen"));
    auto* layout = new QVBoxLayout(this);
    auto* view = new TextOnlyBrowser;
    view->setObjectName(QStringLiteral("updatePage"));
    view->setAccessibleName(QStringLiteral("Update-Informationen"));
    // Clicking a link does not replace the shown page; the browser navigates nowhere.
    view->setOpenLinks(false);
    // The page is rendered as Qt rich text, which runs no scripts.
    view->setHtml(page);
    layout->addWidget(view, 1);
    // Checked by default; its state is only available to callers through KeepShowing().
    keepShowing_ = new QCheckBox(QStringLiteral("W&eiterhin anzeigen"));
    keepShowing_->setChecked(true);
    auto* row = new QHBoxLayout;
    row->addWidget(keepShowing_);
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    auto* cancel = new QPushButton(QStringLiteral("&Abbrechen"));
    ok->setDefault(true);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // Accept is the only way ShowInformation returns true; Cancel, Escape and closing the window
    // reject.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 420);
}

Tform_MainWindow::Tform_MainWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), config_(DefaultUpdateConfig()) {
    setObjectName(QStringLiteral("Tform_MainWindow"));
    setWindowTitle(QStringLiteral("Internet-Update"));
    // Modal over the main window, not above every window: staying on top would hide the check's
    // own messages and questions behind it.
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    // Drops the context-help button from the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Update-Informationen"));
    group->setMinimumWidth(420);
    auto* form = new QFormLayout(group);
    // Both arrays are parallel to values_ by index: 0 product, 1 e-mail, 2 available, 3 yours, the
    // same order ShowDetails and Value(row) use.
    const char* captions[] = {
        "Produktname:", "Support-E-mail:", "Verfügbare Version:", "Ihre Version:"};
    const char* names[] = {"product", "email", "available", "yours"};
    for (int i = 0; i < 4; ++i) {
        values_[i] = new QLabel;
        values_[i]->setObjectName(QString::fromLatin1(names[i]));
        // Plain text keeps values taken from the server page from being read as markup.
        values_[i]->setTextFormat(Qt::PlainText);
        values_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* label = new QLabel(QString::fromUtf8(captions[i]));
        label->setBuddy(values_[i]);
        form->addRow(label, values_[i]);
    }
    // The program's own version shows before any check runs.
    values_[3]->setText(config_.programVersion);
    layout->addWidget(group);

    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAccessibleName(QStringLiteral("Fortschritt des Downloads"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(true);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    start_ = new QPushButton(QStringLiteral("&Update starten"));
    quit_ = new QPushButton(QStringLiteral("&Beenden"));
    start_->setObjectName(QStringLiteral("start"));
    quit_->setObjectName(QStringLiteral("quit"));
    start_->setDefault(true);
    buttons->addWidget(start_);
    buttons->addWidget(quit_);
    layout->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, &Tform_MainWindow::RunCheck);
    connect(quit_, &QPushButton::clicked, this, &Tform_MainWindow::reject);

    setMinimumWidth(440);
    // The dialog follows its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

Tform_MainWindow::~Tform_MainWindow() = default;

void Tform_MainWindow::reject() {
    // Escape and the quit button both arrive here; during a check the dialog must outlive
    // RunUpdateCheck, which still calls into it.
    if (checking_) return;  // the check ends the window itself
    QDialog::reject();
}

void Tform_MainWindow::RunCheck() {
    // The check shows messages and nested loops, so a second click can arrive while it runs; the
    // guard drops it.
    if (checking_) return;
    checking_ = true;
    // Reset each run; only CloseWindow sets it, on the no-update path.
    closeAfterCheck_ = false;
    start_->setEnabled(false);
    quit_->setEnabled(false);
    progress_->setValue(0);
    CheckResult result =
        RunUpdateCheck(config_, ctx_.settings, ctx_.ui, *this, QDate::currentDate());
    // Buttons come back before done(), so a dialog that is shown again is not left disabled.
    checking_ = false;
    start_->setEnabled(true);
    quit_->setEnabled(true);
    if (result.outcome == CheckOutcome::InstallerReady) {
        // The package is moved in before done(), so when exec returns 2 TakePackage already has
        // it.
        package_ = std::move(result.package);
        done(kInstallerReadyResult);
    } else if (closeAfterCheck_) {
        done(QDialog::Accepted);
    }
}

void Tform_MainWindow::ShowDetails(const QString& product, const QString& email,
                                   const QString& available, const QString& yours) {
    values_[0]->setText(product);
    values_[1]->setText(email);
    values_[2]->setText(available);
    values_[3]->setText(yours);
}

void Tform_MainWindow::ShowProgress(int percent) { progress_->setValue(percent); }

void Tform_MainWindow::BringToFront() {
    raise();
    activateWindow();
}

// Only marks the wish: closing now would end the dialog while RunUpdateCheck still uses it, so
// RunCheck closes it after the check returns.
void Tform_MainWindow::CloseWindow() { closeAfterCheck_ = true; }

bool Tform_MainWindow::ShowInformation(const QString& page) {
    // A modal child of this window; exec returns when OK or Cancel is pressed.
    UpdateInformationDialog dialog(page, this);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace quorvin::update
