#pragma once

#include <QComboBox>
#include <QString>
#include <optional>
#include <vector>

#include "common/app_context.h"
#include "masterdata/customers.h"

class QWidget;

namespace quorvin::masterdata {

// Registry class names of windows the customer windows open.
inline constexpr char16_t kCountryPickerClass[] = u"Tlaender";
inline constexpr char16_t kPaymentTermsClass[] = u"Tfrm_zahlbedingungen";

// The registry's window of that class, or nullptr while it is not part of the program yet.
QWidget* FindWindow(AppContext& ctx, const QString& className);

// Opens the country picker modally; the entry selected in its list when it closed, if any.
std::optional<QString> PickCountry(AppContext& ctx);

// Enables `button` when the registry has the window, otherwise disables it with a note why.
void EnableForWindow(AppContext& ctx, QWidget* button, const QString& className,
                     const QString& missingNote);

// Fills a lookup combo box with (text, id) entries and selects the id again, if still there.
void FillLookup(QComboBox* box, const std::vector<LookupEntry>& entries, std::optional<int> select);
std::optional<int> LookupId(const QComboBox* box);

}  // namespace quorvin::masterdata
