/*
 * Reads and writes the fixed document texts kept in row 1 of the texte table, and builds the grid
 * model for the two invoice text-block tables. Loading and saving both take their columns from
 * FixedTextColumns, so the columns read, the map keys and the columns written stay in step. Saving
 * writes only the listed columns present in the map, in one update inside a transaction.
 */
#include "documents/texts.h"

#include <QSqlQuery>

namespace quorvin::documents {

// This order sets the order of the assignments in the update statement. t4 is not listed, so it is
// neither read nor written.
QStringList FixedTextColumns() {
    return {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"),
            QStringLiteral("t5"), QStringLiteral("t6"), QStringLiteral("t7"),
            QStringLiteral("t8"), QStringLiteral("t9"), QStringLiteral("t10")};
}

FixedTexts LoadFixedTexts(store::Database& db) {
    FixedTexts texts;
    QSqlQuery q = db.Query(QStringLiteral("SELECT * FROM texte WHERE id=1"));
    // If row 1 is missing, every listed column still gets an entry holding an empty string, so
    // callers can look up any column without checking first.
    const bool found = q.next();
    for (const QString& column : FixedTextColumns())
        texts.insert(column, found ? q.value(column).toString() : QString());
    return texts;
}

void SaveFixedTexts(store::Database& db, const FixedTexts& texts) {
    QStringList assignments;
    store::Params params;
    for (const QString& column : FixedTextColumns()) {
        // Columns absent from the map keep their stored value. Keys in the map that are not in the
        // fixed list are ignored.
        if (!texts.contains(column)) continue;
        // Only column names from the fixed list go into the SQL text, and the values go in as
        // bound parameters. For a map holding t1 and t5, the statement becomes UPDATE texte SET t1
        // = :t1, t5 = :t5 WHERE id=1.
        assignments << QStringLiteral("%1 = :%1").arg(column);
        params.emplace_back(QLatin1Char(':') + column, texts.value(column));
    }
    // With nothing to write, no transaction is opened and no statement runs.
    if (assignments.isEmpty()) return;
    store::Transaction tx(db);
    db.Execute(
        QStringLiteral("UPDATE texte SET %1 WHERE id=1").arg(assignments.join(QLatin1String(", "))),
        params);
    tx.Commit();
}

QString TextBlockTable(TextBlockList list) {
    return list == TextBlockList::BeforePositions ? QStringLiteral("RG_TEXTE_VOR")
                                                  : QStringLiteral("RG_TEXTE");
}

std::unique_ptr<TableEditModel> MakeTextBlockModel(store::Database& db, TextBlockList list,
                                                   QObject* parent) {
    // The model is keyed on ID, which is shown but read-only. Beschr is capped at 255 characters
    // for the cell editor, and Inhalt uses 0, which means long text.
    auto model = std::make_unique<TableEditModel>(
        db, TextBlockTable(list), QStringLiteral("ID"),
        std::vector<TableEditModel::Column>{
            {QStringLiteral("ID"), QStringLiteral("ID"), false, false},
            {QStringLiteral("Beschr"), QStringLiteral("Beschreibung"), true, false, 255},
            {QStringLiteral("Inhalt"), QStringLiteral("Rechnungstext"), true, false}},
        parent);
    // The model is loaded before it is returned, so the caller gets its rows at once.
    model->Reload();
    return model;
}

}  // namespace quorvin::documents
