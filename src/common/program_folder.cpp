/*
 * Resolves the program's root folder and builds every data, template and company file path from
 * it. The shipped folder is searched in a fixed order. SeedFromShipped copies files from there
 * that are missing under the root. CompanyNumber maps any company value to "1"…"8", which picks
 * the database and shadow-copy file names.
 */
#include "common/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace quorvin {

// A relative root is resolved once, against the working directory at construction.
ProgramFolder::ProgramFolder(QString root) : root_(QDir(root).absolutePath()) {}

ProgramFolder ProgramFolder::Resolve() {
    const QString env = qEnvironmentVariable("QUORVIN_HOME");
    if (!env.isEmpty()) return ProgramFolder(env);
    // applicationDirPath needs a QCoreApplication, so without one that candidate is skipped.
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (QFileInfo::exists(exeDir + QStringLiteral("/config.ini"))) return ProgramFolder(exeDir);
    }
    return ProgramFolder(QDir::homePath() + QStringLiteral("/.local/share/quorvin"));
}

QString ProgramFolder::File(const QString& relative) const {
    return root_ + QLatin1Char('/') + relative;
}

QString ProgramFolder::ConfigIni() const { return File(QStringLiteral("config.ini")); }
QString ProgramFolder::DataFolder() const { return File(QStringLiteral("data")); }
QString ProgramFolder::TemplatesFolder() const { return File(QStringLiteral("Vorlagen")); }

QString CompanyNumber(const QString& actual) {
    const QString t = actual.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    // Only a single digit 1–8 after trimming is accepted: " 3" gives "3", while "9", "+3", "03"
    // and "" all give "1".
    if (!ok || n < 1 || n > 8 || t.size() != 1) return QStringLiteral("1");
    return t;
}

QString ProgramFolder::CompanyFile(const QString& actual) const {
    const QString n = CompanyNumber(actual);
    // Company 1 carries no number in its file name; "3" gives data/data3.qvd.
    return DataFolder() + (n == QLatin1String("1") ? QStringLiteral("/data.qvd")
                                                   : QStringLiteral("/data%1.qvd").arg(n));
}

QString ProgramFolder::ShadowCopyFile(const QString& actual) const {
    const QString n = CompanyNumber(actual);
    return DataFolder() + (n == QLatin1String("1") ? QStringLiteral("/data_sv.qvd")
                                                   : QStringLiteral("/data%1_sv.qvd").arg(n));
}

QString ShippedFolder() {
    const QString env = qEnvironmentVariable("QUORVIN_SHARE");
    if (!env.isEmpty()) return env;
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        // Installed under a prefix (/usr/bin → /usr/share/quorvin) before the build tree's
        // bin/../share, which for /usr/bin would be all of /usr/share.
        for (const QString& candidate :
             {exeDir + QStringLiteral("/share"), exeDir + QStringLiteral("/../share/quorvin"),
              exeDir + QStringLiteral("/../share")}) {
            if (QFileInfo::exists(candidate + QStringLiteral("/data/PLZ.dat")))
                return QDir(candidate).absolutePath();
        }
    }
    // QUORVIN_SHARE_DIR is fixed at build time and is used only when it holds data/PLZ.dat. The
    // source-dir fallback below is returned without any check.
    if (QFileInfo::exists(QStringLiteral(QUORVIN_SHARE_DIR "/data/PLZ.dat")))
        return QStringLiteral(QUORVIN_SHARE_DIR);
    return QStringLiteral(QUORVIN_SOURCE_DIR);
}

void ProgramFolder::SeedFromShipped() const {
    const QString shipped = ShippedFolder();
    for (const QString& sub : {QStringLiteral("data"), QStringLiteral("Vorlagen"),
                               QStringLiteral("help")}) {
        const QString from = shipped + QLatin1Char('/') + sub;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The subfolder layout is kept: shipped/Vorlagen/a/b.rtf goes to
            // root/Vorlagen/a/b.rtf.
            const QString target = File(sub + QLatin1Char('/') + QDir(from).relativeFilePath(source));
            // Existing files are skipped, so user edits survive every start.
            if (QFileInfo::exists(target)) continue;
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
            // The copy gets owner read-write and read-only for group and others, whatever the
            // source's permissions were.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadGroup | QFile::ReadOther);
        }
    }
    // Both folders are created even when nothing was shipped, so later writes find them.
    QDir().mkpath(DataFolder());
    QDir().mkpath(TemplatesFolder());
}

}  // namespace quorvin
