/*
 * Creates and checks password hashes with libsodium's crypto_pwhash string API at the interactive
 * limits. Stored values that do not start with an argon2 prefix are compared as plain text. Each
 * call first runs sodium_init and throws std::runtime_error if it fails.
 */
#include "common/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace quorvin {

namespace {

void EnsureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium kann nicht gestartet werden");
}

}  // namespace

QString HashPassword(const QString& plain) {
    EnsureSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("Nicht genug Speicher für das Passwort-Hashing");
    }
    // The libsodium string form is plain ASCII, so Latin-1 conversion keeps it intact.
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

bool PasswordMatches(const QString& stored, const QString& typed) {
    // Values without the prefix are compared character by character, with no hashing.
    if (!IsPasswordHash(stored)) return stored == typed;
    EnsureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

}  // namespace quorvin
