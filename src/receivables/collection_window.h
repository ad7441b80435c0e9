#pragma once

#include <QDialog>

#include "common/app_context.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace quorvin::receivables {

class CollectionTableModel;

// "Inkassobereich": builds the collection file from the claims handed over, lets the user
// complete each record, and leads on to the service's portal and the debtor list.
class Tinkassohaupt : public QDialog {
    Q_OBJECT
  public:
    explicit Tinkassohaupt(AppContext& ctx, QWidget* parent = nullptr);

    QTableView* Grid() const { return grid_; }
    CollectionTableModel* Model() const { return model_; }
    QPushButton* ExportButton() const { return exportButton_; }
    QLineEdit* FeesField() const { return fees_; }
    QComboBox* SalutationField() const { return salutation_; }
    QLineEdit* ReasonField() const { return reason_; }
    QString FilePath() const;

    // "Alle Daten ermitteln".
    void ExportAll();
    // The user's edits into the file; false when that failed (the error was shown).
    bool SaveFile();
    void LoadFile();

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowCurrent();
    void StartCollection();
    void GoTo(int row);
    int CurrentRow() const;

    AppContext& ctx_;
    CollectionTableModel* model_;
    QTableView* grid_;
    QLabel* debtor_;
    QLabel* invoiceNumber_;
    QLineEdit* fees_;
    QComboBox* salutation_;
    QLineEdit* reason_;
    QPushButton* exportButton_;
    bool exportedThisRun_ = false;
    bool filling_ = false;
};

}  // namespace quorvin::receivables
