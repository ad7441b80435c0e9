/*
 * Builds the maintenance dialog that either writes a backup archive or hands a restore to a
 * separate process, and holds that process's entry point. Each button command pauses the dialog's
 * stay-on-top flag through OnTopPause and disables the buttons through SetBusy before it calls
 * into the backup commands. A successful backup is reported, the dialog is accepted and the
 * program is restarted through ctx_.windows. A restore instead starts a detached copy of this
 * executable with "restore" and the archive path, marks the application as restore-pending and
 * closes the main windows. RunRestoreProcess runs in that copy: it retries with other passwords as
 * needed, reports the outcome and starts the program again.
 */
#include "backup/backup_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "backup/backup_commands.h"
#include "common/program_folder.h"
#include "common/settings.h"

namespace quorvin::backup {

namespace {

// The window stays on top, which would cover the dialogs and notices of its commands (they belong
// to the main window): it gives that up while a command runs. The native flags change in place,
// so the modal window neither hides nor leaves its loop.
class OnTopPause {
  public:
    // windowHandle() is null until the widget has a native window, and then nothing is changed in
    // either direction.
    explicit OnTopPause(QWidget* window) : window_(window->windowHandle()) {
        if (window_) window_->setFlags(window_->flags() & ~Qt::WindowStaysOnTopHint);
    }
    // Restoring in the destructor puts the flag back on every return path of the commands,
    // including their early returns.
    ~OnTopPause() {
        if (window_) window_->setFlags(window_->flags() | Qt::WindowStaysOnTopHint);
    }
    // Copying is disabled so one pause cannot set the flag back twice.
    OnTopPause(const OnTopPause&) = delete;
    OnTopPause& operator=(const OnTopPause&) = delete;

