#pragma once

#include <QComboBox>
#include <QString>
#include <optional>
#include <vector>

#include "common/app_context.h"
#include "masterdata/customers.h"

class QPushButton;
class QWidget;

namespace quorvin::masterdata {

// Registry class names of windows the customer windows open.
inline constexpr char16_t kCountryPickerClass[] = u"Tlaender";
inline constexpr char16_t kPaymentTermsClass[] = u"Tfrm_zahlbedingungen";
inline constexpr char16_t kTextsClass[] = u"TForm5";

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

// The lists a document takes its payment term and texts from. A new company file may hold no
// entry yet, so every dialog that requires one offers to create it on the spot.
enum class EntryList { PaymentTerms, OpeningTexts, ClosingTexts };

// "Neu …" beside such a list. The caller connects it to OpenEntryWindow and refills its list
// afterwards, and enables it with EnableNewEntryButton when its dialog shows.
QPushButton* NewEntryButton(EntryList list, QWidget* parent);
// Disabled with a note while the list's window is not part of the program.
void EnableNewEntryButton(AppContext& ctx, QPushButton* button, EntryList list);
// Opens the payment-term window, or the text window on the page of that text list, modally;
// false when that window is not part of the program.
bool OpenEntryWindow(AppContext& ctx, EntryList list);
// The entry to select after the window closed: the newest one that was not there before (what the
// user just created), else the one chosen before while it still exists, else none.
std::optional<qint64> EntryAfterCreating(std::optional<qint64> chosen,
                                         const std::vector<qint64>& before,
                                         const std::vector<qint64>& after);
// An empty list says how to fill it.
void HintWhenEmpty(QComboBox* box);

}  // namespace quorvin::masterdata
