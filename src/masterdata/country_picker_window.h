#pragma once

#include <QDialog>
#include <optional>

#include "common/app_context.h"

class QListWidget;
class QPushButton;

namespace quorvin::masterdata {

// The country picker: the EU countries in the user's language; the caller takes the entry that
// is selected when the window closes.
class Tlaender : public QDialog {
    Q_OBJECT
  public:
    explicit Tlaender(AppContext& ctx, QWidget* parent = nullptr);

    // The selected entry, also when the window was closed with its close box; nullopt when
    // nothing is selected (the caller then leaves its country field as it is).
    std::optional<QString> SelectedCountry() const;
    // Shows the picker modally and returns the selected entry.
    std::optional<QString> Choose();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Fill();

    AppContext& ctx_;
    QListWidget* list_;
    QPushButton* take_;
};

}  // namespace quorvin::masterdata
