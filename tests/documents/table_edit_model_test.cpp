/*
 * Exercises the buffered editing model behind the payment-term grid: edits stay in the model per
 * row until Post, PostAll or Cancel, and new rows are written only once filled. Term reads one
 * stored term by key with a bound parameter, so the database can be checked against the model
 * after each step. Keys of new rows appear only after they are written, and Delete reaches the
 * table at once.
 */
#include <gtest/gtest.h>

#include "documents/payment_terms.h"
#include "test_folder.h"

namespace quorvin::documents {
namespace {

QString Term(test::CompanyFile& file, qint64 id) {
    return file.db()
        .Scalar(QStringLiteral("SELECT bedingung FROM zahl_bedingungen WHERE ID = :id"),
                {{QStringLiteral(":id"), id}})
        .toString();
}

TEST(TableEditModel, EditsStayInMemoryUntilPostedOrCancelled) {
    test::CompanyFile file;
    const qint64 a = file.Insert(QStringLiteral("zahl_bedingungen"),
                                 {{QStringLiteral("bedingung"), QStringLiteral("14 Tage netto")}});
    const qint64 b = file.Insert(QStringLiteral("zahl_bedingungen"),
                                 {{QStringLiteral("bedingung"), QStringLiteral("sofort")}});
    auto model = MakePaymentTermModel(file.db());
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Zahlungsbedingungen"));
    // Column 0 is the key and stays read-only; column 1 is editable.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);  // the key
    EXPECT_TRUE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    // Quotes and a semicolon check that the value reaches the table unchanged.
    const QString typed = QStringLiteral("30 Tage 'netto'; 2 % Skonto");
    ASSERT_TRUE(model->setData(model->index(0, 1), typed));
    EXPECT_TRUE(model->IsModified(0));
    // The model reports the row as modified while the table still holds the old term.
    EXPECT_EQ(Term(file, a), QStringLiteral("14 Tage netto"));
    EXPECT_EQ(model->Post(0), TableEditModel::PostResult::Written);
    EXPECT_EQ(Term(file, a), typed);
    // A second Post finds nothing pending and reports Unchanged.
    EXPECT_EQ(model->Post(0), TableEditModel::PostResult::Unchanged);

    model->setData(model->index(1, 1), QStringLiteral("verworfen"));
    // Cancel restores the loaded value, so PostAll afterwards has nothing to write for row 1.
    model->Cancel(1);
    EXPECT_EQ(model->Value(1, QStringLiteral("bedingung")).toString(), QStringLiteral("sofort"));
    model->PostAll();
    EXPECT_EQ(Term(file, b), QStringLiteral("sofort"));
}

TEST(TableEditModel, NewRowsAreWrittenWhenFilledAndDroppedWhenLeftEmpty) {
    test::CompanyFile file;
    auto model = MakePaymentTermModel(file.db());
    const int empty = model->InsertEmptyRow(0);
    // An untouched new row is dropped by Post and leaves the model too, giving zero rows.
    EXPECT_EQ(model->Post(empty), TableEditModel::PostResult::Dropped);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(file.Count(QStringLiteral("zahl_bedingungen")), 0);

    const int row = model->InsertEmptyRow(0);
    model->SetValue(row, QStringLiteral("bedingung"), QStringLiteral("Vorkasse"));
    // A new row has no key until written; after Post the key is set and shown in column 0.
    EXPECT_FALSE(model->Key(row).isValid());
    EXPECT_EQ(model->Post(row), TableEditModel::PostResult::Written);
    const QVariant key = model->Key(row);
    ASSERT_TRUE(key.isValid());
    EXPECT_EQ(model->data(model->index(row, 0)), key);  // the grid shows the new key
    EXPECT_EQ(Term(file, key.toLongLong()), QStringLiteral("Vorkasse"));

    // PostAll writes filled new rows and drops untouched ones.
    model->InsertEmptyRow(0);
    const int filled = model->InsertEmptyRow(0);
    model->SetValue(filled, QStringLiteral("bedingung"), QStringLiteral("Lastschrift"));
    model->PostAll();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(file.Count(QStringLiteral("zahl_bedingungen")), 2);

    // Delete writes at once; Reload then rereads the table, leaving only Lastschrift.
    model->Delete(model->RowOfKey(key));
    EXPECT_EQ(file.Count(QStringLiteral("zahl_bedingungen")), 1);
    model->Reload();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->Value(0, QStringLiteral("bedingung")).toString(),
              QStringLiteral("Lastschrift"));
}

}  // namespace
}  // namespace quorvin::documents
