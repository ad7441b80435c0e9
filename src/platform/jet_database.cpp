/*
 * Reads Jet 3 and Jet 4 databases read-only through libmdb (mdbtools). Open checks the header page
 * itself, for the signature and the stored password, before handing the file to libmdb. It then
 * sets the print formats that Convert parses back. Rows binds every column to a buffer, fetches
 * each row and turns the printed text into a typed QVariant by column type. Handle owns the
 * MdbHandle and closes it when the JetDatabase is destroyed.
 */
#include "platform/jet_database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <array>
#include <cstring>

extern "C" {
#include <mdbtools.h>
}

namespace quorvin::platform {

using namespace Qt::StringLiterals;

// The QString is kept next to what(), so Message returns the German text without a round trip
// through std::string.
JetError::JetError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

namespace {

// kMaskedStart and kMaskedLength mark the scrambled area of the header page. IsJetHeader requires
// the page to cover that area, so that StoredPassword can read at any of these offsets.
constexpr int kHeaderSize = 4096;
constexpr int kMaskedStart = 0x18;
constexpr int kMaskedLength = 128;
constexpr int kPasswordOffset = 0x42;
constexpr int kDateOffset = 0x72;
constexpr int kVersionOffset = 0x14;
// Jet 4 memo fields hold up to 64 KB of UCS-2, which libmdb hands out as UTF-8.
constexpr size_t kBindSize = 256 * 1024;

// The header bytes after 0x18 are scrambled with an RC4 key stream of a fixed key.
std::array<unsigned char, kMaskedLength> HeaderMask() {
    const unsigned char key[] = {0xC7, 0xDA, 0x39, 0x6B};
    // This is the RC4 key schedule: the identity permutation, shuffled with the 4-byte key
    // repeated.
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::array<unsigned char, kMaskedLength> out{};
    // This takes the first kMaskedLength bytes of the RC4 key stream, one for each masked header
    // byte.
    for (int n = 0, i = 0, j = 0; n < kMaskedLength; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

bool IsJetHeader(const QByteArray& page) {
    // A short or empty read fails the size check first, before the 4-byte signature and the
    // 15-byte engine name are compared.
    return page.size() >= kMaskedStart + kMaskedLength &&
           page.startsWith(QByteArray("\x00\x01\x00\x00", 4)) &&
           (page.mid(4, 15) == "Standard Jet DB" || page.mid(4, 15) == "Standard ACE DB");
}

// The password stored in the header page; empty when the file has none.
QString StoredPassword(QByteArray page) {
    // The page is taken by value, so the unmasking changes a copy and the caller's header stays as
    // read.
    const auto mask = HeaderMask();
    for (int i = 0; i < kMaskedLength; ++i)
        page[kMaskedStart + i] = char(page[kMaskedStart + i] ^ mask[i]);
    // A zero version byte is handled as Jet 3: the password is up to 20 Latin-1 bytes with NUL
    // padding.
    const bool jet3 = page[kVersionOffset] == 0;
    if (jet3) {
        QByteArray bytes = page.mid(kPasswordOffset, 20);
        while (bytes.endsWith('\0')) bytes.chop(1);
        return QString::fromLatin1(bytes);
    }
    // Jet 4 scrambles the password once more with the whole days of the creation date.
    double created = 0;
    // memcpy reads the creation date, a double, without an unaligned access. The cast drops the
    // fraction, leaving whole days.
    std::memcpy(&created, page.constData() + kDateOffset, sizeof created);
    const auto days = static_cast<qint32>(created);
    unsigned char dayMask[4];
    for (int i = 0; i < 4; ++i)
        dayMask[i] = static_cast<unsigned char>((quint32(days) >> (8 * i)) & 0xFF);
    QByteArray bytes = page.mid(kPasswordOffset, 40);
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ dayMask[i % 4]);
    // The 40 bytes become 20 UTF-16 units, and the text is cut at the first NUL.
    QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

// Messages name only the file, not its folder.
QString Quoted(const QString& path) { return u"„%1“"_s.arg(QFileInfo(path).fileName()); }

QVariant Convert(MdbHandle* mdb, MdbColumn* col, const char* text, int len) {
    // Booleans are checked before the length, since mdb_set_boolean_fmt_numbers makes libmdb print
    // them as "1" or "0".
    if (col->col_type == MDB_BOOL) return QVariant(text[0] == '1');
    // An empty printed value becomes a null QVariant, which the import reads as an empty field.
    if (len <= 0) return {};
    const QString value = QString::fromUtf8(text, len);
    switch (col->col_type) {
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
            return value.toLongLong();
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_MONEY:
        case MDB_NUMERIC: {
            // libmdb prints through the C library, whose separator follows the process locale.
            QString c = value;
            // A comma is taken as the decimal separator only when no dot is present, so "12,5"
            // gives 12.5. "1,234.5" keeps its comma, fails to parse and is returned as text.
            if (!c.contains(u'.')) c.replace(u',', u'.');
            bool ok = false;
            const double d = c.toDouble(&ok);
            return ok ? QVariant(d) : QVariant(value);
        }
        case MDB_DATETIME:
            // The pattern matches the date formats set in Open; any other text gives an invalid
            // QDateTime.
            return QDateTime::fromString(value, u"yyyy-MM-dd HH:mm:ss"_s);
        case MDB_OLE: {
            size_t size = 0;
            // OLE data is read in full by a separate call. It is copied into the QByteArray and
            // the libmdb buffer is then released with g_free.
            void* data = mdb_ole_read_full(mdb, col, &size);
            QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
            g_free(data);
            return bytes;
        }
        default:
            return value;
    }
}

}  // namespace

struct JetDatabase::Handle {
    MdbHandle* mdb = nullptr;
    ~Handle() {
        if (mdb) mdb_close(mdb);
    }
};

JetDatabase::JetDatabase(QString path)
    : path_(std::move(path)), handle_(std::make_unique<Handle>()) {}
JetDatabase::~JetDatabase() = default;

std::unique_ptr<JetDatabase> JetDatabase::Open(const QString& path, const QString& password) {
    QFile file(path);
    // The checks run from cheapest to most costly, and each one ends in its own German message
    // before libmdb sees the file.
    if (!QFileInfo(path).isFile())
        throw JetError(u"Die Datenbank %1 ist nicht vorhanden."_s.arg(Quoted(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw JetError(u"Die Datenbank %1 kann nicht gelesen werden: %2"_s.arg(Quoted(path),
                                                                               file.errorString()));
    const QByteArray header = file.read(kHeaderSize);
    if (!IsJetHeader(header))
        throw JetError(
            u"Die Datei %1 ist keine Datenbank der Version 7 (keine Jet-Datenbank)."_s.arg(
                Quoted(path)));
    const QString stored = StoredPassword(header);
    // A file with no stored password accepts any given password.
    if (!stored.isEmpty() && stored != password)
        throw JetError(u"Das Datenbankpasswort der Datei %1 ist falsch."_s.arg(Quoted(path)));

    std::unique_ptr<JetDatabase> db(new JetDatabase(path));
    // encodeName converts the path to the local 8-bit file-name encoding that the C API expects.
    db->handle_->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!db->handle_->mdb)
        throw JetError(
            u"Die Datenbank %1 kann nicht geöffnet werden (beschädigt oder unbekanntes Format)."_s
                .arg(Quoted(path)));
    MdbHandle* mdb = db->handle_->mdb;
    // The bind size must be at least the buffer size given to each column in Rows.
    mdb_set_bind_size(mdb, kBindSize);
    // The short date format is set to the long one, so one pattern in Convert parses every date
    // column.
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb);
    // TableNames walks this catalog, so it has to be read before any table is looked up.
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw JetError(u"Das Inhaltsverzeichnis der Datenbank %1 kann nicht gelesen werden."_s.arg(
            Quoted(path)));
    return db;
}

QStringList JetDatabase::TableNames() {
    QStringList names;
    MdbHandle* mdb = handle_->mdb;
    // mdb_is_user_table keeps the system tables out of the list.
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

std::vector<JetRow> JetDatabase::Rows(const QString& table) {
    MdbHandle* mdb = handle_->mdb;
    QString name;
    for (const QString& candidate : TableNames())
        if (candidate.compare(table, Qt::CaseInsensitive) == 0) name = candidate;
    if (name.isEmpty())
        throw JetError(u"Die Tabelle „%1“ fehlt in der Datenbank %2."_s.arg(table, Quoted(path_)));

    QByteArray rawName = name.toUtf8();
    MdbTableDef* def = mdb_read_table_by_name(mdb, rawName.data(), MDB_TABLE);
    // The tabledef is freed on a failure as well, before the throw leaves the function.
    if (!def || !mdb_read_columns(def)) {
        if (def) mdb_free_tabledef(def);
        throw JetError(u"Die Tabelle „%1“ der Datenbank %2 kann nicht gelesen werden."_s.arg(
            name, Quoted(path_)));
    }
    struct Bound {
        MdbColumn* col;
        QString name;
        std::vector<char> buffer;
        int len = 0;
    };
    std::vector<Bound> bound(def->num_cols);
    for (unsigned i = 0; i < def->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
        bound[i].col = col;
        bound[i].name = QString::fromUtf8(col->name);
        // Each column gets a buffer of kBindSize bytes; for example, 20 columns take 5 MiB while a
        // table is read.
        bound[i].buffer.assign(kBindSize, 0);
        mdb_bind_column(def, int(i) + 1, bound[i].buffer.data(), &bound[i].len);
    }
    std::vector<JetRow> rows;
    // num_rows only sizes the reserve; the loop stores however many rows the fetch returns.
    rows.reserve(def->num_rows);
    mdb_rewind_table(def);
    while (mdb_fetch_row(def)) {
        JetRow row;
        // Each fetch overwrites the bound buffers, so every value is converted before the next row
        // is fetched.
        for (Bound& b : bound) row.insert(b.name, Convert(mdb, b.col, b.buffer.data(), b.len));
        rows.push_back(std::move(row));
    }
    mdb_free_tabledef(def);
    return rows;
}

}  // namespace quorvin::platform
