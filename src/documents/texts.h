#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "documents/table_edit_model.h"
#include "store/database.h"

namespace quorvin::documents {

// The columns of the texte row that the text window edits (t4 is unused).
QStringList FixedTextColumns();

// Row 1 of texte by column name ("t1" … "t10").
using FixedTexts = QMap<QString, QString>;

FixedTexts LoadFixedTexts(store::Database& db);
// One update of the edited columns of row 1.
void SaveFixedTexts(store::Database& db, const FixedTexts& texts);

// The two lists of invoice text blocks.
enum class TextBlockList {
    BeforePositions,  // RG_TEXTE_VOR: after the salutation, before the positions
    Closing,          // RG_TEXTE: after the account details
};

QString TextBlockTable(TextBlockList list);

// A grid model over the list with the columns ID, "Beschreibung" (Beschr) and the text (Inhalt,
// edited below the grid).
std::unique_ptr<TableEditModel> MakeTextBlockModel(store::Database& db, TextBlockList list,
                                                   QObject* parent = nullptr);

}  // namespace quorvin::documents
