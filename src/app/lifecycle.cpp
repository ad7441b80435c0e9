#include "app/lifecycle.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include "app/access.h"
#include "invoicing/numbering.h"
#include "store/maintenance.h"

namespace quorvin::app {

QString UnopenableFileText(const QString& path, const QString& error) {
    return QStringLiteral(
               "Die Firmendatei %1 kann nicht geöffnet werden. Sie ist von einem anderen Programm "
               "gesperrt, beschädigt oder keine Quorvin-Datenbank.\n\nDie Datei wurde nicht "
               "verändert. Das Programm wird beendet.\n\nMeldung der Datenbank: %2")
        .arg(QDir::toNativeSeparators(path), error);
}

std::optional<int> RunAccessGate(const ProgramFolder& folder, const Settings& settings, Ui& ui) {
    const QString path =
        folder.CompanyFile(settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual")));
    try {
        if (CheckAccess(path, ui) == AccessResult::Cancelled) return kExitAccessCancelled;
    } catch (const store::DbError& e) {
        ui.Message(UnopenableFileText(path, e.Message()),
                   QStringLiteral("Quorvin Rechnungsprogramm"), MessageKind::Error);
        return kExitCompanyFileUnusable;
    }
    return std::nullopt;
}

QString CompanyPanelText(const store::SenderData& sender) {
    return QStringLiteral("Firma: ") + sender.companyName + QLatin1Char(' ') + sender.firstName +
           QLatin1Char(' ') + sender.lastName;
}

bool ExportLogo(store::Database& db, const QString& target) {
    try {
        const QByteArray bytes =
            db.Scalar(QStringLiteral("SELECT logo FROM adresse WHERE id=1")).toByteArray();
        if (bytes.isEmpty()) return false;
        QImage image;
        if (!image.loadFromData(bytes, "JPEG")) return false;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) return false;
        if (!image.save(&out, "JPEG", 95)) return false;
        return out.commit();
    } catch (const store::DbError&) {
        return false;
    }
}

void RunStartMaintenance(store::Database& db, const ProgramFolder& folder) {
    invoicing::RepairFreeNumbers(db);
    ExportLogo(db, folder.File(QStringLiteral("data/Firmenlogo.jpg")));
}

bool DateSettingDue(const Settings& settings, const QString& key, const QDate& today) {
    return settings.ReadSettingDate(QStringLiteral("User"), key) <
           today.toString(QStringLiteral("yyyy.MM.dd"));
}

int WriteShadowCopies(const ProgramFolder& folder) {
    int written = 0;
    for (int n = 1; n <= 8; ++n) {
        const QString number = QString::number(n);
        const QString source = folder.CompanyFile(number);
        if (!QFileInfo::exists(source)) continue;
        if (store::WriteSnapshot(source, folder.ShadowCopyFile(number))) ++written;
    }
    return written;
}

void RunShutdownSteps(const ProgramFolder& folder, const Settings& settings, const QDate& today,
                      std::unique_ptr<store::FileLock> hold) {
    WriteShadowCopies(folder);
    hold.reset();
    if (DateSettingDue(settings, QStringLiteral("Backup"), today)) {
        store::CompactDatabase(folder.CompanyFile(
            settings.ReadSetting(QStringLiteral("User"), QStringLiteral("actual"))));
    }
}

}  // namespace quorvin::app
