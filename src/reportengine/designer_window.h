#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quorvin::report {

class LaidOutDocument;

// Lays out the document with the template text given; throws TemplateError for a broken one.
using DesignRenderer = std::function<std::shared_ptr<const LaidOutDocument>(const QString& text)>;

// The template editor: the template's text beside a live preview with the document's own data.
// "Speichern" writes the file in place; a broken template shows its line and reason.
class TemplateDesigner : public QDialog {
    Q_OBJECT
  public:
    TemplateDesigner(QString templatePath, DesignRenderer renderer, QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    // Renders the preview at once (normally it follows the typing after a short pause).
    void Refresh();
    bool Save();
    QString ErrorText() const;
    int ErrorLine() const { return errorLine_; }
    int PreviewPages() const;

  private:
    void ShowPreviewPage();

    QString path_;
    DesignRenderer renderer_;
    std::shared_ptr<const LaidOutDocument> document_;
    QPlainTextEdit* editor_;
    QLabel* preview_;
    QLabel* error_;
    QPushButton* toError_;
    QSpinBox* page_;
    QTimer* timer_;
    int errorLine_ = 0;
};

}  // namespace quorvin::report
