#include "DemoCore/documents/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/documents/PendingFile.h"
#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {
namespace {

[[noreturn]] void failAtomic(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A descriptor of the file opened for reading without blocking (a FIFO with no writer would hang
// a plain open), with its status; -1 in errno terms otherwise.
int openForReading(const std::filesystem::path& path, struct stat& info, int flags = 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Appends everything up to the end of the file; false (errno set) on a read error, or when more
// than `limit` bytes would be read. `statusSize` is the size the file's status gave (at most
// `limit`): one more byte is asked for at first, and when exactly that size comes, the whole file as
// its status described it is in, so the read that would only meet the end is spared (a library
// load reads two documents of every take). Anything else, a file grown or a short read, is read on
// to its end.
bool readAll(int fd, std::string& contents, std::size_t limit, std::uintmax_t statusSize) {
    const std::size_t asked = static_cast<std::size_t>(statusSize) + 1;
    for (;;) {
        contents.resize(asked);
        const ssize_t count = ::read(fd, contents.data(), asked);
        contents.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count >= 0)
            break;
        if (errno != EINTR)
            return false;
    }
    if (contents.size() == statusSize)
        return true;
    if (contents.size() > limit) {
        errno = EFBIG;
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return true;
        if (static_cast<std::size_t>(count) > limit - std::min(limit, contents.size())) {
            errno = EFBIG;
            return false;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace

std::string readFileContents(const std::filesystem::path& path) {
    return std::get<std::string>(readFileContents(path, std::string().max_size()));
}

std::variant<std::string, std::uintmax_t> readFileContents(const std::filesystem::path& path,
                                                           std::size_t limit) {
    struct stat info {};
    FileDescriptor fd(openForReading(path, info));
    if (fd.get() < 0)
        failAtomic("cannot open", path, errno);
    if (S_ISDIR(info.st_mode))
        failAtomic("cannot read", path, EISDIR);
    if (!S_ISREG(info.st_mode))
        failAtomic("cannot read", path, EINVAL);
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return static_cast<std::uintmax_t>(info.st_size);
    std::string contents;
    if (!readAll(fd.get(), contents, limit, static_cast<std::uintmax_t>(info.st_size))) {
        // Grown past the limit since its status was taken.
        if (errno == EFBIG && ::fstat(fd.get(), &info) == 0)
            return std::max(static_cast<std::uintmax_t>(info.st_size), std::uintmax_t{limit} + 1);
        failAtomic("cannot read", path, errno);
    }
    return contents;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           FollowLinks links) {
    struct stat info {};
    FileDescriptor fd(openForReading(path, info, links == FollowLinks::no ? O_NOFOLLOW : 0));
    if (fd.get() < 0 || !S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > limit)
        return std::nullopt;
    std::string contents;
    if (!readAll(fd.get(), contents, limit, static_cast<std::uintmax_t>(info.st_size)))
        return std::nullopt;
    return contents;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode) {
    PendingFile pending(path, mode);
    pending.write(contents);
    pending.commit();
}

std::filesystem::path moveAside(const std::filesystem::path& file, std::string_view label,
                                std::chrono::system_clock::time_point date) {
    const std::string base =
        file.filename().string() + "." + std::string(label) + "-" + localCompactTimestamp(date);
    for (int counter = 1;; ++counter) {
        const std::filesystem::path aside =
            file.parent_path() / (counter == 1 ? base : base + "-" + std::to_string(counter));
        // RENAME_NOREPLACE: an earlier file kept aside in the same second is never replaced, even by
        // another process doing the same.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST || counter >= 1000)
            failAtomic("cannot move aside", file, errno);
    }
}

}  // namespace clipmoor
