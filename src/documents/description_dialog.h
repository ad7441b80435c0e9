#pragma once

#include <QDialog>

#include "common/app_context.h"

class QPlainTextEdit;

namespace quorvin::documents {

// "Beschreibung des Artikels": a free text for a position. The caller clears it, shows it and
// reads Text() after it closed, however it was closed.
class TForm71 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm71(AppContext& ctx, QWidget* parent = nullptr);
    void Clear();
    QString Text() const;
    void SetText(const QString& text);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QPlainTextEdit* memo_;
};

}  // namespace quorvin::documents
