/*
 * Tests Settings, the INI-style reader and writer, against files written byte by byte in a
 * temporary directory. Reads never create or rewrite the file; a write replaces one key in place
 * and keeps every other line as it was. The tests cover defaults for missing keys,
 * case-insensitive names, the number and boolean parsing of the Windows reader, and Windows-1252
 * input written back as UTF-8. They also cover damaged files and passwords kept in a protected
 * form.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/secret_box.h"
#include "common/settings.h"

using namespace quorvin;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares as no bytes.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

const QString U = QStringLiteral("User");

}  // namespace

TEST(Settings, MissingFileGivesDefaultsAndIsNotCreatedByReading) {
    QTemporaryDir dir;
    const Settings s(dir.filePath(QStringLiteral("config.ini")));
    EXPECT_EQ(s.ReadSetting(U, QStringLiteral("actual")), QString());
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("Revision")), 0);
    EXPECT_FALSE(s.ReadSettingBool(U, QStringLiteral("Kleinunternehmer")));
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("Bruttopreise")), 0);
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("RE")), 7);
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("WV")), 30);
    EXPECT_EQ(s.ReadSettingInt(QStringLiteral("Design"), QStringLiteral("Setting")), 0);
    EXPECT_EQ(s.ReadSettingInt(QStringLiteral("Design"), QStringLiteral("Ansicht")), 1);
    EXPECT_EQ(s.ReadSettingInt(QStringLiteral("Design"), QStringLiteral("Logo")), 1);
    EXPECT_EQ(s.ReadSetting(QStringLiteral("Design"), QStringLiteral("Zusatz")), QStringLiteral("Year"));
    EXPECT_TRUE(s.ReadSettingBool(QStringLiteral("Mailmodul"), QStringLiteral("popbefore")));
    EXPECT_EQ(s.ReadSetting(QStringLiteral("Setting"), QStringLiteral("DatabasePassword")),
              QStringLiteral("mapleon"));
    EXPECT_EQ(s.ReadSettingDate(U, QStringLiteral("Backup")), QStringLiteral("2000.12.31"));
    EXPECT_EQ(s.MailMode(), QStringLiteral("0"));
    // Reading alone must not have created the file.
    EXPECT_FALSE(QFileInfo::exists(s.Path()));
}

TEST(Settings, WriteCreatesFileAndKeysCompareWithoutCase) {
    QTemporaryDir dir;
    const Settings s(dir.filePath(QStringLiteral("config.ini")));
    s.WriteSettingInt(QStringLiteral("Design"), QStringLiteral("Setting"), 2);
    EXPECT_TRUE(QFileInfo::exists(s.Path()));
    // Sections and keys are matched without regard to case.
    EXPECT_EQ(s.ReadSettingInt(QStringLiteral("design"), QStringLiteral("setting")), 2);
    s.WriteSetting(QStringLiteral("DESIGN"), QStringLiteral("setting"), QStringLiteral("1"));
    EXPECT_EQ(s.ReadSettingInt(QStringLiteral("Design"), QStringLiteral("Setting")), 1);
    EXPECT_EQ(ReadBytes(s.Path()).count("etting="), 1);  // the key was replaced, not added
    s.WriteSetting(QStringLiteral("Mailmodul"), QStringLiteral("setting"), QString());
    EXPECT_EQ(s.MailMode(), QStringLiteral("0"));
    // Dates are written and read as yyyy.MM.dd, which sorts correctly as text.
    s.WriteSettingDate(U, QStringLiteral("Backup"), QDate(2026, 12, 21));
    EXPECT_EQ(s.ReadSettingDate(U, QStringLiteral("Backup")), QStringLiteral("2026.12.21"));
    s.WriteSettingBool(U, QStringLiteral("Anzeige"), true);
    EXPECT_TRUE(s.ReadSettingBool(U, QStringLiteral("Anzeige")));
}

TEST(Settings, BooleansAndIntegersReadAsTheWindowsReaderDid) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // Anzeige=5 reads true as a nonzero number, while "ja" is no number and reads false. Spaces
    // around 14 are ignored, and the unparsable WV falls back to its default 30.
    WriteBytes(path, "[User]\nAnzeige=5\nSub=0\nKleinunternehmer=ja\nRE= 14 \nWV=abc\n");
    const Settings s(path);
    EXPECT_TRUE(s.ReadSettingBool(U, QStringLiteral("Anzeige")));
    EXPECT_FALSE(s.ReadSettingBool(U, QStringLiteral("Sub")));
    EXPECT_FALSE(s.ReadSettingBool(U, QStringLiteral("Kleinunternehmer")));  // not a number
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("RE")), 14);
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("WV")), 30);
}

TEST(Settings, WindowsFileIsReadWithUmlautsAndWrittenBackAsUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // "Steuerfreie Lieferung gem. § 4 …" and "Müller" in Windows-1252 with CR LF.
    WriteBytes(path, "[User]\r\nRGText=Lieferung gem. \xA7 4 UStG\r\n[Client]\r\nBearbeiter=M\xFCller\r\n");
    const Settings s(path);
    EXPECT_EQ(s.ReadSetting(U, QStringLiteral("RGText")), QStringLiteral("Lieferung gem. § 4 UStG"));
    EXPECT_EQ(s.ReadSetting(QStringLiteral("Client"), QStringLiteral("Bearbeiter")),
              QStringLiteral("Müller"));
    // The write rewrites the whole file as UTF-8, keeping CR LF and the line order, and adds the
    // new key at the end of its section.
    s.WriteSetting(U, QStringLiteral("actual"), QStringLiteral("2"));
    EXPECT_EQ(ReadBytes(path),
              QByteArray("[User]\r\nRGText=Lieferung gem. \xC2\xA7 4 UStG\r\nactual=2\r\n[Client]\r\n"
                         "Bearbeiter=M\xC3\xBCller\r\n"));
    // After the rewrite the value reads the same from the UTF-8 bytes.
    EXPECT_EQ(s.ReadSetting(QStringLiteral("Client"), QStringLiteral("Bearbeiter")),
              QStringLiteral("Müller"));
}

TEST(Settings, DamagedFileIsReadAsFarAsItMakesSenseAndOnlyWrittenKeysChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // Junk before any section, a line without =, a key given twice, an empty key, a section header
    // without its closing bracket and a quoted value.
    const QByteArray damaged =
        "\x01\x02\xff junk\n"
        "[User]\n"
        "line without equals\n"
        "RE=10\n"
        "RE=20\n"
        "=nokey\n"
        "[Design\n"
        "Setting=2\n"
        "[Mailmodul]\n"
        "smtp=\"mail.example\"\n";
    WriteBytes(path, damaged);
    const Settings s(path);
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("RE")), 10);  // the first of a key twice
    // Setting=2 is still found under Design although its header lacks the closing bracket.
    EXPECT_EQ(s.ReadSettingInt(QStringLiteral("Design"), QStringLiteral("Setting")), 2);
    EXPECT_EQ(s.ReadSetting(QStringLiteral("Mailmodul"), QStringLiteral("smtp")),
              QStringLiteral("mail.example"));
    EXPECT_EQ(ReadBytes(path), damaged);  // reading never rewrites

    // Only the first RE line is replaced; lines[0] is the junk and lines[1] the [User] header, and
    // the rest stay byte for byte.
    s.WriteSettingInt(U, QStringLiteral("RE"), 12);
    const QList<QByteArray> lines = ReadBytes(path).split('\n');
    EXPECT_EQ(lines[2], QByteArray("line without equals"));
    EXPECT_EQ(lines[3], QByteArray("RE=12"));
    EXPECT_EQ(lines[4], QByteArray("RE=20"));
    EXPECT_EQ(lines[5], QByteArray("=nokey"));
    EXPECT_EQ(lines[6], QByteArray("[Design"));
    EXPECT_EQ(s.ReadSettingInt(U, QStringLiteral("RE")), 12);
}

TEST(Settings, PasswordsAreStoredProtectedAndOlderFormsStillRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    // Mailmodul holds plain text and Inkasso an older hex form, and both read back as the
    // password.
    WriteBytes(path, "[Mailmodul]\npass=geheim123\n[Inkasso]\npass=41626364c4\n");
    const Settings s(path);
    EXPECT_EQ(s.ReadProtected(QStringLiteral("Mailmodul"), QStringLiteral("pass")),
              QStringLiteral("geheim123"));
    EXPECT_EQ(s.ReadProtected(QStringLiteral("Inkasso"), QStringLiteral("pass")),
              QStringLiteral("AbcdÄ"));

    // After a protected write, neither the old nor the new password appears in the file as text.
    s.WriteProtected(QStringLiteral("Mailmodul"), QStringLiteral("pass"), QStringLiteral("Pässwort!"));
    const QByteArray file = ReadBytes(path);
    EXPECT_FALSE(file.contains("geheim123"));
    EXPECT_FALSE(file.contains(QStringLiteral("Pässwort!").toUtf8()));
    EXPECT_EQ(s.ReadProtected(QStringLiteral("Mailmodul"), QStringLiteral("pass")),
              QStringLiteral("Pässwort!"));
    // The key file must have no group or other permission bits.
    EXPECT_EQ(QFileInfo(SecretKeyPath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // A protected value that was tampered with does not decrypt and is not taken for a password.
    const QString stored = s.ReadSetting(QStringLiteral("Mailmodul"), QStringLiteral("pass"));
    EXPECT_TRUE(IsProtectedForm(stored));
    QString tampered = stored;
    // Switches the third character from the end between A and B, so it always differs from the
    // stored one.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A')
                                        ? QLatin1Char('B')
                                        : QLatin1Char('A');
    EXPECT_FALSE(UnprotectText(tampered).has_value());
}
