#include "store/company.h"

#include <QFileInfo>

#include "store/schema.h"
#include "store/upgrade.h"

namespace quorvin::store {

std::unique_ptr<Database> OpenCompany(const ProgramFolder& folder, const Settings& settings, Ui& ui,
                                      ProgressReporter* progress) {
    const QString path =
        folder.CompanyFile(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")));
    std::unique_ptr<Database> db =
        QFileInfo::exists(path) ? Database::Open(path) : CreateCompanyFile(path);
    UpgradeCompany(*db, ui, progress, folder.File(QStringLiteral("data/PLZ.dat")),
                   folder.TemplatesFolder(), settings);
    return db;
}

}  // namespace quorvin::store
