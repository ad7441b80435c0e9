/*
 * Declares a Ui for benchmarks whose text, open-file and save-file prompts return empty optionals,
 * so callers receive no text and no file. Its notices and messages are dropped without output.
 * Each method is virtual, so a subclass can answer a single prompt differently.
 */
#pragma once

#include "common/ui.h"

namespace quorvin::bench {

// Benchmarks measure work, not dialogs: every notice vanishes and every question says no.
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

}  // namespace quorvin::bench
