#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace quorvin {

// Bytes in the Windows code page 1252 (files of the Windows version) as text.
QString Windows1252ToString(const QByteArray& bytes);

// The default of a key of config.ini, kept in one place; nullopt for keys without a default.
std::optional<QString> SettingDefault(const QString& section, const QString& key);

// config.ini: every call opens the file, reads or writes one value and closes it again, so a value
// written anywhere is seen by the next read. Sections and keys are compared without regard to
// case. A file from the Windows version (Windows-1252, CR LF) is read as such; what we write is
// UTF-8. Lines we do not write are kept as they are, damaged ones included.
class Settings {
public:
    explicit Settings(QString iniPath);

    const QString& Path() const { return path_; }

    // The value, or the key's default from the table when the key is missing.
    QString ReadSetting(const QString& section, const QString& key) const;
    QString ReadSetting(const QString& section, const QString& key,
                        const QString& defaultValue) const;
    // nullopt when the key is missing from the file (no default applied).
    std::optional<QString> ReadRaw(const QString& section, const QString& key) const;

    int ReadSettingInt(const QString& section, const QString& key) const;
    int ReadSettingInt(const QString& section, const QString& key, int defaultValue) const;
    bool ReadSettingBool(const QString& section, const QString& key) const;
    bool ReadSettingBool(const QString& section, const QString& key, bool defaultValue) const;
    // Dates are kept as "yyyy.mm.dd" and compared as text; an empty value gives the default.
    QString ReadSettingDate(const QString& section, const QString& key) const;

    void WriteSetting(const QString& section, const QString& key, const QString& value) const;
    void WriteSettingInt(const QString& section, const QString& key, int value) const;
    void WriteSettingBool(const QString& section, const QString& key, bool value) const;
    void WriteSettingDate(const QString& section, const QString& key, const QDate& value) const;

    // Passwords (Mailmodul/pass, Inkasso/pass) are stored encrypted. An older value that does not
    // decrypt is read in its older form: plain for Mailmodul/pass, two hexadecimal digits per
    // character for Inkasso/pass.
    QString ReadProtected(const QString& section, const QString& key) const;
    void WriteProtected(const QString& section, const QString& key, const QString& plain) const;

    // The mail method; an empty value counts as "0".
    QString MailMode() const;

private:
    QString path_;
};

}  // namespace quorvin
