#pragma once

#include <QString>
#include <optional>

namespace quorvin {

enum class MessageKind { Information, Warning, Error };

// Every question, notice and choice that logic needs goes through this seam, so that logic runs
// in tests without a screen. The Qt implementation shows real dialogs; tests script FakeUi.
class Ui {
  public:
    virtual ~Ui() = default;

    // The notice dialog: the text as content, one OK button; waits until it is closed.
    virtual void ShowNotice(const QString& text) = 0;
    // The notice dialog with the fixed error text around the error message and the context.
    virtual void ShowErrorNotice(const QString& context, const QString& error) = 0;
    // A plain message box with a caption.
    virtual void Message(const QString& text, const QString& caption, MessageKind kind) = 0;
    virtual bool AskYesNo(const QString& text, const QString& caption = {}) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> AskText(const QString& caption, const QString& prompt,
                                           const QString& proposal, bool masked = false) = 0;
    virtual std::optional<QString> ChooseOpenFile(const QString& title, const QString& filter,
                                                  const QString& folder) = 0;
    virtual std::optional<QString> ChooseSaveFile(const QString& title, const QString& filter,
                                                  const QString& proposal) = 0;
    // The waiting notice: shown without waiting, painted at once, closed when the work is done.
    virtual void ShowWaitingNotice(const QString& text) { (void)text; }
    virtual void CloseWaitingNotice() {}
};

// For work that runs with nobody to ask (benchmarks, unattended workers): notices vanish and every
// question is answered no, as a cancelled dialog would be.
class SilentUi : public Ui {
  public:
    void ShowNotice(const QString&) override {}
    void ShowErrorNotice(const QString&, const QString&) override {}
    void Message(const QString&, const QString&, MessageKind) override {}
    bool AskYesNo(const QString&, const QString&) override { return false; }
    std::optional<QString> AskText(const QString&, const QString&, const QString&, bool) override {
        return std::nullopt;
    }
    std::optional<QString> ChooseOpenFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> ChooseSaveFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// The full text that ShowErrorNotice shows; kept here so every Ui shows the same words.
QString ErrorNoticeText(const QString& context, const QString& error);

// Progress of a long step (the splash's progress bar during the schema upgrade).
class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;
    virtual void ProgressShow(int maximum) = 0;
    virtual void ProgressAdvance() = 0;
    virtual void ProgressHide() = 0;
};

}  // namespace quorvin
