/*
 * Implements the scripted user declared in fake_ui.h. Every shown text is appended to the per-kind
 * list and, except for file dialogs, to shown in display order. Each question pops the next answer
 * from the queue for its kind. An empty queue records a gtest failure and returns no answer,
 * unless a default answer was set for yes/no questions.
 */
#include "fake_ui.h"

#include <gtest/gtest.h>

namespace quorvin::test {

FakeUi::~FakeUi() = default;

void FakeUi::ShowNotice(const QString& text) {
    notices << text;
    shown << text;
}

// errors keeps the raw error text, while shown gets the combined text from ErrorNoticeText.
void FakeUi::ShowErrorNotice(const QString& context, const QString& error) {
    errors << error;
    shown << ErrorNoticeText(context, error);
}

// The message kind is ignored. A caption is prefixed with ": " only when it is not empty.
void FakeUi::Message(const QString& text, const QString& caption, MessageKind) {
    messages << text;
    shown << (caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
}

// The question is recorded before the queue is checked, so it appears in shown even when it makes
// the test fail.
bool FakeUi::AskYesNo(const QString& text, const QString&) {
    questions << text;
    shown << text;
    if (yesNo_.empty()) {
        if (defaultYesNo_) return *defaultYesNo_;
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    const bool answer = yesNo_.front();
    yesNo_.pop_front();
    return answer;
}

// A scripted cancel and an exhausted queue both return nullopt, but only the exhausted queue fails
// the test.
std::optional<QString> FakeUi::AskText(const QString& caption, const QString& prompt,
                                       const QString&, bool) {
    questions << prompt;
    shown << caption + QStringLiteral(": ") + prompt;
    if (texts_.empty()) {
        ADD_FAILURE() << "unexpected input box: " << prompt.toStdString();
        return std::nullopt;
    }
    auto answer = texts_.front();
    texts_.pop_front();
    return answer;
}

// A file dialog's title goes to questions only, never to shown.
std::optional<QString> FakeUi::ChooseOpenFile(const QString& title, const QString&,
                                              const QString&) {
    questions << title;
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
        return std::nullopt;
    }
    auto answer = files_.front();
    files_.pop_front();
    return answer;
}

// Save dialogs share the file queue with open dialogs, so answers are taken in call order across
// both kinds.
std::optional<QString> FakeUi::ChooseSaveFile(const QString& title, const QString& filter,
                                              const QString& folder) {
    return ChooseOpenFile(title, filter, folder);
}

// Substring match against any shown text.
bool FakeUi::Showed(const QString& fragment) const {
    for (const QString& s : shown) {
        if (s.contains(fragment)) return true;
    }
    return false;
}

// Only checks the three answer queues. The default yes/no answer is not counted as an unused
// answer.
void FakeUi::ExpectAllAnswersUsed() {
    EXPECT_TRUE(yesNo_.empty()) << yesNo_.size() << " yes/no answers left";
    EXPECT_TRUE(texts_.empty()) << texts_.size() << " text answers left";
    EXPECT_TRUE(files_.empty()) << files_.size() << " file answers left";
}

}  // namespace quorvin::test
