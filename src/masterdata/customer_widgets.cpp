#include "masterdata/customer_widgets.h"

#include "masterdata/country_picker_window.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QItemSelectionModel>
#include <QWidget>

namespace quorvin::masterdata {

QWidget* FindWindow(AppContext& ctx, const QString& className) {
    return ctx.windows ? ctx.windows->Find(className) : nullptr;
}

std::optional<QString> PickCountry(AppContext& ctx) {
    auto* picker = qobject_cast<Tlaender*>(FindWindow(ctx, QString::fromUtf16(kCountryPickerClass)));
    if (!picker) return std::nullopt;
    return picker->Choose();
}

void EnableForWindow(AppContext& ctx, QWidget* button, const QString& className,
                     const QString& missingNote) {
    const bool available = FindWindow(ctx, className) != nullptr;
    button->setEnabled(available);
    button->setToolTip(available ? QString() : missingNote);
}

void FillLookup(QComboBox* box, const std::vector<LookupEntry>& entries,
                std::optional<int> select) {
    const QSignalBlocker block(box);
    box->clear();
    for (const LookupEntry& e : entries) box->addItem(e.text, e.id);
    box->setCurrentIndex(select ? box->findData(*select) : -1);
}

std::optional<int> LookupId(const QComboBox* box) {
    if (box->currentIndex() < 0) return std::nullopt;
    const QVariant v = box->currentData();
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

}  // namespace quorvin::masterdata
