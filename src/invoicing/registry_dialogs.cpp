/*
 * Opens the editor dialogs by looking each one up by its window name, showing it modally, and then
 * reading its result. Each method returns an empty result (nullopt, an empty vector or an empty
 * text), or does nothing, when there is no window registry or no window of that name and type. A
 * caller therefore cannot tell a missing dialog from a cancelled one.
 */
#include "invoicing/registry_dialogs.h"

#include "documents/article_selection.h"
#include "documents/customer_selection_window.h"
#include "documents/description_dialog.h"
#include "masterdata/new_customer_dialog.h"

namespace quorvin::invoicing {

namespace {

const QString kCustomerSelection = QStringLiteral("TForm9");
const QString kNewCustomer = QStringLiteral("Tform_kundenanlage");
const QString kArticleSelection = QStringLiteral("TFormel9");
const QString kDescription = QStringLiteral("TForm71");
const QString kNewArticle = QStringLiteral("Tform_artikelanlage");

}  // namespace

QWidget* RegistryDialogs::Find(const QString& name) const {
    // Without a registry every lookup fails, so none of the methods below reach ctx_.windows
    // unchecked.
    return ctx_.windows ? ctx_.windows->Find(name) : nullptr;
}

std::optional<qint64> RegistryDialogs::ChooseCustomer() {
    auto* w = qobject_cast<documents::TForm9*>(Find(kCustomerSelection));
    if (!w) return std::nullopt;
    ctx_.windows->OpenModal(kCustomerSelection);
    // The id is read only after OpenModal has returned.
    return w->ChosenCustomerId();
}

std::vector<qint64> RegistryDialogs::ChooseArticles() {
    if (!Find(kArticleSelection)) return {};
    ctx_.windows->OpenModal(kArticleSelection);
    std::vector<qint64> ids;
    // The chosen articles come from the database through ReadPicks, not from the dialog widget,
    // which only has to exist.
    for (const documents::Pick& p : documents::ReadPicks(ctx_.db)) ids.push_back(p.artId);
    return ids;
}

QString RegistryDialogs::AskDescription() {
    auto* w = qobject_cast<documents::TForm71*>(Find(kDescription));
    if (!w) return {};
    // Cleared before opening, so the returned text cannot be left over from an earlier call.
    w->Clear();
    ctx_.windows->OpenModal(kDescription);
    return w->Text();
}

void RegistryDialogs::NewCustomer() {
    auto* w = qobject_cast<masterdata::Tform_kundenanlage*>(Find(kNewCustomer));
    if (!w) return;
    w->ProposeNumber(false);
    ctx_.windows->OpenModal(kNewCustomer);
}

void RegistryDialogs::NewArticle() {
    if (Find(kNewArticle)) ctx_.windows->OpenModal(kNewArticle);
}

}  // namespace quorvin::invoicing
