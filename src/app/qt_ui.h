#pragma once

#include <QWidget>
#include <QPointer>

#include "common/ui.h"

namespace quorvin::app {

// The Ui seam with real dialogs.
class QtUi : public Ui {
public:
    explicit QtUi(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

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

private:
    QPointer<QWidget> owner_;
};

}  // namespace quorvin::app
