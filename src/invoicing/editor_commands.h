#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "common/settings.h"
#include "common/ui.h"
#include "invoicing/invoice_session.h"
#include "store/database.h"

namespace quorvin::invoicing {

// The modal dialogs the editor's commands show. The window shows the real ones; each call
// returns once the dialog has closed.
class EditorDialogs {
  public:
    virtual ~EditorDialogs() = default;
    // Customer selection: the chosen customer's key, nullopt when none was chosen.
    virtual std::optional<qint64> ChooseCustomer() = 0;
    // Article selection: the picked article keys in pick order, however it was closed.
    virtual std::vector<qint64> ChooseArticles() = 0;
    // Description window, started empty: its text after it closed.
    virtual QString AskDescription() = 0;
    // New-customer dialog with the next customer number proposed.
    virtual void NewCustomer() = 0;
    virtual void NewArticle() = 0;
};

// Where the invoice being written came from; decides what closing the editor does.
enum class OriginMode { Normal = 1, Resubmission = 2 };

// The question sequences behind the editor's buttons. Every question goes through the Ui, every
// dialog through EditorDialogs; what is written goes through the session.
class EditorCommands {
  public:
    EditorCommands(store::Database& db, const Settings& settings, Ui& ui, InvoiceSession& session,
                   EditorDialogs& dialogs);

    // "Empfänger auswählen": false when no customer was chosen.
    bool ChooseRecipient();
    // "Neuer Kunde": the new-customer dialog, then the recipient selection.
    bool NewCustomer();
    // "Neuer Artikel": the new-article dialog, then "Posten hinzufügen".
    int NewArticle();
    // "Posten hinzufügen": the positions added (0 when nothing was picked or all was cancelled).
    int AddPositions();
    // "Freier Text nach aktuellem Posten": the text row's key, nullopt for an empty text.
    std::optional<qint64> AddFreeText();
    // "aktueller Posten löschen" for the selected position (nullopt: nothing selected).
    bool DeletePosition(std::optional<qint64> selected);
    // "Barcodes scannen": scans until one is cancelled or unknown; the positions added.
    int ScanBarcodes();
    // Fills a freshly opened invoice from an offer (mode 1, ANGKEY) or from a resubmission's
    // model invoice (mode 2, its id) for the customer.
    void LoadFromModel(int mode, qint64 modelKey, qint64 customerKey);

    OriginMode Origin() const { return origin_; }
    void ResetOrigin() { origin_ = OriginMode::Normal; }

  private:
    enum class Answer { Ok, Cancelled };
    Answer AskDate(QDate* date);
    Answer AskNumber(const QString& caption, const QString& prompt, const QString& proposal,
                     const QString& whenEmpty, std::optional<double> atMost, double* value);

    store::Database& db_;
    const Settings& settings_;
    Ui& ui_;
    InvoiceSession& session_;
    EditorDialogs& dialogs_;
    OriginMode origin_ = OriginMode::Normal;
};

// Checks a number typed into the position list (quantity, price, discount): the value, or the
// message that refuses it.
struct CellNumber {
    std::optional<double> value;
    QString refusal;
};
CellNumber ParseCellNumber(PositionField field, const QString& typed);

// The entries of the editor's payment-term and text lists.
struct Choice {
    qint64 id = 0;
    QString caption;
};
struct EditorChoices {
    std::vector<Choice> paymentTerms;  // zahl_bedingungen by bedingung
    std::vector<Choice> openingTexts;  // RG_TEXTE_VOR by Beschr
    std::vector<Choice> closingTexts;  // RG_TEXTE by Beschr
};
EditorChoices LoadEditorChoices(store::Database& db);

}  // namespace quorvin::invoicing
