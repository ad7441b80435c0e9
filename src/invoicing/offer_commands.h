#pragma once

#include <optional>

#include "common/settings.h"
#include "common/ui.h"
#include "devices/mail_module.h"
#include "invoicing/editor_commands.h"
#include "invoicing/invoice_output.h"
#include "invoicing/offers.h"
#include "store/database.h"

namespace quorvin::invoicing {

// The question sequences behind the offer window's buttons. Every question goes through the Ui,
// every dialog through EditorDialogs; the window binds its controls to Draft().
class OfferCommands {
  public:
    OfferCommands(store::Database& db, const Settings& settings, Ui& ui, EditorDialogs& dialogs,
                  OfferPrinter& printer, devices::MailModule& mail);

    OfferDraft& Draft() { return draft_; }

    // Opening the window: no offer is started, the leftovers of earlier runs go.
    void Open();
    // "Neues Angebot": false when the user wants to finish the current offer first.
    bool NewOffer();
    // Closing the window: false when it has to stay open.
    bool Close();

    bool ChooseRecipient();
    bool NewCustomer();
    // The positions added (0 when nothing was picked or all was cancelled).
    int AddPositions();
    int ScanBarcodes();
    std::optional<qint64> AddFreeText();
    bool DeletePosition(std::optional<qint64> selected);

    // "Speichern und Drucken" / "Speichern und Mailen": true when the offer was saved (and a new
    // one started).
    bool SaveAndPrint();
    bool SaveAndMail();

    // The list's pop-up commands for a saved offer.
    bool CopyOffer(qint64 key);
    bool PrintOffer(qint64 key);
    bool MailOffer(qint64 key);
    bool DeleteOffer(qint64 key);

  private:
    bool CheckRecipient();
    // The exported PDF to the customer; nothing leaves without it.
    bool SendOffer(qint64 key, bool withSalutation);
    std::optional<QDate> AskDate(const QString& name);
    std::optional<double> AskNumber(const QString& caption, const QString& prompt,
                                    const QString& proposal, const QString& whenEmpty,
                                    std::optional<double> atMost);

    store::Database& db_;
    const Settings& settings_;
    Ui& ui_;
    EditorDialogs& dialogs_;
    OfferPrinter& printer_;
    devices::MailModule& mail_;
    OfferDraft draft_;
};

}  // namespace quorvin::invoicing
