#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <memory>

namespace quorvin::update {

// A downloaded installer in a folder of its own (mode 0700) under the temporary folder, created
// exclusively and kept open: what is verified and what is handed to the package manager is the
// same file. The file and its folder go with this object unless Keep() was called.
class DownloadedPackage {
  public:
    // nullptr (and `error`) when the folder or the file cannot be made.
    static std::unique_ptr<DownloadedPackage> Create(const QString& tempRoot,
                                                     const QString& fileName, QString* error);
    ~DownloadedPackage();
    DownloadedPackage(const DownloadedPackage&) = delete;
    DownloadedPackage& operator=(const DownloadedPackage&) = delete;

    int Fd() const { return fd_; }
    const QString& Path() const { return path_; }
    const QString& Folder() const { return folder_; }

    bool Append(const char* data, size_t size);
    // Every byte of the open file, from its start.
    bool ReadAll(QByteArray& out) const;
    // The path still names the open file (nothing was put in its place).
    bool StillSameFile() const;
    // Leaves the file where it is for the user (the folder too).
    void Keep() { keep_ = true; }
    // Deletes the file and its folder now.
    void Remove();

  private:
    DownloadedPackage() = default;
    QString folder_;
    QString path_;
    int fd_ = -1;
    bool keep_ = false;
};

// The file carries a valid detached Ed25519 signature (64 bytes) of the holder of `publicKey`
// (32 bytes) over its whole content.
bool VerifyPackage(const DownloadedPackage& package, const QByteArray& signature,
                   const QByteArray& publicKey);

// The public key built into the program, whose signature every installer must carry.
QByteArray BuiltInPublicKey();

}  // namespace quorvin::update
