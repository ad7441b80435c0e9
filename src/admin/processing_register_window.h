#pragma once

#include <QDialog>
#include <vector>

#include "admin/processing_register.h"
#include "common/app_context.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QToolButton;

namespace quorvin::admin {

// "Verarbeitungsverzeichnis": the register of processing activities (table vvz), a list and one
// record's fields, edited through a navigator bar. A change is stored when it is posted or the
// user moves to another record; closing with a change pending asks first.
class Tfrm_dsgvo : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_dsgvo(AppContext& ctx, QWidget* parent = nullptr);

    enum class Mode { Browse, Edit, Insert };
    Mode CurrentMode() const { return mode_; }
    // The id of the record the fields show (0 while a new one is being entered or none exists).
    qint64 CurrentId() const;

    // The navigator's commands.
    Q_INVOKABLE void First();
    Q_INVOKABLE void Prior();
    Q_INVOKABLE void Next();
    Q_INVOKABLE void Last();
    Q_INVOKABLE void Insert();
    Q_INVOKABLE void Delete();
    Q_INVOKABLE void Edit();
    Q_INVOKABLE bool Post();
    Q_INVOKABLE void Cancel();
    Q_INVOKABLE void Refresh();

  public slots:
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildFields(QWidget* panel);
    QLabel* Prompt(const QString& text, QWidget* field);
    void Reload(qint64 keepId);
    void ShowRecord(int row);
    void MoveTo(int row);
    void OnRowChanged(int row);
    void OnFieldChanged();
    bool Pending() const;
    ProcessingRecord FromFields() const;
    void UpdateNavigator();
    void ShowHelp(QWidget* field);

    AppContext& ctx_;
    std::vector<ProcessingRecord> records_;
    int row_ = -1;
    Mode mode_ = Mode::Browse;
    bool loading_ = false;

    QTableWidget* list_;
    QCheckBox* standard_;
    QPlainTextEdit* responsible_;
    QPlainTextEdit* purpose_;
    QPlainTextEdit* basis_;
    QPlainTextEdit* deletion_;
    QLineEdit* category_;
    QPlainTextEdit* dataKinds_;
    QPlainTextEdit* recipients_;
    QPlainTextEdit* safeguards_;
    std::vector<std::pair<QWidget*, QString>> help_;  // field → its help text
    std::vector<std::pair<QLabel*, QWidget*>> prompts_;
    QToolButton* navigator_[10] = {};
};

}  // namespace quorvin::admin
