#pragma once

#include <QString>

#include "common/ui.h"
#include "store/database.h"

namespace quorvin::masterdata {

// The fields of the new-article dialog, as typed.
struct NewArticleInput {
    QString artikelnummer;
    QString artikelname;
    QString beschreibung;
    QString ve;
    QString preis;
    QString preis2;
    QString ekpreis;
    QString da;
    QString mindest;
    QString warengruppe;   // empty: none chosen
    qint64 lieferant = 0;  // 0: none chosen
};

// What the dialog shows when it opens and after "Alle Felder leeren".
NewArticleInput NewArticleDefaults();

// The characters the number fields of the dialog accept.
inline const QString kNumberFieldCharacters = QStringLiteral("0123456789,");

enum class NewArticleResult {
    NothingToSave,  // neither number nor name: nothing happens
    KeptOpen,       // refused or not confirmed: the dialog keeps its content
    Saved,
};

// "Speichern && Schließen": checks, asks about a duplicate number, then inserts the article.
NewArticleResult SaveNewArticle(store::Database& db, Ui& ui, const NewArticleInput& input);

}  // namespace quorvin::masterdata
