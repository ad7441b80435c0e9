/*
 * Checks a chosen picture file, shrinks it into the logo box when needed, and stores the result
 * twice: in row 1 of adresse and as data/Firmenlogo.jpg. PrepareLogo only reads and writes
 * nothing. It accepts a file only when the bytes start with the JPEG start-of-image marker and the
 * JPEG decoder also reads them. StoreLogo runs the row change inside a store::Transaction and
 * commits it only after the file has been written and renamed into place. ChangeCompanyLogo chains
 * the two steps and calls StoreLogo only when PrepareLogo reported no error.
 */
#include "admin/company_logo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <stdexcept>

namespace quorvin::admin {

namespace {

// numerator / denominator rounded to the nearest integer, halves to the even one.
qint64 RoundHalfEven(qint64 numerator, qint64 denominator) {
    // This assumes a non-negative numerator and a positive denominator; the callers pass products
    // of picture sides. Example 7/2: q=3 and twice=2 equals the denominator with q odd, so the
    // result is 4. For 5/2 q=2 is even, so the result stays 2.
    const qint64 q = numerator / denominator;
    const qint64 twice = 2 * (numerator % denominator);
    if (twice > denominator || (twice == denominator && q % 2 != 0)) return q + 1;
    return q;
}

const QString kNotJpeg = QStringLiteral(
    "Die gewählte Datei ist kein lesbares JPG-Bild und wurde nicht übernommen.\n\nBitte wählen "
    "Sie ein Logo im Format JPG.");

}  // namespace

// The products are formed in qint64 so that large sides cannot overflow int. The picture is
// returned unchanged when both sides fit the box.
QSize ScaledLogoSize(const QSize& original) {
    const qint64 W = original.width(), H = original.height();
    if (W <= kLogoMaxWidth && H <= kLogoMaxHeight) return original;
    const qint64 w = std::min<qint64>(kLogoMaxWidth, W);
    // Example 1400×400: w=700, h=400, and W*h=560000 > H*w=280000, so width is the limit and the
    // height becomes RoundHalfEven(280000,1400)=200, giving 700×200.
    const qint64 h = std::min<qint64>(kLogoMaxHeight, H);
    // W / w > H / h, compared without division.
    if (W * h > H * w) return QSize(int(w), int(std::max<qint64>(1, RoundHalfEven(H * w, W))));
    // Example 700×800: height is the limit, so the width becomes RoundHalfEven(280000,800)=350,
    // giving 350×400. The max with 1 keeps a very thin picture at least one pixel wide.
    return QSize(int(std::max<qint64>(1, RoundHalfEven(W * h, H))), int(h));
}

PreparedLogo PrepareLogo(const QString& path) {
    PreparedLogo result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                           .arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    // Every JPEG starts with the start-of-image marker; the decoder alone would also take other
    // formats it recognises.
    if (!bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3))) {
        result.error = kNotJpeg;
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    // The jpeg plugin is named explicitly and content detection is turned off, so bytes that pass
    // the marker test are decoded only as JPEG.
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = kNotJpeg;
        return result;
    }
    const QSize target = ScaledLogoSize(image.size());
    // A picture that already fits keeps its original file bytes and is never re-encoded.
    if (target == image.size()) {
        result.jpeg = bytes;
        result.size = image.size();
        return result;
    }
    // The target size already keeps the side ratio with its own rounding, so Qt must not adjust it
    // again.
    const QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBuffer out(&result.jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    // Quality 100 keeps the loss from the re-encode as small as possible.
    writer.setQuality(100);
    writer.setOptimizedWrite(true);
    if (!writer.write(scaled)) {
        // Clearing the buffer drops any partly written bytes, so a refused result carries only the
        // error.
        result.jpeg.clear();
        result.error =
            QStringLiteral("Das Logo kann nicht verkleinert werden: %1").arg(writer.errorString());
        return result;
    }
    result.size = target;
    result.scaled = true;
    return result;
}

void StoreLogo(store::Database& db, const ProgramFolder& folder, const QByteArray& jpeg) {
    store::Transaction tx(db);
    const store::Params logo{{QStringLiteral(":logo"), jpeg}};
    // When the update reaches no row (Execute gives 0), row 1 does not exist yet and is inserted.
    if (db.Execute(QStringLiteral("UPDATE adresse SET logo = :logo WHERE id = 1"), logo) == 0)
        db.Execute(QStringLiteral("INSERT INTO adresse (id, logo) VALUES (1, :logo)"), logo);
    // The data folder is created first, because QSaveFile cannot open a file in a folder that does
    // not exist.
    QDir().mkpath(folder.DataFolder());
    QSaveFile file(folder.File(QStringLiteral("data/Firmenlogo.jpg")));
    // QSaveFile writes a temporary file and renames it on commit. A short write or a failed rename
    // throws before tx.Commit, so the database change is never committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("Die Datei data/Firmenlogo.jpg kann nicht geschrieben werden: %1")
                .arg(file.errorString())
                .toStdString());
    }
    tx.Commit();
}

PreparedLogo ChangeCompanyLogo(store::Database& db, const ProgramFolder& folder,
                               const QString& path) {
    PreparedLogo logo = PrepareLogo(path);
    if (logo.Ok()) StoreLogo(db, folder, logo.jpeg);
    return logo;
}

}  // namespace quorvin::admin
