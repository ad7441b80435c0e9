/*
 * Helpers the customer windows share for windows that may or may not be in the window registry,
 * for (text, id) lookup combo boxes, and for letting a dialog create a missing payment term or
 * invoice text. In that flow the dialog enables the button from NewEntryButton with
 * EnableNewEntryButton, opens the window with OpenEntryWindow, refills its list, and then selects
 * what EntryAfterCreating returns.
 */
#include "masterdata/customer_widgets.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "masterdata/country_picker_window.h"

namespace quorvin::masterdata {

QWidget* FindWindow(AppContext& ctx, const QString& className) {
    // Without a registry every window counts as absent.
    return ctx.windows ? ctx.windows->Find(className) : nullptr;
}

std::optional<QString> PickCountry(AppContext& ctx) {
    auto* picker =
        qobject_cast<Tlaender*>(FindWindow(ctx, QString::fromUtf16(kCountryPickerClass)));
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
    // Signals stay blocked while the box is refilled, so listeners see no index changes from the
    // clear and the refill.
    const QSignalBlocker block(box);
    box->clear();
    for (const LookupEntry& e : entries) box->addItem(e.text, e.id);
    // With no id to select, or an id no longer among the entries (findData gives -1), the box
    // shows no selection.
    box->setCurrentIndex(select ? box->findData(*select) : -1);
}

std::optional<int> LookupId(const QComboBox* box) {
    if (box->currentIndex() < 0) return std::nullopt;
    const QVariant v = box->currentData();
    // An item without data yields none rather than 0.
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

namespace {

struct EntryWindow {
    const char16_t* className;
    int textPage;  // the text window's page of that list; -1 for the payment-term window
    const char* accessibleName;
};

EntryWindow WindowFor(EntryList list) {
    switch (list) {
        case EntryList::OpeningTexts:
            return {kTextsClass, 3, "Neuen Text vor der Postenliste anlegen"};
        case EntryList::ClosingTexts:
            return {kTextsClass, 4, "Neuen abschliessenden Rechnungstext anlegen"};
        case EntryList::PaymentTerms:
            // Payment terms share the return after the switch, which also serves any value outside
            // the listed cases.
            break;
    }
    return {kPaymentTermsClass, -1, "Neue Zahlungsbedingung anlegen"};
}

}  // namespace

QPushButton* NewEntryButton(EntryList list, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Neu …"), parent);
    button->setAutoDefault(false);
    button->setAccessibleName(QString::fromUtf8(WindowFor(list).accessibleName));
    return button;
}

void EnableNewEntryButton(AppContext& ctx, QPushButton* button, EntryList list) {
    const EntryWindow w = WindowFor(list);
    EnableForWindow(ctx, button, QString::fromUtf16(w.className),
                    QStringLiteral("Dieses Fenster ist in dieser Programmversion noch nicht "
                                   "verfügbar."));
    // Once enabled, the tooltip shows the accessible name instead of the missing-window note.
    if (button->isEnabled()) button->setToolTip(QString::fromUtf8(w.accessibleName));
}

bool OpenEntryWindow(AppContext& ctx, EntryList list) {
    const EntryWindow w = WindowFor(list);
    const QString className = QString::fromUtf16(w.className);
    QWidget* window = FindWindow(ctx, className);
    if (!window) return false;
    // The text window is first told which page to show, called by name through the meta-object
    // system, and only then opened.
    if (w.textPage >= 0) QMetaObject::invokeMethod(window, "SelectPage", Q_ARG(int, w.textPage));
    ctx.windows->OpenModal(className);
    return true;
}

std::optional<qint64> EntryAfterCreating(std::optional<qint64> chosen,
                                         const std::vector<qint64>& before,
                                         const std::vector<qint64>& after) {
    std::optional<qint64> created;
    // The largest id missing from before counts as the newest: before {3, 5} and after {3, 5, 7,
    // 9} give 9. With nothing new, a chosen 5 is kept while after still holds it; otherwise the
    // result is none.
    for (const qint64 id : after) {
        if (std::find(before.begin(), before.end(), id) == before.end() &&
            (!created || id > *created))
            created = id;
    }
    if (created) return created;
    if (chosen && std::find(after.begin(), after.end(), *chosen) != after.end()) return chosen;
    return std::nullopt;
}

void HintWhenEmpty(QComboBox* box) {
    box->setPlaceholderText(box->count() == 0
                                ? QStringLiteral("(noch kein Eintrag – mit „Neu …“ anlegen)")
                                : QString());
}

}  // namespace quorvin::masterdata
