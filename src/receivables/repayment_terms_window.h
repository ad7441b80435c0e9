#pragma once

#include <QDialog>
#include <memory>

#include "common/app_context.h"

class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace quorvin::documents {
class TableEditModel;
}

namespace quorvin::receivables {

// "Rückzahlungsbedingungen bearbeiten": the repayment terms of credit notes, a list with the name
// and the printed text of the current term. The built-in term 1 cannot be deleted.
class Tfrm_rz_bed : public QDialog {
    Q_OBJECT
  public:
    explicit Tfrm_rz_bed(AppContext& ctx, QWidget* parent = nullptr);
    ~Tfrm_rz_bed() override;

    void NewRecord();
    void DeleteCurrent();

    QTableView* Grid() const { return grid_; }
    documents::TableEditModel* Model() const { return model_.get(); }
    QLineEdit* NameField() const { return name_; }
    QPlainTextEdit* TextField() const { return text_; }

    // Pending edits are written on every way of closing; a failed write keeps the window open.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void LoadFields();
    void StoreField(const QString& column, const QString& value);

    AppContext& ctx_;
    std::unique_ptr<documents::TableEditModel> model_;
    QTableView* grid_;
    QLineEdit* name_;
    QPlainTextEdit* text_;
    bool loading_ = false;
};

}  // namespace quorvin::receivables
