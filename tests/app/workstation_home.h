#pragma once

// The program folder that the workstation tests and the harness run their processes on.

#include <QFile>
#include <QString>
#include <vector>

#include "common/program_folder.h"
#include "common/settings.h"
#include "common/ui.h"
#include "store/company.h"

namespace quorvin::test {

// A program folder whose start asks nothing: own address filled, backup due (so every shutdown
// compacts), update not due, one payment term and text of each kind, customers to write to.
inline std::vector<qint64> PrepareWorkstationHome(const QString& root, int customerCount = 200) {
    const ProgramFolder folder(root);
    folder.SeedFromShipped();
    {
        QFile ini(folder.ConfigIni());
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        ini.write("[User]\nactual=1\nBackup=2000.01.01\nUpdate=2099.12.31\n");
    }
    {
        QFile screens(folder.File(QStringLiteral("screens.json")));
        if (!screens.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        screens.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1920,"height":1080,)"
                      R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }
    const Settings settings(folder.ConfigIni());
    SilentUi ui;
    auto db = store::OpenCompany(folder, settings, ui, nullptr);
    store::Transaction tx(*db);
    db->Execute(
        QStringLiteral("UPDATE adresse SET a1='Mehrplatz GmbH', a5='10115 Berlin', "
                       "a8='buero@example.org' WHERE id=1"));
    db->Execute(QStringLiteral("INSERT INTO zahl_bedingungen (bedingung) VALUES ('14 Tage')"));
    db->Execute(
        QStringLiteral("INSERT INTO RG_TEXTE_VOR (Beschr, Inhalt) VALUES ('a', 'Wir berechnen')"));
    db->Execute(QStringLiteral("INSERT INTO RG_TEXTE (Beschr, Inhalt) VALUES ('b', 'Danke')"));
    std::vector<qint64> customers;
    for (int i = 1; i <= customerCount; ++i) {
        customers.push_back(db->Insert(
            QStringLiteral("INSERT INTO kunden (k1, k3, k4, k5, PLZ, k6) VALUES (:k1, :k3, "
                           "'Muster', 'Weg 1', '10115', 'Berlin')"),
            {{QStringLiteral(":k1"), QString::number(10000 + i)},
             {QStringLiteral(":k3"), QStringLiteral("Kunde %1").arg(i)}}));
    }
    tx.Commit();
    return customers;
}

}  // namespace quorvin::test
