/*
 * Tests the company logo handling through its public functions. ScaledLogoSize is checked against
 * a table of input and output sizes; ChangeCompanyLogo is checked to store either a scaled or the
 * unchanged JPEG both in the address row with id 1 and in data/Firmenlogo.jpg, and to refuse
 * anything that is not a readable JPEG without touching either. StoreLogo is checked to throw when
 * the logo file cannot be written. The helpers generate JPEG files and read back the size a stored
 * byte array decodes to.
 */
#include "admin/company_logo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "test_folder.h"

namespace quorvin::admin {
namespace {

using test::CompanyFile;

// The dark quarter keeps the image from being one flat colour; EXPECT rather than ASSERT lets the
// helper return the path even when saving fails.
QString WriteJpeg(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, Qt::darkBlue);
    p.end();
    EXPECT_TRUE(image.save(path, "JPEG", 90));
    return path;
}

// Bytes that do not decode give a null image whose size matches none of the expected sizes.
QSize StoredSize(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes, "JPEG");
    return image.size();
}

// Sizes inside 700×400 stay as they are; larger ones shrink by the smaller factor: 800×1000 uses
// 400/1000 and gives 320×400, 10×1000 gives 4×400, 701×1 keeps height 1. Exact halves round to the
// even neighbour, as the table's notes show.
TEST(ScaledLogoSize, FitsInto700By400WithHalvesToEven) {
    struct Case {
        QSize in, out;
    };
    const Case cases[] = {
        {{1400, 400}, {700, 200}}, {{500, 300}, {500, 300}},
        {{700, 400}, {700, 400}},  {{1400, 401}, {700, 200}},  // 200.5 → 200
        {{1400, 403}, {700, 202}},                             // 201.5 → 202
        {{401, 800}, {200, 400}},                              // 200.5 → 200
        {{403, 800}, {202, 400}},                              // 201.5 → 202
        {{800, 1000}, {320, 400}}, {{10, 1000}, {4, 400}},
        {{2000, 100}, {700, 35}},  {{701, 1}, {700, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaledLogoSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
}

TEST(CompanyLogo, LargeLogoIsScaledSmallOneStoredAsItIs) {
    CompanyFile file;
    const QString dir = file.home().Path("pictures");
    QDir().mkpath(dir);

    const PreparedLogo large = ChangeCompanyLogo(file.db(), file.home().folder(),
                                                 WriteJpeg(dir + "/gross.jpg", 1400, 400));
    ASSERT_TRUE(large.Ok()) << large.error.toStdString();
    EXPECT_TRUE(large.scaled);
    // The stored bytes decode to 700×200, and the file in data holds the very same bytes as the
    // row.
    const QByteArray inDb = file.Value("SELECT logo FROM adresse WHERE id = 1").toByteArray();
    EXPECT_EQ(StoredSize(inDb), QSize(700, 200));
    EXPECT_EQ(test::FileBytes(file.home().Path("data/Firmenlogo.jpg")), inDb);

    const QString smallPath = WriteJpeg(dir + "/klein.jpg", 500, 300);
    const PreparedLogo small = ChangeCompanyLogo(file.db(), file.home().folder(), smallPath);
    ASSERT_TRUE(small.Ok());
    EXPECT_FALSE(small.scaled);
    // A small logo is stored byte for byte as the source file, with no re-encoding.
    EXPECT_EQ(file.Value("SELECT logo FROM adresse WHERE id = 1").toByteArray(),
              test::FileBytes(smallPath));
    EXPECT_EQ(test::FileBytes(file.home().Path("data/Firmenlogo.jpg")), test::FileBytes(smallPath));
}

TEST(CompanyLogo, AnythingButAReadableJpegIsRefusedAndNothingChanges) {
    CompanyFile file;
    const QString dir = file.home().Path("pictures");
    QDir().mkpath(dir);
    const QString before = WriteJpeg(dir + "/alt.jpg", 100, 50);
    // A valid logo first, so the unchanged checks at the end have something to compare against.
    ASSERT_TRUE(ChangeCompanyLogo(file.db(), file.home().folder(), before).Ok());

    // The refused inputs: text named .jpg, PNG data named .jpg, a JPEG cut to 40 bytes, an empty
    // file and "fehlt.jpg", which is never created.
    test::WriteFile(dir + "/text.jpg", "Dies ist kein Bild, nur Text.\n");
    QImage png(20, 20, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(dir + "/png.jpg", "PNG"));
    QByteArray cut = test::FileBytes(before);
    cut.truncate(40);
    test::WriteFile(dir + "/kaputt.jpg", cut);
    test::WriteFile(dir + "/leer.jpg", {});

    for (const char* name : {"text.jpg", "png.jpg", "kaputt.jpg", "leer.jpg", "fehlt.jpg"}) {
        const PreparedLogo r = ChangeCompanyLogo(file.db(), file.home().folder(), dir + "/" + name);
        EXPECT_FALSE(r.Ok()) << name;
        EXPECT_FALSE(r.error.isEmpty()) << name;
    }
    // After all five refusals both the row and the file still hold the first logo.
    EXPECT_EQ(file.Value("SELECT logo FROM adresse WHERE id = 1").toByteArray(),
              test::FileBytes(before));
    EXPECT_EQ(test::FileBytes(file.home().Path("data/Firmenlogo.jpg")), test::FileBytes(before));
}

TEST(CompanyLogo, UnwritableLogoFileLeavesTheStoredLogoAsItWas) {
    CompanyFile file;
    const QString dir = file.home().Path("pictures");
    QDir().mkpath(dir);
    const QString path = WriteJpeg(dir + "/neu.jpg", 100, 50);
    // A folder in the place of the file: the rename onto it fails.
    QFile::remove(file.home().Path("data/Firmenlogo.jpg"));
    ASSERT_TRUE(QDir().mkpath(file.home().Path("data/Firmenlogo.jpg/x")));
    const QByteArray jpeg = test::FileBytes(path);
    EXPECT_THROW(StoreLogo(file.db(), file.home().folder(), jpeg), std::runtime_error);
    // The logo column is still empty after the throw, so the failed file write left the row as it
    // was.
    EXPECT_TRUE(file.Value("SELECT logo FROM adresse WHERE id = 1").toByteArray().isEmpty());
}

}  // namespace
}  // namespace quorvin::admin
