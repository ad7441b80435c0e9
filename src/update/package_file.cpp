/*
 * Keeps a downloaded installer on disk and checks its signature. Create makes a private folder
 * with mkdtemp and opens a new file in it exclusively, holding the descriptor. Append writes
 * through that descriptor, ReadAll reads it back with pread, and StillSameFile compares it with
 * what the path names now. VerifyPackage reads the content through the same descriptor and checks
 * a detached libsodium signature.
 */
#include "update/package_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace quorvin::update {

std::unique_ptr<DownloadedPackage> DownloadedPackage::Create(const QString& tempRoot,
                                                             const QString& fileName,
                                                             QString* error) {
    std::unique_ptr<DownloadedPackage> p(new DownloadedPackage);
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer.
    QByteArray pattern =
        QFile::encodeName(QDir(tempRoot).filePath(QStringLiteral("quorvin-update-XXXXXX")));
    if (!mkdtemp(pattern.data())) {  // mkdtemp makes it 0700
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    // Set before the open, so a failure below still lets the destructor rmdir the folder.
    p->folder_ = QFile::decodeName(pattern);
    p->path_ = QDir(p->folder_).filePath(fileName);
    // O_EXCL fails if anything already exists at the path, and O_NOFOLLOW refuses a symlink there,
    // so the descriptor is a file created by this call.
    p->fd_ = ::open(QFile::encodeName(p->path_).constData(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (p->fd_ < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        // Cleared so that Remove does not unlink a file this call did not create.
        p->path_.clear();
        return nullptr;  // the destructor removes the empty folder
    }
    return p;
}

DownloadedPackage::~DownloadedPackage() {
    if (!keep_) Remove();
    if (fd_ >= 0) ::close(fd_);
}

// rmdir only removes an empty folder, so the folder stays if anything else is in it.
void DownloadedPackage::Remove() {
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    if (!folder_.isEmpty()) ::rmdir(QFile::encodeName(folder_).constData());
}

// Loops because write may store fewer bytes than asked. EINTR is retried, and a zero or error
// result fails.
bool DownloadedPackage::Append(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Uses the size at the time of the call. pread leaves the file offset alone, so Append can
// continue afterwards.
bool DownloadedPackage::ReadAll(QByteArray& out) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    out.resize(qsizetype(st.st_size));
    off_t done = 0;
    while (done < st.st_size) {
        const ssize_t n = ::pread(fd_, out.data() + done, size_t(st.st_size - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// fstat describes the open file; lstat describes the path without following a symlink. The same
// device and inode on a regular file mean nothing was put in its place.
bool DownloadedPackage::StillSameFile() const {
    struct stat open {
    }, named{};
    if (::fstat(fd_, &open) != 0) return false;
    if (::lstat(QFile::encodeName(path_).constData(), &named) != 0) return false;
    return S_ISREG(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool VerifyPackage(const DownloadedPackage& package, const QByteArray& signature,
                   const QByteArray& publicKey) {
    if (sodium_init() < 0) return false;
    // Checking the sizes first keeps libsodium from reading past either buffer.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    QByteArray content;
    if (!package.ReadAll(content) || content.isEmpty()) return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(content.constData()),
               static_cast<unsigned long long>(content.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

// QByteArray::fromHex skips invalid characters. A key that does not decode to 32 bytes makes
// VerifyPackage fail.
QByteArray BuiltInPublicKey() { return QByteArray::fromHex(QUORVIN_UPDATE_PUBLIC_KEY); }

}  // namespace quorvin::update
