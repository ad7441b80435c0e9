#pragma once

#include <QString>

namespace quorvin {

// The folder every path of the program is relative to (never the working directory):
// $QUORVIN_HOME, else the executable's folder when it holds config.ini, else
// ~/.local/share/quorvin.
class ProgramFolder {
public:
    explicit ProgramFolder(QString root);
    static ProgramFolder Resolve();

    const QString& Root() const { return root_; }
    QString File(const QString& relative) const;
    QString ConfigIni() const;
    QString DataFolder() const;
    QString TemplatesFolder() const;

    // Company number rule: "" or "1" → data/data.qvd, "N" → data/dataN.qvd (N = 2 … 8).
    QString CompanyFile(const QString& actual) const;
    // The shadow copy written at shutdown: data/data_sv.qvd, data/dataN_sv.qvd.
    QString ShadowCopyFile(const QString& actual) const;

    // Copies the shipped data/, Vorlagen/ and help/ files that are missing here; files already
    // present are never overwritten.
    void SeedFromShipped() const;

private:
    QString root_;
};

// "1" … "8" from a User/actual value; anything else (empty, junk, a path) counts as "1".
QString CompanyNumber(const QString& actual);

// Where the files an installation starts with live (data/, Vorlagen/, help/): $QUORVIN_SHARE,
// else share/ beside the binary, ../share/quorvin (an installed package), ../share (the build
// tree).
QString ShippedFolder();

}  // namespace quorvin