  private:
    // The QPointer turns null if the native window is destroyed first, so the destructor then does
    // nothing.
    QPointer<QWindow> window_;
};

}  // namespace

Tbackupform::Tbackupform(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle(QStringLiteral("Datenbankpflege"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* group = new QGroupBox(QStringLiteral("Backups erstelllen"), this);
    auto* text = new QLabel(
        QStringLiteral("In regelmäßigen Abständen sollten Sie von Ihrer Datenbank \nein Backup "
                       "erstellen! Wählen Sie diese Option um alle \nDatenbanken, Rechnungen und "
                       "Einstellungen zu sichern.\n\nDas Backup enthält die Hauptdatenbank, die "
                       "Textdatenbank,\nalle Rechnungen, das Logo und alle Einstellungen!"),
        group);
    // Whether the note shows is decided again in showEvent on each show, not here.
    passwordNote_ = new QLabel(DefaultPasswordNote(), group);
    passwordNote_->setWordWrap(true);
    passwordNote_->setAccessibleDescription(QStringLiteral("Hinweis zum Sicherungskennwort"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(text);
    groupLayout->addWidget(passwordNote_);
    password_ = new QPushButton(QStringLiteral("Sicherungskennwort ändern"), group);
    groupLayout->addWidget(password_, 0, Qt::AlignLeft);
    // The note is hidden only when ChangeBackupPassword reports a change; after a cancelled or
    // failed change it stays visible.
    connect(password_, &QPushButton::clicked, this, [this] {
        OnTopPause pause(this);
        if (ChangeBackupPassword(ctx_.settings, ctx_.ui)) passwordNote_->setVisible(false);
    });

    create_ = new QPushButton(QStringLiteral("Sicherung erstellen"), this);
    restore_ = new QPushButton(QStringLiteral("Sicherung einlesen"), this);
    close_ = new QPushButton(QStringLiteral("Beenden"), this);
    progress_ = new QProgressBar(this);
    // The 0..100 range matches ShowProgress, which scales the fraction by 100.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setAccessibleName(QStringLiteral("Fortschritt"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(create_);
    buttons->addWidget(restore_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(progress_);
    layout->addLayout(buttons);

    connect(create_, &QPushButton::clicked, this, &Tbackupform::CreateBackupCommand);
    connect(restore_, &QPushButton::clicked, this, &Tbackupform::RestoreCommand);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

// The note shows only while the stored backup password equals kDefaultBackupPassword, and the bar
// starts again at zero on each show.
void Tbackupform::showEvent(QShowEvent* event) {
    passwordNote_->setVisible(BackupPassword(ctx_.settings) ==
                              QLatin1String(kDefaultBackupPassword));
    progress_->setValue(0);
    QDialog::showEvent(event);
}

// This enables or disables all four buttons together, so no second command or password change can
// start while one runs.
void Tbackupform::SetBusy(bool busy) {
    create_->setEnabled(!busy);
    restore_->setEnabled(!busy);
    close_->setEnabled(!busy);
    password_->setEnabled(!busy);
}

// The done value is a fraction that is truncated to a percent, so 0.375 gives 37. Events are
// pumped without user input, so the bar repaints but no clicks are handled during the command.
void Tbackupform::ShowProgress(double done) {
    progress_->setValue(static_cast<int>(done * 100));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// An empty result returns with the buttons enabled again and no notice. A result that is not ok
// resets the bar and shows its error. Only success reaches the restart.
void Tbackupform::CreateBackupCommand() {
    OnTopPause pause(this);
    SetBusy(true);
    const auto result = CreateBackup(ctx_.folder, ctx_.settings, ctx_.ui, QDate::currentDate(), {},
                                     [this](double d) { ShowProgress(d); });
    if (!result) {
        SetBusy(false);
        return;
    }
    if (!result->ok) {
        // Nothing was closed for the backup: the program goes on and the user may try again.
        progress_->setValue(0);
        ctx_.ui.ShowNotice(result->error);
        SetBusy(false);
        return;
    }
    ctx_.ui.ShowNotice(BackupDoneText());
    // The dialog is accepted before the restart so that the caller sees Accepted.
    accept();
    // Without a window registry the backup is still reported, but nothing is restarted.
    if (ctx_.windows) ctx_.windows->RestartProgram();
}

void Tbackupform::RestoreCommand() {
    OnTopPause pause(this);
    SetBusy(true);
    // Without a chosen archive the buttons are enabled again and nothing else happens.
    const std::optional<QString> archive = ChooseRestoreArchive(ctx_.ui);
    if (!archive) {
        SetBusy(false);
        return;
    }
    // The restore runs in a process of its own once this program has closed its files.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("restore"), *archive})) {
        // If the detached process cannot start, the program keeps running and its files stay open.
        ctx_.ui.ShowNotice(RestoreFailedText());
        SetBusy(false);
        return;
    }
    // The property is set before any main window closes, so that their shutdown already sees the
    // pending restore.
    qApp->setProperty(kRestorePendingProperty, true);
    accept();
    // Only QMainWindow top-levels are closed, and this dialog has already been accepted by that
    // point.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top)) top->close();
    }
}

// Because this runs in its own process, it resolves the folder and reads the settings itself
// instead of using an AppContext.
int RunRestoreProcess(const QString& archive) {
    const ProgramFolder folder = ProgramFolder::Resolve();
    const Settings settings(folder.ConfigIni());
    // An empty cancel text gives a progress dialog without a cancel button, and its range is
    // 0..100 to match the percent passed below.
    QProgressDialog progress(QStringLiteral("Die Sicherung wird eingelesen ..."), QString(), 0,
                             100);
    progress.setWindowTitle(QStringLiteral("Datenbankpflege"));
    // With a minimum duration of zero, the dialog appears at once instead of after Qt's usual
    // delay.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // The passwords from the settings are tried first, and a typed password later replaces the
    // whole list.
    QStringList passwords = RestorePasswords(settings);
    ArchiveResult result;
    // Each round restores with the current list. Only a wrong-password result asks again. A dialog
    // that is cancelled or answered empty ends the loop with the last failing result, which is
    // then reported as a failure.
    for (;;) {
        result = RestoreBackupArchive(
            folder, archive, passwords,
            [&](double d) {
                progress.setValue(static_cast<int>(d * 100));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            std::chrono::seconds(120));
        if (!result.wrongPassword) break;
        // An archive of another installation: its password is asked for, the settings stay.
        bool ok = false;
        const QString typed = QInputDialog::getText(
            nullptr, QStringLiteral("Datenbankpflege"),
            QStringLiteral("Die Sicherung ist mit einem anderen Kennwort verschlüsselt.\n"
                           "Kennwort der Sicherung:"),
            QLineEdit::Password, QString(), &ok);
        if (!ok || typed.isEmpty()) break;
        passwords = {typed};
    }
    // The progress dialog is closed before the message box, so the two never show together.
    progress.close();
    if (result.ok) {
        QMessageBox::information(nullptr, QStringLiteral("Datenbankpflege"), RestoreDoneText());
    } else {
        QMessageBox::warning(nullptr, QStringLiteral("Datenbankpflege"),
                             RestoreFailedText() + QStringLiteral("\n\n") + result.error);
    }
    // The program is started again without arguments, whether the restore succeeded or failed.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    // The exit code is 0 for a successful restore and 1 otherwise.
    return result.ok ? 0 : 1;
}

}  // namespace quorvin::backup
