#include "DemoCore/documents/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace clipmoor {
namespace {

[[noreturn]] void failPending(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::string randomSuffix() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (int i = 0; i < 12; ++i)
        out.push_back(digits[device() & 0xF]);
    return out;
}

// A rename is only durable once the folder that holds the new entry is on disk too. Some file
// systems cannot flush a folder (EINVAL): the rename is then as durable as they make it.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        failPending("cannot open folder", folder, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL)
        failPending("cannot flush folder", folder, error);
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path target, unsigned mode) : target_(std::move(target)) {
    const std::filesystem::path folder = folderOf(target_);
    const std::string prefix = "." + target_.filename().string() + ".";
    // O_EXCL on a random name: never an existing file, nor a link planted under the name.
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        temporary_ = folder / (prefix + randomSuffix() + ".part");
        descriptor_ =
            ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (descriptor_ < 0 && errno != EEXIST)
            failPending("cannot create a file beside", target_, errno);
    }
    if (descriptor_ < 0)
        failPending("cannot create a file beside", target_, EEXIST);
}

PendingFile::~PendingFile() {
    drop();
}

void PendingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failPending("cannot write", temporary_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PendingFile::commit() {
    if (committed_)
        return;
    if (descriptor_ < 0)
        failPending("cannot write", target_, EBADF);
    if (::fsync(descriptor_) != 0)
        failPending("cannot write", target_, errno);
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // Closing reports a write-back that failed (NFS and the like).
    if (::close(descriptor) != 0)
        failPending("cannot write", target_, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        failPending("cannot replace", target_, errno);
    committed_ = true;
    syncFolder(folderOf(target_));
}

void PendingFile::drop() noexcept {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace clipmoor
