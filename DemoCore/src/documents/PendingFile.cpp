#include "DemoCore/documents/PendingFile.h"

#include <dirent.h>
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

constexpr std::size_t suffixLength = 12;
constexpr std::string_view partExtension = ".part";

std::string randomSuffix() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < suffixLength; ++i)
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

// ".<name>.<12 hex digits>.part", of `targetName` when one is given, else of any name.
bool isPendingName(std::string_view entry, std::string_view targetName) {
    const std::size_t tail = 1 + suffixLength + partExtension.size();
    if (entry.size() < 1 + 1 + tail || entry.front() != '.' || !entry.ends_with(partExtension))
        return false;
    const std::string_view suffix = entry.substr(entry.size() - tail, tail - partExtension.size());
    if (suffix.front() != '.' ||
        suffix.substr(1).find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return false;
    return targetName.empty() || entry.substr(1, entry.size() - 1 - tail) == targetName;
}

// A lock over the whole file that belongs to the open file description, not to the process: it
// conflicts with every other descriptor of the file, and goes only when the last one is closed
// (by the writer, or by the kernel when the writer dies).
int lockWhole(int descriptor, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock);
}

bool heldByAnother(int error) {
    return error == EAGAIN || error == EACCES;
}

// Removes the entry when no writer holds it. The shared lock taken here keeps a writer that has
// just created the file from locking it, so that writer sees the lock taken and starts anew.
bool removeIfAbandoned(int folder, const char* name) {
    const FileDescriptor file(
        ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat opened {};
    if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    if (lockWhole(file.get(), F_RDLCK) != 0)
        return false;
    // Only the file that was judged: not one made under the same name since.
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return false;
    return ::unlinkat(folder, name, 0) == 0;
}

}  // namespace

std::size_t removeAbandonedPendingFiles(const std::filesystem::path& folder) {
    return removeAbandonedPendingFiles(folder, {});
}

std::size_t removeAbandonedPendingFiles(const std::filesystem::path& folder, std::string_view targetName) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    DIR* listing = ::fdopendir(descriptor);
    if (!listing) {
        ::close(descriptor);
        return 0;
    }
    std::size_t removed = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        if (isPendingName(entry->d_name, targetName) && removeIfAbandoned(descriptor, entry->d_name))
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

PendingFile::PendingFile(std::filesystem::path target, unsigned mode) : target_(std::move(target)) {
    const std::filesystem::path folder = folderOf(target_);
    const std::string name = target_.filename().string();
    // A killed writer's temporary of this name would otherwise stay hidden beside the file for good.
    removeAbandonedPendingFiles(folder, name);
    const std::string prefix = "." + name + ".";
    // O_EXCL on a random name: never an existing file, nor a link planted under the name.
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        temporary_ = folder / (prefix + randomSuffix() + std::string(partExtension));
        FileDescriptor created(
            ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
        if (!created) {
            if (errno != EEXIST)
                failPending("cannot create a file beside", target_, errno);
            continue;
        }
        if (lockWhole(created.get(), F_WRLCK) != 0 && heldByAnother(errno))
            continue;  // a sweeper judged it between its creation and the lock: it removes it
        // A file system without such locks leaves it unlocked: no sweeper can lock it either.
        const auto fail = [&](int error) {
            ::unlink(temporary_.c_str());
            failPending("cannot create a file beside", target_, error);
        };
        struct stat facts {};
        if (::fstat(created.get(), &facts) != 0)
            fail(errno);
        if (facts.st_nlink == 0)
            continue;  // removed by a sweeper just before the lock
        if ((mode & 077) == 0 && ::fchmod(created.get(), static_cast<mode_t>(mode)) != 0)
            fail(errno);
        lock_ = FileDescriptor(::fcntl(created.get(), F_DUPFD_CLOEXEC, 0));
        if (!lock_)
            fail(errno);
        descriptor_ = created.release();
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
    lock_.reset();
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
    // Unlocked only once it is gone, so no sweeper ever takes a live file for an abandoned one.
    lock_.reset();
}

}  // namespace clipmoor
