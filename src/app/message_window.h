#pragma once

#include <QFrame>

class QLabel;

namespace quorvin::app {

// The waiting notice: a small borderless white window on top of everything, centred, with the
// text in bold. It is shown without waiting and painted at once.
class Tform_Message : public QFrame {
    Q_OBJECT
  public:
    explicit Tform_Message(QWidget* parent = nullptr);
    void ShowText(const QString& text);
    QString Text() const;

  private:
    QLabel* label_ = nullptr;
};

}  // namespace quorvin::app
