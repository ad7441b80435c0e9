#include "invoicing/numbering.h"

#include <QSqlQuery>
#include <vector>

namespace quorvin::invoicing {

void RepairFreeNumbers(store::Database& db) {
    std::vector<qint64> numbers;
    {
        QSqlQuery q = db.Query(QStringLiteral(
            "SELECT rn FROM rechnungen WHERE (kunde IS NULL) AND (r1 IS NULL) AND rn IS NOT NULL"));
        while (q.next()) numbers.push_back(q.value(0).toLongLong());
    }
    store::Transaction tx(db);
    for (const qint64 rn : numbers) {
        const store::Params p{{QStringLiteral(":rn"), rn}};
        db.Execute(QStringLiteral("DELETE FROM FREIE_RN WHERE RN = :rn"), p);
        db.Execute(QStringLiteral("INSERT INTO FREIE_RN (RN) VALUES (:rn)"), p);
    }
    tx.Commit();
}

}  // namespace quorvin::invoicing
