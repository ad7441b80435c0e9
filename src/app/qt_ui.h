#pragma once

#include <QPointer>
#include <QWidget>

#include "common/ui.h"

namespace quorvin::app {

class Tform_Message;

// The Ui seam with real dialogs.
class QtUi : public Ui {
  public:
    explicit QtUi(QWidget* owner = nullptr) : owner_(owner) {}
    ~QtUi() override;
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // The manual the notice dialog links to.
    void SetHelpFile(const QString& path) { helpFile_ = path; }

    void ShowNotice(const QString& text) override;
    void ShowErrorNotice(const QString& context, const QString& error) override;
    void Message(const QString& text, const QString& caption, MessageKind kind) override;
    bool AskYesNo(const QString& text, const QString& caption) override;
    std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                   const QString& proposal, bool masked) override;
    std::optional<QString> ChooseOpenFile(const QString& title, const QString& filter,
                                          const QString& folder) override;
    std::optional<QString> ChooseSaveFile(const QString& title, const QString& filter,
                                          const QString& proposal) override;
    void ShowWaitingNotice(const QString& text) override;
    void CloseWaitingNotice() override;

    // The waiting notice window, created on first use.
    Tform_Message* MessageWindow();

    // The process is asked to end: open dialogs close as if cancelled, and every later notice or
    // question returns at once with the cancel answer, so that the caller can stop cleanly.
    void Abort();
    bool Aborted() const { return aborted_; }

  private:
    QWidget* Owner() const;
    bool aborted_ = false;
    QPointer<QWidget> owner_;
    QString helpFile_;
    QPointer<Tform_Message> message_;
};

}  // namespace quorvin::app
