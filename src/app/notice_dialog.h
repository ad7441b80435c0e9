#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

namespace quorvin::app {

// The program's notice dialog: the text, one OK button, a collapsible section pointing to the
// help with a link, and a footer line.
class NoticeDialog : public QDialog {
    Q_OBJECT
  public:
    NoticeDialog(const QString& text, const QString& helpFile, QWidget* owner = nullptr);

    bool Expanded() const;
    void SetExpanded(bool expanded);

  private:
    QPushButton* toggle_ = nullptr;
    QWidget* details_ = nullptr;
};

// The notice text as HTML with its web addresses as links; empty when it holds none (the text is
// then shown as it is).
QString LinkedText(const QString& text);

// ShowNotice: shows the dialog and waits until it is closed.
void ShowNoticeDialog(const QString& text, const QString& helpFile, QWidget* owner);

}  // namespace quorvin::app
