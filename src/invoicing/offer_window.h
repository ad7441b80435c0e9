#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "common/app_context.h"
#include "devices/mail_module.h"
#include "invoicing/invoice_output.h"
#include "invoicing/offer_commands.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class QToolBar;

namespace quorvin::invoicing {

class OfferPositionModel;

// "Auftragsverwaltung": the list of saved offers and the editor of a new one, on two pages
// without tabs.
class Tform_auftrag : public QDialog {
    Q_OBJECT
  public:
    explicit Tform_auftrag(AppContext& ctx, QWidget* parent = nullptr);
    Tform_auftrag(AppContext& ctx, OfferPrinter& printer, devices::MailModule& mail,
                  QWidget* parent = nullptr);
    ~Tform_auftrag() override;

    // "Neues Angebot"; the main window also runs it after the window has closed.
    Q_INVOKABLE void NewOffer();

    // The commands, public so that keyboard, mouse and tests reach the same code.
    void ShowList();
    void Quit();
    void ShowHelp();
    void NewCustomer();
    void ChooseRecipient();
    void AddPositions();
    void ScanBarcodes();
    void AddFreeText();
    void DeleteCurrentPosition();
    void SaveAndPrint();
    void SaveAndMail();
    // The list's pop-up commands for the selected offer.
    void CopySelected();
    void PrintSelected();
    void MailSelected();
    void ConvertSelected();
    void DeleteSelected();

    OfferCommands& Commands() { return *commands_; }
    QTableView* List() const { return list_; }
    QTableView* PositionView() const { return grid_; }
    OfferPositionModel* Positions() const { return positions_; }
    QMenu* ListMenu() const { return listMenu_; }
    bool EditorShown() const;
    QString SubtotalText() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public slots:
    void reject() override;

  private:
    Tform_auftrag(AppContext& ctx, OfferPrinter* printer, devices::MailModule* mail,
                  QWidget* parent);
    void Build();
    QWidget* BuildList();
    QWidget* BuildEditor();
    bool Run(const QString& context, const std::function<void()>& command);
    void ControlsToDraft();
    void DraftToControls();
    void ReloadList();
    void ReloadPositions(bool toLastRow = false);
    void UpdateSubtotal();
    void ShowEditor();
    // The selected list row's offer key and customer; nullopt when the list is empty.
    std::optional<std::pair<qint64, qint64>> Selected() const;

    AppContext& ctx_;
    std::unique_ptr<OfferPrinter> ownedPrinter_;
    std::unique_ptr<devices::MailModule> ownedMail_;
    OfferPrinter& printer_;
    devices::MailModule& mail_;
    std::unique_ptr<EditorDialogs> dialogs_;
    std::unique_ptr<OfferCommands> commands_;
    bool open_ = false;
    bool closing_ = false;

    QToolBar* toolbar_;
    QAction* newCustomer_;
    QStackedWidget* pages_;
    QTableView* list_;
    QStandardItemModel* listModel_;
    QMenu* listMenu_;
    QLineEdit* number_;
    QDateEdit* offerDate_;
    QDateEdit* validUntil_;
    QPlainTextEdit* recipient_;
    QPushButton* chooseRecipient_;
    QLineEdit* discount_;
    QComboBox* taxMode_;
    QPushButton* addPositions_;
    QPushButton* scan_;
    QPushButton* freeText_;
    QPushButton* deletePosition_;
    QTableView* grid_;
    OfferPositionModel* positions_;
    QLabel* subtotal_;
};

}  // namespace quorvin::invoicing
