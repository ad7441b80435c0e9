#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

#include "common/ui.h"
#include "invoicing/invoice_session.h"

class QTextEdit;

namespace quorvin::invoicing {

// The positions and text rows of the invoice, editable in place. Quantity, price and discount go
// through the session's edit rule; a value that is no number is refused with a message and
// the row keeps its last good value. A text row shows and edits only its text.
class PositionListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        Group,
        Date,
        Number,
        Name,
        Description,
        Quantity,
        UnitPrice,
        VatRate,
        Discount,
        Total,
        ColumnCount
    };

    PositionListModel(InvoiceSession& session, Ui& ui, QString currency, QObject* parent);

    void Reload();
    const Position* At(int row) const;
    int RowOf(qint64 positionId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Runs a command that may throw a database error; the error is shown, the list re-read.
    void SetErrorHandler(std::function<bool(const QString&, const std::function<void()>&)> run) {
        run_ = std::move(run);
    }

  signals:
    // A position was changed in the list; the subtotal is stale.
    void PositionEdited();

  private:
    InvoiceSession& session_;
    Ui& ui_;
    QString currency_;
    std::vector<Position> rows_;
    bool busy_ = false;
    std::function<bool(const QString&, const std::function<void()>&)> run_;
};

// "0,00 %" as the list shows rates and discounts.
QString PercentText(double value);

// The in-place editors of the list: a date picker, a multi-line name and the formatted
// description with its context menu.
class PositionDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The editor of the description: rich text whose context menu formats the selection.
class DescriptionEditor : public QWidget {
    Q_OBJECT
  public:
    explicit DescriptionEditor(QWidget* parent);
    QTextEdit* Edit() const { return edit_; }
    void SetStoredText(const QString& stored);
    // HTML when any part is formatted, plain text otherwise.
    QString StoredText() const;

    // The context-menu commands.
    void ToggleBold();
    void ToggleItalic();
    void ToggleUnderline();
    void ChooseColor();
    void ChooseFont();

  private:
    void ShowMenu(const QPoint& at);
    QTextEdit* edit_;
};

}  // namespace quorvin::invoicing
