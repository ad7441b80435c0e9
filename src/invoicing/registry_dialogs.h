#pragma once

#include <QString>

#include "common/app_context.h"
#include "invoicing/editor_commands.h"

class QWidget;

namespace quorvin::invoicing {

// The dialogs of the invoice and offer editors are the program's windows, reached through the
// window registry.
class RegistryDialogs : public EditorDialogs {
  public:
    explicit RegistryDialogs(AppContext& ctx) : ctx_(ctx) {}

    QWidget* Find(const QString& name) const;
    std::optional<qint64> ChooseCustomer() override;
    std::vector<qint64> ChooseArticles() override;
    QString AskDescription() override;
    void NewCustomer() override;
    void NewArticle() override;

  private:
    AppContext& ctx_;
};

}  // namespace quorvin::invoicing
