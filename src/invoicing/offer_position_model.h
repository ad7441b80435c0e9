#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "common/ui.h"
#include "invoicing/offers.h"
#include "store/database.h"

namespace quorvin::invoicing {

// The positions of the offer being written, as the offer window's grid edits them. Every edit is
// written at once; quantity, price and discount recompute the total.
class OfferPositionModel : public QAbstractTableModel {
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

    OfferPositionModel(store::Database& db, Ui& ui, QString currency, QObject* parent = nullptr);

    // Shows the positions of `key` (0: none).
    void Load(qint64 key);
    void Reload() { Load(key_); }
    const OfferPosition* At(int row) const;
    // Runs a write; an engine error is shown by the window's command runner.
    void SetErrorHandler(std::function<bool(const QString&, const std::function<void()>&)> run) {
        run_ = std::move(run);
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  signals:
    void PositionEdited();

  private:
    store::Database& db_;
    Ui& ui_;
    QString currency_;
    qint64 key_ = 0;
    std::vector<OfferPosition> rows_;
    std::function<bool(const QString&, const std::function<void()>&)> run_;
};

}  // namespace quorvin::invoicing
