#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "common/ui.h"

namespace quorvin::test {

// A scripted user: records every text shown and answers questions from a queue. A question with
// no scripted answer fails the test.
class FakeUi : public Ui {
public:
    ~FakeUi() override;

    // Scripted answers, consumed in order by the matching kind of question.
    void AnswerYes() { yesNo_.push_back(true); }
    void AnswerNo() { yesNo_.push_back(false); }
    void Answer(const QString& text) { texts_.push_back(text); }
    void AnswerCancel() { texts_.push_back(std::nullopt); }
    void AnswerFile(const QString& path) { files_.push_back(path); }
    void AnswerFileCancel() { files_.push_back(std::nullopt); }
    // When set, unanswered yes/no questions get this answer instead of failing.
    void DefaultYesNo(bool answer) { defaultYesNo_ = answer; }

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
    void ShowWaitingNotice(const QString& text) override { waiting << text; }
    void CloseWaitingNotice() override { ++waitingClosed; }

    // Everything shown, in order: notices, error notices, messages and questions.
    QStringList shown;
    QStringList notices;
    QStringList errors;
    QStringList messages;
    QStringList questions;
    QStringList waiting;
    int waitingClosed = 0;

    bool Showed(const QString& fragment) const;
    // Fails the test when scripted answers were left unused.
    void ExpectAllAnswersUsed();

private:
    std::deque<bool> yesNo_;
    std::deque<std::optional<QString>> texts_;
    std::deque<std::optional<QString>> files_;
    std::optional<bool> defaultYesNo_;
};

}  // namespace quorvin::test
