#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include "common/program_folder.h"
#include "store/database.h"

namespace quorvin::admin {

// The box a logo must fit in.
constexpr int kLogoMaxWidth = 700;
constexpr int kLogoMaxHeight = 400;

// The size a picture of `original` size is scaled to: into 700 × 400, never enlarged, keeping the
// side ratio with halves rounded to the even pixel count. The size itself when it fits.
QSize ScaledLogoSize(const QSize& original);

// A chosen picture made ready to store: the JPEG bytes (the file's own when it fits, else the
// scaled picture) or the German reason it was refused.
struct PreparedLogo {
    QByteArray jpeg;
    QSize size;           // of the stored picture
    bool scaled = false;  // the window tells "Das gewählte Logo ist zu groß - es wird jetzt
                          // angepasst!"
    QString error;        // non-empty when refused; nothing was stored then
    bool Ok() const { return error.isEmpty(); }
};

// Reads and decodes the file as a JPEG; anything else (another format, a damaged or empty file)
// is refused with a message.
PreparedLogo PrepareLogo(const QString& path);

// Writes the logo into adresse.logo of row 1 and as data/Firmenlogo.jpg (under a temporary name,
// then renamed), both or neither. Throws store::DbError, or std::runtime_error when the file
// cannot be written.
void StoreLogo(store::Database& db, const ProgramFolder& folder, const QByteArray& jpeg);

// Both steps: prepares the chosen file and stores it when it is usable. The caller shows
// result.error, or the size message when result.scaled.
PreparedLogo ChangeCompanyLogo(store::Database& db, const ProgramFolder& folder,
                               const QString& path);

}  // namespace quorvin::admin
