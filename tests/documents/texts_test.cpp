/*
 * Checks loading and saving of the fixed texts kept in row id 1 of texte, and the models of the
 * two text-block lists. Saving is read back through a second connection, and the block models are
 * rebuilt from the table to see what was really stored.
 */
#include "documents/texts.h"

#include <gtest/gtest.h>

#include "test_folder.h"

namespace quorvin::documents {
namespace {

TEST(FixedTexts, SavesTheEditedColumnsOfRowOneAndLeavesT4) {
    test::CompanyFile file;
    file.db().Execute(QStringLiteral("UPDATE texte SET t4 = 'alt' WHERE id = 1"));
    FixedTexts texts = LoadFixedTexts(file.db());
    // Nine columns are loaded and t4 is not among them, so saving must leave its value alone.
    EXPECT_EQ(texts.keys().size(), 9);
    EXPECT_FALSE(texts.contains(QStringLiteral("t4")));
    int n = 0;
    for (const QString& column : FixedTextColumns())
        texts[column] = QStringLiteral("Text %1\nZeile \"zwei\" ';--").arg(++n);
    SaveFixedTexts(file.db(), texts);

    // A second connection to the same file reads what was written, not what the first one holds.
    auto other = store::Database::Open(file.path());
    EXPECT_EQ(LoadFixedTexts(*other), texts);
    EXPECT_EQ(other->Scalar(QStringLiteral("SELECT t4 FROM texte WHERE id = 1")).toString(),
              QStringLiteral("alt"));
    // Saving updates the one row and never adds another.
    EXPECT_EQ(other->Scalar(QStringLiteral("SELECT count(*) FROM texte")).toInt(), 1);
}

TEST(TextBlocks, BlockWithoutNameIsListedAndKeepsItsText) {
    // Runs once per list, each time on a fresh company file.
    for (const TextBlockList list : {TextBlockList::BeforePositions, TextBlockList::Closing}) {
        test::CompanyFile file;
        file.Insert(TextBlockTable(list), {{QStringLiteral("Beschr"), QStringLiteral("Standard")},
                                           {QStringLiteral("Inhalt"), QStringLiteral("Hallo")}});
        auto model = MakeTextBlockModel(file.db(), list);
        ASSERT_EQ(model->rowCount(), 1);
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Beschreibung"));

        const int row = model->InsertEmptyRow(0);
        model->SetValue(row, QStringLiteral("Inhalt"),
                        QStringLiteral("Vielen Dank für Ihren Auftrag."));
        model->PostAll();

        auto reread = MakeTextBlockModel(file.db(), list);
        ASSERT_EQ(reread->rowCount(), 2);
        EXPECT_TRUE(reread->Value(1, QStringLiteral("Beschr")).toString().isEmpty());
        // The name cell of a nameless block displays an empty string.
        EXPECT_EQ(reread->data(reread->index(1, 1)).toString(), QString());
        EXPECT_EQ(reread->Value(1, QStringLiteral("Inhalt")).toString(),
                  QStringLiteral("Vielen Dank für Ihren Auftrag."));
        // The other list is untouched.
        const QString other =
            TextBlockTable(list == TextBlockList::Closing ? TextBlockList::BeforePositions
                                                          : TextBlockList::Closing);
        // Writing to one list must leave the other list's table empty.
        EXPECT_EQ(file.Count(other), 0);
    }
}

}  // namespace
}  // namespace quorvin::documents
