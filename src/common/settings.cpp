/*
 * Reads and writes single values of an INI file by hand, line by line. LoadIni turns the file into
 * decoded lines and notes its line ends. FindValue and WriteSetting scan those lines for a section
 * and key. The Settings readers add number parsing and fall back to the kDefaults table.
 * WriteSetting edits or inserts exactly one line and saves the whole file through QSaveFile.
 * Nothing is cached: every read and write loads the file again, so no call order is needed between
 * them.
 */
#include "common/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

#include <vector>

#include "common/secret_box.h"
#include "common/text_utils.h"

namespace quorvin {

namespace {

// One row of the defaults table. SettingDefault compares section and key without regard to case,
// and the first matching row wins. An empty value is still a default and is different from having
// no row.
struct DefaultEntry {
    const char* section;
    const char* key;
    const char* value;
};

// Every key's default (keys without a default are absent).
constexpr DefaultEntry kDefaults[] = {
    {"User", "actual", ""},
    {"User", "Revision", "0"},
    {"User", "Entry", "0"},
    {"User", "Anzeige", "0"},
    {"User", "Kleinunternehmer", "0"},
    {"User", "Sub", "0"},
    {"User", "Bruttopreise", "0"},
    {"User", "RE", "7"},
    {"User", "MGTYP", "fest"},
    {"User", "MGZE", "0"},
    {"User", "MG1M", "0"},
    {"User", "MG2M", "0"},
    {"User", "RGText", "Steuerfreie Lieferung gem. § 4 Nr1 a/b UStG"},
    {"User", "WV", "30"},
    {"User", "Angebot", "30"},
    {"User", "Sprache", ""},
    {"User", "Backup", "2000.12.31"},
    {"User", "Update", "2000.12.31"},
    {"User", "Vorlagen", "0"},
    {"Design", "Setting", "0"},
    {"Design", "Ansicht", "1"},
    {"Design", "Logo", "1"},
    {"Design", "Anrede", "0"},
    {"Design", "Zusatz", "Year"},
    {"Design", "Edit", "0"},
    {"Setting", "LS", "0"},
    {"Setting", "RG_Kopie", "0"},
    {"Setting", "Postenauswahl", "0"},
    {"Setting", "GEOLOC", "0"},
    {"Setting", "DatabasePassword", "mapleon"},
    {"Setting", "BackupPassword", "TROVEN"},
    {"Setting", "ImportDatabasePassword", "qelt"},
    {"Setting", "currence", ""},
    {"Client", "Bearbeiter", ""},
    {"Mailmodul", "setting", "0"},
    {"Mailmodul", "smtp", ""},
    {"Mailmodul", "pop3", ""},
    {"Mailmodul", "port", "25"},
    {"Mailmodul", "user", ""},
    {"Mailmodul", "pass", ""},
    {"Mailmodul", "sender", ""},
    {"Mailmodul", "sendermail", ""},
    {"Mailmodul", "popbefore", "1"},
    {"Mailmodul", "client0", "xdg-email"},
    {"Mailmodul", "client2", "thunderbird"},
    {"Mailmodul", "cafile", ""},
    {"Mailmodul", "plainlogin", "0"},
    {"Inkasso", "user", ""},
    {"Inkasso", "pass", ""},
};

// The file as lines of text. UTF-8 when it decodes as such, else Windows-1252 (the Windows
// version's files).
struct IniText {
    // The file's lines without their line ends, decoded and with NUL characters removed.
    QStringList lines;
    // True when the file held any CR LF pair. WriteSetting then writes every line back with CR LF.
    bool crlf = false;
};

// A missing or unreadable file gives no lines and crlf false. Reads then fall back to defaults,
// and the first write creates the file with LF line ends.
IniText LoadIni(const QString& path) {
    IniText ini;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ini;
    QByteArray bytes = f.readAll();
    // Drops a leading UTF-8 byte-order mark so that it does not become part of the first section
    // name.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    ini.crlf = bytes.contains("\r\n");
    // A stateless decoder, so hasError reports only this one decode and bad bytes fall back to
    // Windows-1252 as a whole file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = Windows1252ToString(bytes);
    text.remove(QChar(0));  // binary junk must not cut a line short
    // Splitting at LF and then chopping a trailing CR reads LF and CR LF files alike.
    ini.lines = text.split(QLatin1Char('\n'));
    for (QString& line : ini.lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    }
    // A final line end leaves one empty last element. Dropping it keeps WriteSetting, which joins
    // and appends a line end, from adding a blank line on every save.
    if (!ini.lines.isEmpty() && ini.lines.last().isEmpty()) ini.lines.removeLast();
    return ini;
}

// "[name]" → name; a section never closed counts up to the end of its line.
std::optional<QString> SectionName(const QString& line) {
    // Text after the closing bracket is ignored: "[ User ] x" gives "User".
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype end = t.indexOf(QLatin1Char(']'));
    return (end < 0 ? t.mid(1) : t.mid(1, end - 1)).trimmed();
}

struct KeyLine {
    QString key;
    QString value;
};

// Splits at the first "=", so a value may itself contain "=". A missing "=" or an empty key gives
// nullopt. So does a key starting with ";", which treats a commented-out key such as ";pass=x" as
// no key. Quotes are stripped only as a matching pair: 'abc' gives abc, but "abc stays as it is.
std::optional<KeyLine> ParseKeyLine(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) return std::nullopt;
    const QString key = line.left(eq).trimmed();
    if (key.isEmpty() || key.startsWith(QLatin1Char(';'))) return std::nullopt;
    QString value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 &&
        ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
         (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
        value = value.mid(1, value.size() - 2);
    }
    return KeyLine{key, value};
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines before the first section header are never matched. A section name that occurs twice is
// searched in both places, and the first matching key wins.
std::optional<QString> FindValue(const QStringList& lines, const QString& section,
                                 const QString& key) {
    bool inSection = false;
    for (const QString& line : lines) {
        if (const auto name = SectionName(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        if (const auto kv = ParseKeyLine(line); kv && SameName(kv->key, key)) return kv->value;
    }
    return std::nullopt;
}

// Decimal only, and surrounding spaces are allowed. "7 " gives 7, while "7x" or "0x10" fail and
// leave *out untouched.
bool ParseInt(const QString& text, int* out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) *out = v;
    return ok;
}

}  // namespace

// Each byte gives exactly one character. Bytes below 0x80 and from 0xA0 upward keep their value as
// a code point; only 0x80 to 0x9F are looked up in the table.
QString Windows1252ToString(const QByteArray& bytes) {
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s;
    s.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        s += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return s;
}

std::optional<QString> SettingDefault(const QString& section, const QString& key) {
    for (const auto& d : kDefaults) {
        if (SameName(section, QLatin1String(d.section)) && SameName(key, QLatin1String(d.key)))
            return QString::fromUtf8(d.value);
    }
    return std::nullopt;
}

Settings::Settings(QString iniPath) : path_(std::move(iniPath)) {}

// Loads the file again on each call, so a value written by another Settings object is seen at
// once.
std::optional<QString> Settings::ReadRaw(const QString& section, const QString& key) const {
    return FindValue(LoadIni(path_).lines, section, key);
}

// A key with no row in the table falls back to the empty text. A key that is present with an empty
// value stays empty and does not take the default.
QString Settings::ReadSetting(const QString& section, const QString& key) const {
    return ReadSetting(section, key, SettingDefault(section, key).value_or(QString()));
}

QString Settings::ReadSetting(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    return ReadRaw(section, key).value_or(defaultValue);
}

// The table default is parsed as a number. A non-numeric default such as "fest" leaves the
// fallback at 0, and a key without a row counts as "0". A missing RE therefore reads as 7.
int Settings::ReadSettingInt(const QString& section, const QString& key) const {
    int fallback = 0;
    ParseInt(SettingDefault(section, key).value_or(QStringLiteral("0")), &fallback);
    return ReadSettingInt(section, key, fallback);
}

// A stored value that is not a number, such as "abc", gives defaultValue rather than 0.
int Settings::ReadSettingInt(const QString& section, const QString& key, int defaultValue) const {
    int v = defaultValue;
    if (const auto raw = ReadRaw(section, key); raw && ParseInt(*raw, &v)) return v;
    return defaultValue;
}

// Any non-zero number reads as true, "2" included. A non-numeric value reads as the table default.
bool Settings::ReadSettingBool(const QString& section, const QString& key) const {
    return ReadSettingInt(section, key) != 0;
}

bool Settings::ReadSettingBool(const QString& section, const QString& key,
                               bool defaultValue) const {
    return ReadSettingInt(section, key, defaultValue ? 1 : 0) != 0;
}

QString Settings::ReadSettingDate(const QString& section, const QString& key) const {
    const QString v = ReadSetting(section, key).trimmed();
    // ReadSetting already returns the default for a missing key. This also returns it for a key
    // that is present but blank, such as "Backup=".
    return v.isEmpty() ? SettingDefault(section, key).value_or(QString()) : v;
}

void Settings::WriteSetting(const QString& section, const QString& key,
                            const QString& rawValue) const {
    QString value = rawValue;
    // Line breaks become spaces so the value stays on its one line. Otherwise the text after a
    // break would be read back as a separate key or section.
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    IniText ini = LoadIni(path_);
    QStringList& lines = ini.lines;
    qsizetype sectionAt = -1;
    qsizetype lastKeyOfSection = -1;
    bool inSection = false;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        if (const auto name = SectionName(lines[i])) {
            // Stops at the header after the first matching section. A later section with the same
            // name is never searched, so a key found only there is inserted into the first one.
            if (inSection) break;  // the section ended without the key
            inSection = SameName(*name, section);
            if (inSection) {
                sectionAt = i;
                lastKeyOfSection = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (const auto kv = ParseKeyLine(lines[i])) {
            // Only key lines move the insertion point. A new key therefore goes straight after the
            // section's last key, ahead of any blank lines or comments before the next header.
            lastKeyOfSection = i;
            if (SameName(kv->key, key)) {
                // Keeps the key's spelling as found in the file. The value is rewritten without
                // quotes or spaces around "=".
                lines[i] = kv->key + QLatin1Char('=') + value;
                done = true;
            }
        }
    }
    if (!done) {
        if (sectionAt < 0) {
            // A blank line separates the new section from the rest of the file, unless the file is
            // empty or already ends with a blank line.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']');
            lines << key + QLatin1Char('=') + value;
        } else {
            lines.insert(lastKeyOfSection + 1, key + QLatin1Char('=') + value);
        }
    }
    // Creates the folder first, so that the first save into a fresh configuration folder works.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("Die Einstellungsdatei kann nicht geschrieben werden: " +
                                 path_.toStdString());
    }
    const QString eol = ini.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // Always written as UTF-8, so a Windows-1252 file is converted on its first save. The line-end
    // style is kept as it was read.
    out.write((lines.join(eol) + eol).toUtf8());
    if (!out.commit()) {
        throw std::runtime_error("Die Einstellungsdatei kann nicht geschrieben werden: " +
                                 path_.toStdString());
    }
}

void Settings::WriteSettingInt(const QString& section, const QString& key, int value) const {
    WriteSetting(section, key, QString::number(value));
}

void Settings::WriteSettingBool(const QString& section, const QString& key, bool value) const {
    WriteSetting(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void Settings::WriteSettingDate(const QString& section, const QString& key,
                                const QDate& value) const {
    WriteSetting(section, key, DateToSortKey(value));
}

QString Settings::ReadProtected(const QString& section, const QString& key) const {
    // The empty default keeps the table default out of the result, so a missing key reads as
    // empty.
    const QString stored = ReadSetting(section, key, QString());
    if (stored.isEmpty()) return stored;
    // The encrypted form is tried first. Only a value that does not decrypt is treated as an older
    // form.
    if (const auto plain = UnprotectText(stored)) return *plain;
    if (SameName(section, QStringLiteral("Inkasso"))) {
        // Older form: every character as two hexadecimal digits of its code.
        const QString hex = stored.trimmed();
        // Two digits per character. For example, "414243" gives the codes 0x41, 0x42 and 0x43 and
        // thus "ABC".
        if (hex.size() % 2 == 0) {
            QString decoded;
            bool allOk = true;
            for (qsizetype i = 0; i < hex.size() && allOk; i += 2) {
                const int code = hex.mid(i, 2).toInt(&allOk, 16);
                if (allOk) decoded += Windows1252ToString(QByteArray(1, static_cast<char>(code)));
            }
            // A pair that is not hexadecimal, such as "zz", or an odd length returns the stored
            // text unchanged.
            if (allOk) return decoded;
        }
    }
    return stored;
}

void Settings::WriteProtected(const QString& section, const QString& key,
                              const QString& plain) const {
    // An empty password stays empty instead of being encrypted, which matches the empty check in
    // ReadProtected.
    WriteSetting(section, key, plain.isEmpty() ? QString() : ProtectText(plain));
}

QString Settings::MailMode() const {
    const QString mode = ReadSetting(QStringLiteral("Mailmodul"), QStringLiteral("setting")).trimmed();
    // Unlike ReadSetting, this also turns a value that is present but blank into "0".
    return mode.isEmpty() ? QStringLiteral("0") : mode;
}

}  // namespace quorvin
