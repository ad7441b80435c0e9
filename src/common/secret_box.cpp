/*
 * Encrypts and decrypts settings text with libsodium secretbox, using a per-user key file.
 * ProtectText produces "sbx1:" plus base64 of nonce, MAC and ciphertext. UnprotectText reverses
 * this and returns nullopt on a wrong prefix, short data, a key error or a failed MAC.
 * ReadOrCreateKey reads the key file, or creates it exclusively with owner-only permissions.
 */
#include "common/secret_box.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvin {

namespace {

const QString kPrefix = QStringLiteral("sbx1:");

bool InitSodium() {
    // sodium_init runs once per process and its result is cached.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

QByteArray ReadOrCreateKey() {
    const QString path = SecretKeyPath();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.readAll();
        // A key file of the wrong size throws rather than being replaced; a new key would leave
        // every earlier protected text unreadable.
        if (key.size() == crypto_secretbox_KEYBYTES) return key;
        throw std::runtime_error("Der Schlüssel für geschützte Einstellungen ist beschädigt: " +
                                 path.toStdString());
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes creation fail if the file already exists, so two processes never both write a
    // key. Mode 0600 keeps it owner-only.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // Another process created it first: use theirs.
        QFile again(path);
        if (again.open(QIODevice::ReadOnly)) {
            const QByteArray existing = again.readAll();
            if (existing.size() == crypto_secretbox_KEYBYTES) return existing;
        }
        throw std::runtime_error("Der Schlüssel für geschützte Einstellungen kann nicht angelegt "
                                 "werden: " + path.toStdString());
    }
    // A short write throws.
    const bool written = ::write(fd, key.constData(), static_cast<size_t>(key.size())) == key.size();
    ::close(fd);
    if (!written) throw std::runtime_error("Schlüsseldatei unvollständig: " + path.toStdString());
    return key;
}

}  // namespace

QString SecretKeyPath() {
    // For example, with XDG_CONFIG_HOME unset this gives ~/.config/quorvin/key.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quorvin/key");
}

bool IsProtectedForm(const QString& stored) { return stored.startsWith(kPrefix); }

QString ProtectText(const QString& plain) {
    if (!InitSodium()) throw std::runtime_error("libsodium kann nicht initialisiert werden");
    const QByteArray key = ReadOrCreateKey();
    const QByteArray message = plain.toUtf8();
    // Layout: a NONCEBYTES nonce, then MACBYTES of authenticator, then the encrypted message.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A fresh random nonce is drawn for every call, so the same text gives a different stored
    // string each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> UnprotectText(const QString& stored) {
    if (!IsProtectedForm(stored) || !InitSodium()) return std::nullopt;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // Data too short to hold a nonce and MAC is rejected before the key is touched.
    if (raw.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    QByteArray key;
    try {
        // When no key file exists, one is created here; decryption then fails the MAC check and
        // returns nullopt.
        key = ReadOrCreateKey();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    const qsizetype cipherLen = raw.size() - crypto_secretbox_NONCEBYTES;
    QByteArray plain(cipherLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // open_easy checks the MAC first; a changed text or a different key returns nullopt.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherLen), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(plain);
}

}  // namespace quorvin
