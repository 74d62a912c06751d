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
#include "DemoCore/documents/OpenFolder.h"
#include "DemoCore/documents/PendingFile.h"
#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor {
namespace {

[[noreturn]] void failAtomic(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

constexpr int readingFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The descriptor `open` gave (a file opened for reading without blocking: a FIFO with no writer
// would hang a plain open) with its status; -1 in errno terms otherwise.
int withStatus(int fd, struct stat& info) {
    if (fd >= 0 && ::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int openForReading(const std::filesystem::path& path, struct stat& info, int flags = 0) {
    return withStatus(::open(path.c_str(), readingFlags | flags), info);
}

int openForReading(const OpenFolder& folder, const std::string& relative, struct stat& info) {
    return withStatus(folder.open(relative, readingFlags), info);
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

// What reading an opened entry gave: its contents, its size past the limit, or why it failed.
struct ReadFailure {
    const char* what;
    int error;
};
using ReadResult = std::variant<std::string, std::uintmax_t, ReadFailure>;

ReadResult readOpened(const FileDescriptor& fd, struct stat& info, std::size_t limit) {
    if (fd.get() < 0)
        return ReadFailure{"cannot open", errno};
    if (S_ISDIR(info.st_mode))
        return ReadFailure{"cannot read", EISDIR};
    if (!S_ISREG(info.st_mode))
        return ReadFailure{"cannot read", EINVAL};
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        return static_cast<std::uintmax_t>(info.st_size);
    std::string contents;
    if (!readAll(fd.get(), contents, limit, static_cast<std::uintmax_t>(info.st_size))) {
        // Grown past the limit since its status was taken.
        if (errno == EFBIG && ::fstat(fd.get(), &info) == 0)
            return std::max(static_cast<std::uintmax_t>(info.st_size), std::uintmax_t{limit} + 1);
        return ReadFailure{"cannot read", errno};
    }
    return contents;
}

// The whole path is made only for the message of a failure.
template <class PathOf>
std::variant<std::string, std::uintmax_t> orThrow(ReadResult result, PathOf pathOf) {
    if (const auto* failure = std::get_if<ReadFailure>(&result))
        failAtomic(failure->what, pathOf(), failure->error);
    if (auto* size = std::get_if<std::uintmax_t>(&result))
        return *size;
    return std::move(std::get<std::string>(result));
}

std::optional<std::string> contentsOnly(ReadResult result) {
    if (auto* contents = std::get_if<std::string>(&result))
        return std::move(*contents);
    return std::nullopt;
}

}  // namespace

std::string readFileContents(const std::filesystem::path& path) {
    return std::get<std::string>(readFileContents(path, std::string().max_size()));
}

std::variant<std::string, std::uintmax_t> readFileContents(const std::filesystem::path& path,
                                                           std::size_t limit) {
    struct stat info {};
    const FileDescriptor fd(openForReading(path, info));
    return orThrow(readOpened(fd, info, limit), [&] { return path; });
}

std::variant<std::string, std::uintmax_t> readFileContents(const OpenFolder& folder,
                                                           const std::string& relative, std::size_t limit) {
    struct stat info {};
    const FileDescriptor fd(openForReading(folder, relative, info));
    return orThrow(readOpened(fd, info, limit), [&] { return folder.pathOf(relative); });
}

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           FollowLinks links) {
    struct stat info {};
    const FileDescriptor fd(openForReading(path, info, links == FollowLinks::no ? O_NOFOLLOW : 0));
    return contentsOnly(readOpened(fd, info, limit));
}

std::optional<std::string> readRegularFile(const OpenFolder& folder, const std::string& relative,
                                           std::size_t limit) {
    struct stat info {};
    const FileDescriptor fd(openForReading(folder, relative, info));
    return contentsOnly(readOpened(fd, info, limit));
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
