#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quorvin::report {

class LaidOutDocument;

// The print preview: pages, zoom, page navigation, printing and saving as PDF.
class PreviewWindow : public QDialog {
    Q_OBJECT
  public:
    PreviewWindow(std::shared_ptr<const LaidOutDocument> document, QString pdfFile,
                  const QString& allowedTargets, QString defaultSavePath, const QString& title,
                  QWidget* parent = nullptr);

    int CurrentPage() const { return page_; }
    int PageCount() const;
    const QString& PdfFile() const { return pdfFile_; }
    void ShowPage(int index);
    // 1.0 is the page at its size; 0 fits the page to the window's width (the start).
    void SetZoom(double factor);
    // Saves the shown document as PDF under `path`; false when it cannot be written.
    bool SaveAs(const QString& path);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Render();
    void PrintDocument();
    void SaveAsPdf();

    std::shared_ptr<const LaidOutDocument> document_;
    QString pdfFile_;
    QString defaultSavePath_;
    QString title_;
    int page_ = 0;
    double zoom_ = 0;
    QLabel* pageLabel_;
    QLabel* image_;
    QScrollArea* scroll_;
    QComboBox* zoomBox_;
    QPushButton* first_;
    QPushButton* previous_;
    QPushButton* next_;
    QPushButton* last_;
};

}  // namespace quorvin::report
