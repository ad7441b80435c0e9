/*
 * Declares the article-label dialogs and the helper that waits on a printer. TForm10 holds one
 * article id and offers three ways to print its label: the Dymo window, the Seiko window, or
 * standard printing. Tdymoform and Tseiko_modul each keep the article, a LabelQueue, their input
 * widgets and a ReadyWatch. The ReadyWatch's Finished signal carries a final status text and a
 * timed-out flag. Each SetArticle is Q_INVOKABLE, so it can also be called by name through Qt's
 * meta-object system.
 */
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

#include "common/app_context.h"
#include "devices/dymo_program.h"
#include "devices/label_printing.h"
#include "devices/seiko_library.h"

// Forward declarations are enough because the dialogs hold these widgets only through pointers.
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quorvin::devices {

// Asks a printer once a second whether it is done, for at most 30 seconds.
class ReadyWatch : public QObject {
    Q_OBJECT
  public:
    explicit ReadyWatch(QObject* parent = nullptr);
    // `ask` answers an empty text while the printer still works, else the final status text.
    void Start(std::function<QString()> ask);
    bool Running() const;
    // Tests shorten the once-a-second asking and the 30-second bound.
    void SetTiming(int intervalMs, int limitMs);
    static constexpr int kLimitSeconds = 30;

  signals:
    void Finished(const QString& text, bool timedOut);

  private:
    QTimer* timer_;
    std::function<QString()> ask_;
    int asked_ = 0;
    // The bound defaults to 30 * 1000 = 30000 ms, and SetTiming can change it.
    int limitMs_ = kLimitSeconds * 1000;
};

// "Barcode-Druck": the three ways to print the current article's label.
class TForm10 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm10(AppContext& ctx, QWidget* parent = nullptr);
    Q_INVOKABLE void SetArticle(qint64 articleId) { articleId_ = articleId; }
    // Returns 0 until SetArticle has been called.
    qint64 Article() const { return articleId_; }

    void OpenDymo();
    void OpenSeiko();
    void PrintStandard();

  private:
    void OpenLabelWindow(const QString& className);

    // Held by reference, so the context must outlive the dialog.
    AppContext& ctx_;
    qint64 articleId_ = 0;
};

// "Dymo-Modul @ Quorvin".
class Tdymoform : public QDialog {
    Q_OBJECT
  public:
    explicit Tdymoform(AppContext& ctx, QWidget* parent = nullptr);
    ~Tdymoform() override;
    Q_INVOKABLE void SetArticle(qint64 articleId) { articleId_ = articleId; }

    void PrintLabels();
    // Dereferences program_ without a check, so it is only valid while program_ holds a program.
    DymoLabelProgram& Program() { return *program_; }
    ReadyWatch& Watch() { return *watch_; }
    QString StatusText() const;
    QString DateText() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OpenLabel();
    void Command(const QString& command);
    void ShowLastError();

    AppContext& ctx_;
    qint64 articleId_ = 0;
    // Empty while no article is held.
    std::optional<LabelArticle> article_;
    std::unique_ptr<LabelQueue> queue_;
    std::unique_ptr<DymoLabelProgram> program_;
    QButtonGroup* types_;
    QComboBox* printer_;
    QSpinBox* copies_;
    QLabel* articleText_;
    QLabel* status_;
    QLabel* date_;
    QPushButton* print_;
    ReadyWatch* watch_;
};

// "Seiko-Modul @ Quorvin".
class Tseiko_modul : public QDialog {
    Q_OBJECT
  public:
    explicit Tseiko_modul(AppContext& ctx, QWidget* parent = nullptr);
    ~Tseiko_modul() override;
    Q_INVOKABLE void SetArticle(qint64 articleId) { articleId_ = articleId; }

    void PrintLabels();
    ReadyWatch& Watch() { return *watch_; }
    QString StatusText() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    AppContext& ctx_;
    qint64 articleId_ = 0;
    std::optional<LabelArticle> article_;
    std::unique_ptr<LabelQueue> queue_;
    QComboBox* model_;
    QComboBox* labelType_;
    QComboBox* port_;
    QSpinBox* copies_;
    QLabel* articleText_;
    QLabel* status_;
    QPushButton* print_;
    ReadyWatch* watch_;
};

}  // namespace quorvin::devices
